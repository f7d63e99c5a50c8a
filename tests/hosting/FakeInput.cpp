/*
 * Builds synthetic X11 pointer, key and focus events and sends them with XSendEvent straight to a
 * given window or its innermost child, so they arrive whatever is stacked above it. One lazily
 * opened display connection carries every event, and each send is followed by XSync so the server
 * has handled it before the next goes out. Clicks and wheel turns locate the deepest child under
 * the point, send a motion event there, then press and release buttons. Keys go to the top window,
 * with HeldModifiers pressing modifiers first and releasing them in reverse when it goes out of
 * scope.
 */
#include "tests/hosting/FakeInput.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <vector>

namespace vantorelli::test
{
namespace
{
    Display* display()
    {
        // Opened on the first call only and kept for the rest of the process; a null result (no
        // display) stays null, which fakeInputAvailable reports.
        static Display* const d = XOpenDisplay (nullptr);
        return d;
    }

    // Synthetic events carry their own time stamps; they only have to grow.
    Time nextTime()
    {
        static Time t = 1000;
        // The first call returns 1050, then 1100, and so on in steps of 50; only fakeKeyEvent
        // passes a time of its own instead.
        return t += 50;
    }

    struct Target
    {
        Window window = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
    };

    // The innermost window at (x, y) of `top`, with the position in its own coordinates.
    Target findTarget (Window top, int x, int y)
    {
        auto* d = display();
        // Starts at the top window with the given position; the root coordinates are filled once,
        // since they stay the same however deep the walk goes.
        Target target { top, x, y, 0, 0 };
        Window child = 0;
        XTranslateCoordinates (d, top, DefaultRootWindow (d), x, y, &target.rootX, &target.rootY, &child);

        for (;;)
        {
            int cx = 0, cy = 0;
            // Each pass asks which child of the current window contains the point; the loop ends
            // when there is none (child 0) or the translation fails, leaving the deepest window
            // found.
            if (! XTranslateCoordinates (d, top, target.window, x, y, &cx, &cy, &child) || child == 0)
                break;

            int inChildX = 0, inChildY = 0;
            Window ignored = 0;
            // The point is translated again into the child's own coordinates, which become the
            // event's x and y.
            XTranslateCoordinates (d, top, child, x, y, &inChildX, &inChildY, &ignored);
            target = { child, inChildX, inChildY, target.rootX, target.rootY };
        }

        return target;
    }

    // Motion and button events have the same fields apart from the button.
    template <typename Event>
    void fill (Event& e, const Target& t, int type, unsigned int state)
    {
        e.type = type;
        e.display = display();
        e.window = t.window;
        e.root = DefaultRootWindow (display());
        e.time = nextTime();
        e.x = t.x;
        e.y = t.y;
        e.x_root = t.rootX;
        e.y_root = t.rootY;
        e.state = state;
        e.same_screen = True;
    }

    void send (const Target& t, int type, unsigned int button, unsigned int state, long mask)
    {
        // Zero-initialised, so fields the fill does not set, such as subwindow, are 0.
        XEvent event {};

        if (type == MotionNotify)
        {
            fill (event.xmotion, t, type, state);
        }
        else
        {
            fill (event.xbutton, t, type, state);
            event.xbutton.button = button;
        }

        // Propagate is True, so an event the target does not select travels up to ancestors that
        // do; XSync waits until the server has processed the send, keeping events in order across
        // calls.
        XSendEvent (display(), t.window, True, mask, &event);
        XSync (display(), False);
    }

    void pressAndRelease (const Target& t, unsigned int button, unsigned int buttonMask)
    {
        send (t, ButtonPress, button, 0, ButtonPressMask);
        // X reports the state as it was before the event, so the press carries no button and the
        // release carries the button's mask as still held.
        send (t, ButtonRelease, button, buttonMask, ButtonReleaseMask);
    }
} // namespace

bool fakeInputAvailable()
{
    return display() != nullptr;
}

namespace
{
    unsigned int maskOf (KeySym modifier)
    {
        switch (modifier)
        {
            case XK_Shift_L: case XK_Shift_R:     return ShiftMask;
            case XK_Control_L: case XK_Control_R: return ControlMask;
            case XK_Alt_L: case XK_Alt_R:         return Mod1Mask;
            // Any other key, such as a Super key, is still pressed but adds no bit to the state.
            default:                              return 0;
        }
    }

    void sendKey (Window window, int type, KeyCode keycode, unsigned int state, Time time = nextTime())
    {
        XEvent event {};
        auto& key = event.xkey;
        key.type = type;
        key.display = display();
        key.window = window;
        key.root = DefaultRootWindow (display());
        key.time = time;
        key.state = state;
        key.keycode = keycode;
        key.same_screen = True;
        XSendEvent (display(), window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
        XSync (display(), False);
    }

    // Modifier keys held down in a window, each pressed with the state of those before it, as the
    // server reports it, and released in reverse order when the hold ends.
    class HeldModifiers
    {
    public:
        HeldModifiers (Window w, std::initializer_list<const char*> names) : window (w)
        {
            for (auto* name : names)
            {
                const auto sym = XStringToKeysym (name);
                const auto code = XKeysymToKeycode (display(), sym);
                if (code == 0)
                {
                    valid = false;
                    // Keys pressed before the unknown name stay in held and are released by the
                    // destructor.
                    return;
                }

                sendKey (window, KeyPress, code, state);
                // The press reported the state before this key; the mask is added afterwards, so
                // later keys and the release see it held. With Control_L then Shift_L: Control
                // goes down with 0, Shift with ControlMask, and the click or key carries
                // ControlMask|ShiftMask.
                state |= maskOf (sym);
                held.emplace_back (code, state);
            }
        }

        ~HeldModifiers()
        {
            // Reverse order: in that example Shift is released with both masks, then Control with
            // ControlMask alone.
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                sendKey (window, KeyRelease, it->first, it->second);
        }

        bool valid = true;
        unsigned int state = 0;

    private:
        Window window;
        std::vector<std::pair<KeyCode, unsigned int>> held;
    };

    bool click (void* window, int x, int y, unsigned int button, unsigned int buttonMask,
                std::initializer_list<const char*> modifiers = {})
    {
        if (! fakeInputAvailable() || window == nullptr)
            return false;

        const auto target = findTarget ((Window) window, x, y);
        // The motion event puts the pointer at the target before any press.
        send (target, MotionNotify, 0, 0, PointerMotionMask);

        // The keys go to the window with the focus: the top one.
        const HeldModifiers mods ((Window) window, modifiers);
        // The motion has already gone out; returning here still releases any modifier that was
        // pressed.
        if (! mods.valid)
            return false;

        // mods lives until the return, so the modifiers are released only after the button
        // release.
        send (target, ButtonPress, button, mods.state, ButtonPressMask);
        send (target, ButtonRelease, button, mods.state | buttonMask, ButtonReleaseMask);
        return true;
    }
} // namespace

bool fakeLeftClick (void* window, int x, int y, std::initializer_list<const char*> modifiers)
{
    return click (window, x, y, Button1, Button1Mask, modifiers);
}

bool fakeRightClick (void* window, int x, int y)
{
    return click (window, x, y, Button3, Button3Mask);
}

bool fakeFocusIn (void* window)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    XEvent event {};
    event.xfocus.type = FocusIn;
    event.xfocus.display = display();
    event.xfocus.window = (Window) window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    // Propagate is False: only this window receives the event.
    XSendEvent (display(), (Window) window, False, FocusChangeMask, &event);
    XSync (display(), False);
    return true;
}

bool fakeKey (void* window, const char* keyName, std::initializer_list<const char*> modifiers)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    const auto target = (Window) window;
    const auto keycode = XKeysymToKeycode (display(), XStringToKeysym (keyName));
    if (keycode == 0)
        return false;

    const HeldModifiers mods (target, modifiers);
    if (! mods.valid)
        return false;

    // Both events carry the modifier state; the modifiers go up afterwards, when mods is
    // destroyed.
    sendKey (target, KeyPress, keycode, mods.state);
    sendKey (target, KeyRelease, keycode, mods.state);
    return true;
}

bool fakeKeyEvent (void* window, const char* keyName, bool press, unsigned long time)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    const auto keycode = XKeysymToKeycode (display(), XStringToKeysym (keyName));
    if (keycode == 0)
        return false;

    // State 0 reports no modifiers, and the given time replaces nextTime, so a release and a press
    // can share one stamp.
    sendKey ((Window) window, press ? KeyPress : KeyRelease, keycode, 0, (Time) time);
    return true;
}

bool fakeWheel (void* window, int x, int y, int steps)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    const auto target = findTarget ((Window) window, x, y);
    send (target, MotionNotify, 0, 0, PointerMotionMask);

    // Negative steps send Button4, positive Button5; for -3, three Button4 press-release pairs.
    // With zero steps only the motion event is sent and the call still returns true.
    for (int i = 0; i < std::abs (steps); ++i)
        pressAndRelease (target, steps > 0 ? Button5 : Button4, steps > 0 ? Button5Mask : Button4Mask);

    return true;
}
} // namespace vantorelli::test
