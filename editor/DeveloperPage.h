#pragma once

#include "dsp/DspTuning.h"
#include "ui/BarButton.h"
#include "ui/InteractiveSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The developer page: the signal chain's voicing values and the gain-reduction meter's release
// on four pages. Every control writes straight into the processor's tuning values; nothing here
// is saved with the plug-in state. The page is transparent: the panel it sits in draws the look.
class DeveloperPage : public juce::Component
{
public:
    static constexpr int numPages = 4;
    static constexpr float defaultMeterRelease = 0.4f;

    // A caption and its horizontal slider, with the tuning value the slider writes.
    struct TuningSlider
    {
        TuningSlider (const juce::String& captionText, double minimum, double maximum, double step,
                      float initialValue, std::function<juce::String (double)> textFromValue,
                      std::function<void (float)> store);

        // Finite values are clamped to the slider's range and stored; anything else is ignored.
        void apply (double value) const;

        juce::Label caption;
        juce::Slider slider;
        float minimum, maximum;
        std::function<void (float)> store;
    };

    // A switch of the shaper models; its text says ON or OFF.
    struct TuningToggle
    {
        TuningToggle (const juce::String& name, float fontHeight, float cornerRadius, bool initiallyOn,
                      std::function<void (bool)> store);

        juce::String textFor (bool on) const { return name + (on ? " ON" : " OFF"); }

        juce::String name;
        BarButton button;
        std::function<void (bool)> store;
    };

    explicit DeveloperPage (vantorelli::DspTuning& tuning);
    ~DeveloperPage() override;

    // Shows the controls of the current page and keeps the page button on top.
    void updateDeveloperPage();

    // The page button's action: the next page, after the last the first.
    void showNextPage();

    int getPageIndex() const noexcept { return pageIndex; }

    // The gain-reduction meter's release follows the GR REL knob. The receiver gets the knob's
    // current value at once, then every change (finite, within 0.01 .. 3 dB per tick).
    void connectMeterRelease (std::function<void (float)> receiver);

    // Drops every control callback; the editor calls this before it takes itself apart.
    void detachCallbacks();

    void resized() override;

    // The page always covers the panel it is placed in.
    void parentSizeChanged() override;

    // Controls by caption ("EXCITER", "HARD TRIM", "CRUSH" ...) and toggles by name ("MEMORY" ...),
    // nullptr when there is none.
    TuningSlider* findSlider (const juce::String& captionText);
    TuningToggle* findToggle (const juce::String& name);

    // The column width of the middle and right columns for a page width: both columns, their
    // gaps and the left block fill the page exactly.
    static int columnWidthFor (int pageWidth) noexcept;

    BarButton pageButton;
    juce::Label meterReleaseCaption;
    InteractiveSlider meterReleaseKnob;

    // Page 0: EXCITER, RECTIFIER, TRANSIENT, STEREO MIS in the left block; PRE and POST LOWCUT
    // in the middle column.
    std::vector<std::unique_ptr<TuningSlider>> dspSliders;
    std::vector<std::unique_ptr<TuningSlider>> lowCutSliders;
    // Page 1: SAT PUSH, then a trim and a tone-filter scale per clip mode.
    std::unique_ptr<TuningSlider> saturationPush;
    std::vector<std::unique_ptr<TuningSlider>> modeTrims;
    std::vector<std::unique_ptr<TuningSlider>> modeEqScales;
    // Page 2: one trim offset per clip mode.
    std::vector<std::unique_ptr<TuningSlider>> modeTrimOffsets;
    // Page 0: MEMORY, SLEW, DRIVE, STATIC BIAS, DYN BIAS, TRANSIENT.
    std::vector<std::unique_ptr<TuningToggle>> toggles;

private:
    void addSlider (std::unique_ptr<TuningSlider>& owner);
    void addToggle (std::unique_ptr<TuningToggle>& owner);
    void setPageVisible (int page, bool visible);

    int pageIndex = 0;
    std::function<void (float)> meterReleaseReceiver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeveloperPage)
};
