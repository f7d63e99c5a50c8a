#pragma once

#include "processor/PresetSaving.h"
#include "ui/BarButton.h"
#include "ui/ModalMessageLabel.h"
#include "ui/Typefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NvxDialog
{
// The look of everything inside a dialog: a rounded dark text field with a white outline while
// focused, and no window chrome.
class NvxDialogLookAndFeel : public NvxGlobalLNF
{
public:
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&) override {}
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*, bool) override {}
};

// The width of one line of text in a font, trailing white space excluded, rounded up; measured
// the way the text is drawn.
int measureTextWidth (const juce::String& text, const juce::Font& font);

// Base of every dialog panel. The launcher installs `lookAndFeel` on the host, so the content
// and its children draw through it.
class NvxModalContent : public juce::Component
{
public:
    NvxModalContent();
    ~NvxModalContent() override = default;

    void paint (juce::Graphics& g) override;

    // Asked by the host when Return reaches it.
    virtual bool acceptsReturnKey() const { return true; }

    NvxDialogLookAndFeel lookAndFeel;

    static constexpr float cornerRadius = 12.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NvxModalContent)
};

// A dialog's text field: Return runs `onReturn`; Escape is left to the dialog, which cancels.
class NvxDialogTextEditor : public juce::TextEditor
{
public:
    NvxDialogTextEditor() = default;

    bool keyPressed (const juce::KeyPress& key) override;
    void returnPressed() override;

    std::function<void()> onReturn;
};

// Title, message and one or two buttons.
class ConfirmContent : public NvxModalContent
{
public:
    ConfirmContent (const juce::String& title, const juce::String& message,
                    const juce::String& confirmText, const juce::String& cancelText);

    void resized() override;

    juce::Label brandLabel;
    juce::Label titleLabel;
    norvix::ui::ModalMessageLabel messageLabel;
    BarButton confirmButton;
    BarButton cancelButton;

    static constexpr int width = 480;
    static constexpr int minHeight = 180;
    static constexpr int maxHeight = 360;
};

// Title, message, a single-line text field and two buttons.
class TextInputContent : public NvxModalContent
{
public:
    TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    void resized() override;
    bool acceptsReturnKey() const override { return true; }

    std::function<void()> onSubmit;
    juce::Label brandLabel;
    juce::Label titleLabel;
    norvix::ui::ModalMessageLabel messageLabel;
    NvxDialogTextEditor textEditor;
    BarButton confirmButton;
    BarButton cancelButton;
};

// The prompt for a preset's name.
class PresetNameContent : public TextInputContent
{
public:
    PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    void resized() override;

    // The field takes no more characters than a saved name keeps; the save code still sanitises
    // whatever it gets.
    static constexpr int maxNameLength = maxPresetNameLength;
};

// The brand text every dialog shows before its title.
inline const char* const brandText = "Norvix  |";
} // namespace NvxDialog
