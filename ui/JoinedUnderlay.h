#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace nvxRescale
{
// Lies behind controls that sit edge to edge and paints a 2-pixel strip of body colour across
// each seam, so two bodies read as one bar. It must cover the controls' common parent from
// (0, 0); the bounds are read at paint time.
class JoinedUnderlay : public juce::Component
{
public:
    struct Pair
    {
        juce::Component* left = nullptr;
        juce::Component* right = nullptr;
    };

    JoinedUnderlay() = default;

    void paint (juce::Graphics& g) override;

    // The strip for one pair, empty when the two controls do not touch exactly.
    static juce::Rectangle<int> seamStrip (const Pair& pair);

    std::array<Pair, 3> pairs {};
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JoinedUnderlay)
};
} // namespace nvxRescale
