/*
 * Checks that a JoinedUnderlay fills a two-pixel column where a touching pair of components meet,
 * and leaves everything else clear. The parameterised test compares every rendered pixel across
 * four layouts. The second test calls seamStrip directly, then renders after moving the pair, so
 * the paint must follow the components' current bounds and skip a pair with a null side.
 */
#include "ui/JoinedUnderlay.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct SeamCase
{
    const char* name;
    juce::Rectangle<int> left, right;
    bool drawsStrip;
};

// Lets GoogleTest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo (const SeamCase& c, std::ostream* os) { *os << c.name; }

class UiJoinedUnderlay : public ::testing::TestWithParam<SeamCase>
{
};
} // namespace

TEST_P (UiJoinedUnderlay, FillsOnlyTheSeamColumns)
{
    const auto& c = GetParam();
    juce::Component parent, left, right;
    nvxRescale::JoinedUnderlay underlay;
    parent.setSize (120, 60);
    parent.addAndMakeVisible (underlay);
    parent.addAndMakeVisible (left);
    parent.addAndMakeVisible (right);
    underlay.setBounds (parent.getLocalBounds());
    left.setBounds (c.left);
    right.setBounds (c.right);
    underlay.colour = juce::Colour (0xFF2D2D2D);
    // The other slots stay unset and must add nothing, since every pixel outside the strip is
    // expected to be fully transparent.
    underlay.pairs[1] = { &left, &right };

    const auto image = vantorelli::test::renderComponent (underlay);
    const auto seam = c.left.getRight();

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // For "touching", seam = 10 + 40 = 50, so columns 49 and 50 over rows 10 to 39 carry
            // the colour; the gap, height and top cases expect a fully clear image.
            const auto inStrip = c.drawsStrip && (x == seam - 1 || x == seam) && y >= c.left.getY() && y < c.left.getBottom();
            ASSERT_EQ (vantorelli::test::argbAt (image, x, y), inStrip ? 0xFF2D2D2Du : 0u) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P (Pairs, UiJoinedUnderlay, ::testing::Values (
    SeamCase { "touching", { 10, 10, 40, 30 }, { 50, 10, 30, 30 }, true },
    SeamCase { "onePixelGap", { 10, 10, 40, 30 }, { 51, 10, 30, 30 }, false },
    SeamCase { "differentHeights", { 10, 10, 40, 30 }, { 50, 10, 30, 29 }, false },
    SeamCase { "differentTops", { 10, 10, 40, 30 }, { 50, 11, 30, 30 }, false }),
    [] (const auto& paramInfo) { return std::string (paramInfo.param.name); });

TEST (UiJoinedUnderlayMoves, FollowsAMovedPairAndSkipsUnsetPairs)
{
    juce::Component parent, left, right;
    nvxRescale::JoinedUnderlay underlay;
    parent.setSize (120, 60);
    for (auto* c : { static_cast<juce::Component*> (&underlay), &left, &right })
        parent.addAndMakeVisible (c);
    underlay.setBounds (parent.getLocalBounds());
    underlay.colour = juce::Colours::white;
    underlay.pairs[0] = { &left, nullptr };
    underlay.pairs[2] = { &left, &right };

    left.setBounds (0, 0, 20, 10);
    right.setBounds (20, 0, 20, 10);
    // Left ends at x = 20, so the strip covers columns 19 and 20 over the pair's rows 0 to 9; pair
    // 0 has no right side and gives an empty strip.
    EXPECT_EQ (nvxRescale::JoinedUnderlay::seamStrip (underlay.pairs[2]), juce::Rectangle<int> (19, 0, 2, 10));
    EXPECT_TRUE (nvxRescale::JoinedUnderlay::seamStrip (underlay.pairs[0]).isEmpty());

    left.setBounds (30, 20, 40, 16);
    right.setBounds (70, 20, 10, 16);
    // The seam is now at 30 + 40 = 70: (69, 25) and (70, 35) lie in the new strip, the second on
    // its last row, while (19, 5) in the old strip must be empty.
    const auto image = vantorelli::test::renderComponent (underlay);
    EXPECT_EQ (image.getPixelAt (69, 25).getAlpha(), 0xFF);
    EXPECT_EQ (image.getPixelAt (70, 35).getAlpha(), 0xFF);
    EXPECT_EQ (image.getPixelAt (19, 5).getAlpha(), 0);
}
