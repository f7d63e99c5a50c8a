/*
 * Pins the values of PanelStyle records and the behaviour of the shared shadow-image cache behind
 * drawPanel and drawPanelShadow. The style tests compare a default-constructed record, the default
 * style and accent styles with exact ARGB values and with juce::Colour brighter and darker. The
 * cache tests use the process-wide entry count and makeKey to check which size, radius, colour and
 * blur inputs share an image. A final snapshot checks that drawPanel keeps its offset shadow
 * inside the panel's rounded outline.
 */
#include "ui/PanelStyle.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
struct ShadowExpectation
{
    juce::uint32 colour;
    int blur;
    float spread;
    float offsetY;
};

void expectShadow (const PanelStyle::ShadowLayer& layer, const ShadowExpectation& expected)
{
    EXPECT_EQ (layer.colour.getARGB(), expected.colour);
    EXPECT_EQ (layer.blur, expected.blur);
    EXPECT_FLOAT_EQ (layer.spread, expected.spread);
    EXPECT_FLOAT_EQ (layer.offsetY, expected.offsetY);
}

// The cache is process-wide and keeps entries across tests, so each test compares against the
// count it saw before, not an absolute size.
size_t cacheSize() { return ShadowImageCache::entries().size(); }
} // namespace

TEST (UiPanelStyle, DefaultConstructedRecordHoldsTheRecordDefaults)
{
    const PanelStyle style;
    // The geometry carries defaults, but both shadow colours are zero, so an unstyled record casts
    // no visible shadow.
    expectShadow (style.primaryShadow, { 0, 52, 8.0f, 16.0f });
    expectShadow (style.secondaryShadow, { 0, 28, 2.0f, 3.0f });

    for (const auto& c : { style.bodyTopColour, style.bodyBottomColour, style.borderColour, style.highlightColour, style.shadeColour })
        EXPECT_EQ (c.getARGB(), 0u);

    EXPECT_FLOAT_EQ (style.cornerRadius, 18.0f);
    EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
}

TEST (UiPanelStyle, DefaultStyleValues)
{
    const auto style = makeDefaultPanelStyle();
    expectShadow (style.primaryShadow, { 0x7A000000, 52, 8.0f, 16.0f });
    expectShadow (style.secondaryShadow, { 0x3B000000, 32, 4.0f, 5.0f });
    EXPECT_EQ (style.bodyTopColour.getARGB(), 0xDE0F0F12u);
    EXPECT_EQ (style.bodyBottomColour.getARGB(), 0xD1030305u);
    EXPECT_EQ (style.borderColour.getARGB(), 0x33FFFFFFu);
    EXPECT_EQ (style.highlightColour.getARGB(), 0x1AFFFFFFu);
    EXPECT_EQ (style.shadeColour.getARGB(), 0x3D000000u);
    EXPECT_FLOAT_EQ (style.cornerRadius, 18.0f);
    EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
}

TEST (UiPanelStyle, AccentStyleWorkedExample)
{
    const auto style = makeAccentPanelStyle (juce::Colour (0xFF4C4C4C));
    expectShadow (style.primaryShadow, { 0x4C000000, 36, 5.0f, 10.0f });
    expectShadow (style.secondaryShadow, { 0x246E6E6E, 24, 2.0f, 2.0f });
    EXPECT_EQ (style.bodyTopColour.getARGB(), 0xE6646464u);
    EXPECT_EQ (style.bodyBottomColour.getARGB(), 0xD63D3D3Du);
    EXPECT_EQ (style.borderColour.getARGB(), 0x2EFFFFFFu);
    EXPECT_EQ (style.highlightColour.getARGB(), 0x08FFFFFFu);
    EXPECT_EQ (style.shadeColour.getARGB(), 0x2E000000u);
    EXPECT_FLOAT_EQ (style.cornerRadius, 18.0f);
    EXPECT_FLOAT_EQ (style.borderWidth, 1.0f);
}

TEST (UiPanelStyle, AccentStyleMatchesColourBrighterAndDarkerAndIgnoresAlpha)
{
    // The last accent has alpha 0x10; each derived colour takes a fixed alpha of its own, so the
    // result must equal that of the opaque colour.
    for (const juce::uint32 accent : { 0xFF000000u, 0xFFFFFFFFu, 0xFF8E232Fu, 0xFFD368ACu, 0xFF12F0A7u, 0x10F15A29u })
    {
        SCOPED_TRACE (juce::String::toHexString (static_cast<juce::int64> (accent)).toStdString());
        const juce::Colour c (accent);
        const auto style = makeAccentPanelStyle (c);
        EXPECT_EQ (style.secondaryShadow.colour, c.brighter (0.24f).withAlpha (juce::uint8 (0x24)));
        EXPECT_EQ (style.bodyTopColour, c.brighter (0.16f).withAlpha (juce::uint8 (0xE6)));
        EXPECT_EQ (style.bodyBottomColour, c.darker (0.24f).withAlpha (juce::uint8 (0xD6)));

        const auto opaque = makeAccentPanelStyle (c.withAlpha (juce::uint8 (0xFF)));
        EXPECT_EQ (style.bodyTopColour, opaque.bodyTopColour);
        EXPECT_EQ (style.secondaryShadow.colour, opaque.secondaryShadow.colour);
    }
}

//==============================================================================
TEST (UiShadowCache, TransparentShadowDrawsNothingAndAddsNoEntry)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    const auto before = cacheSize();

    // A zero-alpha colour is skipped before any image is made, so the entry count stays put.
    drawPanelShadow (g, { 20.0f, 20.0f, 101.0f, 57.0f }, 18.0f, juce::Colour (0x00FFFFFF), 12, 2.0f, 3.0f);

    // drawPanel with the record's zero-alpha shadows must not fill the cache either, and the white
    // body at 20..123 leaves the corner pixel (5, 5) clear.
    PanelStyle style; // both shadows transparent
    style.bodyTopColour = style.bodyBottomColour = juce::Colours::white;
    drawPanel (g, { 20.0f, 20.0f, 103.0f, 59.0f }, style);

    EXPECT_EQ (cacheSize(), before);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (UiShadowCache, BlurZeroOneAndTwoShareOneEntryWithMarginTen)
{
    const auto colour = juce::Colour (0x5A000000);
    const auto before = cacheSize();

    // Blurs 0, 1 and 2 share one key, and their image has a 10 px margin, the value the 2 × blur +
    // 6 rule from the large-blur test gives at blur 2.
    const auto a = getShadowImage (73, 41, 9.0f, colour, 0);
    const auto b = getShadowImage (73, 41, 9.0f, colour, 1);
    const auto c = getShadowImage (73, 41, 9.0f, colour, 2);

    EXPECT_EQ (cacheSize(), before + 1);
    // juce::Image equality compares the shared pixel data, so true here means the very same cached
    // image.
    EXPECT_TRUE (a == b);
    EXPECT_TRUE (a == c);
    EXPECT_EQ (a.getWidth(), 73 + 2 * 10);
    EXPECT_EQ (a.getHeight(), 41 + 2 * 10);

    // The same placement too: the shadow drawn with blur 0 and with blur 2 lands on the same pixels.
    const auto draw = [&] (int blur)
    {
        juce::Image image (juce::Image::ARGB, 160, 120, true);
        juce::Graphics g (image);
        // Spread 0 with a 4 px downward offset; if blur 0 used another margin, the image would
        // land elsewhere and the sampled pixels would differ.
        drawPanelShadow (g, { 30.0f, 25.0f, 73.0f, 41.0f }, 9.0f, colour, blur, 0.0f, 4.0f);
        return image;
    };

    const auto zero = draw (0), two = draw (2);
    for (int y = 0; y < zero.getHeight(); y += 3)
        for (int x = 0; x < zero.getWidth(); x += 3)
            ASSERT_EQ (vantorelli::test::argbAt (zero, x, y), vantorelli::test::argbAt (two, x, y)) << x << "," << y;
}

TEST (UiShadowCache, RadiiWithTheSameKeyShareTheFirstImage)
{
    const auto colour = juce::Colour (0x40000000);
    const auto before = cacheSize();

    // 6.004 and 5.996 fall on one key, and the second call returns the first image; 6.02 gets its
    // own entry, so two entries are added, not three.
    const auto first = getShadowImage (64, 32, 6.004f, colour, 8);
    const auto second = getShadowImage (64, 32, 5.996f, colour, 8);
    const auto other = getShadowImage (64, 32, 6.02f, colour, 8);

    EXPECT_TRUE (first == second);
    EXPECT_FALSE (first == other);
    EXPECT_EQ (cacheSize(), before + 2);
}

TEST (UiShadowCache, KeysOfColourAndLargeBlurStayDistinct)
{
    const auto before = cacheSize();
    const auto wide = getShadowImage (20, 10, 4.0f, juce::Colour (0x40000000), 300);
    const auto capped = getShadowImage (20, 10, 4.0f, juce::Colour (0x40000000), 254);
    const auto otherColour = getShadowImage (20, 10, 4.0f, juce::Colour (0x41000000), 254);

    EXPECT_EQ (cacheSize(), before + 3);
    // Blur 300 gives 2 × 300 + 6 = 606 per side, so 20 + 1212 = 1232 wide; blur 254 gives 514 per
    // side and 1048 wide.
    EXPECT_EQ (wide.getWidth(), 20 + 2 * (2 * 300 + 6)); // keeps its own margin
    EXPECT_EQ (capped.getWidth(), 20 + 2 * (2 * 254 + 6));
    // Alphas 0x40 and 0x41 make separate keys.
    EXPECT_FALSE (capped == otherColour);
}

TEST (UiShadowCache, ShapeThatRoundsToNothingIsOnePixel)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    const auto colour = juce::Colour (0x33000000);

    // Spread −3 takes 3 off each side: width 2 − 6 = −4 is raised to 1, height 47 − 6 = 41, and
    // the radius stays 3.
    drawPanelShadow (g, { 10.0f, 10.0f, 2.0f, 47.0f }, 3.0f, colour, 5, -3.0f, 0.0f);

    const auto key = ShadowImageCache::makeKey (1, 41, 3.0f, colour, 5);
    EXPECT_EQ (ShadowImageCache::entries().count (key), 1u);
}

//==============================================================================
TEST (UiPanelSnapshot, ClipKeepsTheOffsetShadowInsideTheOutline)
{
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (image);
        drawPanel (g, { 40.0f, 40.0f, 120.0f, 80.0f }, makeDefaultPanelStyle());
    }

    // The primary shadow is moved 16 px down and grown by 8: unclipped it would darken the
    // rows under the panel and the corners outside the rounding.
    for (int x = 30; x < 170; x += 5)
        for (int y = 121; y < 160; y += 3)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;

    // (41, 41) lies inside the bounding box but outside the 18 px rounding of the top-left corner;
    // (158, 118) does the same at the bottom right.
    EXPECT_EQ (image.getPixelAt (41, 41).getAlpha(), 0);   // outside the 18 px corner
    EXPECT_EQ (image.getPixelAt (158, 118).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (35, 80).getAlpha(), 0);   // left of the panel
    // The default body colours carry alphas 0xDE and 0xD1, both above this bound.
    EXPECT_GT (image.getPixelAt (100, 80).getAlpha(), 0xC0); // the body
}
