/*
 * Checks the embedded typefaces and the lookups built on them. It covers the family and style
 * FreeType reports for each one, and whether each getter hands back a single shared instance. It
 * also checks that the font helpers keep their typeface and height, and how NvxGlobalLNF maps a
 * requested name and style to one of the four faces. Other tests check that every file has a glyph
 * for each printable ASCII character and that the transparent callout look paints no frame. Most
 * tests are tables, pairing an input with the getter whose typeface is expected.
 */
#include "ui/Typefaces.h"

#include "EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace
{
// Pairs a typeface getter with the family and style its font is expected to report.
struct FaceNames
{
    juce::Typeface::Ptr (*typeface)();
    const char* family;
    const char* style;
};
} // namespace

TEST (UiTypefaces, FreeTypeReportsTheTypographicFamilyAndStyle)
{
    // What the lookup sees for a font made from each embedded file.
    const FaceNames faces[] = {
        { getJostBlackTypeface, "Jost", "Black" },
        { getMontserratBoldTypeface, "Montserrat", "Bold" },
        { getMontserratLightTypeface, "Montserrat", "Light" },
        { getMontserratMediumTypeface, "Montserrat", "Medium" },
    };

    for (const auto& face : faces)
    {
        const auto typeface = face.typeface();
        ASSERT_NE (typeface, nullptr);
        // The family is compared on its own, so a name that also carried the style would fail
        // here.
        EXPECT_EQ (typeface->getName(), face.family);
        EXPECT_EQ (typeface->getStyle(), face.style);
    }
}

TEST (UiTypefaces, SingletonsAreCreatedOnce)
{
    preloadTypefaces();
    // Each getter is called twice after preloading, and both calls must return the same object.
    for (auto* get : { getJostBlackTypeface, getMontserratBoldTypeface, getMontserratLightTypeface, getMontserratMediumTypeface })
        EXPECT_EQ (get().get(), get().get());
}

TEST (UiTypefaces, FontFunctionsCarryTheirTypefaceAndHeight)
{
    struct Case
    {
        juce::Font (*make) (float);
        juce::Typeface::Ptr (*typeface)();
    };

    // Each NoFallback helper is expected to share its typeface with the plain helper of the same
    // face.
    const Case cases[] = {
        { getJostFont, getJostBlackTypeface },
        { getJostFontNoFallback, getJostBlackTypeface },
        { getMontserratBoldFont, getMontserratBoldTypeface },
        { getMontserratBoldFontNoFallback, getMontserratBoldTypeface },
        { getMontserratLightFont, getMontserratLightTypeface },
        { getMontserratMediumFont, getMontserratMediumTypeface },
        { getMontserratMediumFontNoFallback, getMontserratMediumTypeface },
    };

    for (const auto& c : cases)
    {
        const auto font = c.make (17.0f);
        EXPECT_EQ (font.getTypefacePtr().get(), c.typeface().get());
        EXPECT_FLOAT_EQ (font.getHeight(), 17.0f);
    }

    // Of all the helpers, only the bold one is also checked for the bold flag.
    EXPECT_TRUE (getMontserratBoldFont (12.0f).isBold());
}

TEST (UiTypefaces, LookupTable)
{
    struct Case
    {
        const char* name;
        const char* style;
        juce::Typeface::Ptr (*expected)();
    };

    // The table shows how the lookup matches. Family names match without regard to case ("jOsT").
    // Montserrat with "Regular" or "Medium" gives Medium, and a "Montserrat Light" family gives
    // Light whatever the style. An unknown family, a placeholder name, an empty name or a name
    // mixing two families all fall back to Montserrat Medium.
    const Case cases[] = {
        { "Montserrat", "Bold", getMontserratBoldTypeface },
        { "Montserrat", "Regular", getMontserratMediumTypeface },
        { "Montserrat", "Medium", getMontserratMediumTypeface },
        { "Montserrat Light", "Bold", getMontserratLightTypeface },
        { "Montserrat Light", "Regular", getMontserratLightTypeface },
        { "Montserrat", "Light", getMontserratLightTypeface }, // FreeType's naming of the light file
        { "Jost", "Regular", getJostBlackTypeface },
        { "jOsT", "Black", getJostBlackTypeface },
        { "Jost Montserrat", "Regular", getMontserratMediumTypeface },
        { "Arial", "Bold", getMontserratMediumTypeface },
        { "<Sans-Serif>", "Regular", getMontserratMediumTypeface },
        { "", "Regular", getMontserratMediumTypeface },
    };

    NvxGlobalLNF lnf;
    for (const auto& c : cases)
    {
        // Tags any failure with the case's name and style so the failing row can be told apart.
        SCOPED_TRACE (std::string (c.name) + " / " + c.style);
        juce::Font font (juce::String (c.name), juce::String (c.style), 14.0f);
        font.setTypefaceName (c.name); // an empty name stays empty
        // The static lookup and the look-and-feel's override must pick the same typeface for every
        // case.
        EXPECT_EQ (NvxGlobalLNF::lookupTypeface (font).get(), c.expected().get());
        EXPECT_EQ (lnf.getTypefaceForFont (font).get(), c.expected().get());
    }
}

TEST (UiTypefaces, EveryPrintableAsciiCharacterHasAGlyphInEachFile)
{
    FT_Library library = nullptr;
    // FreeType returns 0 on success; any other value stops the test.
    ASSERT_EQ (FT_Init_FreeType (&library), 0);

    const std::pair<const char*, int> files[] = {
        { EmbeddedResources::JostBlack_ttf, EmbeddedResources::JostBlack_ttfSize },
        { EmbeddedResources::MontserratBold_ttf, EmbeddedResources::MontserratBold_ttfSize },
        { EmbeddedResources::MontserratLight_ttf, EmbeddedResources::MontserratLight_ttfSize },
        { EmbeddedResources::MontserratMedium_ttf, EmbeddedResources::MontserratMedium_ttfSize },
    };

    for (const auto& [data, size] : files)
    {
        FT_Face face = nullptr;
        // The face is read from the embedded bytes in place, with face index 0.
        ASSERT_EQ (FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face), 0);

        // 0x20 to 0x7E runs from space to tilde; a glyph index of 0 means the file has no glyph
        // for that character.
        for (FT_ULong c = 0x20; c < 0x7F; ++c)
            EXPECT_NE (FT_Get_Char_Index (face, c), 0u) << face->family_name << " lacks " << static_cast<char> (c);

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
}

TEST (UiTypefaces, TransparentCalloutLookDrawsNoFrame)
{
    auto& laf = NvxDialog::getTransparentCalloutLaf();
    // The getter must return the same object on every call, compared by address.
    EXPECT_EQ (&laf, &NvxDialog::getTransparentCalloutLaf());

    juce::Component parent;
    parent.setSize (200, 200);
    juce::Label content;
    content.setSize (40, 20);
    juce::CallOutBox box (content, { 80, 80, 10, 10 }, &parent); // a child, never a window
    // The look reports no border around the callout box.
    EXPECT_EQ (laf.getCallOutBoxBorderSize (box), 0);

    juce::Image image (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (image);
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 50.0f, 50.0f);
    juce::Image cached;
    // Painting the background over a transparent 50 x 50 image must leave its centre pixel fully
    // transparent.
    laf.drawCallOutBoxBackground (box, g, path, cached);
    EXPECT_EQ (image.getPixelAt (25, 25).getAlpha(), 0);
}
