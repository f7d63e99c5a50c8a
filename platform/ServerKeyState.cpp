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

    // The key that types the character on the current layout, whichever case it types first.
    auto keycode = x.xKeysymToKeycode (display, keysymOf (juce::CharacterFunctions::toLowerCase (character)));
    if (keycode == 0)
        keycode = x.xKeysymToKeycode (display, keysymOf (juce::CharacterFunctions::toUpperCase (character)));
    if (keycode == 0)
        return false;

    // The server keeps a held key down through its repeats, which it sends as release and
    // press pairs; only the real release clears it.
    char keys[32] = {};
    functions.queryKeymap (display, keys);
    if ((keys[keycode >> 3] & (1 << (keycode & 7))) != 0)
        return true;

    // Let go, but the toolkit may still be behind: the repeats the server sent before the
    // release, read in by the query's round trip, are still to be handled, and a latch cleared
    // now would let the next of them act. Up only once the last event of the key is handled.
    return isKeyEventQueued (functions, display, keycode);
}
} // namespace norvix::platform::detail
#endif
