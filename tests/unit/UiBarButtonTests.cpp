/*
 * Tests BarButton: the colour scheme chosen by role, mode index, toggle and active flags, and the
 * body painted from it. Further tests cover per-corner rounding, right-click handling, the eased
 * highlight and text-swap animations, and trimming preset names with an ellipsis. Animations run
 * on a ManualClock advanced by tick(), and the timings below assume 16 ms per tick and a 250 ms
 * smoothstep curve, as the expected values in the tests do. Paint checks render the 120 x 30
 * button and sample pixels.
 */
#include "ui/BarButton.h"

#include "ui/Typefaces.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

using vantorelli::test::argbAt;
using vantorelli::test::ManualClock;
using vantorelli::test::renderComponent;

namespace
{
// One row of the scheme table: the inputs to schemeFor and the expected body, highlight and text
// ARGB values.
struct SchemeCase
{
    const char* role;
    int modeIndex;
    bool toggle;
    bool active;
    juce::uint32 body, highlight, text;
};

// Case names from the values, not from the raw bytes (the role is a pointer).
void PrintTo (const SchemeCase& c, std::ostream* os)
{
    *os << '"' << c.role << "\" mode " << c.modeIndex << (c.toggle ? " toggle" : "") << (c.active ? " active" : "");
}

class UiBarButtonScheme : public ::testing::TestWithParam<SchemeCase>
{
};

// At 120 x 30, pixel (60, 15) is the centre of the body, which the paint tests sample.
std::unique_ptr<BarButton> makeButton (const juce::String& text = "OVERSAMPLING")
{
    auto button = std::make_unique<BarButton> (text, getMontserratMediumFontNoFallback (16.0f));
    button->setSize (120, 30);
    return button;
}
} // namespace

// schemeFor is checked directly, without painting, so each row isolates the colour choice.
TEST_P (UiBarButtonScheme, ColoursByRoleAndState)
{
    const auto& c = GetParam();
    const auto scheme = BarButton::schemeFor (c.role, c.modeIndex, c.toggle, c.active);
    EXPECT_EQ (scheme.body.getARGB(), c.body);
    EXPECT_EQ (scheme.highlight.getARGB(), c.highlight);
    EXPECT_EQ (scheme.text.getARGB(), c.text);
}

// Several rows share one expected triple, such as clip mode 0, tube mode 4, oversampling, shortcut
// and preset. The tube rows show the mode index alone changing the scheme for a role.
INSTANTIATE_TEST_SUITE_P (Table, UiBarButtonScheme, ::testing::Values (
    SchemeCase { "clip", 0, false, false, 0xFF2D2D2D, 0xFF4C4C4C, 0xFFFFFFFF },
    SchemeCase { "clip", 1, false, false, 0xFF8E232F, 0xFFC84D5D, 0xFFFFFFFF },
    SchemeCase { "mode", 2, true, false, 0xFFFFFFFF, 0xFFD67A85, 0xFF8E232F },
    SchemeCase { "oversampling", -1, true, true, 0xFF2D2D2D, 0xFF4C4C4C, 0xFFFFFFFF },
    SchemeCase { "tube", 0, false, false, 0xFF8E232F, 0xFFC84D5D, 0xFFFFFFFF },
    SchemeCase { "tube", 1, false, false, 0xFFFFFFFF, 0xFFD67A85, 0xFF8E232F },
    SchemeCase { "tube", 2, false, false, 0xFFF15A29, 0xFFF57A51, 0xFFFFFFFF },
    SchemeCase { "tube", 3, false, false, 0xFFFFFFFF, 0xFFFFA07A, 0xFFF15A29 },
    SchemeCase { "tube", 4, false, false, 0xFF2D2D2D, 0xFF4C4C4C, 0xFFFFFFFF },
    SchemeCase { "manual", -1, false, true, 0xFFD368AC, 0xFFDC91C2, 0xFFFFFFFF },
    SchemeCase { "website", -1, true, false, 0xFFD368AC, 0xFFDC91C2, 0xFFFFFFFF },
    SchemeCase { "shortcut", -1, false, false, 0xFF2D2D2D, 0xFF4C4C4C, 0xFFFFFFFF },
    SchemeCase { "", -1, true, false, 0xFF8E232F, 0xFFC84D5D, 0xFFFFFFFF },
    SchemeCase { "preset", -1, false, true, 0xFF2D2D2D, 0xFF4C4C4C, 0xFFFFFFFF }));

// With the plain look, the highlight value moves the body from an idle colour to a lit one unless
// the button is disabled. With propertyLook, the body comes from the scheme for the role and mode
// properties.
TEST (UiBarButton, PaintedBodyFollowsLookAndState)
{
    struct Case
    {
        const char* name;
        bool propertyLook, enabled, accent;
        const char* role;
        int modeIndex;
        float highlight;
        juce::uint32 body;
    };

    // "clip 2 lit" expects the highlight colour of mode 2 (the same value as the "mode" 2 row of
    // the scheme table). "half way" shows the body blending linearly: highlight 0.5 gives the
    // midpoint between clip mode 0's body and its highlight.
    const Case cases[] = {
        { "plain idle", false, true, false, "", -1, 0.0f, 0xFF383838 },
        { "plain lit", false, true, false, "", -1, 1.0f, 0xFF4C4C4C },
        { "plain disabled ignores highlight", false, false, false, "", -1, 1.0f, 0xFF383838 },
        { "clip 1", true, true, false, "clip", 1, 0.0f, 0xFF8E232F },
        { "clip 2 lit", true, true, false, "clip", 2, 1.0f, 0xFFD67A85 },
        { "accent highlight", true, true, true, "", -1, 1.0f, 0xFFD368AC },
        { "half way", true, true, false, "clip", 0, 0.5f,
          juce::Colour (0xFF2D2D2D).interpolatedWith (juce::Colour (0xFF4C4C4C), 0.5f).getARGB() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto button = makeButton ("");
        button->propertyLook = c.propertyLook;
        button->accentHighlight = c.accent;
        button->setEnabled (c.enabled);
        // Role and mode index are read from the component properties when painting, not passed to
        // the constructor.
        button->getProperties().set ("role", c.role);
        button->getProperties().set ("modeIndex", c.modeIndex);
        button->highlight = c.highlight;
        EXPECT_EQ (argbAt (renderComponent (*button), 60, 15), c.body);
    }

    // A disabled property-look button paints its body at alpha 0x8C rather than opaque.
    auto display = makeButton ("");
    display->propertyLook = true;
    display->setEnabled (false);
    EXPECT_EQ (renderComponent (*display).getPixelAt (60, 15).getAlpha(), 0x8C);
}

TEST (UiBarButton, CornerRadiiRoundOnlyTheirOwnCorners)
{
    auto button = makeButton ("");

    // Radii 6, 0, 6, 0 leave both left-hand corner pixels fully transparent and both right-hand
    // ones opaque, so the first and third values belong to the left corners.
    button->setCornerRadii (6.0f, 0.0f, 6.0f, 0.0f);
    auto image = renderComponent (*button);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (0, 29).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (119, 0).getAlpha(), 0xF0); // square corners
    EXPECT_GT (image.getPixelAt (119, 29).getAlpha(), 0xF0);

    // (2, 8, 0, 0): both top corners rounded with the largest size, 8.
    button->setCornerRadii (2.0f, 8.0f, 0.0f, 0.0f);
    image = renderComponent (*button);
    // Pixel (1, 1) would be inside the body with a radius of 2, so its transparency shows that the
    // top corners use 8.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);  // a radius of 2 would cover this
    EXPECT_EQ (image.getPixelAt (118, 1).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (0, 29).getAlpha(), 0xF0);
}

// A right-button press and release fires onRightClick once and never onClick, and leaves no right
// click pending. Return is not consumed by the button.
TEST (UiBarButton, RightClickCallsBackAndNeverClicks)
{
    auto button = makeButton();
    int clicks = 0, rightClicks = 0;
    button->onClick = [&] { ++clicks; };
    button->onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    button->mouseDown (vantorelli::test::makeMouseEvent (*button, { 10.0f, 10.0f }, right));
    button->mouseUp (vantorelli::test::makeMouseEvent (*button, { 10.0f, 10.0f }, right));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    EXPECT_FALSE (button->rightClickPending);
    EXPECT_FALSE (button->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST (UiBarButton, HighlightEasesAndMenuHoverLockKeepsIt)
{
    ManualClock clock;
    auto button = makeButton();

    button->animateHighlightTo (1.0f);
    // Four 16 ms ticks give 64 ms of a 250 ms ease: t = 0.256, so the highlight is 0.256² × (3 − 2
    // × 0.256) ≈ 0.163.
    vantorelli::test::tick (clock, *button, 4); // 64 ms
    const auto t = 64.0f / 250.0f;
    EXPECT_FLOAT_EQ (button->highlight, t * t * (3.0f - 2.0f * t));
    // After 16 ticks in all (256 ms) the ease has passed its end, so the value is exactly 1 and
    // the timer stops.
    vantorelli::test::tick (clock, *button, 12);
    EXPECT_FLOAT_EQ (button->highlight, 1.0f);
    EXPECT_FALSE (button->isTimerRunning());

    // While menuHoverLock is set, leaving the button neither starts the timer nor lowers the
    // target. Once the lock is cleared, the same exit sets the target to 0.
    button->getProperties().set ("menuHoverLock", true);
    button->mouseExit (vantorelli::test::makeMouseEvent (*button, { 200.0f, 10.0f }));
    EXPECT_FALSE (button->isTimerRunning());
    EXPECT_FLOAT_EQ (button->highlightTo, 1.0f);

    button->getProperties().set ("menuHoverLock", false);
    button->mouseExit (vantorelli::test::makeMouseEvent (*button, { 200.0f, 10.0f }));
    EXPECT_FLOAT_EQ (button->highlightTo, 0.0f);
}

TEST (UiBarButton, AnimatedTextSwapCrossFadesAndRestartsFromTheCurrentText)
{
    ManualClock clock;
    auto button = makeButton ("OFF");

    // A swap keeps the old text in previousText while getButtonText already returns the new one,
    // so painting can fade between them.
    button->setTextAnimated ("SAFE");
    EXPECT_TRUE (button->swapRunning);
    EXPECT_EQ (button->previousText, "OFF");
    EXPECT_EQ (button->getButtonText(), "SAFE");

    vantorelli::test::tick (clock, *button, 5); // 80 ms
    // Five ticks are 80 ms: s = 0.32, giving 0.1024 × 2.36 ≈ 0.242 progress.
    const auto s = 80.0f / 250.0f;
    EXPECT_FLOAT_EQ (button->swapProgress, s * s * (3.0f - 2.0f * s));

    // The same text while a swap runs restarts it from that text.
    button->setTextAnimated ("SAFE");
    EXPECT_EQ (button->previousText, "SAFE");
    EXPECT_FLOAT_EQ (button->swapProgress, 0.0f);

    vantorelli::test::tick (clock, *button, 16);
    EXPECT_FALSE (button->swapRunning);
    EXPECT_FLOAT_EQ (button->swapProgress, 1.0f);
    EXPECT_FALSE (button->isTimerRunning());

    button->setTextAnimated ("SAFE"); // settled and unchanged: nothing
    EXPECT_FALSE (button->swapRunning);

    button->setTextAnimated ("AGGRO");
    // setTextImmediately ends a running swap and makes previousText match the new text, so nothing
    // is left to fade.
    button->setTextImmediately ("OFF");
    EXPECT_FALSE (button->swapRunning);
    EXPECT_EQ (button->previousText, "OFF");
}

// fitTextToWidth keeps one leading space, then the longest prefix of the name that fits, trimmed
// of trailing spaces, then "... ". The loop checks that the result fits and that one more
// character would not.
TEST (UiBarButton, PresetDisplayFitsLongNamesWithAnEllipsis)
{
    const auto font = getMontserratMediumFontNoFallback (16.0f);
    const auto name = juce::String (" Mix Bus Centre Focus With A Very Long Name ");

    for (const float room : { 60.0f, 100.0f, 140.0f, 200.0f })
    {
        SCOPED_TRACE (room);
        const auto fitted = BarButton::fitTextToWidth (name, font, room);
        EXPECT_LE (BarButton::measureTextWidth (font, fitted), room);
        EXPECT_TRUE (fitted.startsWith (" ") && ! fitted.startsWith ("  "));
        EXPECT_TRUE (fitted.endsWith ("... "));
        EXPECT_TRUE (name.startsWith (fitted.dropLastCharacters (4))); // a prefix of the name

        // The next longer prefix would not fit.
        const auto kept = fitted.length() - 5;
        const auto longer = " " + name.substring (1, 2 + kept).trimEnd() + "... ";
        // If trimming trailing spaces makes the longer candidate equal the fitted text, there is
        // nothing longer to test.
        if (longer != fitted)
        {
            EXPECT_GT (BarButton::measureTextWidth (font, longer), room);
        }
    }

    // Text that fits comes back unchanged, and so does any text given a width of 0. At 8 px not
    // even one character fits, so only " ..." remains, without its trailing space.
    EXPECT_EQ (BarButton::fitTextToWidth (" Kick ", font, 500.0f), " Kick ");
    EXPECT_EQ (BarButton::fitTextToWidth (" Kick Clip ", font, 0.0f), " Kick Clip ");
    EXPECT_EQ (BarButton::fitTextToWidth (" Kick Clip ", font, 8.0f), " ...");
}
