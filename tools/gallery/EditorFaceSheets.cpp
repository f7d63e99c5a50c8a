// The editor's own pieces on the face art: knobs, faders, the clip-mode selector, caption
// labels and meters drawn through the editor's look-and-feel at the editor's rectangles, over
// the stereo and mono backgrounds, at 100 % and 200 %.

#include "GallerySupport.h"

#include "editor/GRLedBar.h"
#include "editor/KnobValueTexts.h"
#include "editor/Nvx1176LookAndFeel.h"
#include "editor/PeakLedBar.h"
#include "processor/ParameterLayout.h"
#include "ui/InteractiveSlider.h"

namespace gallery
{
namespace
{
// A meter source with fixed levels: channel 0 reports the values given, and channel 1 reads 2 dB
// lower in peak and 1 dB higher in gain reduction, e.g. a peak of -4 gives -4 and -6 dB.
struct StillMeterSource final : MeterSource
{
    float peakDb, grDb;

    StillMeterSource (float peak, float gr) : peakDb (peak), grDb (gr) {}

    float getPeakDb (int channel) const noexcept override { return peakDb - 2.0f * (float) channel; }
    float getGainReductionDb (int channel) const noexcept override { return grDb + 1.0f * (float) channel; }
    // Rises on every read, so each query looks like fresh meter data.
    int getMeterUpdateCounter() const noexcept override { return ++counter; }
    // Reports the same play state on every call.
    int getHostPlayState() const noexcept override { return 2; }
    int getNumOutputChannels() const noexcept override { return 2; }
    float getLastBlockDurationMs() const noexcept override { return 0.0f; }

    mutable int counter = 0;
};

// The face as the editor lays it out (752 x 480), without the top bar and panels.
class Face : public juce::Component
{
public:
    // Lays out, at the editor's rectangles, the background, eight knobs, six captions, the
    // clip-mode selector with its label, and the two meters.
    Face (bool mono, GlyphAudit& audit)
    {
        setLookAndFeel (&lnf);
        // The mono flag picks the mono background art.
        const auto& data = mono ? EmbeddedResources::VANTORELLI_BG_MONO_png : EmbeddedResources::VANTORELLI_BG_png;
        const auto size = mono ? EmbeddedResources::VANTORELLI_BG_MONO_pngSize : EmbeddedResources::VANTORELLI_BG_pngSize;
        background = juce::ImageCache::getFromMemory (data, size);

        // The parameters' own ranges, so that each knob stands at the angle the editor gives it.
        const struct
        {
            const char* id;
            const char* knobType;
            juce::Rectangle<int> bounds;
            juce::NormalisableRange<float> range;
            double value;
        } knobs[] = {
            { "Input", "sliderBlue", { 156, 96, 40, 199 }, { -24.0f, 24.0f }, 0.0 },
            { "Output", "sliderBlue", { 556, 96, 40, 199 }, { -24.0f, 24.0f }, -24.0 },
            { "Ceiling", "white", { 384, 112, 128, 128 }, vantorelli::makeCeilingRange(), -6.0 },
            { "Drive", "red", { 240, 112, 128, 128 }, { 0.0f, 100.0f }, 35.0 },
            { "MidVolume", "black", { 240, 336, 64, 64 }, vantorelli::makeMidSideRange(), 0.0 },
            { "SideVolume", "black", { 448, 336, 64, 64 }, vantorelli::makeMidSideRange(), -61.0 },
            { "OutputHPF", "black", { 144, 336, 64, 64 }, vantorelli::makeHpfRange(), 0.0 },
            { "OutputLPF", "black", { 544, 336, 64, 64 }, vantorelli::makeLpfRange(), 20000.0 },
        };

        for (const auto& k : knobs)
        {
            auto& s = *sliders.emplace_back (std::make_unique<InteractiveSlider>());
            setupKnob (*this, s, k.knobType);
            vantorelli::installValueTexts (s, k.id);
            // Both directions of the slider's mapping go through the parameter's own range, so
            // each knob sits at the angle its value gets in the editor.
            const auto range = k.range;
            s.setNormalisableRange ({ range.start, range.end,
                                      [range] (double, double, double x) { return (double) range.convertFrom0to1 ((float) x); },
                                      [range] (double, double, double v) { return (double) range.convertTo0to1 ((float) v); } });
            s.setValue (k.value, juce::dontSendNotification);
            s.setBounds (k.bounds);
            // In mono the mid and side knobs are still built, but hidden.
            const bool hidden = mono && (juce::String (k.id) == "MidVolume" || juce::String (k.id) == "SideVolume");
            s.setVisible (! hidden);
        }

        const struct
        {
            const char* text;
            juce::Rectangle<int> bounds;
        } captions[] = {
            { "in", { 140, 283, 72, 24 } }, { "out", { 540, 283, 72, 24 } }, { "CEILING", { 368, 240, 160, 40 } },
            { "DRIVE", { 224, 240, 160, 40 } }, { "mid", { 224, 408, 96, 24 } }, { "side", { 432, 408, 96, 24 } },
        };

        for (const auto& c : captions)
        {
            auto& label = *labels.emplace_back (std::make_unique<juce::Label>());
            // A caption written wholly in capitals gets the big style: "DRIVE" is big, "mid" is
            // not.
            const auto big = juce::String (c.text) == juce::String (c.text).toUpperCase();
            vantorelli::styleCaptionLabel (label, c.text, big);
            label.setBounds (c.bounds);
            addAndMakeVisible (label);
            label.setVisible (! (mono && (juce::String (c.text) == "mid" || juce::String (c.text) == "side")));
            audit.check (label.getFont(), c.text);
        }

        selector.setSliderStyle (juce::Slider::LinearHorizontal);
        selector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        selector.getProperties().set ("tube_mode_slider", true);
        vantorelli::applyClipModeSelectorValues (selector);
        selector.setValue (2.0, juce::dontSendNotification);
        selector.setBounds (224, 280, 308, 39);
        addAndMakeVisible (selector);

        auto& modeLabel = *labels.emplace_back (std::make_unique<juce::Label>());
        vantorelli::styleCaptionLabel (modeLabel, {}, true);
        // Fills the mode label from the selector's current value of 2.
        vantorelli::handleClipModeSelectorChange (selector, modeLabel);
        modeLabel.setBounds (224, 307, 308, 40);
        addAndMakeVisible (modeLabel);
        audit.check (modeLabel.getFont(), modeLabel.getText());

        gr.setBounds (56, 124, 48, 272);
        peak.setBounds (648, 124, 48, 272);
        addAndMakeVisible (gr);
        addAndMakeVisible (peak);
        // With the timers stopped, the meters move only through the 60 advance calls below, the
        // same number on every run.
        gr.stopTimer();
        peak.stopTimer();
        for (int i = 0; i < 60; ++i)
        {
            gr.advance();
            peak.advance();
        }

        setSize (752, 480);
    }

    ~Face() override
    {
        // Detaches the look-and-feel before the lnf member is destroyed.
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // Draws the background art at half its pixel size with high-quality resampling.
        g.drawImageTransformed (background, juce::AffineTransform::scale (0.5f));
    }

private:
    Nvx1176LookAndFeel lnf;
    juce::Image background;
    std::vector<std::unique_ptr<InteractiveSlider>> sliders;
    std::vector<std::unique_ptr<juce::Label>> labels;
    InteractiveSlider selector;
    GRLedBar gr { std::make_unique<StillMeterSource> (-100.0f, -3.5f) };
    PeakLedBar peak { std::make_unique<StillMeterSource> (-4.0f, 0.0f) };
};

// One sheet per scale holding a stereo and a mono face; cells are the face size scaled and
// rounded, e.g. 1504 x 960 at scale 2.
Sheet renderFace (GlyphAudit& audit, float scale)
{
    const auto w = juce::roundToInt (752 * scale), h = juce::roundToInt (480 * scale);
    Sheet sheet (scale > 1.0f ? "editor_face_200.png" : "editor_face_100.png", 1, 2, w, h, audit);

    for (const bool mono : { false, true })
    {
        Face face (mono, audit);
        // The painter scales the context, then paints the whole face with its children.
        sheet.add (mono ? "mono" : "stereo", [&] (juce::Graphics& g)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            face.paintEntireComponent (g, false);
        });
    }

    return sheet;
}

// Registers the 100 % and 200 % sheets.
const SheetRegistration editorFaceSheets[] = {
    { "40-editor-face-100", [] (SheetContext& c) { return renderFace (c.audit, 1.0f); } },
    { "41-editor-face-200", [] (SheetContext& c) { return renderFace (c.audit, 2.0f); } },
};
} // namespace
} // namespace gallery
