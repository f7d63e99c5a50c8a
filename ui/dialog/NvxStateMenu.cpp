/*
 * Builds a menu of four stacked BarButton rows, each running the opener's action and then the
 * close callback. setUpRow rounds only the outer corners (the title's top and the reset row's
 * bottom), so the rows read as one block. Paste is disabled when canPaste is false. resized stacks
 * the rows from the top at rowHeight each and shortens the rows at the end when the menu is too
 * short.
 */
#include "ui/dialog/NvxStateMenu.h"

#include "ui/Typefaces.h"

namespace NvxDialog
{
NvxStateMenu::NvxStateMenu (const juce::String& titleText, bool canPaste,
                            std::function<void()> titleAction, std::function<void()> copyAction,
                            std::function<void()> pasteAction, std::function<void()> resetAction,
                            std::function<void()> closeAction)
    : titleButton (titleText, getMontserratMediumFontNoFallback (18.0f)),
      copyButton ("Copy state", getMontserratMediumFontNoFallback (18.0f)),
      pasteButton ("Paste state", getMontserratMediumFontNoFallback (18.0f)),
      resetButton ("Reset to default", getMontserratMediumFontNoFallback (18.0f)),
      onClose (std::move (closeAction))
{
    setOpaque (false);

    // Only the outer corners are rounded: the title row's top two and the reset row's bottom two.
    setUpRow (titleButton, std::move (titleAction), true, true, false, false);
    setUpRow (copyButton, std::move (copyAction), false, false, false, false);
    setUpRow (pasteButton, std::move (pasteAction), false, false, false, false);
    setUpRow (resetButton, std::move (resetAction), false, false, true, true);

    pasteButton.setEnabled (canPaste);
}

void NvxStateMenu::setUpRow (BarButton& button, std::function<void()> action, bool topLeft, bool topRight,
                             bool bottomLeft, bool bottomRight)
{
    addAndMakeVisible (button);

    button.lightText = true;
    button.justification = juce::Justification::centredLeft;
    button.textInset = 16;

    // Rounded corners use a 12 px radius; all other corners are square.
    const auto radius = [] (bool rounded) { return rounded ? 12.0f : 0.0f; };
    button.setCornerRadii (radius (topLeft), radius (topRight), radius (bottomLeft), radius (bottomRight));

    // The close may delete the menu, so it is reached through a weak reference after the action.
    juce::Component::SafePointer<NvxStateMenu> menu (this);
    // The action is moved into the click handler, so each row owns its own copy.
    button.onClick = [menu, action = std::move (action)]
    {
        // Copies: the action may delete the menu, and with it this function.
        const auto menuRef = menu;
        const auto rowAction = action;

        if (rowAction)
            rowAction();

        // The close is looked up again after the action, so it is skipped when the action deleted
        // the menu and still runs an onClose that was swapped in meanwhile.
        if (auto* m = menuRef.getComponent())
            if (auto close = m->onClose)
                close();
    };
}

void NvxStateMenu::resized()
{
    auto remaining = getHeight();
    int y = 0;

    for (auto* button : { &titleButton, &copyButton, &pasteButton, &resetButton })
    {
        // Each row gets at most rowHeight of what is left, never less than zero. A height of 100
        // gives rows of 32, 32, 32 and 4; 128 gives four rows of 32.
        const auto h = juce::jmax (juce::jmin (remaining, rowHeight), 0);
        button->setBounds (0, y, getWidth(), h);
        y += h;
        remaining -= h;
    }
}
} // namespace NvxDialog
