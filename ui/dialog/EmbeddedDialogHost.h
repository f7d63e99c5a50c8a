#pragma once

#include "ui/ModalTransitionHost.h"

#include <functional>

namespace NvxDialog
{
// The full-window layer a dialog content sits in, centred over a darkened scrim. It turns
// Escape and Return into result codes: 1 confirms, 0 cancels. The keyboard focus stays inside
// it: Tab and Shift+Tab cycle through the dialog's own controls, and Return or Space press the
// button that has the focus.
class EmbeddedDialogHost : public norvix::ui::ModalTransitionHost
{
public:
    EmbeddedDialogHost (juce::Component* contentToOwn, std::function<void (int)> callback);

    void setResultCallback (std::function<void (int)> callback);

    // Clicks on the scrim never reach the window below.
    void mouseDown (const juce::MouseEvent&) override {}
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    juce::Component* const dialogContent;
    std::function<void (int)> resultCallback;

    // The size a content without one of its own is shown at.
    static constexpr int fallbackWidth = 640;
    static constexpr int fallbackHeight = 384;

private:
    static bool pressesFocusedButton (const juce::KeyPress& key);
    juce::Button* focusedButton() const;
    void moveFocusWithin (bool forwards);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmbeddedDialogHost)
};
} // namespace NvxDialog
