#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// One native window as the X server sees it, through a connection of the test's own: what the
// server has sent about it (maps, exposures, focus changes), and what a host does to the window
// it gives a plug-in (hides and shows it). X11's headers stay inside XWindowWatch.cpp: their
// macros clash with JUCE's names.
namespace vantorelli::test
{
class XWindowWatch
{
public:
    // What the server has sent about the window since the watch began.
    struct Seen
    {
        int maps = 0, unmaps = 0;
        int exposures = 0; // complete exposures the server made (the last Expose of each series)
        int focusIns = 0, focusOuts = 0;

        // Whether the window system did anything to the window between the two.
        bool sameAs (const Seen& other) const
        {
            return maps == other.maps && unmaps == other.unmaps && exposures == other.exposures
                && focusIns == other.focusIns && focusOuts == other.focusOuts;
        }
    };

    // Starts counting what the server sends about the window (a native handle); made before the
    // window is mapped, it sees the first exposure too.
    explicit XWindowWatch (void* nativeWindow);
    ~XWindowWatch();

    // False when no X display is available.
    bool isAvailable() const;

    // Everything the server has sent up to now: the requests made before the call, by any client,
    // have been carried out and their events counted.
    const Seen& update();

    // Sends an exposure of the area to the window's owner and to the watch; the owner receives it
    // after every event the server sent it before.
    void exposeMarker (juce::Rectangle<int> area);

    // Sends the owner an event it ignores. A toolkit that reads its connection only when there is
    // something new to read (JUCE does) leaves the events its own round trips brought in unhandled
    // until the next one arrives.
    void wakeOwner();

    // Hides and shows the window, as a host hides and shows the window it gave a plug-in.
    void unmap();
    void map();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    Seen seen;
};

// A component over a whole window that counts its paints, told apart from the paints of marker
// exposures: single pixels of a one-pixel-wide strip, which no component repaints alone. Once the
// toolkit has painted a marker, it has handled every event the server sent the window before it.
class MarkedPaintProbe : public juce::Component
{
public:
    explicit MarkedPaintProbe (juce::Rectangle<int> markerStrip) : strip (markerStrip)
    {
        setInterceptsMouseClicks (false, false);
    }

    // Paints of anything but markers alone, and what the test checks of each.
    int paints = 0;
    std::function<void (juce::Graphics&)> onPaint;

    // Sends a marker and runs the message loop through pumpUntil (which pumps until its condition
    // holds and returns it) until the marker is painted alone.
    template <typename PumpUntil>
    bool awaitEverythingSentHandled (XWindowWatch& server, PumpUntil&& pumpUntil)
    {
        sendMarker (server);
        return pumpUntil ([this, &server]
        {
            // Painted together with other areas, the marker may have been drawn before its
            // exposure was handled: another one goes out, at the next pixel.
            if (markerAmongOthers)
                sendMarker (server);
            return markerAlone;
        });
    }

    void paint (juce::Graphics& g) override
    {
        const auto all = getLocalBounds();
        const juce::Rectangle<int> aroundStrip[] = {
            all.withBottom (strip.getY()),
            all.withTop (strip.getBottom()),
            { all.getX(), strip.getY(), strip.getX() - all.getX(), strip.getHeight() },
            { strip.getRight(), strip.getY(), all.getRight() - strip.getRight(), strip.getHeight() },
        };
        bool beyondStrip = false;
        for (auto r : aroundStrip)
            beyondStrip = beyondStrip || g.clipRegionIntersects (r);

        const auto coversMarker = g.clipRegionIntersects (marker);
        if (! beyondStrip)
        {
            markerAlone = markerAlone || coversMarker;
            return;
        }

        markerAmongOthers = markerAmongOthers || coversMarker;
        ++paints;
        if (onPaint)
            onPaint (g);
    }

private:
    void sendMarker (XWindowWatch& server)
    {
        marker = { strip.getX(), strip.getY() + markersSent++ % juce::jmax (1, strip.getHeight()), 1, 1 };
        markerAlone = markerAmongOthers = false;
        server.exposeMarker (marker);
    }

    juce::Rectangle<int> strip, marker;
    int markersSent = 0;
    bool markerAlone = false, markerAmongOthers = false;
};
} // namespace vantorelli::test
