#include "ui/shortcuts/InfoKeyListener.h"

#include "common/EditorCommandId.h"
#include "platform/Platform.h"
#include "ui/dialog/OverlayHost.h"

namespace NvxDialog
{
namespace
{
constexpr int command (EditorCommandId id) noexcept { return static_cast<int> (id); }

// Letters that map to a command whatever the modifiers; D is handled on its own.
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

    const auto c = key.getTextCharacter();

    if (const auto command = commandForLetter (c); command != 0)
    {
        target->handleCommandMessage (command);
        return true;
    }

    if (c == 'D' || c == 'd')
    {
        const auto mods = key.getModifiers();
        if (mods.isCtrlDown() || mods.isAltDown())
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
