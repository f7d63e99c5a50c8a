// Faults of the shared widgets: blur tables, typed values, shared resources and the gallery audit.
#include "ui/InteractiveSlider.h"
#include "ui/PanelStyle.h"
#include "ui/StackBlur.h"
#include "ui/Typefaces.h"

#include "tools/gallery/GallerySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Writes `value` into every byte of each row (pixelStride × width bytes), so every channel, alpha
// included, holds the same value and the image is exactly flat before blurring.
void fill (juce::Image& image, juce::uint8 value)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        std::fill_n (data.getLinePointer (y), static_cast<size_t> (data.pixelStride * image.getWidth()), value);
}

// Every pixel of every channel within `tolerance` of `value`.
bool isFlat (const juce::Image& image, int value, int tolerance)
{
    // Checks each channel byte of each pixel, so a format with one, three or four channels is
    // judged on all of them.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            for (int c = 0; c < data.pixelStride; ++c)
                if (std::abs (static_cast<int> (data.getPixelPointer (x, y)[c]) - value) > tolerance)
                    return false;
    return true;
}
} // namespace

// The 24×20 image is far smaller than any radius tried, so the blur window overhangs every edge on
// each pass; a flat 200 must come back as 200 within 2 for all three formats and every radius from
// 178 to 190.
TEST (UiStackBlur, FlatImageStaysFlatAtEveryLargeRadius)
{
    // Radii 181 to 184 once divided by half the weight and doubled every pixel.
    for (const auto format : { juce::Image::SingleChannel, juce::Image::RGB, juce::Image::ARGB })
    {
        for (int radius = 178; radius <= 190; ++radius)
        {
            // Not cleared on creation; fill sets every byte before the blur.
            juce::Image image (format, 24, 20, false);
            fill (image, 200);
            applyStackBlur (image, radius);
            EXPECT_TRUE (isFlat (image, 200, 2)) << "format " << static_cast<int> (format) << ", radius " << radius;
        }
    }
}

// A typed value that is not a finite number must not be stored as is: NaN of either sign keeps the
// current 0.5, and ±infinity lands on the range end, so inf gives 10 and -inf gives -10.
TEST (UiSlider, CallbackResultsOutsideTheNumbersNeverReachTheValue)
{
    struct Case
    {
        double typedResult;
        double expected;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // -nan is still NaN, only with the sign bit set, so it must be caught the same way as nan.
    for (const auto c : { Case { nan, 0.5 }, Case { -nan, 0.5 }, Case { inf, 10.0 }, Case { -inf, -10.0 } })
    {
        InteractiveSlider slider;
        slider.setRange (-10.0, 10.0, 0.0);
        slider.setValue (0.5, juce::dontSendNotification);
        // The callback ignores the text "7", so the result depends only on what the callback
        // returns.
        slider.valueFromText = [&] (const juce::String&, double) { return c.typedResult; };

        EXPECT_EQ (slider.getValueFromText ("7"), c.expected) << c.typedResult;
    }
}

TEST (UiSharedResources, TypefacesAreReleasedAndLoadedAgain)
{
    auto held = getMontserratMediumTypeface();
    ASSERT_NE (held, nullptr);
    // `held` adds its own reference, so this count includes both the module's cache and the local
    // pointer.
    const auto countWhileCached = held->getReferenceCount();

    releaseTypefaces();
    EXPECT_EQ (held->getReferenceCount(), countWhileCached - 1); // the module no longer holds it

    const auto reloaded = getMontserratMediumTypeface();
    ASSERT_NE (reloaded, nullptr);
    // `held` is still alive, so the reloaded typeface cannot share its address; different pointers
    // show a new load took place.
    EXPECT_NE (reloaded.get(), held.get());
    EXPECT_EQ (reloaded.get(), getMontserratMediumTypeface().get()); // and kept again
    // Fonts built afterwards must use the newly cached typeface, not the released one.
    EXPECT_EQ (getMontserratMediumFont (12.0f).getTypefacePtr().get(), reloaded.get());
}

TEST (UiSharedResources, ShadowCacheIsReleasedAndStartsAgain)
{
    const auto colour = juce::Colour (0x30000000);
    auto image = getShadowImage (30, 20, 4.0f, colour, 6);
    // The first request must populate the cache for the release below to have anything to clear.
    ASSERT_FALSE (ShadowImageCache::entries().empty());

    ShadowImageCache::release();
    EXPECT_TRUE (ShadowImageCache::entries().empty());

    const auto again = getShadowImage (30, 20, 4.0f, colour, 6);
    // One identical request after the release gives exactly one entry again.
    EXPECT_EQ (ShadowImageCache::entries().size(), 1u);
    EXPECT_EQ (again.getWidth(), image.getWidth());
}

TEST (UiGalleryAudit, FontWithoutAnEmbeddedTypefaceFails)
{
    struct Case
    {
        const char* what;
        juce::Font font;
        bool ourDefault; // our look-and-feel installed as the default while auditing
        bool passes;
    };

    // Only installed as the default for the case marked `ourDefault`; the others run with the
    // default look-and-feel.
    NvxGlobalLNF ourLook;
    const Case cases[] = {
        { "embedded typeface", getMontserratMediumFont (12.0f), false, true },
        { "named font", juce::Font ("Montserrat", 12.0f, juce::Font::plain), false, false },
        { "default font", juce::Font (12.0f), false, false },
        { "named font, hidden by the default", juce::Font ("Montserrat", 12.0f, juce::Font::plain), true, false },
    };

    for (const auto& c : cases)
    {
        // Set before each audit so a case never inherits the previous case's default.
        juce::LookAndFeel::setDefaultLookAndFeel (c.ourDefault ? &ourLook : nullptr);
        gallery::GlyphAudit audit;
        audit.check (c.font, "Interface size");
        // Only a font carrying the embedded typeface passes; a font named after it, or one that
        // only resolves to it through the installed default, still fails.
        EXPECT_EQ (audit.passed(), c.passes) << c.what;
    }

    // `ourLook` is destroyed at the end of the test, so the default is put back first and later
    // code never sees it.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
