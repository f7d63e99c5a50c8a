#pragma once

#include <functional>

// Whether a native window can really be seen: a host that hides its plug-in window hides the
// window our own sits in, which our window does not hear of.
namespace norvix::platform
{
// True when the window and every window it sits in are shown (an X window that is viewable);
// also true where the system cannot tell.
bool isWindowOnScreen (void* nativeWindowHandle);

// Replaces the check (tests); an empty function restores the real one.
void setWindowOnScreenOverride (std::function<bool (void*)> check);
} // namespace norvix::platform
