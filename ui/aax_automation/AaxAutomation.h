#pragma once

#include "ui/HeldValueAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// AAX hosts open their automation handling for the parameter under a Ctrl + Windows-key click.
// They learn which parameter that is through the editor's getControlParameterIndex; this
// namespace answers it. Controls are tagged with their parameter index, and a transparent shield
// over the editor catches only chord clicks on tagged controls. Nothing here is active outside
// the AAX wrapper.
namespace nvxAaxAutomation
{
// The component property "nvxAaxAutomationParameter": the tagged control's parameter index.
const juce::Identifier& parameterProperty();

// A control that maps points to parameters itself, in place of carrying the property.
class ParameterHitTest
{
public:
    virtual ~ParameterHitTest() = default;

    // The parameter index at a point in the control's own coordinates.
    virtual int getParameterIndexAt (juce::Point<int> position) = 0;
};

// The live chord: 0 none; 1 Ctrl + Windows key; 2 the same with Alt. Shift, or a right or
// middle mouse button held, cancels it.
int modifierChord();

// Under AAX only: the control carries the index of the named parameter when that parameter is
// automatable, and no index otherwise.
void tagControlWithParameter (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                              const juce::String& parameterId);

// The attachment of the named parameter to the control (null when there is no such parameter);
// the control is tagged in either case.
std::unique_ptr<NvxUI::SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId,
                                                               juce::Slider& slider);
std::unique_ptr<NvxUI::ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId,
                                                               juce::Button& button);

// Base of the product editor: places the gesture shield over it under AAX.
class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (juce::AudioProcessor& processor);
    ~Editor() override;

    // The parameter of the last chord press when asked about the shield, else -1.
    int getControlParameterIndex (juce::Component& component) override;

    class GestureShield;

    // Null unless the processor runs under the AAX wrapper.
    GestureShield* getGestureShield() const noexcept { return shield.get(); }

private:
    std::unique_ptr<GestureShield> shield;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

// Transparent to every click except a chord click on a parameter control.
class Editor::GestureShield : public juce::Component,
                              private juce::ComponentListener
{
public:
    explicit GestureShield (Editor& owner);
    ~GestureShield() override;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;

    // The parameter at a point in shield coordinates: found, and its index (-1 when the control's
    // index is not an automatable parameter of the processor).
    struct Lookup
    {
        bool found = false;
        int index = -1;
    };

    Lookup findParameterAt (juce::Point<int> position);

    int lastIndex = -1;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentChildrenChanged (juce::Component& component) override;

    Editor* editor = nullptr;
    bool inLookup = false;
    bool inToFront = false;
};
} // namespace nvxAaxAutomation
