/*
 * Tells an AAX host which parameter lies under a Ctrl + Windows-key click.
 * tagControlWithParameter, which the attachment makers also call, stores a parameter index on a
 * control as a component property. Under AAX, Editor adds a GestureShield child that covers the
 * editor, follows its size and moves back to the front whenever the children change. The shield's
 * hitTest claims a point only while the left button and the chord are down, no modal component is
 * shown, and a tagged control or a ParameterHitTest lies beneath. mouseDown records that index,
 * and getControlParameterIndex returns it when the host asks about the shield.
 */
#include "ui/aax_automation/AaxAutomation.h"

#include "platform/Platform.h"

namespace nvxAaxAutomation
{
namespace
{
// wrapperType is set by JUCE's plug-in wrapper.
bool isAax (const juce::AudioProcessor& processor) noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AAX;
}

// The index of an automatable parameter of the processor, else -1.
int checkedIndex (const juce::AudioProcessor& processor, int index)
{
    const auto& parameters = processor.getParameters();
    // A stale tag or a custom index beyond the parameter list gives -1 rather than an out-of-range
    // access.
    if (index < 0 || index >= parameters.size())
        return -1;

    return parameters[index]->isAutomatable() ? index : -1;
}

template <typename Attachment, typename Control>
std::unique_ptr<Attachment> makeAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                            Control& control)
{
    std::unique_ptr<Attachment> attachment;

    // An unknown ID yields no attachment, but the control is still tagged, which clears any
    // earlier tag.
    if (auto* parameter = state.getParameter (parameterId))
        attachment = std::make_unique<Attachment> (*parameter, control);

    tagControlWithParameter (control, state, parameterId);
    return attachment;
}
} // namespace

const juce::Identifier& parameterProperty()
{
    static const juce::Identifier id ("nvxAaxAutomationParameter");
    return id;
}

int modifierChord()
{
    using norvix::platform::isKeyDown;
    using norvix::platform::Key;

    // Example: Ctrl + Windows gives 1, adding Alt gives 2, and Ctrl + Windows + Shift gives 0.
    if (! isKeyDown (Key::control) || ! isKeyDown (Key::windows) || isKeyDown (Key::shift)
        || isKeyDown (Key::rightMouseButton) || isKeyDown (Key::middleMouseButton))
        return 0;

    return isKeyDown (Key::alt) ? 2 : 1;
}

void tagControlWithParameter (juce::Component& control, juce::AudioProcessorValueTreeState& state,
                              const juce::String& parameterId)
{
    if (! isAax (state.processor))
        return;

    // Removed first, so a control retagged with an unknown or non-automatable parameter loses its
    // earlier index.
    control.getProperties().remove (parameterProperty());

    if (auto* parameter = state.getParameter (parameterId); parameter != nullptr && parameter->isAutomatable())
        control.getProperties().set (parameterProperty(), parameter->getParameterIndex());
}

std::unique_ptr<NvxUI::SliderAttachment> makeSliderAttachment (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId,
                                                               juce::Slider& slider)
{
    return makeAttachment<NvxUI::SliderAttachment> (state, parameterId, slider);
}

std::unique_ptr<NvxUI::ButtonAttachment> makeButtonAttachment (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId,
                                                               juce::Button& button)
{
    return makeAttachment<NvxUI::ButtonAttachment> (state, parameterId, button);
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse)
{
    // Without AAX there is no shield, and getControlParameterIndex always returns -1.
    if (isAax (processorToUse))
        shield = std::make_unique<GestureShield> (*this);
}

Editor::~Editor()
{
    // Destroyed here, while the editor is still whole, because the shield's destructor removes its
    // listener from the editor.
    shield.reset();
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    // Only the shield reports an index, because it is the component that took the chord press.
    return shield != nullptr && &component == shield.get() ? shield->lastIndex : -1;
}

//==============================================================================
Editor::GestureShield::GestureShield (Editor& owner)
    : editor (&owner)
{
    // The shield never takes keyboard focus, so a chord click leaves the focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    // The shield takes clicks itself; it has no children of its own.
    setInterceptsMouseClicks (true, false);
    setAccessible (false);

    // Added last, it sits above the editor's existing children.
    owner.addAndMakeVisible (this);
    setBounds (owner.getLocalBounds());
    owner.addComponentListener (this);
}

Editor::GestureShield::~GestureShield()
{
    editor->removeComponentListener (this);
}

void Editor::GestureShield::componentMovedOrResized (juce::Component&, bool, bool)
{
    setBounds (editor->getLocalBounds());
}

// A newly added child would cover the shield, so it is brought back on top. toFront changes the
// child order and calls this method again; the flag stops that recursion.
void Editor::GestureShield::componentChildrenChanged (juce::Component&)
{
    if (inToFront)
        return;

    const juce::ScopedValueSetter<bool> guard (inToFront, true);
    toFront (false);
}

// Returning false passes the click to the component beneath, so ordinary clicks reach the controls
// untouched.
bool Editor::GestureShield::hitTest (int x, int y)
{
    // findParameterAt hit-tests the editor's children, the shield among them; inLookup makes the
    // shield miss itself so the lookup finds the control below.
    if (inLookup || ! norvix::platform::isKeyDown (norvix::platform::Key::leftMouseButton)
        || modifierChord() == 0 || juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    return findParameterAt ({ x, y }).found;
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a press that is not a chord leaves no stale index.
    lastIndex = -1;

    const auto& mods = event.mods;
    if (modifierChord() == 0 || ! mods.isLeftButtonDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
        return;

    if (const auto lookup = findParameterAt (event.getPosition()); lookup.found)
        lastIndex = lookup.index;
}

Editor::GestureShield::Lookup Editor::GestureShield::findParameterAt (juce::Point<int> position)
{
    const juce::ScopedValueSetter<bool> guard (inLookup, true);

    const auto inEditor = editor->getLocalPoint (this, position);
    auto* hit = editor->getComponentAt (inEditor);

    if (hit == nullptr)
        return {};

    // Text fields never start gestures.
    for (auto* c = hit; c != nullptr && c != editor; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return {};

    const auto& processor = editor->processor;

    // Walks from the hit component up to the editor and stops at a disabled component; the
    // innermost match wins.
    for (auto* c = hit; c != nullptr && c != editor && c->isEnabled(); c = c->getParentComponent())
    {
        // The control receives the point in its own coordinates.
        if (auto* custom = dynamic_cast<ParameterHitTest*> (c))
            return { true, checkedIndex (processor, custom->getParameterIndexAt (c->getLocalPoint (editor, inEditor))) };

        // found stays true even when the index checks to -1, so the shield still claims the click.
        if (const auto* tag = c->getProperties().getVarPointer (parameterProperty()))
            return { true, checkedIndex (processor, static_cast<int> (*tag)) };
    }

    return {};
}
} // namespace nvxAaxAutomation
