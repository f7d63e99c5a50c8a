#include "platform/WindowVisibility.h"

#include <cstdint>

#if defined(__linux__)
 #include <X11/Xlib.h>
 #include <dlfcn.h>
#endif

namespace norvix::platform
{
namespace
{
std::function<bool (void*)>& onScreenOverride()
{
    static std::function<bool (void*)> check;
    return check;
}

#if defined(__linux__)
// A connection of our own, opened once: the toolkit's is not ours to use. libX11 is loaded at
// run time, as the toolkit loads it, so the plug-in gains no link-time dependency.
struct XQueries
{
    Display* display = nullptr;
    Status (*getAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
};

const XQueries& xQueries()
{
    static const XQueries queries = []
    {
        XQueries q;
        auto* lib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return q;

        auto* openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        q.getAttributes = reinterpret_cast<Status (*) (Display*, Window, XWindowAttributes*)> (dlsym (lib, "XGetWindowAttributes"));
        if (openDisplay != nullptr && q.getAttributes != nullptr)
            q.display = openDisplay (nullptr); // kept for the life of the process

        return q;
    }();

    return queries;
}
#endif
} // namespace

bool isWindowOnScreen (void* nativeWindowHandle)
{
    if (auto& check = onScreenOverride())
        return check (nativeWindowHandle);

#if defined(__linux__)
    const auto& x = xQueries();
    if (x.display == nullptr || nativeWindowHandle == nullptr)
        return true;

    XWindowAttributes attributes {};
    if (x.getAttributes (x.display, (Window) reinterpret_cast<std::uintptr_t> (nativeWindowHandle), &attributes) == 0)
        return true;

    return attributes.map_state == IsViewable;
#else
    (void) nativeWindowHandle;
    return true;
#endif
}

void setWindowOnScreenOverride (std::function<bool (void*)> check)
{
    onScreenOverride() = std::move (check);
}
} // namespace norvix::platform
