/*
 * Fills a 2-pixel strip of one colour over each seam between touching controls; seamStrip works
 * out each strip from the controls' bounds at paint time, and paint skips any pair that gives an
 * empty strip.
 */
#include "ui/JoinedUnderlay.h"

namespace nvxRescale
{
juce::Rectangle<int> JoinedUnderlay::seamStrip (const Pair& pair)
{
    if (pair.left == nullptr || pair.right == nullptr)
        return {};

    const auto l = pair.left->getBounds();
    const auto r = pair.right->getBounds();

    if (l.getRight() != r.getX() || l.getY() != r.getY() || l.getHeight() != r.getHeight())
        return {};

    // The strip straddles the seam: a left control ending at x = 100 gives a strip over x 99 and
    // 100, one pixel of each body.
    return { l.getRight() - 1, l.getY(), 2, l.getHeight() };
}

void JoinedUnderlay::paint (juce::Graphics& g)
{
    g.setColour (colour);

    for (const auto& pair : pairs)
        if (const auto strip = seamStrip (pair); ! strip.isEmpty())
            g.fillRect (strip);
}
} // namespace nvxRescale
