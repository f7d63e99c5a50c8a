/*
 * Loads four embedded font files into typefaces, once each, and hands out fonts built from them.
 * Each typeface getter goes through a singleton holder. On the first request for a face, the
 * holder loads that face's file under a lock and records it as loaded, even when the platform
 * returns a null typeface. The font makers preload all four faces, then build a font from the
 * typeface, or by family name and style flags when it is null. The look-and-feel maps any font
 * request onto one of the four by its typeface name and style. releaseTypefaces deletes the
 * holder, and the next request builds it afresh and loads the files again.
 */
#include "ui/Typefaces.h"

#include "EmbeddedResources.h"

#include <array>

namespace
{
// numFaces sizes the holder's array, and each other value is an index into it.
enum Face { jostBlack, montserratBold, montserratLight, montserratMedium, numFaces };

// Holds the module's reference to each typeface from its first use until JUCE shuts down (the
// module unloading), so none outlives JUCE or is reported as leaked at exit. Created again on
// the next request after a release.
class TypefaceHolder : private juce::DeletedAtShutdown
{
public:
    TypefaceHolder() = default;
    // clearSingletonInstance nulls the singleton pointer when it points here, so a later
    // getInstance builds a new holder instead of returning a deleted one.
    ~TypefaceHolder() override { clearSingletonInstance(); }

    juce::Typeface::Ptr get (Face face, const char* data, int size)
    {
        const juce::ScopedLock lock (mutex);
        // The face value indexes the array directly, so it must be below numFaces.
        auto& entry = entries[static_cast<size_t> (face)];

        // A file the platform refuses stays refused: loaded with a null typeface.
        if (! entry.loaded)
        {
            entry.typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
            entry.loaded = true;
        }

        return entry.typeface;
    }

    // false lets getInstance create the holder again after deleteInstance; releaseTypefaces relies
    // on this.
    JUCE_DECLARE_SINGLETON (TypefaceHolder, false)

private:
    struct Entry
    {
        juce::Typeface::Ptr typeface;
        // Kept apart from the pointer so that a null result counts as loaded and is not retried on
        // every call.
        bool loaded = false;
    };

    juce::CriticalSection mutex; // held while a font file loads, which takes milliseconds
    std::array<Entry, numFaces> entries;
};

JUCE_IMPLEMENT_SINGLETON (TypefaceHolder)

juce::Typeface::Ptr getFace (Face face, const char* data, int size)
{
    // getInstance creates the holder on the first call, and again after a release.
    return TypefaceHolder::getInstance()->get (face, data, size);
}

juce::Font makeFont (const juce::String& family, float height, int styleFlags, const juce::Typeface::Ptr& typeface)
{
    // With a null typeface the font is made by family name, height and style, and the platform
    // chooses the glyphs.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (family, height, styleFlags);
}
} // namespace

juce::Typeface::Ptr getJostBlackTypeface()
{
    return getFace (jostBlack, EmbeddedResources::JostBlack_ttf, EmbeddedResources::JostBlack_ttfSize);
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    return getFace (montserratBold, EmbeddedResources::MontserratBold_ttf, EmbeddedResources::MontserratBold_ttfSize);
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    return getFace (montserratLight, EmbeddedResources::MontserratLight_ttf, EmbeddedResources::MontserratLight_ttfSize);
}

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    return getFace (montserratMedium, EmbeddedResources::MontserratMedium_ttf, EmbeddedResources::MontserratMedium_ttfSize);
}

void releaseTypefaces()
{
    TypefaceHolder::deleteInstance();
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
    // Every font request preloads all four faces, so the first request loads every file; later
    // calls only take the lock once per face.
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

// These forward unchanged to the plain makers.
juce::Font getJostFontNoFallback (float height)            { return getJostFont (height); }
juce::Font getMontserratBoldFontNoFallback (float height)  { return getMontserratBoldFont (height); }
juce::Font getMontserratMediumFontNoFallback (float height) { return getMontserratMediumFont (height); }

juce::Typeface::Ptr NvxGlobalLNF::getTypefaceForFont (const juce::Font& font)
{
    // Falls back to Medium when the chosen face loaded as null; Medium itself may also be null.
    if (auto typeface = lookupTypeface (font))
        return typeface;

    return getMontserratMediumTypeface();
}

juce::Typeface::Ptr NvxGlobalLNF::lookupTypeface (const juce::Font& font)
{
    preloadTypefaces();

    // Lowercased so that matching ignores case.
    const auto name = font.getTypefaceName().toLowerCase();

    // Any name with neither word, such as a system family name, gets Montserrat Medium.
    if (! name.contains ("montserrat"))
        return name.contains ("jost") ? getJostBlackTypeface() : getMontserratMediumTypeface();

    // FreeType names the light file family "Montserrat", style "Light": the weight can sit in
    // either name.
    if (name.contains ("light") || font.getTypefaceStyle().toLowerCase().contains ("light"))
        return getMontserratLightTypeface();

    // Example: "Montserrat" with the bold flag gives Bold, and without it gives Medium.
    return font.isBold() ? getMontserratBoldTypeface() : getMontserratMediumTypeface();
}

namespace NvxDialog
{
TransparentCalloutLaf& getTransparentCalloutLaf()
{
    // Built on the first call and shared by every caller afterwards.
    static TransparentCalloutLaf instance;
    return instance;
}
} // namespace NvxDialog
