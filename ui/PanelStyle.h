#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <map>
#include <tuple>

// The one renderer of every floating surface: two soft cached shadows, a vertical gradient
// body, a light band at the top, a dark band at the bottom and a thin border, all clipped to
// the panel's rounded outline.
struct PanelStyle
{
    struct ShadowLayer
    {
        juce::Colour colour;   // its alpha scales the shadow; alpha 0 means no shadow
        std::int32_t blur = 0;
        float spread = 0.0f;   // grown by this on every side
        float offsetY = 0.0f;  // moved down by this
    };

    ShadowLayer primaryShadow { juce::Colour(), 52, 8.0f, 16.0f };
    ShadowLayer secondaryShadow { juce::Colour(), 28, 2.0f, 3.0f };
    juce::Colour bodyTopColour;
    juce::Colour bodyBottomColour;
    juce::Colour borderColour;
    juce::Colour highlightColour;
    juce::Colour shadeColour;
    float cornerRadius = 18.0f;
    float borderWidth = 1.0f;
};

PanelStyle makeDefaultPanelStyle();

// Tinted by `accent`; the accent's own alpha is ignored.
PanelStyle makeAccentPanelStyle (juce::Colour accent);

void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PanelStyle& style);

void drawPanelShadow (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                      juce::Colour colour, int blur, float spread, float offsetY);

// The blurred shadow shape of a panel, rendered once per distinct key and kept until the module
// unloads.
juce::Image getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

struct ShadowImageCache
{
    struct Key
    {
        std::int32_t width = 1;
        std::int32_t height = 1;
        std::int32_t radiusTimes100 = 0;
        std::int32_t blur = 2;
        std::int32_t colour = 0;

        bool operator< (const Key& other) const noexcept
        {
            return std::tie (width, height, radiusTimes100, blur, colour)
                 < std::tie (other.width, other.height, other.radiusTimes100, other.blur, other.colour);
        }
    };

    using Map = std::map<Key, juce::Image>;

    static Key makeKey (int width, int height, float cornerRadius, juce::Colour colour, int blur);

    // Created on first use, never pruned; freed when JUCE shuts down (the module unloading).
    // Message thread only.
    static Map& entries();

    // Frees every entry now (JUCE's shutdown does this); the next use starts an empty cache.
    static void release();
};
