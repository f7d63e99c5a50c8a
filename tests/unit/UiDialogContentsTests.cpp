/*
 * Tests the sizes and layouts of the dialog contents: ConfirmContent, TextInputContent and
 * PresetNameContent, plus EmbeddedDialogHost, which centres content in a host area. Expected
 * bounds are worked from fixed margins, 128 x 32 buttons with a 20 px gap, and heights that follow
 * the message. Further tests cover typefaces, the preset-name length limit shared with preset
 * saving, Return in the text field, and the focus ring at several snapshot scales.
 */
#include "processor/PresetSaving.h"
#include "ui/dialog/DialogContents.h"
#include "ui/dialog/EmbeddedDialogHost.h"

#include <gtest/gtest.h>

#include <array>

using namespace NvxDialog;

namespace
{
// Thirty repeats of one sentence: long enough to wrap past any height the dialogs allow.
const juce::String longMessage = juce::String::repeatedString ("A long message that needs many lines to say what it has to say. ", 30);

juce::Rectangle<int> boundsOf (const juce::Component& c)
{
    return c.getBounds();
}
} // namespace

// A confirm dialog is 480 wide. Its height is the message's ideal height plus 112, held between
// 180 and 360.
TEST (UiDialogContents, ConfirmSizeFollowsMessageWithinItsClamp)
{
    ConfirmContent oneLine ("Title", "One line.", "Delete", "Keep");
    EXPECT_EQ (oneLine.getWidth(), 480);
    EXPECT_EQ (oneLine.getHeight(), 180);

    ConfirmContent longOne ("Title", longMessage, "OK", "");
    EXPECT_EQ (longOne.getHeight(), 360);

    // The message needs more than its share, so the label scrolls.
    EXPECT_GT (longOne.messageLabel.getIdealHeight (longOne.messageLabel.getWidth()), longOne.messageLabel.getHeight());
    // Clamped at 360, the label is shorter than the message needs, so its scroll bar shows.
    EXPECT_TRUE (longOne.messageLabel.getScrollBar().isVisible());

    ConfirmContent middle ("Title", longMessage.substring (0, 400), "OK", "");
    // 452 is the message label width: 480 less 14 on each side, as the layout test shows.
    const auto ideal = middle.messageLabel.getIdealHeight (452);
    ASSERT_GT (ideal + 112, 180);
    ASSERT_LT (ideal + 112, 360);
    // The substring is chosen so its ideal height plus 112 lands between the clamps, where the
    // height follows the message exactly.
    EXPECT_EQ (middle.getHeight(), ideal + 112);
}

TEST (UiDialogContents, ConfirmLayoutAndButtonTexts)
{
    ConfirmContent content ("Save failed", "One line.", "delete", "keep it");
    // Button texts are shown in upper case.
    EXPECT_EQ (content.confirmButton.getButtonText(), "DELETE");
    EXPECT_EQ (content.cancelButton.getButtonText(), "KEEP IT");
    EXPECT_EQ (content.brandLabel.getText(), "Norvix  |");
    EXPECT_EQ (content.titleLabel.getText(), "Save failed");

    // The brand label is its measured text width plus 10. Brand and title share the header row,
    // which starts at x = 12 and is 456 wide (480 − 24) and 28 high.
    const auto brandWidth = measureTextWidth ("Norvix  |", getMontserratBoldFontNoFallback (16.0f)) + 10;
    EXPECT_EQ (boundsOf (content.brandLabel), juce::Rectangle<int> (12, 6, brandWidth, 28));
    EXPECT_EQ (boundsOf (content.titleLabel), juce::Rectangle<int> (12 + brandWidth, 6, 456 - brandWidth, 28));
    EXPECT_EQ (boundsOf (content.messageLabel), juce::Rectangle<int> (14, 46, 452, 68));
    // Two buttons span 128 + 20 + 128 = 276, so they start at (480 − 276) / 2 = 102.
    EXPECT_EQ (boundsOf (content.confirmButton), juce::Rectangle<int> (102, 126, 128, 32));
    EXPECT_EQ (boundsOf (content.cancelButton), juce::Rectangle<int> (250, 126, 128, 32));

    ConfirmContent single ("Preset not loaded", "We couldn't load this preset. Please try again.", "", "");
    // An empty confirm text becomes "OK", and an empty cancel text hides the cancel button and
    // centres the one left: (480 − 128) / 2 = 176.
    EXPECT_EQ (single.confirmButton.getButtonText(), "OK");
    EXPECT_FALSE (single.cancelButton.isVisible());
    EXPECT_EQ (boundsOf (single.confirmButton), juce::Rectangle<int> (176, 126, 128, 32));

    // A header narrower than the brand gives the brand the whole row and the title nothing.
    content.setSize (50, 120);
    // At width 50 the row is 50 − 24 = 26 wide, all of it given to the brand.
    EXPECT_EQ (content.brandLabel.getWidth(), 26);
    EXPECT_EQ (content.titleLabel.getWidth(), 0);

    // Small sizes: the brand and the title still share exactly the header row, inside its margins.
    struct Case
    {
        int width, height, rowWidth, rowHeight;
    };

    // A zero size gives an empty row, and at 10 x 30 the width goes to 0 and the row height to 18,
    // never negative. At 480 x 90 the full 456 x 28 row returns. In every case the title ends at
    // 12 plus the row width.
    for (const auto c : { Case { 0, 0, 0, 0 }, Case { 10, 30, 0, 18 }, Case { 480, 90, 456, 28 } })
    {
        content.setSize (c.width, c.height);
        EXPECT_EQ (content.brandLabel.getWidth() + content.titleLabel.getWidth(), c.rowWidth) << c.width << " x " << c.height;
        EXPECT_EQ (content.brandLabel.getHeight(), c.rowHeight) << c.width << " x " << c.height;
        EXPECT_EQ (content.titleLabel.getHeight(), c.rowHeight) << c.width << " x " << c.height;
        EXPECT_EQ (content.titleLabel.getRight(), 12 + c.rowWidth) << c.width << " x " << c.height;
    }
}

TEST (UiDialogContents, ButtonsAndLabelsUseTheEmbeddedTypefaces)
{
    ConfirmContent content ("T", "M", "OK", "Cancel");
    EXPECT_EQ (content.brandLabel.getFont().getTypefacePtr(), getMontserratBoldTypeface());
    EXPECT_EQ (content.titleLabel.getFont().getTypefacePtr(), getMontserratMediumTypeface());
    EXPECT_EQ (content.messageLabel.getFont().getTypefacePtr(), getMontserratMediumTypeface());
    EXPECT_EQ (content.confirmButton.font.getTypefacePtr(), getMontserratMediumTypeface());
    // The confirm button uses the property look with light text and the accent highlight.
    EXPECT_TRUE (content.confirmButton.propertyLook && content.confirmButton.lightText && content.confirmButton.accentHighlight);

    PresetNameContent name ("Save preset", "Name", "My preset");
    EXPECT_EQ (name.textEditor.getFont().getTypefacePtr(), getMontserratMediumTypeface());
    EXPECT_FLOAT_EQ (name.messageLabel.getFont().getHeight(), 15.0f);
}

TEST (UiDialogContents, TextInputLayout)
{
    TextInputContent content ("Title", "One line.", "text");
    // A text input dialog is 640 x 384. Its buttons are centred as in the confirm dialog: (640 −
    // 276) / 2 = 182.
    ASSERT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 640, 384));
    EXPECT_EQ (boundsOf (content.messageLabel), juce::Rectangle<int> (12, 54, 616, 28));
    EXPECT_EQ (boundsOf (content.textEditor), juce::Rectangle<int> (24, 94, 592, 212));
    EXPECT_EQ (boundsOf (content.confirmButton), juce::Rectangle<int> (182, 330, 128, 32));
    EXPECT_EQ (boundsOf (content.cancelButton), juce::Rectangle<int> (330, 330, 128, 32));
    EXPECT_EQ (content.textEditor.getText(), "text");
    EXPECT_FALSE (content.textEditor.isPopupMenuEnabled()); // it would open a window of its own
}

TEST (UiDialogContents, PresetNamePromptLayout)
{
    PresetNameContent content ("Save preset", "Enter a name for the preset.", "Kick Clip");
    ASSERT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 640, 224));
    EXPECT_EQ (content.confirmButton.getButtonText(), "SAVE");
    EXPECT_EQ (content.cancelButton.getButtonText(), "CANCEL");
    // Unwrapped, the prompt label is 24 high; the layout works as if the label block were 36 (24 +
    // 12), so top = (224 − 48 − 36 − 94) / 2 = 23, the label sits at 23 + 54 = 77 and the field at
    // 23 + 56 + 36 = 115.
    EXPECT_EQ (boundsOf (content.messageLabel), juce::Rectangle<int> (12, 77, 616, 24));
    EXPECT_EQ (boundsOf (content.textEditor), juce::Rectangle<int> (24, 115, 592, 32));
    EXPECT_EQ (boundsOf (content.confirmButton), juce::Rectangle<int> (182, 170, 128, 32));
    EXPECT_EQ (boundsOf (content.cancelButton), juce::Rectangle<int> (330, 170, 128, 32));

    // A prompt that wraps grows its label to at most 48 and moves the field down with it.
    PresetNameContent wrapped ("Save preset", longMessage, "x");
    // With the label block at its cap of 48, top = (224 − 48 − 48 − 94) / 2 = 17, so the label
    // sits at y 71 with height 36 and the field at y 121.
    const auto l = 48;
    const auto top = (224 - 48 - l - 94) / 2;
    EXPECT_EQ (boundsOf (wrapped.messageLabel), juce::Rectangle<int> (12, top + 54, 616, l - 12));
    EXPECT_EQ (boundsOf (wrapped.textEditor), juce::Rectangle<int> (24, top + 56 + l, 592, 32));
}

TEST (UiDialogContents, PresetNameIsLimitedToWhatASavedNameKeeps)
{
    const auto longName = juce::String::repeatedString ("n", 300);
    juce::String error;
    // sanitisePresetName keeps 64 characters of the 300.
    const auto kept = sanitisePresetName (longName, error).length();
    ASSERT_EQ (kept, 64);

    PresetNameContent content ("Save preset", "Name", longName);
    // The field keeps the same 64 whether the text is set at construction, inserted into an empty
    // field, or inserted after "abc", where only 61 more characters fit.
    EXPECT_EQ (content.textEditor.getText().length(), kept);

    content.textEditor.setText ({});
    content.textEditor.insertTextAtCaret (longName);
    EXPECT_EQ (content.textEditor.getText().length(), kept);

    content.textEditor.setText ("abc");
    content.textEditor.moveCaretToEnd();
    content.textEditor.insertTextAtCaret (longName);
    EXPECT_EQ (content.textEditor.getText(), "abc" + longName.substring (0, kept - 3));
}

TEST (UiDialogContents, ReturnInTheFieldSubmits)
{
    TextInputContent content ("T", "M", "name");
    int submits = 0;
    // Return is consumed even with no onSubmit set. Once a handler is set it runs, and the text is
    // left unchanged.
    EXPECT_TRUE (content.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (submits, 0); // nothing wired yet

    content.onSubmit = [&] { ++submits; };
    EXPECT_TRUE (content.textEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (submits, 1);
    EXPECT_EQ (content.textEditor.getText(), "name");
}

// The focused button of a dialog wears a white ring along its edge, plain to see at every
// interface size; the other button keeps its edge. Drawn as the window scales it.
TEST (UiDialogContents, FocusedButtonWearsARingAtEverySize)
{
    ConfirmContent content ("Delete Preset", "Are you sure?", "Delete", "Cancel");
    // The content's own look and feel draws the ring; it is detached again at the end, before the
    // content is destroyed.
    content.setLookAndFeel (&content.lookAndFeel);
    auto& focused = content.cancelButton;
    auto& other = content.confirmButton;
    ASSERT_TRUE (focused.marksKeyboardFocus && other.marksKeyboardFocus);
    // The flag is set directly, so the ring shows without moving the keyboard focus.
    focused.focusRingShown = true; // what taking the keyboard focus sets

    // The brightest pixel of the strip 2 px wide inside one side of a button, at the middle of that side.
    const auto edgeBrightness = [] (const juce::Image& image, const juce::Rectangle<int>& b, int side, float scale)
    {
        // Index 0 to 3 picks the top, bottom, left or right strip at the middle of that side, then
        // scales it to snapshot pixels: at 1.5 a strip 2 px deep covers 3 px of the image.
        const auto strip = std::array<juce::Rectangle<float>, 4> {
            juce::Rectangle<float> ((float) b.getCentreX(), (float) b.getY(), 1.0f, 2.0f),          // top
            juce::Rectangle<float> ((float) b.getCentreX(), (float) b.getBottom() - 2.0f, 1.0f, 2.0f), // bottom
            juce::Rectangle<float> ((float) b.getX(), (float) b.getCentreY(), 2.0f, 1.0f),          // left
            juce::Rectangle<float> ((float) b.getRight() - 2.0f, (float) b.getCentreY(), 2.0f, 1.0f) // right
        }[(size_t) side] * scale;
        const auto pixels = strip.getSmallestIntegerContainer();

        float brightest = 0.0f;
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getPerceivedBrightness());
        return brightest;
    };

    for (const float scale : { 0.75f, 1.0f, 1.5f, 2.0f })
    {
        // The snapshot is drawn at each scale, as a scaled window would draw it.
        const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, scale);

        for (int side = 0; side < 4; ++side)
        {
            SCOPED_TRACE (juce::String (scale) + " x, side " + juce::String (side));
            const auto ring = edgeBrightness (image, focused.getBounds(), side, scale);
            const auto plain = edgeBrightness (image, other.getBounds(), side, scale);

            // At least half of the way from the plain edge to white.
            EXPECT_GE (ring, plain + 0.5f * (1.0f - plain));
        }
    }

    focused.focusRingShown = false;
    // With the ring off, both buttons' edges must match exactly at scale 1 on every side.
    const auto image = content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
    for (int side = 0; side < 4; ++side)
        EXPECT_FLOAT_EQ (edgeBrightness (image, focused.getBounds(), side, 1.0f),
                         edgeBrightness (image, other.getBounds(), side, 1.0f)) << "no ring without the focus, side " << side;

    content.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
// A bare component whose size each case sets.
struct SizedContent : juce::Component
{
};
} // namespace

// The host centres its content, rounding down. A zero content width or height is replaced by 640
// or 384, and content larger than the host gets negative offsets.
TEST (UiDialogHost, CentresTheContentAndStandsInForAZeroSize)
{
    struct Case
    {
        int contentW, contentH, hostW, hostH;
        juce::Rectangle<int> expected;
    };

    // For example, 480 x 180 in 752 x 480 goes to ((752 − 480) / 2, (480 − 180) / 2) = (136, 150);
    // with 481 x 181, 135.5 and 149.5 round down to 135 and 149.
    const Case cases[] = {
        { 480, 180, 752, 480, { 136, 150, 480, 180 } },
        { 0, 0, 752, 480, { 56, 48, 640, 384 } },
        { 100, 0, 752, 480, { 326, 48, 100, 384 } },
        { 800, 600, 752, 480, { -24, -60, 800, 600 } },
        { 481, 181, 752, 480, { 135, 149, 481, 181 } },
    };

    for (const auto& c : cases)
    {
        auto* content = new SizedContent();
        content->setSize (c.contentW, c.contentH);
        EmbeddedDialogHost host (content, nullptr);
        host.setSize (c.hostW, c.hostH);
        // The content is shown as well as placed.
        EXPECT_EQ (content->getBounds(), c.expected) << c.contentW << "x" << c.contentH;
        EXPECT_TRUE (content->isVisible());
    }
}
