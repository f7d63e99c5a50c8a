#pragma once

#include "ui/InlineInputCapsule.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace NvxUI
{
// Inline entry labels retired by a commit, deleted later: a label must never be deleted from
// inside its own text-change callback.
class DeferredInlineEditors : public juce::AsyncUpdater
{
public:
    DeferredInlineEditors() = default;
    ~DeferredInlineEditors() override;

    void retire (std::unique_ptr<juce::Label> label);
    void handleAsyncUpdate() override;

    size_t size() const noexcept { return labels.size(); }

private:
    std::vector<std::unique_ptr<juce::Label>> labels;

    void deleteAll();
};
} // namespace NvxUI

// The knob and fader control: its own drag sensitivity with a fine mode on Shift, a value
// read-out while touched (inside the control or swapped into a caption label), inline value
// entry by double-click and optional text conversions.
//
// Double-click opens the entry, so a slider's double-click return value is reached with the
// single-click modifier that setDoubleClickReturnValue registers (Alt by default).
class InteractiveSlider : public juce::Slider,
                          public juce::Timer
{
public:
    // The transparent label over the control that takes an inline entry.
    class InlineEditLabel : public juce::Label
    {
    public:
        juce::Colour textColour;
        float fontHeight = 18.0f;
        bool bold = false;
        bool jost = false;

        // Runs after the editor has closed, whether the text was committed or not.
        std::function<void()> onEditorClosed;

        // The label's editor hands its Return and Escape here; loss of focus and a click
        // elsewhere end as Escape.
        void textEditorReturnKeyPressed (juce::TextEditor& ed) override;
        void textEditorEscapeKeyPressed (juce::TextEditor& ed) override;

    protected:
        juce::TextEditor* createEditorComponent() override;

    private:
        void notifyIfClosed();
    };

    // Read-out states with a caption label attached.
    enum LabelState : std::int32_t
    {
        idle = 0,
        captionFadingOut = 1,
        valueFadingIn = 2,
        waitingForMouseUp = 3,
        valueHeld = 4,
        valueFadingOut = 5,
        captionFadingIn = 6
    };

    InteractiveSlider();
    ~InteractiveSlider() override;

    void setValueLabel (juce::Label* label);
    void cancelInlineEdit();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    void timerCallback() override;

    // The number rule of typed values: digits, at most one "." or one "," (read as the decimal
    // point), a sign only first. Kept to two decimals by cutting the typed digits, so "2.3"
    // stays 2.3 rather than becoming 2.29 through binary rounding.
    static std::optional<double> parseTypedNumber (const juce::String& trimmedText);

    juce::Font getValueFont() const;
    InlineEditLabel* getInlineLabel() const noexcept { return inlineLabel.get(); }
    InlineInputCapsule* getCapsule() const noexcept { return capsule; }
    bool isEditing() const noexcept { return editing; }
    float getValueAmount() const noexcept { return valueAmount; }
    std::int32_t getLabelState() const noexcept { return labelState; }
    const NvxUI::DeferredInlineEditors& getRetiredEditors() const noexcept { return retiredEditors; }

    std::function<juce::String (double)> textFromValue;
    std::function<double (const juce::String&, double)> valueFromText;
    bool showValueInside = true;
    float valueFontHeight = 18.0f;
    bool valueFontBold = false;
    bool valueFontJost = false;

    static constexpr int readoutHoldMs = 2500;
    static constexpr int readoutFadeTickMs = 33;
    static constexpr float readoutFadeMs = 500.0f;

private:
    bool valueFadeStarted = false;
    std::int64_t valueFadeStartMs = 0;
    float valueAmount = 0.0f;
    bool editing = false;
    std::int32_t dragPixels = 500;
    std::int32_t finePixels = 4000;
    std::unique_ptr<InlineEditLabel> inlineLabel;
    NvxUI::DeferredInlineEditors retiredEditors;
    InlineInputCapsule* capsule = nullptr;
    juce::Label* valueLabel = nullptr;
    juce::String labelCaption;
    bool mouseHeld = false;
    std::int32_t labelState = idle;
    std::uint32_t labelStateStartMs = 0;
    std::int32_t labelFadeOutMs = 100;
    std::int32_t labelFadeInMs = 50;
    std::int32_t labelHoldMs = 2500;
    std::int32_t labelRestoreFadeOutMs = 100;
    std::int32_t labelRestoreFadeInMs = 50;

    void applyDragSensitivity (const juce::MouseEvent& e);
    void enterLabelState (std::int32_t newState);
    void stepLabelStates();
    void stepInsideReadout();
    void showReadoutAndHold();
    void showCaption (float alpha);
    void openInlineLabel();
    void openCapsule();
    void commitInlineLabel (InlineEditLabel* label);
    void abandonInlineLabel (InlineEditLabel* label);
    void retireInlineLabel();
    void commitTypedText (const juce::String& text);
    void commitToSlider (const juce::String& text);
    void restoreCaption();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSlider)
};
