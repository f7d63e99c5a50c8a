#include "ui/Typefaces.h"

#include "EmbeddedResources.h"

namespace
{
// Each typeface is held on the heap and never released, so none is destroyed during static
// destruction, after JUCE has shut down.
const juce::Typeface::Ptr& loadForever (const char* data, int size)
{
    return *new juce::Typeface::Ptr (juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size)));
}

juce::Font makeFont (const juce::String& family, float height, int styleFlags, const juce::Typeface::Ptr& typeface)
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (family, height, styleFlags);
}
} // namespace

juce::Typeface::Ptr getJostBlackTypeface()
{
    static const auto& typeface = loadForever (EmbeddedResources::JostBlack_ttf, EmbeddedResources::JostBlack_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    static const auto& typeface = loadForever (EmbeddedResources::MontserratBold_ttf, EmbeddedResources::MontserratBold_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    static const auto& typeface = loadForever (EmbeddedResources::MontserratLight_ttf, EmbeddedResources::MontserratLight_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    static const auto& typeface = loadForever (EmbeddedResources::MontserratMedium_ttf, EmbeddedResources::MontserratMedium_ttfSize);
    return typeface;
}

void preloadTypefaces()
{
    getMontserratMediumTypeface();
    getMontserratLightTypeface();
    getMontserratBoldTypeface();
    getJostBlackTypeface();
}

const juce::String& getMontserratName()
{
    static const juce::String name ("Montserrat");
    return name;
}

const juce::String& getMontserratLightName()
{
    static const juce::String name ("Montserrat Light");
    return name;
}

const juce::String& getJostName()
{
    static const juce::String name ("Jost");
    return name;
}

juce::Font getJostFont (float height)
{
    preloadTypefaces();
    return makeFont (getJostName(), height, juce::Font::plain, getJostBlackTypeface());
}

juce::Font getMontserratBoldFont (float height)
{
    preloadTypefaces();
    return makeFont (getMontserratName(), height, juce::Font::bold, getMontserratBoldTypeface());
}

juce::Font getMontserratLightFont (float height)
{
    preloadTypefaces();
    return makeFont (getMontserratLightName(), height, juce::Font::plain, getMontserratLightTypeface());
}

juce::Font getMontserratMediumFont (float height)
{
    preloadTypefaces();
    return makeFont (getMontserratName(), height, juce::Font::plain, getMontserratMediumTypeface());
}

juce::Font getJostFontNoFallback (float height)            { return getJostFont (height); }
juce::Font getMontserratBoldFontNoFallback (float height)  { return getMontserratBoldFont (height); }
juce::Font getMontserratMediumFontNoFallback (float height) { return getMontserratMediumFont (height); }

juce::Typeface::Ptr NvxGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    if (auto typeface = lookupTypeface (font))
        return typeface;

    return getMontserratMediumTypeface();
}

juce::Typeface::Ptr NvxGlobalLNF::lookupTypeface (const juce::Font& font)
{
    preloadTypefaces();

    const auto name = font.getTypefaceName().toLowerCase();

    if (! name.contains ("montserrat"))
        return name.contains ("jost") ? getJostBlackTypeface() : getMontserratMediumTypeface();

    // FreeType names the light file family "Montserrat", style "Light": the weight can sit in
    // either name.
    if (name.contains ("light") || font.getTypefaceStyle().toLowerCase().contains ("light"))
        return getMontserratLightTypeface();

    return font.isBold() ? getMontserratBoldTypeface() : getMontserratMediumTypeface();
}

namespace NvxDialog
{
TransparentCalloutLaf& getTransparentCalloutLaf()
{
    static TransparentCalloutLaf instance;
    return instance;
}
} // namespace NvxDialog
