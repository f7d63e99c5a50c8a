/*
 * Drives the X server's real keyboard for tests through XTest, and undoes every change to the
 * server when the keyboard object goes. Connection holds the display together with all it altered:
 * keys still down, the original repeat settings, one remapped key with its old key symbols, and a
 * hidden clock window. The destructor releases held keys, restores the mapping, destroys the clock
 * window, restores repeat, then syncs and closes. Press and release both go through
 * Connection::send, which reads the server clock so a press never shares a time stamp with the
 * last release. OtherClientWindow opens its own connection, so its window belongs to a second
 * client; it can take focus and count the key presses it receives.
 */
#include "tests/unit/ServerKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace vantorelli::test
{
struct ServerKeyboard::Connection
{
    Display* display = nullptr;
    // Keycodes pressed and not yet released. A set means a key pressed twice is released once by
    // the destructor.
    std::set<KeyCode> held;

    // Set once the original repeat settings are saved, so a later repeatKeys call cannot overwrite
    // them with test values.
    bool repeatChanged = false;
    unsigned int oldDelay = 0, oldInterval = 0;
    bool oldRepeatOn = true;

    // A key remapped by remapKey and the key symbols it had.
    KeyCode remapped = 0;
    // The full row of key symbols for the remapped keycode, with perKeycode entries, written back
    // whole by the destructor.
    std::vector<KeySym> oldKeysyms;

    // An unmapped window whose property changes tell the server's time; the time of the last
    // release sent.
    Window clockWindow = 0;
    Time lastRelease = 0;

    // Learns the server's current time without a real event source. It replaces a zero-length
    // property on an unmapped InputOnly window that selects only property changes, then blocks in
    // XWindowEvent until the resulting PropertyNotify arrives carrying the server's time stamp.
    // The window is created on the first call only.
    Time serverTime()
    {
        if (clockWindow == 0)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = PropertyChangeMask;
            clockWindow = XCreateWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly,
                                         CopyFromParent, CWEventMask, &attributes);
        }

        // Passing False lets the server create the atom if it does not exist yet.
        const auto atom = XInternAtom (display, "VANTORELLI_TEST_CLOCK", False);
        XChangeProperty (display, clockWindow, atom, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
        XEvent event {};
        XWindowEvent (display, clockWindow, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // Notes the repeat settings before the first change, for the destructor to put back.
    bool keepRepeatSettings()
    {
        if (display == nullptr)
            return false;

        if (! repeatChanged)
        {
            XKeyboardState state {};
            XGetKeyboardControl (display, &state);
            oldRepeatOn = state.global_auto_repeat == AutoRepeatModeOn;
            // If the rate cannot be read, repeatChanged stays false, so the destructor restores
            // nothing and the caller reports failure.
            if (! XkbGetAutoRepeatRate (display, XkbUseCoreKbd, &oldDelay, &oldInterval))
                return false;
            repeatChanged = true;
        }
        return true;
    }

    bool send (const char* keyName, bool down)
    {
        if (display == nullptr)
            return false;

        // An unknown name, or a symbol that no key types, leaves the keycode at 0.
        const auto keycode = XKeysymToKeycode (display, XStringToKeysym (keyName));
        if (keycode == 0)
            return false;

        // The server stamps the event with its clock as it takes the request: a press waits for
        // that clock to pass the last release's time.
        if (down && lastRelease != 0)
            while (serverTime() == lastRelease) {}

        // XSync waits until the server has processed the fake event, so held matches the server's
        // own key state when this returns.
        XTestFakeKeyEvent (display, keycode, down ? True : False, CurrentTime);
        XSync (display, False);

        // held is updated only after the event has been sent, so keys rejected earlier never need
        // releasing.
        if (down)
            held.insert (keycode);
        else
            held.erase (keycode);

        // Stamped after the release has been processed, so the next press's wait compares against
        // the server time that follows this release.
        if (! down)
            lastRelease = serverTime();
        return true;
    }
};

// When a display opens but lacks XTest it is closed again, leaving display null; every method then
// fails early, and isAvailable reports false.
ServerKeyboard::ServerKeyboard() : connection (std::make_unique<Connection>())
{
    int event = 0, error = 0, major = 0, minor = 0;
    auto* d = XOpenDisplay (nullptr);
    if (d != nullptr && ! XTestQueryExtension (d, &event, &error, &major, &minor))
    {
        XCloseDisplay (d);
        d = nullptr;
    }
    connection->display = d;
}

ServerKeyboard::~ServerKeyboard()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return;

    // A key left down would go on repeating into every later test.
    for (auto keycode : c.held)
        XTestFakeKeyEvent (c.display, keycode, False, CurrentTime);

    // Writes back the single keycode's saved row, the same width that remapKey read.
    if (c.remapped != 0)
        XChangeKeyboardMapping (c.display, c.remapped, (int) c.oldKeysyms.size(), c.oldKeysyms.data(), 1);

    if (c.clockWindow != 0)
        XDestroyWindow (c.display, c.clockWindow);

    if (c.repeatChanged)
    {
        XkbSetAutoRepeatRate (c.display, XkbUseCoreKbd, c.oldDelay, c.oldInterval);
        if (c.oldRepeatOn)
            XAutoRepeatOn (c.display);
        else
            XAutoRepeatOff (c.display);
    }

    // Waits for the server to apply every restoring request before the connection closes.
    XSync (c.display, False);
    XCloseDisplay (c.display);
}

bool ServerKeyboard::isAvailable() const
{
    return connection->display != nullptr;
}

bool ServerKeyboard::repeatKeys (int delayMs, int intervalMs)
{
    auto& c = *connection;
    if (! c.keepRepeatSettings())
        return false;

    // Global repeat is switched on first, because setting the rate alone does not turn repeat on.
    XAutoRepeatOn (c.display);
    const auto set = XkbSetAutoRepeatRate (c.display, XkbUseCoreKbd, (unsigned int) delayMs, (unsigned int) intervalMs);
    XSync (c.display, False);
    return set;
}

bool ServerKeyboard::repeatNoKeys()
{
    auto& c = *connection;
    if (! c.keepRepeatSettings())
        return false;

    XAutoRepeatOff (c.display);
    XSync (c.display, False);
    return true;
}

bool ServerKeyboard::press (const char* keyName)
{
    return connection->send (keyName, true);
}

bool ServerKeyboard::release (const char* keyName)
{
    return connection->send (keyName, false);
}

// Allows only one remap per keyboard, because only one old row is kept. For example, with
// perKeycode 2 and a row of d and D, the row becomes D and D, so every shift level types the new
// symbol.
bool ServerKeyboard::remapKey (const char* keyName, const char* newKeyName)
{
    auto& c = *connection;
    const auto newKeysym = XStringToKeysym (newKeyName);
    const auto keycode = c.display != nullptr ? XKeysymToKeycode (c.display, XStringToKeysym (keyName)) : 0;
    if (keycode == 0 || newKeysym == NoSymbol || c.remapped != 0)
        return false;

    int perKeycode = 0;
    auto* old = XGetKeyboardMapping (c.display, keycode, 1, &perKeycode);
    if (old == nullptr)
        return false;
    c.oldKeysyms.assign (old, old + perKeycode);
    XFree (old);

    // const_cast only adapts to the non-const pointer parameter of XChangeKeyboardMapping.
    const std::vector<KeySym> keysyms ((size_t) perKeycode, newKeysym);
    XChangeKeyboardMapping (c.display, keycode, perKeycode, const_cast<KeySym*> (keysyms.data()), 1);
    c.remapped = keycode;
    XSync (c.display, False);
    return true;
}

bool ServerKeyboard::hasKeyFor (const char* keyName)
{
    auto& c = *connection;
    const auto keysym = XStringToKeysym (keyName);
    if (c.display == nullptr || keysym == NoSymbol)
        return false;

    // Asked of the server, not of this connection's copy of the layout.
    int minKeycode = 0, maxKeycode = 0, perKeycode = 0;
    XDisplayKeycodes (c.display, &minKeycode, &maxKeycode);
    // Fetches the whole table, one row of perKeycode symbols per keycode from min to max. For
    // example, keycodes 8 to 255 give 248 rows; at 7 symbols per row that is 1736 entries to
    // search.
    auto* keysyms = XGetKeyboardMapping (c.display, (KeyCode) minKeycode, maxKeycode - minKeycode + 1, &perKeycode);
    if (keysyms == nullptr)
        return false;

    const auto count = (maxKeycode - minKeycode + 1) * perKeycode;
    const auto found = std::find (keysyms, keysyms + count, keysym) != keysyms + count;
    XFree (keysyms);
    return found;
}

//==============================================================================
struct OtherClientWindow::Connection
{
    Display* display = nullptr;
    Window window = 0;
};

// Opens a second, separate connection, so the window is owned by another client. It selects
// KeyPress for counting, StructureNotify for the MapNotify that takeFocus waits on, and focus
// changes; the sync makes sure the window exists before any caller uses it.
OtherClientWindow::OtherClientWindow() : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    if ((c.display = XOpenDisplay (nullptr)) == nullptr)
        return;

    c.window = XCreateSimpleWindow (c.display, DefaultRootWindow (c.display), 600, 40, 200, 200, 0, 0, 0);
    XSelectInput (c.display, c.window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XSync (c.display, False);
}

OtherClientWindow::~OtherClientWindow()
{
    if (auto* d = connection->display)
    {
        XDestroyWindow (d, connection->window);
        XCloseDisplay (d);
    }
}

bool OtherClientWindow::isAvailable() const
{
    return connection->display != nullptr;
}

// Succeeds only when the server, asked back after XSetInputFocus, names this window as the focus.
// XGetInputFocus is a round trip, so the focus request has been processed by the time it answers.
bool OtherClientWindow::takeFocus()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return false;

    XMapRaised (c.display, c.window);

    // A window takes the focus only once it is viewable.
    for (XEvent event {}; event.type != MapNotify;)
        XWindowEvent (c.display, c.window, StructureNotifyMask, &event);

    XSetInputFocus (c.display, c.window, RevertToParent, CurrentTime);

    Window focused = 0;
    int revert = 0;
    XGetInputFocus (c.display, &focused, &revert);
    return focused == c.window;
}

void OtherClientWindow::raise (void* nativeWindow)
{
    if (auto* d = connection->display)
    {
        // The opaque handle is read as an X Window id from the caller's process.
        XRaiseWindow (d, (Window) nativeWindow);
        XSync (d, False);
    }
}

// The count accumulates in presses across calls. XSync first makes the server deliver every event
// generated so far; XCheckWindowEvent then drains the queued KeyPress events without blocking.
// Without a display the stored count, 0, is returned.
int OtherClientWindow::keyPresses()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return presses;

    XSync (c.display, False);
    for (XEvent event {}; XCheckWindowEvent (c.display, c.window, KeyPressMask, &event);)
        ++presses;

    return presses;
}
} // namespace vantorelli::test
