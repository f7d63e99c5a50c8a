/*
 * Tests InteractiveSlider: parsing of typed text, the conversion callbacks, Shift for fine
 * dragging, the read-out inside the control, and the read-out moved into a caption label through
 * numbered label states. They also cover the floating capsule editor used with a caption and the
 * inline text entry used without one. Time comes from a ManualClock and timers are stepped by hand
 * with tick or timerCallback, so every fade is checked tick by tick. Unless a test sets its own,
 * the range is -10 to 10 and the value starts at 0.5, so clamped results and untouched values can
 * be told apart.
 */
#include "ui/InteractiveSlider.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

using vantorelli::test::makeMouseEvent;
using vantorelli::test::ManualClock;

namespace
{
// One row of the parse table; a nullopt expectation means the slider's current value comes back.
struct ParseCase
{
    const char* typed;
    std::optional<double> expected; // nullopt: the value stays as it was
};

// Lets gtest print a case readably in failure messages rather than as raw bytes.
void PrintTo (const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.typed << '"';
    if (c.expected)
        *os << " gives " << *c.expected;
    else
        *os << " leaves the value";
}

// A test name spelt out from the typed text, since the text itself may hold characters gtest refuses:
// "-1,5" becomes typed_minus_1_comma_5 (never a plain number, which CTest would read as an index).
std::string nameOf (const ::testing::TestParamInfo<ParseCase>& info)
{
    std::string name = "typed";
    const auto addWord = [&name] (const std::string& word) { name += "_" + word; };
    std::string letters;
    // The walk includes the terminating null, so the last run of letters is added before the loop
    // stops.
    for (const char* p = info.param.typed;; ++p)
    {
        if (std::isalnum (static_cast<unsigned char> (*p)) != 0)
        {
            letters += *p;
            continue;
        }
        if (! letters.empty())
            addWord (letters);
        letters.clear();
        if (*p == '\0')
            break;
        // Each separator becomes a word; "1,5" gives 1, comma and 5, so the name is
        // typed_1_comma_5.
        addWord (*p == '.' ? "dot" : *p == ',' ? "comma" : *p == '-' ? "minus" : *p == '+' ? "plus" : *p == ' ' ? "space" : "other");
    }
    // Empty text adds no words, so it gets a name of its own.
    return name == "typed" ? "typed_nothing" : name;
}

class UiSliderParse : public ::testing::TestWithParam<ParseCase>
{
};

// Inside the range and unlike any typed value, so an unchanged value is plain to see.
constexpr double startValue = 0.5;

void prepare (InteractiveSlider& slider, double minimum = -10.0, double maximum = 10.0)
{
    slider.setRange (minimum, maximum, 0.0);
    slider.setValue (startValue, juce::dontSendNotification);
    slider.setSize (80, 80);
}

int alphaByte (const juce::Component& c) { return juce::roundToInt (c.getAlpha() * 255.0f); }
// The component form rounds the stored alpha; the float form also clamps into 0 to 255 for
// expected values.
int alphaByte (float a) { return juce::jlimit (0, 255, juce::roundToInt (a * 255.0)); }

void doubleClick (InteractiveSlider& slider)
{
    // A left click with a click count of 2 at the centre of the 80 by 80 control.
    slider.mouseDoubleClick (makeMouseEvent (slider, { 40.0f, 40.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 2));
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void.
juce::TextEditor& inlineEditor (InteractiveSlider& slider)
{
    auto* label = slider.getInlineLabel();
    EXPECT_NE (label, nullptr);
    auto* editor = label->getCurrentTextEditor();
    EXPECT_NE (editor, nullptr);
    return *editor;
}

void typeAndReturn (InteractiveSlider& slider, const juce::String& text)
{
    auto& editor = inlineEditor (slider);
    editor.setText (text, false);
    // Calls the label's Return handler directly, as a Return in the editor would.
    slider.getInlineLabel()->textEditorReturnKeyPressed (editor);
}
} // namespace

TEST_P (UiSliderParse, TypedTextBecomesAValue)
{
    const auto& c = GetParam();
    InteractiveSlider slider;
    prepare (slider);
    // Exact comparison: 2.3 must come back as the very double 2.3, not as 2.29 from cutting to two
    // decimals.
    EXPECT_EQ (slider.getValueFromText (c.typed), c.expected.value_or (startValue)) << "typed \"" << c.typed << "\"";
}

// Typed values are cut to two decimals toward zero (1.234 gives 1.23, -1.239 gives -1.23), a lone
// comma works as the decimal point, and results are clamped to -10..10 (99 gives 10); repeated or
// mixed separators, exponents, a detached or trailing minus, and empty text all leave 0.5.
INSTANTIATE_TEST_SUITE_P (Table, UiSliderParse, ::testing::Values (
    ParseCase { "1,5", 1.5 },
    ParseCase { "1.234", 1.23 },
    ParseCase { "-3", -3.0 },
    ParseCase { "+4", 4.0 },
    ParseCase { "  2  ", 2.0 },
    ParseCase { "2.3", 2.3 },     // not 2.29
    ParseCase { "1.15", 1.15 },   // not 1.14
    ParseCase { "-0.07", -0.07 }, // not -0.06
    ParseCase { "-1.239", -1.23 },
    ParseCase { ".5", 0.5 },
    ParseCase { "99", 10.0 },
    ParseCase { "-99", -10.0 },
    ParseCase { "3-", std::nullopt },
    ParseCase { "1.2.3", std::nullopt },
    ParseCase { "1,2.3", std::nullopt },
    ParseCase { "1,2,3", std::nullopt },
    ParseCase { "1e3", std::nullopt },
    ParseCase { "- 3", std::nullopt },
    ParseCase { "-", std::nullopt },
    ParseCase { ".", std::nullopt },
    ParseCase { "", std::nullopt },
    ParseCase { "abc", std::nullopt }),
    nameOf);

TEST (UiSlider, ConversionCallbacksReplaceTheDefaults)
{
    InteractiveSlider slider;
    prepare (slider);
    // The default text has two decimals; -0.001 rounds to zero and is shown without a minus sign.
    EXPECT_EQ (slider.getTextFromValue (2.3), "2.30");
    EXPECT_EQ (slider.getTextFromValue (-0.001), "0.00");
    EXPECT_EQ (slider.getTextFromValue (-1.5), "-1.50");

    slider.textFromValue = [] (double v) { return juce::String (v, 1) + " dB"; };
    slider.valueFromText = [] (const juce::String& text, double current) { return text == "up" ? current + 100.0 : current; };
    EXPECT_EQ (slider.getTextFromValue (2.0), "2.0 dB");
    // The callback's 0.5 + 100 is clamped to the maximum 10, and the text reaches the callback
    // trimmed, or "up" would not match.
    EXPECT_EQ (slider.getValueFromText (" up "), 10.0); // still clamped to the range
    // A custom valueFromText replaces the built-in parsing, so "2.3" goes to the callback, which
    // returns the current value.
    EXPECT_EQ (slider.getValueFromText ("2.3"), startValue);
}

TEST (UiSlider, ShiftSelectsTheFineDragDistance)
{
    struct Case { bool shift; double expected; };
    // Dragging 250 pixels up on a 0..1 range moves the value by 250/500 normally and by 250/4000
    // with Shift, so the full range spans 500 or 4000 pixels.
    for (const auto c : { Case { false, 250.0 / 500.0 }, Case { true, 250.0 / 4000.0 } })
    {
        InteractiveSlider slider;
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setRange (0.0, 1.0, 0.0);
        slider.setValue (0.0, juce::dontSendNotification);
        slider.setSize (80, 80);
        slider.showValueInside = false;

        auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        if (c.shift)
            mods = mods.withFlags (juce::ModifierKeys::shiftModifier);

        // Press at y 300 and drag to y 50: 250 pixels upward.
        slider.mouseDown (makeMouseEvent (slider, { 40.0f, 300.0f }, mods));
        slider.mouseDrag (makeMouseEvent (slider, { 40.0f, 50.0f }, mods));
        slider.mouseUp (makeMouseEvent (slider, { 40.0f, 50.0f }, mods));
        EXPECT_NEAR (slider.getValue(), c.expected, 1e-9) << "shift " << c.shift;
    }
}

//==============================================================================
// Read-out inside the control: shown while touched, held 2500 ms, faded over 500 ms.
TEST (UiSlider, InsideReadoutHoldsThenFadesLinearly)
{
    ManualClock clock;
    InteractiveSlider slider;
    prepare (slider);

    slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }));
    EXPECT_FLOAT_EQ (slider.getValueAmount(), 1.0f);
    // While the mouse is down the read-out stays at full with no timer running.
    EXPECT_FALSE (slider.isTimerRunning());

    slider.mouseUp (makeMouseEvent (slider, { 40.0f, 40.0f }));
    // Release starts the 2500 ms hold as a single timer interval.
    EXPECT_EQ (slider.getTimerInterval(), 2500);

    clock.advance (2500);
    slider.timerCallback();
    // After the hold the timer switches to 33 ms fade ticks, and the amount is still 1 on this
    // tick.
    EXPECT_EQ (slider.getTimerInterval(), 33);
    EXPECT_FLOAT_EQ (slider.getValueAmount(), 1.0f);

    // Each 33 ms step takes 33/500 off the amount; at 495 ms it is 0.01, and the next tick at 528
    // ms clamps it to 0 and stops the timer.
    for (int elapsed = 33; elapsed <= 495; elapsed += 33)
    {
        clock.advance (33);
        slider.timerCallback();
        ASSERT_FLOAT_EQ (slider.getValueAmount(), 1.0f - static_cast<float> (elapsed) / 500.0f) << elapsed;
    }

    clock.advance (33);
    slider.timerCallback();
    EXPECT_FLOAT_EQ (slider.getValueAmount(), 0.0f);
    EXPECT_FALSE (slider.isTimerRunning());
}

//==============================================================================
// Read-out swapped into a caption label.
class UiSliderCaption : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent.setSize (300, 200);
        parent.addAndMakeVisible (slider);
        parent.addAndMakeVisible (caption);
        prepare (slider);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag); // a press leaves the value alone
        slider.setTopLeftPosition (10, 10);
        caption.setBounds (10, 100, 80, 20);
        caption.setText ("DRIVE", juce::dontSendNotification);
        // With a value label set, the read-out shows in the caption and editing opens the capsule
        // rather than an inline label.
        slider.setValueLabel (&caption);
    }

    // Runs 16 ms ticks while the state stays `state`; checks the label alpha and the read-out
    // amount on every tick against the linear fade of that state; returns the ticks taken.
    int runState (int state, int durationMs, std::function<float (float)> labelAlpha, std::function<float (float)> amount)
    {
        EXPECT_EQ (slider.getLabelState(), state);
        const auto start = clock.now();
        int ticks = 0;

        while (slider.getLabelState() == state && slider.isTimerRunning() && ticks < 1000)
        {
            vantorelli::test::tick (clock, slider);
            ++ticks;
            // t is measured on the ManualClock from the start of the state, so the expected values
            // follow time, not the tick count.
            const auto t = std::min (static_cast<float> (clock.now() - start) / static_cast<float> (durationMs), 1.0f);

            // The tick on which t reaches 1 is left unchecked.
            if (t < 1.0f)
            {
                EXPECT_EQ (alphaByte (caption), alphaByte (labelAlpha (t))) << "state " << state << " tick " << ticks;
                EXPECT_FLOAT_EQ (slider.getValueAmount(), amount (t)) << "state " << state << " tick " << ticks;
            }
        }

        // 16 ms ticks round up: a 100 ms state takes 7 ticks, 50 ms takes 4 and 2500 ms takes 157.
        EXPECT_EQ (ticks, (durationMs + 15) / 16) << "state " << state;
        return ticks;
    }

    ManualClock clock;
    juce::Component parent;
    InteractiveSlider slider;
    juce::Label caption;
};

TEST_F (UiSliderCaption, HeldPressShowsTheValueUntilReleaseThenTheCaptionReturns)
{
    slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }));
    EXPECT_EQ (caption.getText(), "DRIVE");

    // State 1 fades the caption out over 100 ms with the amount held at 0; the text then switches
    // to the value.
    runState (1, 100, [] (float t) { return 1.0f - t; }, [] (float) { return 0.0f; });
    EXPECT_EQ (caption.getText(), "0.50");
    // State 2 fades the caption back in over 50 ms showing the value, the amount rising with it.
    runState (2, 50, [] (float t) { return t; }, [] (float t) { return t; });

    // State 3 is the hold while pressed, with no timer running.
    EXPECT_EQ (slider.getLabelState(), 3);
    EXPECT_FALSE (slider.isTimerRunning());
    clock.advance (5000); // held as long as the mouse is
    EXPECT_EQ (caption.getText(), "0.50");

    slider.setValue (1.25, juce::sendNotificationSync);
    EXPECT_EQ (caption.getText(), "1.25"); // follows the value

    slider.mouseUp (makeMouseEvent (slider, { 40.0f, 40.0f }));
    // After release, state 4 holds for 2500 ms, state 5 fades out over 100 ms and restores the
    // caption text, and state 6 fades the caption back in over 50 ms before state 0, idle at full
    // alpha.
    runState (4, 2500, [] (float) { return 1.0f; }, [] (float) { return 1.0f; });
    runState (5, 100, [] (float t) { return 1.0f - t; }, [] (float t) { return 1.0f - t; });
    EXPECT_EQ (caption.getText(), "DRIVE");
    runState (6, 50, [] (float t) { return t; }, [] (float) { return 0.0f; });

    EXPECT_EQ (slider.getLabelState(), 0);
    EXPECT_FALSE (slider.isTimerRunning());
    EXPECT_EQ (alphaByte (caption), 255);
}

TEST_F (UiSliderCaption, QuickClickStillHoldsTheValue)
{
    slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }));
    // Released after two 16 ms ticks, still inside state 1.
    vantorelli::test::tick (clock, slider, 2);
    slider.mouseUp (makeMouseEvent (slider, { 40.0f, 40.0f }));

    // The remaining 9 ticks finish states 1 and 2 (7 + 4 = 11 ticks in all); with the button
    // already up, the slider moves on to state 4 rather than waiting in state 3.
    vantorelli::test::tick (clock, slider, 9); // through the rest of states 1 and 2
    EXPECT_EQ (slider.getLabelState(), 4);
    EXPECT_EQ (caption.getText(), "0.50");
    runState (4, 2500, [] (float) { return 1.0f; }, [] (float) { return 1.0f; });
}

TEST_F (UiSliderCaption, CapsuleCommitsTheTypedValueAndShowsIt)
{
    doubleClick (slider);
    auto* capsule = slider.getCapsule();
    ASSERT_NE (capsule, nullptr);
    EXPECT_TRUE (slider.isEditing());
    EXPECT_EQ (capsule->getParentComponent(), &parent);
    // The 64 by 32 capsule is centred on the caption: the caption at (10, 100, 80, 20) has its
    // centre at (50, 110), so the capsule sits at (18, 94).
    EXPECT_EQ (capsule->getBounds(), juce::Rectangle<int> (caption.getBounds().getCentreX() - 32, caption.getBounds().getCentreY() - 16, 64, 32));
    // The caption is hidden while the capsule is open.
    EXPECT_EQ (alphaByte (caption), 0);

    doubleClick (slider); // ignored while editing
    EXPECT_EQ (slider.getCapsule(), capsule);

    capsule->editor.setText ("2.3", false);
    capsule->commit();
    EXPECT_EQ (slider.getValue(), 2.3);
    EXPECT_FALSE (slider.isEditing());
    EXPECT_EQ (caption.getText(), "2.30");
    // After a commit the caption shows the new value with two decimals and is in state 2, fading
    // in.
    EXPECT_EQ (slider.getLabelState(), 2);

    // The capsule fades out and frees itself.
    for (int i = 0; i < 10 && slider.getCapsule() != nullptr; ++i)
        vantorelli::test::tick (clock, *slider.getCapsule());
    EXPECT_EQ (slider.getCapsule(), nullptr);
}

TEST_F (UiSliderCaption, ClickOutsideTheCapsuleDismissesWithoutChangingTheValue)
{
    doubleClick (slider);
    auto* capsule = slider.getCapsule();
    ASSERT_NE (capsule, nullptr);
    capsule->editor.setText ("7", false);

    auto& inside = *capsule;
    inside.mouseDown (makeMouseEvent (inside, { 5.0f, 5.0f })); // inside: ignored
    EXPECT_TRUE (slider.isEditing());

    // A press whose position, given in parent coordinates at (290, 190), lies outside the capsule
    // closes it without committing the typed 7.
    capsule->mouseDown (makeMouseEvent (parent, { 290.0f, 190.0f }));
    EXPECT_FALSE (slider.isEditing());
    EXPECT_EQ (slider.getValue(), startValue);
    EXPECT_EQ (caption.getText(), "DRIVE");
    // Dismissal restores the caption text and goes to state 6, the 50 ms fade-in of the caption.
    EXPECT_EQ (slider.getLabelState(), 6);

    runState (6, 50, [] (float t) { return t; }, [] (float) { return 0.0f; });
    EXPECT_EQ (alphaByte (caption), 255);

    for (int i = 0; i < 10 && slider.getCapsule() != nullptr; ++i)
        vantorelli::test::tick (clock, *slider.getCapsule());
    EXPECT_EQ (slider.getCapsule(), nullptr);
}

//==============================================================================
// Inline entry over the control (no caption label).
TEST (UiSliderInline, ReturnCommitsTwoDecimalsAndShowsTheReadout)
{
    ManualClock clock;
    InteractiveSlider slider;
    prepare (slider);

    doubleClick (slider);
    ASSERT_NE (slider.getInlineLabel(), nullptr);
    EXPECT_TRUE (slider.isEditing());
    // The inline label spans the full width at 20 pixels high, centred vertically: y = (80 - 20) /
    // 2 = 30.
    EXPECT_EQ (slider.getInlineLabel()->getBounds(), juce::Rectangle<int> (0, (80 - 20) / 2, 80, 20));

    typeAndReturn (slider, "2.3");
    EXPECT_EQ (slider.getValue(), 2.3);
    EXPECT_FALSE (slider.isEditing());
    EXPECT_EQ (slider.getInlineLabel(), nullptr);
    EXPECT_FLOAT_EQ (slider.getValueAmount(), 1.0f);
    // Committing shows the inside read-out at full and starts the 2500 ms hold.
    EXPECT_EQ (slider.getTimerInterval(), 2500);
    // The closed editor waits in the retired list until the deferred update runs.
    EXPECT_EQ (slider.getRetiredEditors().size(), 1u);

    // The getter returns a const reference, so the cast is needed to force the pending update now.
    const_cast<NvxUI::DeferredInlineEditors&> (slider.getRetiredEditors()).handleUpdateNowIfNeeded();
    EXPECT_EQ (slider.getRetiredEditors().size(), 0u);
}

TEST (UiSliderInline, AbandonedEntryEndsEditingAndTheNextEntryWorks)
{
    struct Case
    {
        const char* name;
        std::function<void (InteractiveSlider&)> abandon;
    };

    // Three ways to leave the entry without a new value: Escape, Return with the text emptied, and
    // a click outside reported through inputAttemptWhenModal.
    const Case cases[] = {
        { "escape", [] (InteractiveSlider& s)
          {
              auto& editor = inlineEditor (s);
              editor.setText ("4", false);
              s.getInlineLabel()->textEditorEscapeKeyPressed (editor);
          } },
        { "return on unchanged text", [] (InteractiveSlider& s) { typeAndReturn (s, ""); } },
        { "click outside", [] (InteractiveSlider& s)
          {
              inlineEditor (s).setText ("4", false);
              // Called through the Component base, as the modal handling would on a click outside
              // the label.
              static_cast<juce::Component&> (*s.getInlineLabel()).inputAttemptWhenModal();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualClock clock;
        InteractiveSlider slider;
        prepare (slider);

        doubleClick (slider);
        c.abandon (slider);
        EXPECT_FALSE (slider.isEditing());
        EXPECT_EQ (slider.getInlineLabel(), nullptr);
        // None of the three changes the value, even where 4 had been typed.
        EXPECT_EQ (slider.getValue(), startValue);

        // The read-out works again...
        slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }));
        EXPECT_FLOAT_EQ (slider.getValueAmount(), 1.0f);
        slider.mouseUp (makeMouseEvent (slider, { 40.0f, 40.0f }));

        // ...and so does the next entry.
        doubleClick (slider);
        ASSERT_NE (slider.getInlineLabel(), nullptr);
        typeAndReturn (slider, "-0.07");
        // -0.07 is checked exactly; it must not turn into -0.06.
        EXPECT_EQ (slider.getValue(), -0.07);
        EXPECT_FALSE (slider.isEditing());
    }
}

TEST (UiSliderInline, CancelClosesEverythingAtOnce)
{
    juce::Component parent;
    InteractiveSlider slider;
    juce::Label caption;
    parent.setSize (200, 200);
    parent.addAndMakeVisible (slider);
    parent.addAndMakeVisible (caption);
    prepare (slider);
    caption.setText ("CEILING", juce::dontSendNotification);

    doubleClick (slider);
    ASSERT_NE (slider.getInlineLabel(), nullptr);
    // Cancelling an inline entry removes its label at once, with no fade.
    slider.cancelInlineEdit();
    EXPECT_FALSE (slider.isEditing());
    EXPECT_EQ (slider.getInlineLabel(), nullptr);

    slider.setValueLabel (&caption);
    doubleClick (slider);
    ASSERT_NE (slider.getCapsule(), nullptr);
    slider.cancelInlineEdit();
    EXPECT_EQ (slider.getCapsule(), nullptr);
    // Only the slider and the caption remain in the parent; the capsule is gone without waiting
    // for its fade.
    EXPECT_EQ (parent.getNumChildComponents(), 2);
    EXPECT_EQ (caption.getText(), "CEILING");
    // The caption is back at full alpha with its own text.
    EXPECT_EQ (alphaByte (caption), 255);
    EXPECT_FALSE (slider.isEditing());
}

TEST (UiSliderInline, DoubleClickOpensTheEntryAndAltClickResets)
{
    InteractiveSlider slider;
    prepare (slider);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setDoubleClickReturnValue (true, -2.0); // Alt is the single-click modifier

    // A plain double click opens the entry and does not jump to the return value.
    doubleClick (slider);
    EXPECT_TRUE (slider.isEditing());
    EXPECT_EQ (slider.getValue(), startValue);
    slider.cancelInlineEdit();

    const auto altClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // A click with Alt held resets the value to -2.
    slider.mouseDown (makeMouseEvent (slider, { 40.0f, 40.0f }, altClick));
    slider.mouseUp (makeMouseEvent (slider, { 40.0f, 40.0f }, altClick));
    EXPECT_EQ (slider.getValue(), -2.0);
}
