#pragma once

// The commands the keyboard-shortcut listener hands straight to the editor's command handler.
enum class EditorCommandId : int
{
    toggleExtraPanel = 0x7A01,
    switchAB = 0x7A02,
    toggleBypass = 0x7A03,
    copyToOtherSlot = 0x7A04,
    openPresetMenu = 0x7A0A,
    nextPreset = 0x7A0B,
    previousPreset = 0x7A0C,
    toggleDelta = 0x7A0D
};
