#pragma once

#include "platform/Platform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

namespace vantorelli::test
{
// A clock the test moves by hand; both millisecond counters read it, the 32-bit one wrapping as
// the real counter does. Restores the real clocks when it goes out of scope.
class ManualClock
{
public:
    explicit ManualClock (double startMs = 100000.0) : state (std::make_shared<double> (startMs))
    {
        auto now = state;
        norvix::platform::setClockOverride ({ [now] { return static_cast<std::uint32_t> (static_cast<std::uint64_t> (*now)); },
                                              [now] { return *now; } });
    }

    ~ManualClock() { norvix::platform::setClockOverride ({}); }

    void advance (double ms) { *state += ms; }
    double now() const { return *state; }

private:
    std::shared_ptr<double> state;
};

// Steps a 16 ms animation: advances the clock one tick, then runs the timer callback once.
template <typename Animated>
void tick (ManualClock& clock, Animated& animated, int ticks = 1, double tickMs = 16.0)
{
    for (int i = 0; i < ticks; ++i)
    {
        clock.advance (tickMs);
        animated.timerCallback();
    }
}

inline juce::MouseEvent makeMouseEvent (juce::Component& target, juce::Point<float> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                        int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, position, now, clicks, false);
}

// Paints a component and its children into a fresh image, honouring its alpha.
inline juce::Image renderComponent (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (component.getWidth(), 1), juce::jmax (component.getHeight(), 1), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}
} // namespace vantorelli::test
