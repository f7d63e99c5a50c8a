// Fixed layout in the 752 x 480 base space, painting, and the mono background layer.

#include "editor/PluginEditor.h"

#include "editor/DeveloperPage.h"

#include "editor/GRLedBar.h"
#include "editor/PeakLedBar.h"

#include "platform/Platform.h"
#include "ui/Animation.h"
#include "ui/PanelStyle.h"

//==============================================================================
void VantorelliAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The art goes to the half-scale drawer only while it has none, because `setImage` discards
    // the cached rescaled copy and calling it on every paint would rebuild that copy each frame.
    if (backgroundImage.isValid())
    {
        if (! background.isValid())
            background.setImage (backgroundImage);
        background.draw (g);
        return;
    }

    // No background art: the window colour darkened to 5/9.
    const auto c = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // The channel math is done in int after promotion, so there is no uint8 overflow; for example
    // 255 becomes 1275 / 9 = 141 after truncation, and alpha passes through unchanged.
    const auto scaled = [] (juce::uint8 v) { return (juce::uint8) (v * 5 / 9); };
    g.fillAll (juce::Colour (scaled (c.getRed()), scaled (c.getGreen()), scaled (c.getBlue()), c.getAlpha()));
}

// The panel uses the default style with its corner radius raised to 12.
void VantorelliAudioProcessorEditor::AdvancedPanel::paint (juce::Graphics& g)
{
    auto style = makeDefaultPanelStyle();
    style.cornerRadius = 12.0f;
    drawPanel (g, getLocalBounds().toFloat(), style);
}

//==============================================================================
void VantorelliAudioProcessorEditor::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    underlay.setBounds (0, 0, W, H);
    underlay.repaint();

    // While a dialog is open, only the underlay and the overlay are resized and raised; every
    // other child keeps the bounds it had before.
    if (openOverlayCount.load() > 0 && currentOverlay != nullptr)
    {
        currentOverlay->setBounds (0, 0, W, H);
        currentOverlay->toFront (true);
        return;
    }

    // Top bar: "<" is fixed, the rest chain leftwards from the right edge.
    const int y = 15, h = 34;
    // At the base width of 752 the chain gives bypass 654, extra 608, slot B 562, slot A 528 and
    // next 482, so the preset display spans 206 to 482 (width 276); slot A sits flush against slot
    // B, while the other steps leave a 12 px gap.
    prevPresetButton.setBounds (172, y, 34, h);
    bypassButton.setBounds (W - 98, y, 50, h);
    extraPanelButton.setBounds (bypassButton.getX() - 46, y, 34, h);
    slotBButton.setBounds (extraPanelButton.getX() - 46, y, 34, h);
    slotAButton.setBounds (slotBButton.getX() - 34, y, 34, h);
    nextPresetButton.setBounds (slotAButton.getX() - 46, y, 34, h);
    presetDisplay.setBounds (206, y, nextPresetButton.getX() - 206, h);
    updatePresetDisplay(); // its text is cut to its width

    inputSlider.setBounds (156, 96, 40, 199);
    outputSlider.setBounds (556, 96, 40, 199);
    outputHpfKnob.setBounds (144, 336, 64, 64);
    midVolumeKnob.setBounds (240, 336, 64, 64);
    sideVolumeKnob.setBounds (448, 336, 64, 64);
    outputLpfKnob.setBounds (544, 336, 64, 64);
    driveKnob.setBounds (240, 112, 128, 128);
    ceilingKnob.setBounds (384, 112, 128, 128);

    // The order here sets the label index: 0 and 1 (the sliders) are lifted, 2 and 3 (ceiling,
    // drive) get tall labels, and 4 and 5 (mid and side) are the labels that
    // `updateStereoOnlyControls` hides on a non-stereo layout.
    const std::array<juce::Component*, 6> labelled { &inputSlider, &outputSlider, &ceilingKnob,
                                                     &driveKnob, &midVolumeKnob, &sideVolumeKnob };
    for (int i = 0; i < 6; ++i)
        layoutValueLabel (i, *labelled[(size_t) i]);

    // The filter knobs are forced visible, opaque and raised on every layout, whatever state they
    // were left in.
    for (auto* k : { &outputHpfKnob, &outputLpfKnob })
    {
        k->setVisible (true);
        k->setAlpha (1.0f);
        k->toFront (false);
        k->repaint();
    }

    layoutMeters();

    // The veil covers everything below the 64 px top bar, and `jmax` keeps its height at zero or
    // more on very short windows.
    bypassVeil.setBounds (0, 64, W, juce::jmax (0, H - 64));

    // This sets the stacking order before the mono layer is pushed back behind everything.
    refreshControlStates();

    monoBackgroundLayer.setBounds (0, 0, W, H);
    monoBackgroundLayer.toBack();

    extraPanel.setBounds (W - 240, 72, 224, 256);
    oversamplingButton.setBounds (48, 16, 128, 32);
    channelModeButton.setBounds (48, 56, 128, 32);
    msButton.setBounds (48, 96, 128, 32);
    limiterModeButton.setBounds (48, 136, 128, 32);
    deltaButton.setBounds (48, 176, 128, 32);
    versionLabel.setBounds (16, deltaButton.getBottom() + 8, 192, 24);

    clipModeSelector.setBounds (224, 280, 308, 39);
    clipModeLabel.setBounds (224, clipModeSelector.getBottom() - 12, 308, 40);
    clipModeLabel.setVisible (true);

    hitArea.setBounds (32, 0, 128, 64);

    infoPanel.setBounds (8, 72, 240, 288);
    manualButton.setBounds (56, 152, 128, 32);
    websiteButton.setBounds (56, 192, 128, 32);
    shortcutsButton.setBounds (56, 232, 128, 32);

    // The developer page is capped at 1056 x 264; at 752 x 480 it gets min(728, 1056) by min(404,
    // 264), which is 728 x 264.
    developerPage.setBounds (12, 64, juce::jmin (W - 24, 1056), juce::jmin (H - 76, 264));
    layoutDeveloperPage();
}

// For index 2 (ceiling at 384,112,128,128) this gives height 40, half 8 and lift 0, so y =
// min(480-40, 240+8-8) = 240, x = 368 and width 160. For index 0 (input at 156,96,40,199) it gives
// height 24 and lift 20, so y = min(456, 295+8-20) = 283. The `jmin` keeps the label inside the
// editor's bottom edge.
void VantorelliAudioProcessorEditor::layoutValueLabel (int index, juce::Component& control)
{
    constexpr int u = 16;
    const auto b = control.getBounds();
    const bool big = (index == 2 || index == 3);
    const int labelHeight = big ? juce::roundToInt (2.5 * u) : 24;
    const int half = big ? u / 2 : 0;
    const int lift = (index == 0 || index == 1) ? juce::roundToInt (1.25 * u) : 0;

    valueLabels[(size_t) index].setBounds (b.getX() - 16,
                                           juce::jmin (getHeight() - labelHeight, b.getBottom() + 8 - lift - half),
                                           b.getWidth() + 32, labelHeight);
}

void VantorelliAudioProcessorEditor::layoutDeveloperPage()
{
    // The page lays out its own grid from the panel's size.
    if (developerPageControls != nullptr)
        developerPageControls->setBounds (developerPage.getLocalBounds());
}

//==============================================================================
bool VantorelliAudioProcessorEditor::isStereoLayout() const
{
    // The layout counts as stereo only when both the input and the output have exactly two
    // channels; anything else counts as mono.
    return vantorelliProcessor.getTotalNumInputChannels() == 2
        && vantorelliProcessor.getTotalNumOutputChannels() == 2;
}

// The layer stays visible at all times and is driven only by opacity: 0 on stereo, 1 otherwise.
void VantorelliAudioProcessorEditor::updateMonoBackground()
{
    monoBackgroundLayer.toBack();
    monoBackgroundLayer.setVisible (true);

    const float target = isStereoLayout() ? 0.0f : 1.0f;
    // When the layer is already at the target it returns early, so the fade timer and its start
    // time are not restarted on every call.
    if (juce::approximatelyEqual (monoBackgroundLayer.getOpacity(), target))
        return;

    monoBackgroundLayer.fadeTo (target, 250);
}

//==============================================================================
void VantorelliAudioProcessorEditor::MonoBackgroundLayer::setImage (const juce::Image& newImage)
{
    image.setImage (newImage);
    repaint();
}

//==============================================================================
void VantorelliAudioProcessorEditor::HalfScaleImage::setImage (const juce::Image& newImage)
{
    // Clearing the cache forces `draw` to rebuild the rescaled copy for the next pixel scale it
    // meets.
    source = newImage;
    scaled = {};
    scaledFor = 0.0f;
}

void VantorelliAudioProcessorEditor::HalfScaleImage::draw (juce::Graphics& g)
{
    if (! source.isValid())
        return;

    // Pixels per editor unit on the target; 2 means the source maps one to one.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At a pixel scale of 2, or when the context reports no usable scale, the source is drawn
    // directly at half size with no cached copy.
    if (std::abs (pixelScale - 2.0f) < 0.001f || pixelScale <= 0.0f)
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (source, juce::AffineTransform::scale (0.5f, 0.5f));
        return;
    }

    // The cached copy is rebuilt only when it is missing or the scale has moved by more than
    // 0.001. For example, a 1504-wide source at scale 1.5 is rescaled to 1128 px wide.
    if (! scaled.isValid() || std::abs (scaledFor - pixelScale) > 0.001f)
    {
        const int w = juce::roundToInt ((float) source.getWidth() * 0.5f * pixelScale);
        const int h = juce::roundToInt ((float) source.getHeight() * 0.5f * pixelScale);
        scaled = source.rescaled (juce::jmax (1, w), juce::jmax (1, h), juce::Graphics::highResamplingQuality);
        scaledFor = pixelScale;
    }

    // This maps the cached pixels back to editor units: for the example above, back = 752 / 1128 ≈
    // 0.667, so the image spans 752 units.
    const float back = (float) source.getWidth() * 0.5f / (float) scaled.getWidth();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (scaled, juce::AffineTransform::scale (back, back));
}

// The value is clamped to 0..1 and any running fade is cancelled, so the timer cannot overwrite it
// later.
void VantorelliAudioProcessorEditor::MonoBackgroundLayer::setOpacityImmediately (float newOpacity)
{
    opacity = norvix::ui::clamp01 (newOpacity);
    stopTimer();
    repaint();
}

void VantorelliAudioProcessorEditor::MonoBackgroundLayer::fadeTo (float target, int durationMs)
{
    // The fade starts from whatever opacity is showing now, so retargeting partway through a fade
    // continues smoothly instead of jumping.
    fadeFrom = opacity;
    fadeToValue = target;
    fadeDurationMs = durationMs;
    fadeStartMs = norvix::platform::getMillisecondCounter();
    startTimer (norvix::ui::animationTickMs);
}

void VantorelliAudioProcessorEditor::MonoBackgroundLayer::paint (juce::Graphics& g)
{
    // Nothing is drawn when there is no image or the layer is effectively transparent.
    if (! image.isValid() || opacity <= 0.001f)
        return;

    g.setOpacity (opacity);
    image.draw (g);
}

void VantorelliAudioProcessorEditor::MonoBackgroundLayer::timerCallback()
{
    // The counter values are subtracted before the result is read as a signed 32-bit number of
    // elapsed milliseconds.
    const auto elapsed = (float) static_cast<std::int32_t> (norvix::platform::getMillisecondCounter() - fadeStartMs);
    // A duration of zero or less jumps straight to the end; otherwise, for example, 125 ms into a
    // 250 ms fade gives t = 0.5.
    const float t = fadeDurationMs <= 0 ? 1.0f : norvix::ui::clamp01 (elapsed / (float) fadeDurationMs);
    const float s = norvix::ui::smoothstep (t);
    opacity = fadeFrom + (fadeToValue - fadeFrom) * s;
    // The timer stops only once the eased value reaches 1; the final repaint still runs on that
    // tick.
    if (s >= 1.0f)
        stopTimer();
    repaint();
}

void VantorelliAudioProcessorEditor::layoutMeters()
{
    // The meters have fixed positions in base space, one at the far left and one at the far right
    // of the controls.
    grMeter->setBounds (56, 124, 48, 272);
    peakMeter->setBounds (648, 124, 48, 272);
}
