#include "tests/hosting/FakeInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace vantorelli::test
{
namespace
{
    Display* display()
    {
        static Display* const d = XOpenDisplay (nullptr);
        return d;
    }
} // namespace

bool fakeInputAvailable()
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return display() != nullptr && XTestQueryExtension (display(), &eventBase, &errorBase, &major, &minor);
}

bool fakeLeftClick (int screenX, int screenY)
{
    if (! fakeInputAvailable())
        return false;

    auto* d = display();
    XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
    XSync (d, False);
    XTestFakeButtonEvent (d, 1, True, CurrentTime);
    XSync (d, False);
    XTestFakeButtonEvent (d, 1, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool fakeWheel (int screenX, int screenY, int steps)
{
    if (! fakeInputAvailable())
        return false;

    auto* d = display();
    XTestFakeMotionEvent (d, -1, screenX, screenY, CurrentTime);
    const unsigned int button = steps > 0 ? 5 : 4;

    for (int i = 0; i < std::abs (steps); ++i)
    {
        XTestFakeButtonEvent (d, button, True, CurrentTime);
        XTestFakeButtonEvent (d, button, False, CurrentTime);
    }

    XSync (d, False);
    return true;
}
} // namespace vantorelli::test

