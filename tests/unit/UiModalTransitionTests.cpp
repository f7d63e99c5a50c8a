/*
 * Tests the modal fade host and the message label shown inside it. A fixture places each
 * ModalTransitionHost over a white 100 × 100 backdrop and drives it tick by tick from a manual
 * clock. Content alpha and scrim level are compared with a 250 ms smoothstep, and a backdrop pixel
 * with a composited reference. The label tests check ideal height against scroll-bar visibility,
 * vertical centring, scroll reset on new text and an empty paint when the label is too narrow.
 */
#include "ui/ModalMessageLabel.h"
#include "ui/ModalTransitionHost.h"
#include "ui/Typefaces.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

using norvix::ui::ModalMessageLabel;
using norvix::ui::ModalTransitionHost;
using vantorelli::test::ManualClock;

namespace
{
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

struct Card : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::red); }
};

// Reference easing: t runs from 0 to 1 over 250 ms and then clamps; at 128 ms, t = 0.512 and the
// result is about 0.518.
float smoothstepAt (double elapsedMs)
{
    const auto t = static_cast<float> (std::min (elapsedMs / 250.0, 1.0));
    return t * t * (3.0f - 2.0f * t);
}

// The red channel of white under `layers` fills of black at alpha 0.55 x level.
int expectedRed (float level, int layers = 1)
{
    // Composites on a real image so the reference rounds the way the renderer does: at level 1,
    // one layer leaves about 255 × 0.45 ≈ 115 in red and two leave about 52, which is what lets
    // the stacked test tell them apart.
    juce::Image image (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    for (int i = 0; i < layers; ++i)
        g.fillAll (juce::Colours::black.withAlpha (0.55f * level));
    return image.getPixelAt (0, 0).getRed();
}

class UiModalHost : public ::testing::Test
{
protected:
    // The vector holds each host through unique_ptr, so the returned reference stays valid as
    // later hosts are added. The host covers the whole backdrop, and the card sits at 40..60, away
    // from the pixel the scrim check reads.
    ModalTransitionHost& addHost()
    {
        auto* card = new Card();
        hosts.push_back (std::make_unique<ModalTransitionHost> (card));
        auto& host = *hosts.back();
        backdrop.addAndMakeVisible (host);
        host.setBounds (backdrop.getLocalBounds());
        card->setBounds (40, 40, 20, 20);
        return host;
    }

    void runToEnd (ModalTransitionHost& host)
    {
        // Bounded to 40 ticks, so a host whose timer never stops fails the test instead of
        // looping.
        for (int i = 0; i < 40 && host.isTimerRunning(); ++i)
            vantorelli::test::tick (clock, host);
    }

    // The backdrop's pixel away from any content.
    int scrimRed() { return vantorelli::test::renderComponent (backdrop).getPixelAt (5, 5).getRed(); }

    void SetUp() override { backdrop.setSize (100, 100); }

    ManualClock clock;
    Backdrop backdrop;
    // Declared after the backdrop, so the hosts are destroyed first while their parent still
    // exists.
    std::vector<std::unique_ptr<ModalTransitionHost>> hosts;
};
} // namespace

TEST_F (UiModalHost, ShowFadesContentAndScrimWithSmoothstep)
{
    auto& host = addHost();
    // A new host starts with its content fully transparent, before show() is called.
    EXPECT_FLOAT_EQ (host.getContent()->getAlpha(), 0.0f);
    host.show();

    // Sixteen 16 ms ticks reach 256 ms, past the 250 ms end, so the last expected value is 1 and
    // the timer must have stopped.
    for (int tick = 1; tick <= 16; ++tick)
    {
        vantorelli::test::tick (clock, host);
        const auto e = smoothstepAt (16.0 * tick);
        ASSERT_NEAR (host.getContent()->getAlpha(), e, 0.5f / 255.0f) << tick;
        ASSERT_FLOAT_EQ (host.getScrimLevel(), e) << tick;
    }

    EXPECT_FALSE (host.isTimerRunning());
    EXPECT_FLOAT_EQ (host.getContent()->getAlpha(), 1.0f);
    EXPECT_EQ (scrimRed(), expectedRed (1.0f));
    EXPECT_NEAR (scrimRed(), 0x73, 1);
}

TEST_F (UiModalHost, SecondHideIsIgnoredAndItsCompletionNeverRuns)
{
    auto& host = addHost();
    host.show();
    runToEnd (host);

    int first = 0, second = 0;
    host.hide ([&] { ++first; });
    host.hide ([&] { ++second; });
    // The content is disabled at the first hide call, before any tick, so it takes no input while
    // it fades.
    EXPECT_FALSE (host.getContent()->isEnabled());

    vantorelli::test::tick (clock, host, 8); // 128 ms
    // At 128 ms into the hide the scrim is 1 − 0.518 ≈ 0.482, so the second hide did not restart
    // the fade.
    EXPECT_FLOAT_EQ (host.getScrimLevel(), 1.0f - smoothstepAt (128.0));

    runToEnd (host);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 0);
    EXPECT_FLOAT_EQ (host.getScrimLevel(), 0.0f);
    EXPECT_EQ (scrimRed(), 255);
}

TEST_F (UiModalHost, StackedHostsPaintOneScrimLayer)
{
    auto& lower = addHost();
    lower.show();
    runToEnd (lower);

    auto& upper = addHost();
    upper.show();
    // Once the upper host shows, only it paints the scrim, so the backdrop never gets a second
    // dark layer.
    EXPECT_FALSE (lower.isPaintingScrim());
    EXPECT_TRUE (upper.isPaintingScrim());

    const auto oneLayer = expectedRed (1.0f);
    EXPECT_NEAR (oneLayer, 0x73, 1);
    EXPECT_NE (oneLayer, expectedRed (1.0f, 2));

    for (int tick = 0; tick < 20; ++tick)
    {
        ASSERT_EQ (scrimRed(), oneLayer) << tick; // starts at the lower host's level and stays there
        vantorelli::test::tick (clock, upper);
    }

    // Closing the upper host hands the scrim back at its current level.
    upper.hide ({});
    EXPECT_TRUE (lower.isPaintingScrim());
    EXPECT_FALSE (upper.isPaintingScrim());

    for (int tick = 0; tick < 20; ++tick)
    {
        ASSERT_EQ (scrimRed(), oneLayer) << tick;
        vantorelli::test::tick (clock, upper);
    }

    // The upper host's content ends hidden, while the lower one's, never touched, stays at full
    // alpha.
    EXPECT_FLOAT_EQ (upper.getContent()->getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (lower.getContent()->getAlpha(), 1.0f);
}

TEST_F (UiModalHost, HideDuringShowStartsFromTheCurrentLevels)
{
    auto& host = addHost();
    host.show();
    vantorelli::test::tick (clock, host, 5); // 80 ms
    // Captured mid-show: at 80 ms, t = 0.32 and smoothstep gives about 0.24.
    const auto level = host.getScrimLevel();
    const auto alpha = host.getContent()->getAlpha();

    host.hide ({});
    vantorelli::test::tick (clock, host, 3); // 48 ms into the hide
    const auto e = smoothstepAt (48.0);
    // The hide eases from the captured level, not from 1: after 48 ms, e ≈ 0.096, so the scrim is
    // about 0.904 × 0.24.
    EXPECT_FLOAT_EQ (host.getScrimLevel(), (1.0f - e) * level);
    EXPECT_NEAR (host.getContent()->getAlpha(), (1.0f - e) * alpha, 0.5f / 255.0f);
}

//==============================================================================
namespace
{
std::unique_ptr<ModalMessageLabel> makeMessage (const juce::String& text, int width, int height)
{
    auto label = std::make_unique<ModalMessageLabel>();
    label->setFont (getMontserratMediumFontNoFallback (16.0f));
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setText (text, juce::dontSendNotification);
    label->setSize (width, height);
    return label;
}

const juce::String longMessage =
    "The preset could not be saved because a file with the same name already exists in the folder "
    "and could not be replaced. Choose another name or remove the old file first, then try again.";
} // namespace

TEST (UiModalMessageLabel, IdealHeightFitsWithoutAScrollBarAndOnePixelLessScrolls)
{
    auto probe = makeMessage (longMessage, 260, 10);
    const auto ideal = probe->getIdealHeight (260);
    const auto oneLine = makeMessage ("Saved.", 260, 10)->getIdealHeight (260);
    // Two single-line heights less a 4 px allowance: longMessage must wrap to at least two lines
    // at 260 px.
    EXPECT_GT (ideal, 2 * oneLine - 4); // it does wrap

    const auto fits = makeMessage (longMessage, 260, ideal);
    EXPECT_FALSE (fits->getScrollBar().isVisible());

    // One pixel below the ideal height is enough to need the scroll bar, and the bar starts at the
    // top.
    const auto tooSmall = makeMessage (longMessage, 260, ideal - 1);
    EXPECT_TRUE (tooSmall->getScrollBar().isVisible());
    EXPECT_DOUBLE_EQ (tooSmall->getScrollBar().getCurrentRangeStart(), 0.0);
}

TEST (UiModalMessageLabel, ShortTextIsCentredVertically)
{
    auto label = makeMessage ("Saved.", 200, 100);
    const auto image = vantorelli::test::renderComponent (*label);

    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                if (top < 0) top = y;
                bottom = y;
            }

    ASSERT_GE (top, 0);
    // The midpoint of the inked rows must lie within 6 px of 50, the middle of the 100 px label.
    EXPECT_NEAR ((top + bottom) / 2.0, 50.0, 6.0);
    EXPECT_FALSE (label->getScrollBar().isVisible());
}

TEST (UiModalMessageLabel, ChangingTheTextScrollsBackToTheTop)
{
    auto label = makeMessage (longMessage, 200, 40);
    ASSERT_TRUE (label->getScrollBar().isVisible());

    label->mouseWheelMove (vantorelli::test::makeMouseEvent (*label, { 10.0f, 10.0f }),
                           juce::MouseWheelDetails { 0.0f, -0.1f, false, false, false });
    // A non-smooth wheel delta of −0.1 moves the view down by 0.1 × 140 = 14 px.
    EXPECT_NEAR (label->getScrollBar().getCurrentRangeStart(), 0.1 * 140.0, 1e-5); // a stepped wheel

    label->setText (longMessage + " Again.", juce::dontSendNotification);
    // New text resets the scroll position even though it is longer and still scrolls.
    EXPECT_DOUBLE_EQ (label->getScrollBar().getCurrentRangeStart(), 0.0);
}

TEST (UiModalMessageLabel, NarrowLabelDrawsNothing)
{
    // At 14 px wide no glyph is drawn at all, so every pixel must stay transparent.
    auto label = makeMessage ("Saved.", 14, 40);
    const auto image = vantorelli::test::renderComponent (*label);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}
