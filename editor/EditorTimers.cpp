// The 100 ms editor timer, the oversampling debounce, the developer-page key and the overlay host.

#include "editor/PluginEditor.h"

#include "platform/Platform.h"
#include "ui/shortcuts/InfoKeyListener.h"
#include "ui/shortcuts/Shortcuts.h"

//==============================================================================
void VantorelliAudioProcessorEditor::timerCallback()
{
    if (destroying.load())
        return;

    takeFocusWhenShown();

    const int ins = vantorelliProcessor.getTotalNumInputChannels();
    const int outs = vantorelliProcessor.getTotalNumOutputChannels();
    // The channel-mode button is refreshed only when the input/output channel counts differ from
    // the last pair seen.
    if (ins != lastChannelLayout[0] || outs != lastChannelLayout[1])
    {
        lastChannelLayout = { { ins, outs } };
        updateChannelModeButton();
    }

    updateOversamplingButtonEnabled();
    holdUntil (presetBrowserReopenMs, norvix::platform::getMillisecondCounter());

    // The delta toggle mirrors the DSP tuning without sending a notification, so syncing it does
    // not fire its own click handling.
    deltaButton.setToggleState (vantorelliProcessor.getDspTuning().isDeltaEnabled(), juce::dontSendNotification);

    const int n = vantorelliProcessor.getStateChangeCounter();
    // The state counter is not read while a preset is loading, so the slot keys, preset list and
    // display are refreshed on the first tick after the load finishes.
    if (! loadingPreset.load() && n != lastPresetChangeCount)
    {
        lastPresetChangeCount = n;
        cachedSlotPresetKeys[0] = vantorelliProcessor.getSlotPresetKey (0);
        cachedSlotPresetKeys[1] = vantorelliProcessor.getSlotPresetKey (1);
        rebuildPresetList();
        presetDisplayDirty.store (true, std::memory_order_release);
        poller.setPending();
        if (presetBrowserCallout != nullptr)
            closePresetBrowser();
        refreshControlStates();
    }
}

void VantorelliAudioProcessorEditor::updateOversamplingButtonEnabled()
{
    const auto now = norvix::platform::getMillisecondCounter();
    // The button is disabled while `holdUntil` reports the debounce still running.
    const bool wantEnabled = ! holdUntil (oversamplingReenableMs, now);

    // The button is only touched when its state changes, so a steady state causes no repaint on
    // every tick.
    if (oversamplingButton.isEnabled() != wantEnabled)
    {
        oversamplingButton.setEnabled (wantEnabled);
        oversamplingButton.repaint();
    }
}

//==============================================================================
bool VantorelliAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The developer key is ignored while a text field has focus or anything is open over the
    // window; returning false passes the key on.
    if (isTextEntryActive() || isAnythingOpenOverWindow())
        return false;

    const auto c = key.getKeyCode();
    // Both the key code and the typed character are checked, in either case.
    if (c == 'g' || c == 'G' || key.getTextCharacter() == 'g' || key.getTextCharacter() == 'G')
    {
        toggleDeveloperPage();
        return true;
    }

    return false;
}

bool VantorelliAudioProcessorEditor::isTextEntryActive() const
{
    // The walk goes up from the focused component, so focus anywhere inside a `TextEditor` counts
    // as text entry.
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;
    return false;
}

void VantorelliAudioProcessorEditor::focusOfChildComponentChanged (juce::Component::FocusChangeType)
{
    // When keyboard focus leaves the editor and its children, the held shortcut key is forgotten.
    if (! hasKeyboardFocus (true))
        clearHeldShortcutKey();
}

//==============================================================================
void VantorelliAudioProcessorEditor::addOverlay (std::unique_ptr<juce::Component> overlay)
{
    if (overlay == nullptr)
        return;

    auto* c = overlay.get();
    // The editor takes ownership first; during teardown the overlay is still added and shown, but
    // it is neither counted nor made current.
    ownedOverlays.push_back (std::move (overlay));

    addAndMakeVisible (c);
    c->setBounds (getLocalBounds());
    c->toFront (true);
    c->grabKeyboardFocus();

    if (destroying.load())
        return;

    currentOverlay = c;
    // Each overlay adds one to the count, and the newest one becomes current.
    openOverlayCount.fetch_add (1);
    if (currentOverlay != nullptr)
    {
        currentOverlay->setBounds (getLocalBounds());
        currentOverlay->toFront (true);
        currentOverlay->grabKeyboardFocus();
    }
}

void VantorelliAudioProcessorEditor::removeOverlay (juce::Component* overlay)
{
    if (overlay == nullptr)
        return;

    if (! destroying.load())
    {
        int count = openOverlayCount.load();
        // The compare-exchange loop decrements the count but never takes it below zero.
        while (count > 0 && ! openOverlayCount.compare_exchange_weak (count, count - 1)) {}

        // When the current overlay closes, the most recently added overlay still owned becomes
        // current, or none if none remains.
        if (currentOverlay.getComponent() == overlay)
        {
            currentOverlay = nullptr;
            for (auto it = ownedOverlays.rbegin(); it != ownedOverlays.rend(); ++it)
                if (it->get() != overlay && *it != nullptr)
                {
                    currentOverlay = it->get();
                    break;
                }
        }

        refreshControlStates();
    }

    if (overlay->getParentComponent() == this)
        removeChildComponent (overlay);

    // Erasing the owning pointer destroys the overlay, so `overlay` must not be used after this
    // point.
    const auto it = std::find_if (ownedOverlays.begin(), ownedOverlays.end(),
                                  [overlay] (const auto& o) { return o.get() == overlay; });
    if (it != ownedOverlays.end())
        ownedOverlays.erase (it);

    // With the last dialog gone the veil comes back if Bypass is still on.
    if (! destroying.load() && openOverlayCount.load() == 0 && bypassShown.load())
    {
        bypassVeil.setVisible (true);
        bypassVeil.setAlpha (0.8f);
    }
}

//==============================================================================
void VantorelliAudioProcessorEditor::syncShortcutsButton()
{
    shortcutsButton.setToggleState (vantorelliProcessor.areShortcutsEnabled(), juce::dontSendNotification);
    shortcutsButton.repaint();
}

void VantorelliAudioProcessorEditor::toggleShortcuts()
{
    const bool enable = ! vantorelliProcessor.areShortcutsEnabled();
    auto* state = &vantorelliProcessor.shortcutsState;

    // The write result is ignored: the switch holds for this session even without the file.
    nvxUiShortcuts::writePref (state, nvxUiShortcuts::getPrefFile (nvxUiShortcuts::productName), enable);

    // Only non-standalone builds broadcast the change to other instances; the preference write
    // above happens in every build.
    if (vantorelliProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        nvxUiShortcuts::broadcast (state, nvxUiShortcuts::productName, (int) vantorelliProcessor.wrapperType, enable);

    vantorelliProcessor.notifyHostOfStateChange();
    syncShortcutsButton();
}

void VantorelliAudioProcessorEditor::clearHeldShortcutKey()
{
    if (keyListener != nullptr)
        keyListener->forgetHeldKey();
}
