// The key state as the X server holds it. JUCE shows its X11 window system (its display and the
// lock around it) only to sources that ask for its X headers, whose macros stay in this file.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>

namespace norvix::platform::detail
{
namespace
{
    // Two functions JUCE does not load from libX11, taken from the same library.
    struct XFunctions
    {
        int (*queryKeymap) (::Display*, char*) = nullptr;
        int (*checkIfEvent) (::Display*, XEvent*, int (*) (::Display*, XEvent*, XPointer), XPointer) = nullptr;
    };

    const XFunctions& xFunctions()
    {
        static const XFunctions functions = []
        {
            XFunctions f;
            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
            {
                f.queryKeymap = reinterpret_cast<decltype (f.queryKeymap)> (dlsym (lib, "XQueryKeymap"));
                f.checkIfEvent = reinterpret_cast<decltype (f.checkIfEvent)> (dlsym (lib, "XCheckIfEvent"));
            }
            return f;
        }();
        return functions;
    }

    // Whether the display's queue holds a press or release of the key: the test sees every queued
    // event and takes none of them.
    bool isKeyEventQueued (const XFunctions& x, ::Display* display, unsigned int keycode)
    {
        constexpr int keyPressType = 2; // X's KeyPress, a name JUCE's headers take back

        struct Search
        {
            unsigned int keycode;
            bool found = false;
        } search { keycode };

        XEvent taken {};
        x.checkIfEvent (display, &taken, [] (::Display*, XEvent* e, XPointer arg) -> int
        {
            auto& s = *reinterpret_cast<Search*> (arg);
            if ((e->type == keyPressType || e->type == KeyRelease) && e->xkey.keycode == s.keycode)
                s.found = true;
            return False;
        }, reinterpret_cast<XPointer> (&search));

        return search.found;
    }

    // X names Latin-1 characters by their own codes and the rest of Unicode above 0x1000000.
    KeySym keysymOf (juce::juce_wchar c) noexcept
    {
        const auto latin1 = (c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff);
        return latin1 ? static_cast<KeySym> (c) : static_cast<KeySym> (0x1000000u | static_cast<unsigned int> (c));
    }
} // namespace

std::optional<bool> isCharacterKeyDownOnServer (juce::juce_wchar character)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    const auto& functions = xFunctions();
    if (display == nullptr || functions.queryKeymap == nullptr || functions.checkIfEvent == nullptr)
        return std::nullopt;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Whether events already waited behind the one being handled, read before anything below
    // reads more in: the toolkit then judged that event's kind with the next one in sight.
    constexpr int queuedAlready = 0; // X's QueuedAlready
    const auto handledBehind = x.xEventsQueued (display, queuedAlready) > 0;

    // The key that types the character on the current layout, whichever case it types first.
    auto keysym = keysymOf (juce::CharacterFunctions::toLowerCase (character));
    auto keycode = x.xKeysymToKeycode (display, keysym);
    if (keycode == 0)
    {
        keysym = keysymOf (juce::CharacterFunctions::toUpperCase (character));
        keycode = x.xKeysymToKeycode (display, keysym);
    }
    if (keycode == 0)
        return false;

    // The server keeps a held key down through its repeats, which it sends as release and
    // press pairs; only the real release clears it. Let go, the toolkit may still be behind: the
    // repeats the server sent before the release, read in by the query's round trip, are still
    // to be handled. Up once nothing of the key is left to come.
    char keys[32] = {};
    functions.queryKeymap (display, keys);
    const auto downOnServer = (keys[keycode >> 3] & (1 << (keycode & 7))) != 0;
    if (! downOnServer && ! isKeyEventQueued (functions, display, keycode))
        return false;

    // Down on the server or with events still to come, but that may be the next press already:
    // a window behind the user handles a release after the key has gone down again, and the
    // hold ended all the same. The toolkit's own record follows the events it has handled; while
    // it has the key down, the last of them was a press or a repeat's release.
    if (juce::KeyPress::isKeyCurrentlyDown (static_cast<int> (keysym)))
        return true;

    // The toolkit has taken a release of the key for the real one, judging by the event right
    // behind it, since a repeat's press follows its release at once with the same time. With
    // events queued it saw that event and was right; with none, the repeat's press may still
    // have been on its way, and the key stays down until nothing of it is left to come.
    return ! handledBehind;
}
} // namespace norvix::platform::detail
#endif
