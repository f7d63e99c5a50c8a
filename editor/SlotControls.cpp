// The A/B state menu and the slot clipboard shared by every editor in the process.

#include "editor/PluginEditor.h"

#include "editor/EditorCallouts.h"
#include "editor/StateClipboard.h"
#include "processor/PresetLibrary.h"
#include "ui/dialog/CalloutHolder.h"
#include "ui/dialog/NvxStateMenu.h"

namespace
{
// Copies the shared blob under the clipboard's lock, so the caller can validate it afterwards
// without holding the lock while the processor parses it.
juce::MemoryBlock copyClipboardBlob()
{
    auto& clipboard = StateClipboard::get();
    const juce::ScopedLock sl (clipboard.lock);
    return clipboard.stateBlob;
}

// Maps any slot index to 0 or 1: values at or below zero give 0, anything higher gives 1, so -3
// becomes 0 and 7 becomes 1.
int clampSlot (int slot) noexcept { return slot <= 0 ? 0 : 1; }
} // namespace

//==============================================================================
void VantorelliAudioProcessorEditor::showStateMenu (int slot, juce::Component& anchor)
{
    // Once the editor is tearing down, no menu is launched.
    if (destroying)
        return;

    slot = clampSlot (slot);
    // The other slot is the copy target: 1 for slot 0, 0 for slot 1.
    const auto other = 1 - slot;

    // Only one state menu at a time: one already showing is closed before the new one is built.
    if (stateMenuCallout != nullptr && stateMenuCallout->isShowing())
        closeStateMenu();

    // The preset browser is closed first and its pointer cleared, so later checks see no browser.
    if (presetBrowserCallout != nullptr)
    {
        closePresetBrowser();
        presetBrowserCallout = nullptr;
    }

    // The processor's own reader decides: a clipboard blob is outside input like a host chunk.
    const auto blob = copyClipboardBlob();
    // Paste is offered only when the clipboard holds a blob this processor accepts; an empty
    // clipboard skips the validity call.
    const auto canPaste = ! blob.isEmpty() && vantorelliProcessor.isValidSlotState (blob);

    // The menu's callbacks can fire after this editor is gone, so each one checks the safe pointer
    // before using it.
    juce::Component::SafePointer<VantorelliAudioProcessorEditor> self (this);
    auto menu = std::make_unique<NvxDialog::NvxStateMenu> (
        slot == 0 ? "Copy A to B" : "Copy B to A", canPaste,
        [self, slot, other]
        {
            // Only a successful copy refreshes the target's preset key and flashes its button; a
            // failed copy leaves the display as it was.
            if (self != nullptr && self->vantorelliProcessor.copyStateSlot (slot, other))
            {
                self->refreshSlotPresetKey (other);
                self->flashSlotButton (other);
            }
        },
        [self, slot]
        {
            if (self != nullptr && self->copyStateToClipboard (slot))
                self->flashSlotButton (slot);
        },
        [self, slot]
        {
            if (self != nullptr && self->pasteStateFromClipboard (slot))
                self->flashSlotButton (slot);
        },
        [self, slot]
        {
            if (self != nullptr && self->vantorelliProcessor.resetSlotToDefault (slot))
            {
                self->refreshSlotPresetKey (slot);
                self->flashSlotButton (slot);
            }
        },
        [self]
        {
            // Closing goes through closeStateMenu, so this box is faded, taken out of its modal
            // state and dismissed the same way as any other close.
            if (self != nullptr)
                self->closeStateMenu();
        });

    menu->setSize (NvxDialog::NvxStateMenu::defaultWidth, NvxDialog::NvxStateMenu::defaultHeight);

    // The call-out is aimed at the anchor's bounds raised by 12 pixels.
    const juce::Rectangle<int> area (anchor.getX(), anchor.getY() - 12, anchor.getWidth(), anchor.getHeight());
    auto& box = EditorCallouts::launch (std::move (menu), area, *this, *this);
    EditorCallouts::fadeIn (box);
    // Kept so closeStateMenu and the reopen check above can find this box.
    stateMenuCallout = &box;
    refreshControlStates();
}

void VantorelliAudioProcessorEditor::closeStateMenu()
{
    if (! EditorCallouts::isOnMessageThread (*this, destroying.load(), &VantorelliAudioProcessorEditor::closeStateMenu))
        return;

    // The cast gives null once the box has been deleted; then only the pointer is cleared below.
    if (auto* box = dynamic_cast<juce::CallOutBox*> (stateMenuCallout.getComponent()))
    {
        auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
        // Stops a running fade-in without moving the box to that fade's final bounds, and removes
        // the listener so the box's later changes no longer reach this editor.
        desktopAnimator.cancelAnimation (box, false);
        box->removeComponentListener (this);
        box->setInterceptsMouseClicks (false, false);

        // During teardown there is no fade: the look-and-feel is detached at once and the box is
        // closed immediately, with dismiss used when CalloutHolder::closeNow returns false.
        if (destroying)
        {
            box->setLookAndFeel (nullptr);

            if (! NvxDialog::CalloutHolder::closeNow (box))
                box->dismiss();
        }
        else
        {
            // Only a box on screen is faded; either way it is dismissed after the fade delay.
            if (box->isShowing())
                desktopAnimator.fadeOut (box, EditorCallouts::fadeMs);

            box->setVisible (false);

            // Hidden, it must not stay modal through the fade: it would take the window's next
            // clicks and keys. The fade runs on a snapshot, so the box may go before it ends.
            box->exitModalState (0);

            // The delayed dismissal holds a safe pointer, so a box deleted during the fade is
            // skipped.
            juce::Component::SafePointer<juce::Component> boxPointer (box);
            juce::Timer::callAfterDelay (EditorCallouts::fadeMs, [boxPointer]
            {
                if (auto* b = dynamic_cast<juce::CallOutBox*> (boxPointer.getComponent()))
                {
                    b->setLookAndFeel (nullptr);
                    b->dismiss();
                }
            });
        }
    }

    // Cleared on every path, whether or not a box was found.
    stateMenuCallout = nullptr;
}

//==============================================================================
bool VantorelliAudioProcessorEditor::copyStateToClipboard (int slot)
{
    slot = clampSlot (slot);

    juce::MemoryBlock blob;
    // A slot that cannot be serialised leaves the clipboard untouched and reports failure.
    if (! vantorelliProcessor.getSlotState (slot, blob))
        return false;

    auto key = vantorelliProcessor.getSlotPresetKey (slot);
    // An empty key is stored as the default preset key, so the clipboard's key is never empty
    // after a copy.
    if (key.isEmpty())
        key = PresetLibrary::defaultPresetKey;

    // The slot's metadata is gathered before the lock is taken, so the processor is never called
    // while the clipboard is locked.
    const auto dirty = vantorelliProcessor.isSlotDirty (slot);
    const auto hasBaseline = vantorelliProcessor.slotHasBaseline (slot);
    std::vector<float> baseline;
    vantorelliProcessor.getSlotBaselineValues (slot, baseline);

    auto& clipboard = StateClipboard::get();
    const juce::ScopedLock sl (clipboard.lock);
    // All fields are replaced under one lock, so another editor never reads a blob from one copy
    // together with metadata from another.
    clipboard.stateBlob = std::move (blob);
    clipboard.presetKey = key;
    clipboard.dirty = dirty;
    clipboard.hasBaseline = hasBaseline;
    clipboard.baselineValues = std::move (baseline);
    return true;
}

bool VantorelliAudioProcessorEditor::pasteStateFromClipboard (int slot)
{
    slot = clampSlot (slot);

    juce::MemoryBlock blob;
    juce::String key;
    bool dirty = false, hasBaseline = false;
    std::vector<float> baseline;

    {
        // Copies every field under the lock and releases it before the processor parses and
        // applies the blob.
        auto& clipboard = StateClipboard::get();
        const juce::ScopedLock sl (clipboard.lock);
        blob = clipboard.stateBlob;
        key = clipboard.presetKey;
        dirty = clipboard.dirty;
        hasBaseline = clipboard.hasBaseline;
        baseline = clipboard.baselineValues;
    }

    // Validated again here because another editor may have replaced the clipboard since the menu
    // was built.
    if (blob.isEmpty() || ! vantorelliProcessor.isValidSlotState (blob))
        return false;

    // If the slot rejects the blob, its preset key and baseline are left untouched.
    if (! vantorelliProcessor.setSlotState (slot, blob))
        return false;

    // Metadata is applied only after the state itself was set; an empty key falls back to the
    // default preset key.
    vantorelliProcessor.setSlotPresetAndBaseline (slot, key.isNotEmpty() ? key : juce::String (PresetLibrary::defaultPresetKey),
                                                  dirty, hasBaseline, baseline);
    refreshSlotPresetKey (slot);
    return true;
}
