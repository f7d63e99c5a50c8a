#pragma once

#include "tests/unit/UiDialogTestSupport.h"
#include "ui/dialog/DialogContents.h"
#include "ui/dialog/EmbeddedDialogHost.h"

namespace vantorelli::test
{
// The dialog the user sees on top of a window: the last host that is not fading out.
inline NvxDialog::EmbeddedDialogHost* topDialogHost (juce::Component& window)
{
    NvxDialog::EmbeddedDialogHost* top = nullptr;

    for (auto* child : window.getChildren())
        if (auto* host = dynamic_cast<NvxDialog::EmbeddedDialogHost*> (child); host != nullptr && ! host->isHiding())
            top = host;

    return top;
}

template <typename Content>
Content* topDialog (juce::Component& window)
{
    auto* host = topDialogHost (window);
    return host != nullptr ? dynamic_cast<Content*> (host->dialogContent) : nullptr;
}

// "Title | message" of the confirmation on top, or empty.
inline juce::String confirmationShown (juce::Component& window)
{
    if (auto* confirm = topDialog<NvxDialog::ConfirmContent> (window))
        return confirm->titleLabel.getText() + " | " + confirm->messageLabel.getText();

    return {};
}

// Presses a key on the dialog host on top, as the keyboard does.
inline bool pressKeyOnDialog (juce::Component& window, const juce::KeyPress& key)
{
    auto* host = topDialogHost (window);
    return host != nullptr && host->keyPressed (key);
}

// Lets dialog fades finish and the hosts go away.
inline void letDialogsClose() { pumpMessages (400); }
} // namespace vantorelli::test
