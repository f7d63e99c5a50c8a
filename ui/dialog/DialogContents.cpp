/*
 * Builds the contents of the modal dialogs: a confirmation and a text input, with a preset-name
 * variant of the text input. All of them share a header row holding the brand and title labels, a
 * message label, and a centred button row, placed by helper functions from fixed sizes. Each
 * resized method works from the current width and height and clamps every size at zero, so a small
 * component gets empty bounds rather than negative ones. The text field passes Escape on to the
 * dialog host and routes Return to onReturn, which the text input wires to onSubmit. The
 * look-and-feel draws rounded fields with a white outline only while a field has focus.
 */
#include "ui/dialog/DialogContents.h"

#include "ui/BarColours.h"
#include "ui/PanelStyle.h"

#include <cmath>

namespace NvxDialog
{
namespace
{
constexpr int buttonWidth = 128;
constexpr int buttonHeight = 32;
constexpr int buttonGap = 20;
// Measured from the bottom edge to the top of the button row, which leaves 54 - 32 = 22 px below
// the buttons.
constexpr int buttonRowFromBottom = 54;

void setUpHeaderLabels (juce::Label& brand, juce::Label& title, const juce::String& titleText)
{
    brand.setText (brandText, juce::dontSendNotification);
    brand.setFont (getMontserratBoldFontNoFallback (16.0f));
    title.setText (titleText, juce::dontSendNotification);
    title.setFont (getMontserratMediumFontNoFallback (16.0f));

    for (auto* label : { &brand, &title })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (BarColours::lightText));
        label->setJustificationType (juce::Justification::centredLeft);
    }
}

void setUpMessageLabel (norvix::ui::ModalMessageLabel& label, const juce::String& message)
{
    label.setFont (getMontserratMediumFontNoFallback (16.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setText (message, juce::dontSendNotification);
}

juce::String buttonText (const juce::String& text, const char* fallback)
{
    // Example: "" becomes "OK", and "Delete" becomes "DELETE".
    return (text.isEmpty() ? juce::String (fallback) : text).toUpperCase();
}

void setUpButton (BarButton& button)
{
    button.setFont (getMontserratMediumFontNoFallback (16.0f));
    button.propertyLook = true;
    button.lightText = true;
    button.accentHighlight = true;
    button.setCornerRadius (12.0f);
    button.marksKeyboardFocus = true;
}

// The brand and the title share the header row; the brand keeps its natural width when it fits.
void layoutHeader (juce::Label& brand, juce::Label& title, int width, int headerRowHeight)
{
    // A 12 px margin on each side and 6 px above and below the row; both are clamped at zero.
    const auto rowWidth = juce::jmax (width - 24, 0);
    const auto rowHeight = juce::jmax (headerRowHeight - 12, 0);
    // Adds 10 px of padding and is capped at the row width, so the title's width never goes
    // negative. Example: width 640 gives a row of 616; a brand measuring 90 gets 100, and the
    // title starts at x 112 with width 516.
    const auto brandWidth = juce::jmin (rowWidth, measureTextWidth (brand.getText(), brand.getFont()) + 10);

    brand.setBounds (12, 6, brandWidth, rowHeight);
    title.setBounds (12 + brandWidth, 6, rowWidth - brandWidth, rowHeight);
}

void layoutButtonPair (BarButton& confirm, BarButton& cancel, int width, int height)
{
    // The pair is 2 * 128 + 20 = 276 px wide. At width 640, x0 is 182 and the cancel button starts
    // at 330; at height 224, both sit at y 170.
    const auto x0 = (width - (2 * buttonWidth + buttonGap)) / 2;
    confirm.setBounds (x0, height - buttonRowFromBottom, buttonWidth, buttonHeight);
    cancel.setBounds (x0 + buttonWidth + buttonGap, height - buttonRowFromBottom, buttonWidth, buttonHeight);
}
} // namespace

//==============================================================================
void NvxDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), 12.0f);
}

void NvxDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Draws only while the field or one of its children has keyboard focus.
    if (! editor.hasKeyboardFocus (true))
        return;

    g.setColour (juce::Colours::white);
    juce::Path outline;
    // The path is inset half a pixel on each side.
    outline.addRoundedRectangle (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f, 12.0f);
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}

int measureTextWidth (const juce::String& text, const juce::Font& font)
{
    // trimEnd keeps trailing spaces from adding width, and ceil rounds up so the text is not
    // clipped by a fraction of a pixel.
    return static_cast<int> (std::ceil (BarButton::measureTextWidth (font, text.trimEnd())));
}

//==============================================================================
NvxModalContent::NvxModalContent()
{
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xFF4C4C4C));
    // Non-opaque because the rounded panel leaves its corners unpainted.
    setOpaque (false);
}

void NvxModalContent::paint (juce::Graphics& g)
{
    auto style = makeDefaultPanelStyle();
    style.cornerRadius = cornerRadius;
    drawPanel (g, getLocalBounds().toFloat(), style);
}

bool NvxDialogTextEditor::keyPressed (const juce::KeyPress& key)
{
    // Taken here, Escape would only tell the field's listeners; the dialog host cancels.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    return juce::TextEditor::keyPressed (key);
}

void NvxDialogTextEditor::returnPressed()
{
    if (onReturn)
        onReturn();
    else
        juce::TextEditor::returnPressed();
}

//==============================================================================
ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                const juce::String& confirmText, const juce::String& cancelText)
    : confirmButton (buttonText (confirmText, "OK"), getMontserratMediumFontNoFallback (16.0f)),
      cancelButton (buttonText (cancelText, "CANCEL"), getMontserratMediumFontNoFallback (16.0f))
{
    setUpHeaderLabels (brandLabel, titleLabel, title);
    setUpMessageLabel (messageLabel, message);
    messageLabel.setJustificationType (juce::Justification::centred);

    setUpButton (confirmButton);
    setUpButton (cancelButton);

    for (auto* child : std::initializer_list<juce::Component*> { &brandLabel, &titleLabel, &messageLabel, &confirmButton, &cancelButton })
        addAndMakeVisible (child);

    // With no cancel text the cancel button is hidden, and resized then centres the confirm button
    // alone.
    if (cancelText.isEmpty())
        cancelButton.setVisible (false);

    // The measuring width of width - 28 matches the label's width in resized. 112 px is added for
    // the header and the buttons, and the total is clamped between the minimum and maximum
    // heights.
    const auto messageHeight = messageLabel.getIdealHeight (width - 28);
    setSize (width, juce::jlimit (minHeight, maxHeight, messageHeight + 112));
}

void ConfirmContent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto header = juce::jmin (h, 40);

    layoutHeader (brandLabel, titleLabel, w, header);
    // Example: h 200 with a 40 px header gives min(160, 100) - 12, so the message is 88 px tall,
    // leaving room for the button row.
    messageLabel.setBounds (14, header + 6, juce::jmax (w - 28, 0),
                            juce::jmax (juce::jmin (h - header, juce::jmax (h - 100, 0)) - 12, 0));

    // The layout depends on the visibility set in the constructor.
    if (cancelButton.isVisible())
        layoutButtonPair (confirmButton, cancelButton, w, h);
    else
        confirmButton.setBounds ((w - buttonWidth) / 2, h - buttonRowFromBottom, buttonWidth, buttonHeight);
}

//==============================================================================
TextInputContent::TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : confirmButton ({}, getMontserratMediumFontNoFallback (16.0f)),
      cancelButton ("CANCEL", getMontserratMediumFontNoFallback (16.0f))
{
    setUpHeaderLabels (brandLabel, titleLabel, title);
    setUpMessageLabel (messageLabel, message);
    messageLabel.setJustificationType (juce::Justification::centred);

    textEditor.setMultiLine (false, false);
    textEditor.setReturnKeyStartsNewLine (false);
    textEditor.setFont (getMontserratMediumFontNoFallback (16.0f));
    textEditor.setText (initialText, true);
    textEditor.setJustification (juce::Justification::centred);
    // Its right-click menu would open as a window of its own, in a system font.
    textEditor.setPopupMenuEnabled (false);
    textEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xFF2D2D2D));
    textEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // JUCE's own outline is hidden in both states.
    textEditor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    textEditor.setColour (juce::TextEditor::highlightColourId, juce::Colour (BarColours::magenta).withAlpha (static_cast<juce::uint8> (0x42)));
    textEditor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    textEditor.setColour (juce::CaretComponent::caretColourId, juce::Colour (BarColours::magenta));
    textEditor.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    textEditor.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));

    setUpButton (confirmButton);
    setUpButton (cancelButton);

    // Once onReturn is set, Return no longer runs the default handling, so it does nothing while
    // onSubmit is empty.
    textEditor.onReturn = [this]
    {
        if (onSubmit)
            onSubmit();
    };

    for (auto* child : std::initializer_list<juce::Component*> { &brandLabel, &titleLabel, &messageLabel, &textEditor, &confirmButton, &cancelButton })
        addAndMakeVisible (child);

    setSize (640, 384);
}

namespace
{
struct TextInputRows
{
    int w, h, header, idealMessageHeight;
};

// The header row both text contents share, and what the message would need below it.
TextInputRows layoutTextInputHeader (TextInputContent& content)
{
    const auto w = content.getWidth();
    const auto h = content.getHeight();
    // The header here is 48 px, against 40 px in the confirmation.
    const auto header = juce::jmin (h, 48);

    layoutHeader (content.brandLabel, content.titleLabel, w, header);
    // The measuring width of w - 24 matches the message label's width.
    return { w, h, header, content.messageLabel.getIdealHeight (w - 24) };
}
} // namespace

void TextInputContent::resized()
{
    const auto [w, h, header, ideal] = layoutTextInputHeader (*this);
    // Example: an ideal height of 20 gives 40, 50 gives 62, and 100 is capped at 80.
    const auto wanted = ideal < 28 ? 40 : juce::jmin (ideal + 12, 80);
    const auto m = juce::jmin (h - header, wanted);
    messageLabel.setBounds (12, header + 6, juce::jmax (w - 24, 0), juce::jmax (m - 12, 0));

    const auto remaining = h - header - m;
    // Reserves 72 px for the button row. Example: h 384, header 48 and m 40 leave 296, so e is 224
    // and the field is 212 tall. With less than 72 left, e is 0.
    const auto e = juce::jmin (remaining, juce::jmax (remaining - 72, 0));
    textEditor.setBounds (24, header + 6 + m, juce::jmax (w - 48, 0), juce::jmax (e - 12, 0));

    layoutButtonPair (confirmButton, cancelButton, w, h);
}

//==============================================================================
PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : TextInputContent (title, message, initialText.substring (0, maxNameLength))
{
    // Typing and pasting stop at the limit.
    textEditor.setInputRestrictions (maxNameLength);

    // The new size triggers resized with the shorter height.
    setSize (640, 224);
    messageLabel.setFont (getMontserratMediumFontNoFallback (15.0f));
    messageLabel.resized();
    messageLabel.repaint();
    // The base constructor left the confirm text empty.
    confirmButton.setButtonText ("SAVE");
}

void PresetNameContent::resized()
{
    const auto [w, h, header, ideal] = layoutTextInputHeader (*this);
    // Example: an ideal height of 20 gives 36, 30 gives 42, and the result is capped at 48.
    const auto l = ideal < 24 ? 36 : juce::jmin (ideal + 12, 48);
    // Centres the label and field block (l + 94) in the space below the header. Example: h 224,
    // header 48 and l 36 give 23, so the field spans y 115 to 147, above the buttons at 170.
    const auto top = juce::jmax ((h - header - l - 94) / 2, 0);

    messageLabel.setBounds (12, top + header + 6, juce::jmax (w - 24, 0), juce::jmax (l - 12, 0));
    textEditor.setBounds (24, top + header + 8 + l, juce::jmax (w - 48, 0), 32);
    layoutButtonPair (confirmButton, cancelButton, w, h);
}
} // namespace NvxDialog
