/*
 * Tests for automation gestures under AAX: a gesture shield over the product editor takes clicks
 * made with the Ctrl+Windows chord on parameter controls, and the editor then reports that
 * control's parameter index. ScopedKeys overrides the platform key state that modifierChord and
 * the shield read. Fixture builds an editor with controls at fixed places, so each case can click
 * a known control. Other tests cover how the shield follows resizes and new children, the VST3
 * build with no shield, an unknown parameter, and a host-side rescale editor that answers through
 * the product editor.
 */
#include "ui/aax_automation/AaxAutomation.h"
#include "ui/rescale/RescaleSurface.h"

#include "platform/Platform.h"
#include "tests/unit/UiEditorTestSupport.h"
#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace vantorelli::test;
using norvix::platform::Key;

namespace
{
// The live key and button state the chord reads.
class ScopedKeys
{
public:
    // The set lives behind a shared pointer, and the installed lambda holds its own copy of that
    // pointer, so later calls to set() change what the override reports at once. The override
    // lasts as long as this object does.
    explicit ScopedKeys (std::set<Key> initiallyDown = {}) : down (std::make_shared<std::set<Key>> (std::move (initiallyDown)))
    {
        auto keys = down;
        norvix::platform::setKeyStateOverride ({ [keys] (Key k) { return keys->count (k) > 0; }, {} });
    }

    // An empty override is installed on destruction, so the next test reads the real key state
    // again.
    ~ScopedKeys() { norvix::platform::setKeyStateOverride ({}); }

    // The set is replaced in place rather than the pointer, because the lambda installed by the
    // constructor still points at it.
    void set (std::set<Key> keys) { *down = std::move (keys); }

private:
    std::shared_ptr<std::set<Key>> down;
};

// Ctrl and Windows held with the left button down: the key state the tests use for a chord click.
const std::set<Key> chordClick { Key::control, Key::windows, Key::leftMouseButton };

// The result of getParameter is dereferenced directly, so the id must name a parameter of the
// processor.
int indexOf (VantorelliAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getParameter (id)->getParameterIndex();
}

// Answers its own parameter hit test: points with x below 10 report left, all others report right.
// The fixture sets right to 999, which names no parameter.
struct CustomControl : public juce::Component,
                       public nvxAaxAutomation::ParameterHitTest
{
    int getParameterIndexAt (juce::Point<int> position) override { return position.x < 10 ? left : right; }
    int left = 0, right = 0;
};

// A product editor with a few controls, made as the given wrapper would make it.
struct Fixture
{
    // Controls sit in 50 px columns along the top row: drive at 0–49, bypass at 50–99, disabled at
    // 100–149, field at 150–199, custom at 200–219 and oversampling at 250–299. The rest of the
    // 400 x 300 editor is bare, and the case tables click inside these columns.
    explicit Fixture (juce::AudioProcessor::WrapperType type)
        : processor (makeProcessorAs (type)), editor (*processor)
    {
        editor.setSize (400, 300);
        editor.setVisible (true);
        for (auto* c : std::initializer_list<juce::Component*> { &drive, &bypass, &disabled, &field, &custom, &oversampling })
            editor.addAndMakeVisible (c);

        drive.setBounds (0, 0, 50, 50);
        bypass.setBounds (50, 0, 50, 50);
        disabled.setBounds (100, 0, 50, 50);
        field.setBounds (150, 0, 50, 50);
        custom.setBounds (200, 0, 20, 50);
        oversampling.setBounds (250, 0, 50, 50);

        // The attachment helpers also tag each control with its parameter index; the AAX test
        // checks this for drive and bypass, and checks that oversampling stays untagged.
        driveAttachment = nvxAaxAutomation::makeSliderAttachment (processor->parameters, "Drive", drive);
        bypassAttachment = nvxAaxAutomation::makeButtonAttachment (processor->parameters, "Bypass", bypass);
        oversamplingAttachment = nvxAaxAutomation::makeSliderAttachment (processor->parameters, "Oversampling", oversampling);
        // Tagged, then disabled, so the table can show that a disabled control is not caught even
        // though it carries a tag.
        nvxAaxAutomation::tagControlWithParameter (disabled, processor->parameters, "Input");
        disabled.setEnabled (false);
        // The tag is set by hand with the Output index, yet the "text field" case still expects
        // the click to pass through.
        field.getProperties().set (nvxAaxAutomation::parameterProperty(), indexOf (*processor, "Output"));
        custom.left = indexOf (*processor, "Ceiling");
        custom.right = 999;
    }

    std::unique_ptr<VantorelliAudioProcessor> processor;
    nvxAaxAutomation::Editor editor;
    juce::Slider drive, disabled, oversampling;
    juce::ToggleButton bypass;
    juce::TextEditor field;
    CustomControl custom;
    std::unique_ptr<NvxUI::SliderAttachment> driveAttachment, oversamplingAttachment;
    std::unique_ptr<NvxUI::ButtonAttachment> bypassAttachment;
};

// A control counts as tagged when its properties hold the parameter property, whatever the value.
bool isTagged (juce::Component& c) { return c.getProperties().contains (nvxAaxAutomation::parameterProperty()); }
} // namespace

// modifierChord gives 1 for Ctrl+Windows and 2 when Alt is added. A held left button leaves the
// chord unchanged, while Shift, a right or middle button, or a missing Ctrl or Windows key gives
// 0.
TEST (UiAaxAutomation, ChordNeedsCtrlAndAWindowsKeyWithoutShiftOrOtherButtons)
{
    struct Case
    {
        std::set<Key> down;
        int chord;
    };

    const Case cases[] = {
        { { Key::control, Key::windows }, 1 },
        { { Key::control, Key::windows, Key::alt }, 2 },
        { { Key::control, Key::windows, Key::leftMouseButton }, 1 },
        { { Key::control }, 0 },
        { { Key::windows }, 0 },
        { { Key::control, Key::windows, Key::shift }, 0 },
        { { Key::control, Key::windows, Key::rightMouseButton }, 0 },
        { { Key::control, Key::windows, Key::middleMouseButton }, 0 },
        { {}, 0 },
    };

    // One override serves every case; set() swaps the held keys between checks.
    ScopedKeys keys;
    for (const auto& c : cases)
    {
        keys.set (c.down);
        EXPECT_EQ (nvxAaxAutomation::modifierChord(), c.chord) << c.down.size() << " keys";
    }
}

// Under AAX the editor makes a shield. hitTest says whether the shield takes the click, and after
// a mouseDown on the shield the editor reports the remembered index.
TEST (UiAaxAutomation, UnderAaxTheShieldCatchesOnlyChordClicksOnParameterControls)
{
    Fixture f (juce::AudioProcessor::wrapperType_AAX);
    auto* shield = f.editor.getGestureShield();
    ASSERT_NE (shield, nullptr);
    // The shield covers the whole editor.
    EXPECT_EQ (shield->getBounds(), f.editor.getLocalBounds());

    EXPECT_EQ (f.drive.getProperties()[nvxAaxAutomation::parameterProperty()], juce::var (indexOf (*f.processor, "Drive")));
    EXPECT_EQ (f.bypass.getProperties()[nvxAaxAutomation::parameterProperty()], juce::var (indexOf (*f.processor, "Bypass")));
    EXPECT_FALSE (isTagged (f.oversampling)); // not automatable

    struct Case
    {
        const char* what;
        juce::Point<int> at;
        bool caught;
        int index;
    };

    // Points come from the fixture layout. For example, (215, 25) is x = 15 inside custom; that is
    // not below 10, so custom answers 999. The click is still caught, but the index is -1. At
    // (205, 25), x = 5 gives the Ceiling index.
    const Case cases[] = {
        { "slider", { 25, 25 }, true, indexOf (*f.processor, "Drive") },
        { "button", { 75, 25 }, true, indexOf (*f.processor, "Bypass") },
        { "disabled control", { 125, 25 }, false, -1 },
        { "text field", { 160, 25 }, false, -1 },
        { "own hit test", { 205, 25 }, true, indexOf (*f.processor, "Ceiling") },
        { "own hit test, index out of range", { 215, 25 }, true, -1 },
        { "not automatable", { 275, 25 }, false, -1 },
        { "bare editor", { 350, 200 }, false, -1 },
    };

    ScopedKeys keys (chordClick);
    for (const auto& c : cases)
    {
        EXPECT_EQ (shield->hitTest (c.at.x, c.at.y), c.caught) << c.what;

        // Each press replaces the remembered index. The editor reports it for the shield only, so
        // the drive control itself answers -1 in every case.
        shield->mouseDown (makeMouseEvent (*shield, c.at.toFloat()));
        EXPECT_EQ (f.editor.getControlParameterIndex (*shield), c.index) << c.what;
        EXPECT_EQ (f.editor.getControlParameterIndex (f.drive), -1) << c.what;
    }

    // Without the chord, with Shift, or while a dialog is modal, clicks go to the controls.
    for (const auto& down : { std::set<Key> { Key::leftMouseButton }, std::set<Key> { Key::control, Key::windows },
                              std::set<Key> { Key::control, Key::windows, Key::shift, Key::leftMouseButton } })
    {
        // With only the left button, with the chord but no press, or with Shift added, the shield
        // refuses the hit.
        keys.set (down);
        EXPECT_FALSE (shield->hitTest (25, 25));
    }

    keys.set (chordClick);
    // While any component is modal the shield lets chord clicks through; once the dialog leaves
    // modal state they are caught again.
    juce::Component dialog;
    dialog.enterModalState (false);
    EXPECT_FALSE (shield->hitTest (25, 25));
    dialog.exitModalState (0);
    EXPECT_TRUE (shield->hitTest (25, 25));

    // A right-button press with the chord resets the remembered parameter.
    shield->mouseDown (makeMouseEvent (*shield, { 25.0f, 25.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    // The right-button press clears the index remembered from an earlier chord click on drive.
    EXPECT_EQ (f.editor.getControlParameterIndex (*shield), -1);
}

// After a resize the shield matches the new bounds. A child added later is placed below it, so the
// shield stays the editor's last child, on top.
TEST (UiAaxAutomation, ShieldFollowsTheEditorAndStaysOnTop)
{
    Fixture f (juce::AudioProcessor::wrapperType_AAX);
    auto* shield = f.editor.getGestureShield();

    f.editor.setSize (640, 480);
    EXPECT_EQ (shield->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));

    juce::Label late;
    f.editor.addAndMakeVisible (late);
    EXPECT_EQ (f.editor.getChildren().getLast(), shield);
    f.editor.removeChildComponent (&late);
}

// Under VST3 there is no shield and nothing is tagged, yet the attachments still connect controls
// to parameters.
TEST (UiAaxAutomation, Vst3HasNoShieldAndNoTagsButKeepsItsAttachments)
{
    Fixture f (juce::AudioProcessor::wrapperType_VST3);
    EXPECT_EQ (f.editor.getGestureShield(), nullptr);

    ScopedKeys keys (chordClick);
    for (auto* c : std::initializer_list<juce::Component*> { &f.drive, &f.bypass, &f.disabled })
    {
        EXPECT_FALSE (isTagged (*c));
        EXPECT_EQ (f.editor.getControlParameterIndex (*c), -1);
    }

    ASSERT_NE (f.driveAttachment, nullptr);
    ASSERT_NE (f.bypassAttachment, nullptr);
    auto* drive = f.processor->parameters.getParameter ("Drive");
    drive->setValueNotifyingHost (0.75f);
    // The host-side value of 0.75 reaches the slider through its attachment. The slider value is
    // converted back to 0–1 so it can be compared within 1e-4.
    EXPECT_NEAR (drive->convertTo0to1 (static_cast<float> (f.drive.getValue())), 0.75, 1.0e-4);
}

// A parameter id the processor doesn't have yields a null attachment and strips a tag the control
// already had, here 3.
TEST (UiAaxAutomation, UnknownParameterGivesNoAttachmentAndRemovesAnOldTag)
{
    Fixture f (juce::AudioProcessor::wrapperType_AAX);
    juce::Slider slider;
    slider.getProperties().set (nvxAaxAutomation::parameterProperty(), 3);

    EXPECT_EQ (nvxAaxAutomation::makeSliderAttachment (f.processor->parameters, "Sparkle", slider), nullptr);
    EXPECT_FALSE (isTagged (slider));
}

// The rescale editor wraps the product editor and is the editor the host sees. Its
// getControlParameterIndex gives the product editor's answer.
TEST (UiAaxAutomation, TheHostsEditorAnswersThroughTheProductEditor)
{
    auto processor = makeProcessorAs (juce::AudioProcessor::wrapperType_AAX);
    auto product = std::make_unique<nvxAaxAutomation::Editor> (*processor);
    product->setSize (200, 100);
    juce::Slider drive;
    product->addAndMakeVisible (drive);
    drive.setBounds (0, 0, 50, 50);
    const auto attachment = nvxAaxAutomation::makeSliderAttachment (processor->parameters, "Drive", drive);

    // The shield pointer is taken before the unique_ptr is moved into the outer editor; the move
    // transfers ownership of the same product object, so the pointer still refers to its shield.
    auto* shield = product->getGestureShield();
    ASSERT_NE (shield, nullptr);
    nvxRescale::Editor outer (*processor, std::move (product), "VANTORELLI", juce::Font (18.0f));

    ScopedKeys keys (chordClick);
    shield->mouseDown (makeMouseEvent (*shield, { 25.0f, 25.0f }));
    // Asked through the outer editor, the shield reports Drive after a chord click at (25, 25),
    // while the slider itself reports -1.
    EXPECT_EQ (outer.getControlParameterIndex (*shield), indexOf (*processor, "Drive"));
    EXPECT_EQ (outer.getControlParameterIndex (drive), -1);
}
