/*
 * Hosts one dialog content in a full-window, non-opaque layer and turns keyboard input into result
 * codes through resultCallback. The constructor makes the host a keyboard focus container that
 * clicks do not focus. keyPressed first keeps Tab inside the dialog, then lets Return or Space
 * press a focused button, and only after that maps Escape to 0 and Return to 1. resized centres
 * the content at its own size, or at the fallback size when the content has none.
 */
#include "ui/dialog/EmbeddedDialogHost.h"

#include "ui/dialog/DialogContents.h"

#include <algorithm>

namespace NvxDialog
{
EmbeddedDialogHost::EmbeddedDialogHost (juce::Component* contentToOwn, std::function<void (int)> callback)
    : norvix::ui::ModalTransitionHost (contentToOwn),
      dialogContent (contentToOwn),
      resultCallback (std::move (callback))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    // A click on the scrim does not pull the focus away from the dialog's field.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    if (dialogContent != nullptr)
        dialogContent->setVisible (true);
}

void EmbeddedDialogHost::setResultCallback (std::function<void (int)> callback)
{
    resultCallback = std::move (callback);
}

bool EmbeddedDialogHost::keyPressed (const juce::KeyPress& key)
{
    // A dialog on its way out takes no further answers.
    if (isHiding())
        return true;

    // Left to the window, Tab would walk on to the editor's controls under the scrim.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        // Without Shift the focus moves forwards; with Shift it moves backwards.
        moveFocusWithin (! key.getModifiers().isShiftDown());
        return true;
    }

    // Return and Space press the button the focus ring is on; Ctrl+Return still confirms.
    if (auto* button = focusedButton(); button != nullptr && pressesFocusedButton (key))
    {
        button->triggerClick();
        return true;
    }

    int result = -1;

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        result = 0;
    }
    else if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Return confirms only when the content accepts it, while Command (Ctrl on Windows) with
        // Return always confirms.
        const auto* modal = dynamic_cast<const NvxModalContent*> (dialogContent);
        const auto contentTakesReturn = modal != nullptr && modal->acceptsReturnKey();

        if (contentTakesReturn || key.getModifiers().isCommandDown())
            result = 1;
    }

    // Keys not handled here return false, so they can travel on to the parents.
    if (result < 0)
        return false;

    if (resultCallback)
    {
        // The callback is copied because finishing may replace or destroy resultCallback while it
        // runs.
        auto callback = resultCallback;
        callback (result);
    }

    return true;
}

bool EmbeddedDialogHost::pressesFocusedButton (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    // Modified keys skip the focused button. With the focus on Cancel, Command+Return still gives
    // 1 through the lookup in keyPressed.
    return (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
           && ! mods.isCommandDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

juce::Button* EmbeddedDialogHost::focusedButton() const
{
    auto* button = dynamic_cast<juce::Button*> (juce::Component::getCurrentlyFocusedComponent());
    // isParentOf also matches buttons nested deeper in the content. A disabled button gives
    // nullptr, so Return falls through to the result mapping.
    return button != nullptr && isParentOf (button) && button->isEnabled() ? button : nullptr;
}

void EmbeddedDialogHost::moveFocusWithin (bool forwards)
{
    juce::KeyboardFocusTraverser traverser;
    const auto targets = traverser.getAllComponents (this);

    if (targets.empty())
    {
        // With nothing to focus, the host takes the focus itself, so keys still reach keyPressed.
        grabKeyboardFocus();
        return;
    }

    const auto count = targets.size();
    const auto current = std::find (targets.begin(), targets.end(), juce::Component::getCurrentlyFocusedComponent());
    // When the focus is on none of the targets, forwards starts at the first one and backwards at
    // the last one.
    size_t next = forwards ? 0 : count - 1;

    if (current != targets.end())
    {
        const auto index = (size_t) std::distance (targets.begin(), current);
        // The index wraps: with 3 targets, backwards from index 0 gives (0 + 3 - 1) % 3 = 2, and
        // forwards from 2 gives 0.
        next = forwards ? (index + 1) % count : (index + count - 1) % count;
    }

    targets[next]->grabKeyboardFocus();
}

void EmbeddedDialogHost::resized()
{
    if (dialogContent == nullptr)
        return;

    // A content of zero size in a 1000 x 600 host is placed at 640 x 384, at (180, 108).
    const auto cw = dialogContent->getWidth() > 0 ? dialogContent->getWidth() : fallbackWidth;
    const auto ch = dialogContent->getHeight() > 0 ? dialogContent->getHeight() : fallbackHeight;
    dialogContent->setBounds ((getWidth() - cw) / 2, (getHeight() - ch) / 2, cw, ch);
}
} // namespace NvxDialog
