#include "ui/shortcuts/InfoKeyListener.h"

#include "common/EditorCommandId.h"
#include "platform/Platform.h"
#include "ui/dialog/OverlayHost.h"

namespace NvxDialog
{
namespace
{
constexpr int command (EditorCommandId id) noexcept { return static_cast<int> (id); }

// Letters that map to a command; D is handled on its own.
int commandForLetter (juce::juce_wchar c) noexcept
{
    switch (juce::CharacterFunctions::toUpperCase (c))
    {
        case 'I': return command (EditorCommandId::toggleExtraPanel);
        case 'A': return command (EditorCommandId::switchAB);
        case 'B': return command (EditorCommandId::toggleBypass);
        case 'C': return command (EditorCommandId::copyToOtherSlot);
        case 'P': return command (EditorCommandId::openPresetMenu);
        default:  return 0;
    }
}
// The letter on the key. With Ctrl held, X11 hands over a control character instead (Ctrl+A
// arrives as 0x01) while Windows keeps the letter; the key code names the key on both.
juce::juce_wchar letterOf (const juce::KeyPress& key) noexcept
{
    const auto c = key.getTextCharacter();
    const auto code = key.getKeyCode();
    const auto isAsciiLetter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    return c < 0x20 && isAsciiLetter ? static_cast<juce::juce_wchar> (code) : c;
}

// Ctrl and Alt with a letter belong to the host (select all, copy, its menus): a shortcut
// taking Ctrl+C would overwrite the other slot where the user meant to copy.
bool isHostCombination (const juce::KeyPress& key) noexcept
{
    const auto mods = key.getModifiers();
    return mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();
}
} // namespace

InfoKeyListener::InfoKeyListener (juce::Component& editorToServe, const std::atomic<int>& shortcutsState)
    : editor (&editorToServe), state (&shortcutsState)
{
}

bool InfoKeyListener::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    auto* target = editor.getComponent();
    if (target == nullptr)
        return false;

    auto* host = OverlayHost::findFor (target);
    if (host != nullptr && host->isTextEntryActive())
        return false;

    if ((state->load (std::memory_order_relaxed) & 1) == 0)
        return false;

    const auto c = letterOf (key);

    if (const auto command = commandForLetter (c); command != 0)
    {
        if (isHostCombination (key))
            return false;

        target->handleCommandMessage (command);
        return true;
    }

    if (c == 'D' || c == 'd')
    {
        if (isHostCombination (key))
            return false;

        if (host != nullptr && host->getOpenOverlayCount() >= 1)
            return false;

        if (dHeld)
            return true;

        dHeld = true;
        target->handleCommandMessage (command (EditorCommandId::toggleDelta));
        return true;
    }

    if (key.getModifiers().isShiftDown())
    {
        if (key.getKeyCode() == juce::KeyPress::rightKey)
        {
            target->handleCommandMessage (command (EditorCommandId::nextPreset));
            return true;
        }

        if (key.getKeyCode() == juce::KeyPress::leftKey)
        {
            target->handleCommandMessage (command (EditorCommandId::previousPreset));
            return true;
        }
    }

    return false;
}

bool InfoKeyListener::keyStateChanged (bool, juce::Component*)
{
    if (! norvix::platform::isCharacterKeyDown ('D'))
        dHeld = false;

    return false;
}
} // namespace NvxDialog
