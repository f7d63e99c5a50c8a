#include "tests/hosting/FakeInput.h"

#include <X11/Xlib.h>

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

    // Synthetic events carry their own time stamps; they only have to grow.
    Time nextTime()
    {
        static Time t = 1000;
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
        Target target { top, x, y, 0, 0 };
        Window child = 0;
        XTranslateCoordinates (d, top, DefaultRootWindow (d), x, y, &target.rootX, &target.rootY, &child);

        for (;;)
        {
            int cx = 0, cy = 0;
            if (! XTranslateCoordinates (d, top, target.window, x, y, &cx, &cy, &child) || child == 0)
                break;

            int inChildX = 0, inChildY = 0;
            Window ignored = 0;
            XTranslateCoordinates (d, top, child, x, y, &inChildX, &inChildY, &ignored);
            target = { child, inChildX, inChildY, target.rootX, target.rootY };
        }

        return target;
    }

    void send (const Target& t, int type, unsigned int button, unsigned int state, long mask)
    {
        auto* d = display();
        XEvent event {};

        if (type == MotionNotify)
        {
            auto& m = event.xmotion;
            m.type = MotionNotify;
            m.display = d;
            m.window = t.window;
            m.root = DefaultRootWindow (d);
            m.time = nextTime();
            m.x = t.x;
            m.y = t.y;
            m.x_root = t.rootX;
            m.y_root = t.rootY;
            m.state = state;
            m.same_screen = True;
        }
        else
        {
            auto& b = event.xbutton;
            b.type = type;
            b.display = d;
            b.window = t.window;
            b.root = DefaultRootWindow (d);
            b.time = nextTime();
            b.x = t.x;
            b.y = t.y;
            b.x_root = t.rootX;
            b.y_root = t.rootY;
            b.state = state;
            b.button = button;
            b.same_screen = True;
        }

        XSendEvent (d, t.window, True, mask, &event);
        XSync (d, False);
    }

    void pressAndRelease (const Target& t, unsigned int button, unsigned int buttonMask)
    {
        send (t, ButtonPress, button, 0, ButtonPressMask);
        send (t, ButtonRelease, button, buttonMask, ButtonReleaseMask);
    }
} // namespace

bool fakeInputAvailable()
{
    return display() != nullptr;
}

bool fakeLeftClick (void* window, int x, int y)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    const auto target = findTarget ((Window) window, x, y);
    send (target, MotionNotify, 0, 0, PointerMotionMask);
    pressAndRelease (target, Button1, Button1Mask);
    return true;
}

bool fakeWheel (void* window, int x, int y, int steps)
{
    if (! fakeInputAvailable() || window == nullptr)
        return false;

    const auto target = findTarget ((Window) window, x, y);
    send (target, MotionNotify, 0, 0, PointerMotionMask);

    for (int i = 0; i < std::abs (steps); ++i)
        pressAndRelease (target, steps > 0 ? Button5 : Button4, steps > 0 ? Button5Mask : Button4Mask);

    return true;
}
} // namespace vantorelli::test
