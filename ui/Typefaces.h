#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The four typefaces that travel inside the plug-in and the fonts made from them. All text of
// the interface is drawn in these fonts; none relies on a system font.
//
// Fonts are juce::Font (typeface).withHeight (h). Never restyle one of them (withStyle,
// setBold, boldened): that drops the embedded typeface and the text would fall back to
// whatever the system has, or vanish.

// One typeface per file, created on first use and kept until JUCE shuts down (when the module
// unloads); null when the platform refuses the file.
juce::Typeface::Ptr getJostBlackTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getMontserratMediumTypeface();

// Drops the module's hold on the four typefaces (JUCE's shutdown does this); the next request
// loads them again.
void releaseTypefaces();

// Creates all four typefaces (Montserrat Medium, Light, Bold, Jost Black).
void preloadTypefaces();

const juce::String& getMontserratName();
const juce::String& getMontserratLightName();
const juce::String& getJostName();

juce::Font getJostFont (float height);
juce::Font getMontserratBoldFont (float height);
juce::Font getMontserratLightFont (float height);
juce::Font getMontserratMediumFont (float height);

// The same fonts: a juce::Font here has no fallback switch of its own.
juce::Font getJostFontNoFallback (float height);
juce::Font getMontserratBoldFontNoFallback (float height);
juce::Font getMontserratMediumFontNoFallback (float height);

// Base look-and-feel of the interface: answers every typeface request with one of the four.
class NvxGlobalLNF : public juce::LookAndFeel_V4
{
public:
    NvxGlobalLNF() = default;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    static juce::Typeface::Ptr lookupTypeface (const juce::Font& font);
};

namespace NvxDialog
{
// For call-out boxes that must show only their content.
class TransparentCalloutLaf : public NvxGlobalLNF
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}
    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};

// The one shared instance.
TransparentCalloutLaf& getTransparentCalloutLaf();
} // namespace NvxDialog
