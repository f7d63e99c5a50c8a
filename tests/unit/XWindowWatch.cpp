/*
 * Implements XWindowWatch over an Xlib connection the test opens for itself. The constructor opens
 * the display and selects structure, exposure and focus events on the given window. update drains
 * that connection's queue and counts the window's events into seen. exposeMarker, wakeOwner, unmap
 * and map each issue a request and then XSync, so the server has processed it before they return.
 * Without a window handle or a display, every member returns at once and update hands back the
 * counts unchanged.
 */
#include "tests/unit/XWindowWatch.h"

#include <X11/Xlib.h>

namespace vantorelli::test
{
// Keeps every Xlib type behind this struct, out of the header.
struct XWindowWatch::Connection
{
    Display* display = nullptr;
    Window window = 0;
    Atom wakeAtom = None;

    // Sends the event to the window for the clients that selected the mask.
    void send (XEvent& event, long eventMask) const
    {
        // With no display open, sending is a no-op.
        if (display == nullptr)
            return;

        event.xany.display = display;
        event.xany.window = window;
        XSendEvent (display, window, False, eventMask, &event);
        // The round trip makes the server handle the send before the caller goes on.
        XSync (display, False);
    }
};

XWindowWatch::XWindowWatch (void* nativeWindow) : connection (std::make_unique<Connection>())
{
    auto& c = *connection;
    // The native handle carries the X window id inside a pointer.
    c.window = (Window) nativeWindow;
    // A null handle or a failed XOpenDisplay both leave display null, which every other member
    // checks before touching Xlib.
    if (c.window == 0 || (c.display = XOpenDisplay (nullptr)) == nullptr)
        return;

    c.wakeAtom = XInternAtom (c.display, "VANTORELLI_TEST_WAKE", False);
    // Selecting input on a window this connection did not create makes the server deliver copies
    // of these events here, besides the ones the owner receives.
    XSelectInput (c.display, c.window, StructureNotifyMask | ExposureMask | FocusChangeMask);
    XSync (c.display, False);
}

XWindowWatch::~XWindowWatch()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool XWindowWatch::isAvailable() const
{
    return connection->display != nullptr;
}

const XWindowWatch::Seen& XWindowWatch::update()
{
    auto& c = *connection;
    if (c.display == nullptr)
        return seen;

    // Makes the server finish every request sent so far, by any client, and deliver the events
    // they caused before the queue is read.
    XSync (c.display, False);

    while (XPending (c.display) > 0)
    {
        XEvent event {};
        XNextEvent (c.display, &event);
        // Events about any other window are discarded uncounted.
        if (event.xany.window != c.window)
            continue;

        switch (event.type)
        {
            case MapNotify:   ++seen.maps; break;
            case UnmapNotify: ++seen.unmaps; break;
            case FocusIn:     ++seen.focusIns; break;
            case FocusOut:    ++seen.focusOuts; break;
            case Expose: // the markers sent to the window are not the server's
                // Counts only exposures the server made, and only the last of each series (count
                // 0); markers from exposeMarker carry send_event and are skipped.
                if (! event.xexpose.send_event && event.xexpose.count == 0)
                    ++seen.exposures;
                break;
            default: break;
        }
    }

    return seen;
}

void XWindowWatch::exposeMarker (juce::Rectangle<int> area)
{
    XEvent event {};
    auto& expose = event.xexpose;
    expose.type = Expose;
    expose.x = area.getX();
    expose.y = area.getY();
    expose.width = area.getWidth();
    expose.height = area.getHeight();
    expose.count = 0;
    connection->send (event, ExposureMask);
}

void XWindowWatch::wakeOwner()
{
    XEvent event {};
    auto& message = event.xclient;
    message.type = ClientMessage;
    message.message_type = connection->wakeAtom;
    // Format 32 gives the client message five 32-bit data items, left zeroed here.
    message.format = 32;
    connection->send (event, NoEventMask); // no mask: it goes to the client that made the window
}

void XWindowWatch::unmap()
{
    if (auto* d = connection->display)
    {
        XUnmapWindow (d, connection->window);
        XSync (d, False);
    }
}

void XWindowWatch::map()
{
    if (auto* d = connection->display)
    {
        XMapWindow (d, connection->window);
        XSync (d, False);
    }
}
} // namespace vantorelli::test
