// The preset bar: display text, the flat step list, stepping, loading and the browser's call-out.

#include "editor/PluginEditor.h"

#include "editor/EditorCallouts.h"
#include "editor/PresetBarLogic.h"
#include "editor/presets/PresetCalloutContent.h"
#include "editor/presets/PresetOrdering.h"
#include "platform/Platform.h"
#include "processor/PresetLibrary.h"
#include "ui/dialog/CalloutHolder.h"
#include "ui/dialog/DialogLaunchers.h"

namespace
{
// Milliseconds after the bar itself closes the browser during which a new open request is refused,
// so the click that closed it cannot reopen it at once.
constexpr std::uint32_t browserReopenGuardMs = 220;
// Pixels between the bottom of the bar buttons and the top of the browser box.
constexpr int browserGapPx = 6;

// Restores a flag's previous value on every way out of a scope.
struct ScopedFlag
{
    // Raises the flag and keeps its earlier value in one atomic exchange; the destructor puts that
    // earlier value back, so nested uses unwind correctly.
    explicit ScopedFlag (std::atomic<bool>& f) : flag (f), previous (f.exchange (true)) {}
    ~ScopedFlag() { flag.store (previous); }

    std::atomic<bool>& flag;
    const bool previous;
};
} // namespace

//==============================================================================
void VantorelliAudioProcessorEditor::updatePresetDisplay()
{
    // A stale step list is refreshed here so later stepping and the browser see current keys;
    // without a library the list stays invalid.
    if (! presetListValid && presetLibrary != nullptr)
        rebuildPresetList();

    // The editor reads its own cached copy of the live slot's key, index 0 for slot A and 1 for
    // slot B.
    const auto live = PresetBar::liveSlotOf (vantorelliProcessor);
    const auto key = cachedSlotPresetKeys[(size_t) live].trim();

    // A key whose file is gone shows as "Default" but stays in the slot: the display must never
    // change what the host saves, and the preset may exist again on another machine.
    const auto missing = key.isNotEmpty() && presetLibrary != nullptr
                         && PresetBar::presetFileIsMissing (presetLibrary->resolvePresetFile (key));
    // Only the name part is shortened when the display is narrow; a dirty slot named Warm reads "
    // Warm * " with the mark and spaces kept.
    const auto text = PresetBar::displayText (PresetBar::displayName (key, missing), vantorelliProcessor.isSlotDirty (live),
                                              presetDisplay.font, static_cast<float> (presetDisplay.getTextArea().getWidth()));

    presetDisplay.setText (text);
}

// Clears first, so without a library the list ends empty but valid, and stepping does nothing
// until the list is invalidated again.
void VantorelliAudioProcessorEditor::rebuildPresetList()
{
    presetList.clear();

    // Keys come through presetKeyCache with the library's root folder; the lambda gives the cache
    // a way to list the library itself.
    if (presetLibrary != nullptr)
        presetList = PresetBar::makeStepList (presetKeyCache.getKeys (presetLibrary->getRootFolder(),
                                                                      [this] { return presetLibrary->listPresetKeys(); }));

    presetListValid = true;
}

// A direction below zero steps back and any other value steps forward; both wrap at the ends of
// the list.
void VantorelliAudioProcessorEditor::stepPreset (int direction)
{
    if (! presetListValid)
        rebuildPresetList();

    const auto liveKey = cachedSlotPresetKeys[(size_t) PresetBar::liveSlotOf (vantorelliProcessor)];
    // Example: with three items and the live key at index 2, direction 1 gives (2+1)%3 = 0 and
    // direction -1 gives (2+3-1)%3 = 1; an empty list gives -1 and nothing loads.
    const auto target = PresetBar::stepTargetIndex (presetList, liveKey, direction);
    if (target >= 0)
        loadPreset (presetList[(size_t) target].key);
}

//==============================================================================
void VantorelliAudioProcessorEditor::loadPreset (const juce::String& keyToLoad)
{
    // A load already in progress makes this call return at once, including a call reached again
    // from code run during the load.
    if (presetLibrary == nullptr || loadingPreset.load())
        return;

    bool loaded = false;

    {
        // Declared before the lock, so it is destroyed after the lock is released and the guard
        // covers the whole locked section on every path, including the failure dialog.
        const ScopedFlag loading (loadingPreset);
        const juce::ScopedLock sl (vantorelliProcessor.getStateLock());

        // Whether the editor had seen every state change before this load; see below.
        const auto changesSeen = vantorelliProcessor.getStateChangeCounter() == lastPresetChangeCount;

        if (! presetListValid)
            rebuildPresetList();

        // A load started from a browser row also closes the browser here, before the state
        // changes.
        if (presetBrowserCallout != nullptr)
            closePresetBrowser();

        // A blank key loads the library's default preset.
        auto key = keyToLoad.trim();
        if (key.isEmpty())
            key = PresetLibrary::defaultPresetKey;

        const auto file = presetLibrary->resolvePresetFile (key);
        // The bypass value is read before the load and written back after it, so loading a preset
        // leaves bypass as it was.
        auto* bypass = vantorelliProcessor.parameters.getParameter ("Bypass");
        const auto bypassWasOn = bypass != nullptr && bypass->getValue() > 0.5f;

        if (presetLibrary->loadPresetFile (file))
        {
            if (bypass != nullptr)
            {
                // Compared before writing, so the host is notified only when the preset file
                // actually changed bypass.
                const auto wanted = bypassWasOn ? 1.0f : 0.0f;
                if (bypass->getValue() != wanted)
                    bypass->setValueNotifyingHost (wanted);
            }

            // The key is written to both the editor cache and the processor slot, then the slot's
            // baseline is captured from the freshly loaded state.
            const auto live = PresetBar::liveSlotOf (vantorelliProcessor);
            cachedSlotPresetKeys[(size_t) live] = key;
            vantorelliProcessor.setSlotPresetKey (live, key);
            vantorelliProcessor.captureSlotBaseline (live);
            vantorelliProcessor.notifyHostOfStateChange();
            // The display is not redrawn here; the flag and the poller's pending mark let a later
            // pass pick up the change.
            presetDisplayDirty.store (true, std::memory_order_release);
            poller.setPending();

            updateChannelModeButton();

            const auto msText = msButtonText();
            if (msButton.getButtonText() != msText)
                msButton.setTextImmediately (msText);

            // The raw value is cast to an int index; without the parameter the button shows mode
            // 0.
            auto* limiterMode = vantorelliProcessor.parameters.getRawParameterValue ("SafeLimiterMode");
            const auto modeIndex = limiterMode != nullptr ? static_cast<int> (limiterMode->load()) : 0;
            limiterModeButton.getProperties().set ("modeIndex", modeIndex);
            if (limiterModeButton.getButtonText() != limiterModeText (modeIndex))
                limiterModeButton.setTextImmediately (limiterModeText (modeIndex));
            msButton.repaint();
            limiterModeButton.repaint();

            // Every overlay setting is written before each pulse rather than left from an earlier
            // use: a square flash over the display's bounds, 50 ms in to 40% alpha and 300 ms out,
            // once.
            presetFlashOverlay.setCornerRadii (0.0f, 0.0f, 0.0f, 0.0f);
            presetFlashOverlay.panelMode = false;
            presetFlashOverlay.setBounds (presetDisplay.getBounds());
            presetFlashOverlay.toFront (false);
            presetFlashOverlay.fadeInMs = 50;
            presetFlashOverlay.peakAlpha = 0.4f;
            presetFlashOverlay.fadeOutMs = 300;
            presetFlashOverlay.repeats = 1;
            presetFlashOverlay.startPulse();

            refreshControlStates();
            loaded = true;

            // The changes this load made are already shown; left for the timer they would close a
            // browser opened right after the load. Other slot keys cannot change meanwhile: they
            // need the state lock held here.
            if (changesSeen)
                lastPresetChangeCount = vantorelliProcessor.getStateChangeCounter();
        }
        else
        {
            // On failure the slot, the cache and the host are left alone and loaded stays false,
            // so the host display update below is skipped.
            NvxDialog::showConfirm (this, "Preset not loaded", "We couldn't load this preset. Please try again.", "OK", {},
                                    [] (int) {});
        }
    }

    // Outside the state lock: the host may call back into the processor from this.
    if (loaded)
        vantorelliProcessor.updateHostDisplay (juce::AudioProcessor::ChangeDetails()
                                                   .withLatencyChanged (true)
                                                   .withParameterInfoChanged (true)
                                                   .withProgramChanged (true)
                                                   .withNonParameterStateChanged (false));
}

//==============================================================================
void VantorelliAudioProcessorEditor::presetDisplayClicked()
{
    // Opening and closing, and the guard against the closing click reopening it, are one path.
    if (! destroying)
        showPresetMenu();
}

// Toggles the browser: a call while it is open closes it and starts the reopen guard; otherwise
// the entries are built and a call-out opens below the bar.
void VantorelliAudioProcessorEditor::showPresetMenu()
{
    if (destroying)
        return;

    // Closes the A/B state menu so it does not stay open under the browser.
    closeStateMenu();

    if (! presetListValid)
        rebuildPresetList();

    // The rebuild above still runs without a library and leaves an empty list; there is then
    // nothing to browse.
    if (presetLibrary == nullptr)
        return;

    const auto now = norvix::platform::getMillisecondCounter();

    if (presetBrowserCallout != nullptr)
    {
        closePresetBrowser();
        // Example: closed at 1000 ms, the guard runs to about 1220 ms, so a request at 1100 ms is
        // refused and one at 1300 ms opens the browser.
        presetBrowserReopenMs = deadlineAfter (now, browserReopenGuardMs);
        return;
    }

    // The editor timer also clears an expired guard, so a request long after a close is never
    // refused by the counter wrapping round.
    if (holdUntil (presetBrowserReopenMs, now))
        return;

    const auto liveKey = cachedSlotPresetKeys[(size_t) PresetBar::liveSlotOf (vantorelliProcessor)];
    auto entries = PresetOrdering::buildMenuEntries (presetList, liveKey);
    const auto trimmedLiveKey = liveKey.trim();
    // Delete is offered only for a non-blank live key outside the read-only folders;
    // deleteCurrentPreset tests the same rule again when it runs.
    const auto canDelete = trimmedLiveKey.isNotEmpty() && ! isReadOnlyPresetKey (trimmedLiveKey);

    // The content enters unknown folders as expanded; count with the map as it will be.
    for (const auto& entry : entries)
        if (entry.kind == PresetMenuEntry::folderRow)
            folderExpanded.emplace (entry.getFolderMapKey(), true);

    // Because emplace above keeps any stored choice, the height counts folders the user collapsed
    // as collapsed and new folders as open.
    const auto height = PresetCalloutContent::heightForRows (PresetBar::countVisibleRows (entries, folderExpanded));

    // Every callback holds a SafePointer and checks it, so a row pressed after the editor is gone
    // does nothing.
    juce::Component::SafePointer<VantorelliAudioProcessorEditor> self (this);
    auto content = std::make_unique<PresetCalloutContent> (
        std::move (entries),
        [self] (const juce::String& key) { if (self != nullptr) self->loadPreset (key); },
        [self] { if (self != nullptr) self->requestSavePreset(); },
        [self] { if (self != nullptr) self->deleteCurrentPreset(); },
        canDelete,
        &folderExpanded,
        [self] { if (self != nullptr) self->closePresetBrowser(); });

    // The three bar buttons stay highlighted while the browser is open; closePresetBrowser and
    // releaseMenuHoverLock release the lock.
    for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
    {
        b->getProperties().set ("menuHoverLock", true);
        b->animateHighlightTo (1.0f);
    }

    // The box is as wide as the union of the bar buttons; a button with empty bounds is left out
    // of the union.
    juce::Rectangle<int> area;
    for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
        if (! b->getBounds().isEmpty())
            area = area.isEmpty() ? b->getBounds() : area.getUnion (b->getBounds());

    content->setSize (area.getWidth(), height);

    auto& box = EditorCallouts::launch (std::move (content), area, *this, *this);
    // No arrow: the box sits flush under the bar, browserGapPx below it.
    box.setArrowSize (0.0f);
    box.setSize (area.getWidth(), height);

    // Placed once more a moment later: the box settles its own position after it is shown.
    const juce::Point<int> topLeft (area.getX(), area.getBottom() + browserGapPx);
    box.setTopLeftPosition (topLeft);

    juce::Component::SafePointer<juce::Component> boxPointer (&box);
    // SafePointer because the box may be dismissed before the one-millisecond callback runs.
    juce::Timer::callAfterDelay (1, [boxPointer, topLeft]
    {
        if (boxPointer != nullptr)
            boxPointer->setTopLeftPosition (topLeft);
    });

    EditorCallouts::fadeIn (box);
    // Stored after the launch, so the next call to showPresetMenu sees the browser as open and
    // closes it.
    presetBrowserCallout = &box;
    refreshControlStates();
}

// Off the message thread the helper is handed this method and the call returns without closing
// anything here.
void VantorelliAudioProcessorEditor::closePresetBrowser()
{
    if (! EditorCallouts::isOnMessageThread (*this, destroying.load(), &VantorelliAudioProcessorEditor::closePresetBrowser))
        return;

    if (auto* box = dynamic_cast<juce::CallOutBox*> (presetBrowserCallout.getComponent()))
    {
        // Any running fade is stopped, and the editor stops listening, so the box's own hiding and
        // deletion do not call back into the editor.
        juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
        box->removeComponentListener (this);
        box->setLookAndFeel (nullptr);

        // Going away with the window: delete it now rather than leave it to a posted message.
        if (! (destroying && NvxDialog::CalloutHolder::closeNow (box)))
            box->dismiss();
    }

    // Cleared whether or not a box was found, so a stale pointer cannot count as an open browser.
    presetBrowserCallout = nullptr;

    for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
        b->getProperties().set ("menuHoverLock", false);

    // During destruction the buttons are only repainted; no highlight animation is started on
    // buttons about to go.
    if (destroying)
    {
        for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
            b->repaint();
        return;
    }

    // Buttons still under the mouse keep their highlight; the others fade out.
    const auto mouse = juce::Desktop::getMousePosition();
    for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
        if (! b->getScreenBounds().contains (mouse))
            b->animateHighlightTo (0.0f);
}

// Returns while the browser is still showing, so a visibility change of another call-out does not
// drop the highlight of an open browser.
void VantorelliAudioProcessorEditor::releaseMenuHoverLock()
{
    if (presetBrowserCallout != nullptr && presetBrowserCallout->isShowing())
        return;

    const auto mouse = juce::Desktop::getMousePosition();
    for (auto* b : { &prevPresetButton, &presetDisplay, &nextPresetButton })
    {
        b->getProperties().set ("menuHoverLock", false);
        if (! b->getScreenBounds().contains (mouse))
            b->animateHighlightTo (0.0f);
    }
}

//==============================================================================
void VantorelliAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    // Only call-out boxes matter; the release is posted so it reads isShowing after this
    // notification has returned.
    if (destroying || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    juce::Component::SafePointer<VantorelliAudioProcessorEditor> self (this);
    juce::Timer::callAfterDelay (1, [self] { if (self != nullptr) self->releaseMenuHoverLock(); });
}

void VantorelliAudioProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    // Both pointers are compared, since the editor may listen to either call-out.
    if (presetBrowserCallout.getComponent() == &component)
        presetBrowserCallout = nullptr;

    if (stateMenuCallout.getComponent() == &component)
        stateMenuCallout = nullptr;

    // Skipped during destruction, when the buttons may already be going.
    if (! destroying)
        releaseMenuHoverLock();
}
