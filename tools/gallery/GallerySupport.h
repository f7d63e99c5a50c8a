// What every gallery sheet shares: a hand-moved clock, the typeface audit and the PNG sheet.
#pragma once

#include "platform/Platform.h"
#include "ui/Typefaces.h"

#include "EmbeddedResources.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace gallery
{
//==============================================================================
// Animations are stepped on a hand-moved clock so every state is rendered exactly.
struct GalleryClock
{
    GalleryClock()
    {
        norvix::platform::setClockOverride ({ [this] { return static_cast<std::uint32_t> (now); }, [this] { return now; } });
    }

    ~GalleryClock() { norvix::platform::setClockOverride ({}); }

    template <typename Animated>
    void run (Animated& animated, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            now += 16.0;
            animated.timerCallback();
        }
    }

    double now = 500000.0;
};

//==============================================================================
// Every text the gallery shows must be drawn from one of the embedded typefaces, and each of
// its characters must have a glyph there (a missing one would come from a system font).
class GlyphAudit
{
public:
    GlyphAudit()
    {
        FT_Init_FreeType (&library);
        add (getJostBlackTypeface(), EmbeddedResources::JostBlack_ttf, EmbeddedResources::JostBlack_ttfSize);
        add (getMontserratBoldTypeface(), EmbeddedResources::MontserratBold_ttf, EmbeddedResources::MontserratBold_ttfSize);
        add (getMontserratLightTypeface(), EmbeddedResources::MontserratLight_ttf, EmbeddedResources::MontserratLight_ttfSize);
        add (getMontserratMediumTypeface(), EmbeddedResources::MontserratMedium_ttf, EmbeddedResources::MontserratMedium_ttfSize);
    }

    ~GlyphAudit()
    {
        for (auto& entry : faces)
            FT_Done_Face (entry.face);
        FT_Done_FreeType (library);
    }

    void check (const juce::Font& font, const juce::String& text)
    {
        // A font without a typeface of its own is resolved through the default look-and-feel. Ours
        // would resolve it to an embedded typeface and the audit would pass a font that the plug-in
        // draws in a system font.
        if (dynamic_cast<NvxGlobalLNF*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr)
        {
            fail ("cannot audit \"" + text + "\": the default look-and-feel hides fonts without a typeface");
            return;
        }

        const auto* typeface = font.getTypefacePtr().get();

        for (auto& entry : faces)
        {
            if (entry.typeface != typeface)
                continue;

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                if (FT_Get_Char_Index (entry.face, static_cast<FT_ULong> (c)) == 0)
                    fail ("no glyph for U+" + juce::String::toHexString (static_cast<int> (c)) + " in \"" + text + "\"");
            }
            return;
        }

        fail ("\"" + text + "\" is not drawn in an embedded typeface (" + font.getTypefaceName() + ")");
    }

    bool passed() const { return ok; }

private:
    struct Entry
    {
        juce::Typeface* typeface;
        FT_Face face;
    };

    void add (const juce::Typeface::Ptr& typeface, const char* data, int size)
    {
        FT_Face face = nullptr;
        if (typeface == nullptr || FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face) != 0)
        {
            fail ("an embedded typeface did not load");
            return;
        }
        faces.push_back ({ typeface.get(), face });
    }

    void fail (const juce::String& message)
    {
        std::cerr << "VantorelliGallery: " << message << std::endl;
        ok = false;
    }

    FT_Library library = nullptr;
    std::vector<Entry> faces;
    bool ok = true;
};

//==============================================================================
constexpr juce::uint32 editorBackground = 0xFF1E1E1E;

// A sheet of cells, each a caption and one widget state.
class Sheet
{
public:
    Sheet (juce::String fileName, int columns, int rows, int cellWidth, int cellHeight, GlyphAudit& glyphAudit)
        : name (std::move (fileName)), cols (columns), cellW (cellWidth), cellH (cellHeight),
          image (juce::Image::ARGB, columns * cellWidth, rows * (cellHeight + captionHeight), true), audit (glyphAudit)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (editorBackground));
    }

    // The widget is drawn with its top-left at the cell's top-left.
    void add (const juce::String& caption, const std::function<void (juce::Graphics&)>& draw,
              juce::Colour backdrop = juce::Colour (editorBackground))
    {
        const auto x = (index % cols) * cellW;
        const auto y = (index / cols) * (cellH + captionHeight);
        ++index;

        const auto font = getMontserratLightFont (12.0f);
        audit.check (font, caption);
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xFFB0B0B0));
        g.setFont (font);
        g.drawText (caption, x + 6, y, cellW - 12, captionHeight, juce::Justification::centredLeft, true);

        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (x, y + captionHeight, cellW, cellH);
        g.setOrigin (x, y + captionHeight);
        g.setColour (backdrop);
        g.fillRect (0, 0, cellW, cellH);
        g.setColour (juce::Colours::black); // the paint context's initial fill, which the shadows take
        draw (g);
    }

    void addComponent (const juce::String& caption, juce::Component& component, juce::Point<int> at = { 20, 20 },
                       juce::Colour backdrop = juce::Colour (editorBackground))
    {
        add (caption, [&] (juce::Graphics& cell)
        {
            juce::Graphics::ScopedSaveState state (cell);
            cell.setOrigin (at);
            component.paintEntireComponent (cell, false);
        }, backdrop);
    }

    bool save (const juce::File& folder) const
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        return out.openedOk() && png.writeImageToStream (image, out);
    }

private:
    static constexpr int captionHeight = 22;
    juce::String name;
    int cols, cellW, cellH, index = 0;
    juce::Image image;
    GlyphAudit& audit;
};

// The tools a sheet function may use while it draws.
struct SheetContext
{
    GlyphAudit& audit;
    GalleryClock& clock;
    NvxGlobalLNF& lnf;
};

using SheetFunction = std::function<Sheet (SheetContext&)>;

// Sheets register themselves from their own source files, so adding one touches no other file.
// They are drawn in the order of their keys.
struct SheetRegistration
{
    SheetRegistration (const char* key, SheetFunction function);
};

struct RegisteredSheet
{
    const char* key;
    SheetFunction function;
};

std::vector<RegisteredSheet>& registeredSheets();
} // namespace gallery
