/*
 * Builds panel styles and draws them: drawPanel clips to the rounded outline and then draws both
 * shadow layers, the gradient body, the top highlight, the bottom shade and the border, in that
 * order. Shadow images come from getShadowImage, which keys a map on size, radius, colour and blur
 * and renders a missing entry once with renderShadowImage: a rounded rectangle filled inside a
 * margin and then blurred by applyStackBlur. The map lives in a JUCE DeletedAtShutdown singleton,
 * so entries pile up until release or shutdown.
 */
#include "ui/PanelStyle.h"

#include "ui/StackBlur.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace
{
// Lightening by k: 255 - (255 - c) x k; darkening: c x k; single precision, truncated.
juce::Colour lightened (juce::Colour c, float k, juce::uint8 alpha)
{
    // Moves each channel toward 255 by a factor of its distance; e.g. channel 100 with k 0.8 gives
    // 255 - 155 x 0.8 = 131.
    const auto channel = [k] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (v)) * k); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), alpha);
}

juce::Colour darkened (juce::Colour c, float k, juce::uint8 alpha)
{
    // The result stays inside a byte only for k from 0 to 1; e.g. 200 x 0.8 = 160.
    const auto channel = [k] (juce::uint8 v) { return static_cast<juce::uint8> (static_cast<float> (v) * k); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), alpha);
}

juce::Colour blackWithAlpha (juce::uint8 alpha) { return juce::Colour (juce::uint8 (0), juce::uint8 (0), juce::uint8 (0), alpha); }
juce::Colour whiteWithAlpha (juce::uint8 alpha) { return juce::Colour (juce::uint8 (255), juce::uint8 (255), juce::uint8 (255), alpha); }

// Room around the shape for the blur to spill into; blur 8 gives 22 pixels on each side.
int shadowMargin (int blur) { return 2 * blur + 6; }
} // namespace

PanelStyle makeDefaultPanelStyle()
{
    PanelStyle style;
    // Each shadow is given as colour, blur, spread, offsetY.
    style.primaryShadow = { blackWithAlpha (0x7A), 52, 8.0f, 16.0f };
    style.secondaryShadow = { blackWithAlpha (0x3B), 32, 4.0f, 5.0f };
    style.bodyTopColour = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    style.bodyBottomColour = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    style.borderColour = juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.2f);
    style.highlightColour = juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.1f);
    style.shadeColour = blackWithAlpha (0x3D);
    style.cornerRadius = 18.0f;
    style.borderWidth = 1.0f;
    return style;
}

PanelStyle makeAccentPanelStyle (juce::Colour accent)
{
    PanelStyle style;
    style.primaryShadow = { blackWithAlpha (0x4C), 36, 5.0f, 10.0f };
    // Only this colour's alpha shows on screen, but its full ARGB goes into the cache key, so each
    // accent gets its own cached image.
    style.secondaryShadow = { lightened (accent, 0.8064516f, 0x24), 24, 2.0f, 2.0f };
    style.bodyTopColour = lightened (accent, 0.862069f, 0xE6);
    style.bodyBottomColour = darkened (accent, 0.8064516f, 0xD6);
    style.borderColour = whiteWithAlpha (0x2E);
    style.highlightColour = whiteWithAlpha (0x08);
    style.shadeColour = blackWithAlpha (0x2E);
    return style;
}

void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PanelStyle& style)
{
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Path outline;
    outline.addRoundedRectangle (bounds, style.cornerRadius);

    // Everything, the shadows included, stays inside the panel's own outline.
    g.saveState();
    g.reduceClipRegion (outline);

    // The primary shadow goes down first and the secondary is drawn over it.
    for (const auto* layer : { &style.primaryShadow, &style.secondaryShadow })
        drawPanelShadow (g, bounds, style.cornerRadius, layer->colour, layer->blur, layer->spread, layer->offsetY);

    g.setGradientFill (juce::ColourGradient (style.bodyTopColour, x, y, style.bodyBottomColour, x, y + h, false));
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // The two bands are inset 1.5 pixels so they start inside the border line.
    const auto ix = x + 1.5f, iy = y + 1.5f;
    const auto iw = std::max (w - 3.0f, 0.0f), ih = std::max (h - 3.0f, 0.0f);
    const auto cx = ix + iw * 0.5f;

    // The highlight covers the top 46% of the full height, capped at the inset height, and fades
    // to transparent downwards; e.g. h 100 gives a band 46 pixels tall.
    const auto hh = std::min (ih, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (style.highlightColour, cx, iy,
                                             style.highlightColour.withAlpha (0.0f), cx, iy + hh, false));
    g.fillRect (juce::Rectangle<float> (ix, iy, iw, hh));

    // The shade ends at the inset bottom and rises from transparent to shadeColour; e.g. y 0, h
    // 100: ih 97, sh 52, st = 1.5 + 97 - 52 = 46.5.
    const auto sh = std::min (ih, 0.52f * h);
    const auto st = iy + ih - sh;
    g.setGradientFill (juce::ColourGradient (style.shadeColour.withAlpha (0.0f), cx, st,
                                             style.shadeColour, cx, st + sh, false));
    g.fillRect (juce::Rectangle<float> (ix, st, iw, sh));

    g.setColour (style.borderColour);
    // The half-pixel offset centres the stroke on the outline 0.5 pixels inside the bounds.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f),
                            style.cornerRadius, style.borderWidth);

    g.restoreState();
}

void drawPanelShadow (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                      juce::Colour colour, int blur, float spread, float offsetY)
{
    // A fully transparent shadow makes no image and adds nothing to the cache.
    if (colour.getAlpha() == 0)
        return;

    // The margin uses the blur clamped to at least 2, the same as the key and the render, so the
    // image's shape lands on the bounds grown by spread.
    const auto m = shadowMargin (std::max (blur, 2));
    // The shape grows by spread on every side; e.g. 200 x 100 with spread 8 gives 216 x 116.
    const auto sw = juce::roundToInt (std::max (bounds.getWidth() + 2.0f * spread, 0.0f));
    const auto sh = juce::roundToInt (std::max (bounds.getHeight() + 2.0f * spread, 0.0f));
    const auto image = getShadowImage (std::max (sw, 1), std::max (sh, 1), cornerRadius, colour, blur);

    // E.g. bounds at x 20 with spread 8 and blur 52: margin 110, so the image is drawn at 12 - 110
    // = -98.
    const auto px = juce::roundToInt (bounds.getX() - spread) - m;
    const auto py = juce::roundToInt (bounds.getY() - spread + offsetY) - m;

    // The image's alpha masks the caller's current fill: the shadow colour's alpha and the blur
    // shape the shadow, its RGB does not reach the screen.
    if (image.isValid())
        g.drawImageAt (image, px, py, true);
}

ShadowImageCache::Key ShadowImageCache::makeKey (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    Key key;
    key.width = std::max (width, 1);
    key.height = std::max (height, 1);
    // The radius is kept to hundredths, so radii that round to the same hundredth share an entry.
    key.radiusTimes100 = juce::roundToInt (cornerRadius * 100.0f);
    key.blur = std::max (blur, 2);
    // The full ARGB is in the key, so colours with equal alpha but different RGB still get
    // separate images.
    key.colour = static_cast<std::int32_t> (colour.getARGB());
    return key;
}

namespace
{
// Freed with JUCE's other shutdown objects when the module unloads, before static destruction,
// so no image outlives JUCE or is reported as leaked at exit.
class ShadowCacheHolder : private juce::DeletedAtShutdown
{
public:
    ShadowCacheHolder() = default;
    // clearSingletonInstance resets the singleton pointer, so a later getInstance makes a fresh
    // holder.
    ~ShadowCacheHolder() override { clearSingletonInstance(); }

    ShadowImageCache::Map map;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShadowCacheHolder)
};

JUCE_IMPLEMENT_SINGLETON (ShadowCacheHolder)
} // namespace

ShadowImageCache::Map& ShadowImageCache::entries()
{
    // The holder is created on the first call.
    return ShadowCacheHolder::getInstance()->map;
}

void ShadowImageCache::release()
{
    // The holder and every image in it go now; the next entries call starts an empty map.
    ShadowCacheHolder::deleteInstance();
}

juce::Image getShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const auto key = ShadowImageCache::makeKey (width, height, cornerRadius, colour, blur);
    auto& map = ShadowImageCache::entries();

    // A hit skips rendering entirely.
    if (const auto found = map.find (key); found != map.end())
        return found->second;

    // Renders with the clamped blur from the key, so blur 0, 1 and 2 all produce and share the
    // blur-2 image.
    auto image = renderShadowImage (width, height, cornerRadius, colour, key.blur);
    map.emplace (key, image);
    return image;
}

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const auto w = std::max (width, 1), h = std::max (height, 1);
    // At least 6 pixels of margin on each side; blur 2 gives 10.
    const auto m = std::max (shadowMargin (blur), 6);

    // Cleared to transparent, so outside the shape only the blur's spill carries alpha.
    juce::Image image (juce::Image::ARGB, w + 2 * m, h + 2 * m, true, juce::NativeImageType());

    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle (juce::Rectangle<float> (static_cast<float> (m), static_cast<float> (m),
                                                        static_cast<float> (w), static_cast<float> (h)),
                                cornerRadius);
    }

    if (image.isValid() && image.getWidth() > 0 && image.getHeight() > 0 && blur > 0)
        applyStackBlur (image, std::clamp (blur, 2, 254));

    return image;
}
