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

        XSendEvent (display(), t.window, True, mask, &event);
        XSync (display(), False);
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

namespace
{
    bool click (void* window, int x, int y, unsigned int button, unsigned int buttonMask)
    {
        if (! fakeInputAvailable() || window == nullptr)
            return false;

        const auto target = findTarget ((Window) window, x, y);
        send (target, MotionNotify, 0, 0, PointerMotionMask);
        pressAndRelease (target, button, buttonMask);
        return true;
    }
} // namespace

bool fakeLeftClick (void* window, int x, int y)
{
    return click (window, x, y, Button1, Button1Mask);
}

bool fakeRightClick (void* window, int x, int y)
{
    return click (window, x, y, Button3, Button3Mask);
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
