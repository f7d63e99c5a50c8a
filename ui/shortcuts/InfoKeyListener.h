#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace NvxDialog
{
// Turns the editor's shortcut keys into the editor commands 0x7A01 to 0x7A04 and 0x7A0A to
// 0x7A0D, delivered by calling the editor's handleCommandMessage directly. No key is consumed
// while shortcuts are off, while a text field has the focus, or once the editor is gone; the
// letters act alone or with Shift, never with Ctrl or Alt, which are left to the host. The editor is found as an NvxDialog::OverlayHost for the text-entry and
// open-dialog checks.
class InfoKeyListener : public juce::KeyListener
{
public:
    // shortcutsState is the processor's switch (bit 0 enabled); it outlives the editor.
    InfoKeyListener (juce::Component& editorToServe, const std::atomic<int>& shortcutsState);

    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Clears the held-D latch once the events handled so far have let D go.
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

    // The editor lost the focus: a D released in another window never reaches us, so a held D
    // must not outlive the focus.
    void forgetHeldKey() noexcept { dHeld = false; }

private:
    juce::Component::SafePointer<juce::Component> editor;
    const std::atomic<int>* state = nullptr;
    bool dHeld = false;

    JUCE_DECLARE_NON_COPYABLE (InfoKeyListener)
};
} // namespace NvxDialog
