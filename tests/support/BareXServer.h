#pragma once

#include <dlfcn.h>

#include <initializer_list>

// Helpers for windows under a bare X server (Xvfb without a window manager), shared by every
// test and benchmark that puts a window on the desktop.

// A bare X server (Xvfb without a window manager) has never heard of the window-manager atoms,
// and JUCE 7 looks several of them up with "only if it exists", then sends the resulting 0 to
// the server when it creates a window, which kills the process with BadAtom. Creating the atoms
// once, on a connection kept open so the server does not reset, lets windows open in CI.
namespace vantorelli::test
{
inline void ensureWindowManagerAtoms()
{
    static const bool done = []
    {
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);

        auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return false;

        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (lib, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return false;

        // Deliberately never closed; held in a static, so a leak checker sees it still in use.
        static void* const display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                            "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                            "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE", "_NET_WM_ACTION_FULLSCREEN",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_UTILITY" })
            internAtom (display, name, 0);

        return true;
    }();

    (void) done;
}

// JUCE also sets window properties whose atoms do not exist there, and Xlib's default handler
// ends the process for that. Hosts install their own handler; so do tests that open windows.
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    static const bool installed = []
    {
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* setHandler = reinterpret_cast<Handler (*) (Handler)> (dlsym (lib, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
}
} // namespace vantorelli::test
