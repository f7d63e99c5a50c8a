// Parameter-driven refresh: listeners on any thread raise flags, the poller relabels on the
// message thread.

#include "editor/PluginEditor.h"

#include "editor/GRLedBar.h"
#include "editor/KnobValueTexts.h"
#include "editor/PeakLedBar.h"

namespace
{
// The release store pairs with the acq_rel exchange, so whoever consumes a flag sees the writes
// made before it was raised. `consume` clears the flag as it reads it, so each raise is handled
// once; a raise that arrives mid-handling waits for the next pass.
void raise (std::atomic<bool>& flag) noexcept { flag.store (true, std::memory_order_release); }
bool consume (std::atomic<bool>& flag) noexcept { return flag.exchange (false, std::memory_order_acq_rel); }
} // namespace

juce::String VantorelliAudioProcessorEditor::limiterModeText (int index)
{
    // Any index other than 0 or 1, including a negative one, reads AGGRO.
    return index == 0 ? "OFF" : (index == 1 ? "SAFE" : "AGGRO");
}

// The value is rounded, so a raw 1.6 gives 2; the truncated variant below gives 1. An unknown ID
// gives 0.
int VantorelliAudioProcessorEditor::getChoiceIndex (const juce::String& parameterID) const
{
    if (auto* raw = vantorelliProcessor.parameters.getRawParameterValue (parameterID))
        return juce::roundToInt (raw->load());
    return 0;
}

int VantorelliAudioProcessorEditor::getChoiceIndexTruncated (const juce::String& parameterID) const
{
    if (auto* raw = vantorelliProcessor.parameters.getRawParameterValue (parameterID))
        return (int) raw->load();
    return 0;
}

void VantorelliAudioProcessorEditor::setBoolParameterWithGesture (const juce::String& parameterID, int value)
{
    if (auto* param = vantorelliProcessor.parameters.getParameter (parameterID))
    {
        param->beginChangeGesture();
        // The value is clamped to 0 or 1, and the begin/end gesture pair makes the host record the
        // change as one edit.
        param->setValueNotifyingHost ((float) juce::jlimit (0, 1, value));
        param->endChangeGesture();
    }
}

//==============================================================================
void VantorelliAudioProcessorEditor::EditorPoller::timerCallback()
{
    // The base poller runs first; the meters are then woken only if their counters moved and the
    // editor is not being torn down.
    norvix::rt::MessageThreadPoller::timerCallback();

    if (editor.destroying.load())
        return;

    for (LedMeter* meter : { static_cast<LedMeter*> (editor.grMeter.get()), static_cast<LedMeter*> (editor.peakMeter.get()) })
        if (meter != nullptr)
            meter->wakeIfCounterMoved();
}

//==============================================================================
void VantorelliAudioProcessorEditor::parameterChanged (const juce::String& id, float newValue)
{
    if (destroying.load (std::memory_order_acquire))
        return;

    // Oversampling is flagged before the preset-loading check, so a preset load still refreshes
    // the oversampling button.
    if (id == "Oversampling")
    {
        raise (oversamplingDirty);
        poller.setPending();
    }

    // During a preset load all later IDs are ignored here; `timerCallback` catches up through the
    // processor's state change counter once loading ends.
    if (loadingPreset.load (std::memory_order_acquire))
        return;

    if (id == "Bypass")
    {
        // The value is stored before its flag, so whoever consumes the flag reads this value.
        bypassShown.store (newValue > 0.5f, std::memory_order_relaxed);
        raise (bypassDirty);
        poller.setPending();
        return;
    }

    // `ClipMode` needs no flag of its own: every pass of `handleAsyncUpdate` compares the clip
    // label text with the parameter anyway.
    if (id == "SafeLimiterMode")      { raise (safeLimiterDirty); poller.setPending(); }
    else if (id == "ClipMode")        { poller.setPending(); }
    else if (id == "DualMono")        { raise (dualMonoDirty); poller.setPending(); }
    else if (id == "MSPostClip")      { raise (msPostClipDirty); poller.setPending(); }

    // Edits made while `busyCounter` is above zero do not mark the preset display as edited.
    if (busyCounter.load (std::memory_order_acquire) <= 0)
    {
        raise (parameterEditedDirty);
        poller.setPending();
    }
}

void VantorelliAudioProcessorEditor::handleAsyncUpdate()
{
    if (destroying.load())
        return;

    auto& state = vantorelliProcessor.parameters;

    if (consume (oversamplingDirty))
        updateOversamplingButtonEnabled();

    // The Bypass value written in `parameterChanged` is read only after its flag is consumed.
    if (consume (bypassDirty))
    {
        // While a dialog is open the veil stays hidden; closing the last one brings it back.
        const bool shown = bypassShown.load (std::memory_order_relaxed);
        refreshControlStates();
        if (! shown)
            bypassVeil.hide();
        else if (openOverlayCount.load() == 0)
            bypassVeil.show (0.8f);
    }

    if (consume (safeLimiterDirty))
    {
        const int index = getChoiceIndexTruncated ("SafeLimiterMode");
        limiterModeButton.getProperties().set ("modeIndex", index);
        limiterModeButton.setText (limiterModeText (index));
        limiterModeButton.repaint();
    }

    if (consume (dualMonoDirty))
        updateChannelModeButton();

    if (consume (msPostClipDirty))
    {
        msButton.setText (msButtonText());
        msButton.repaint();
    }

    // The oversampling text is rewritten on every pass; the button is repainted only when the
    // stored mode index changes.
    if (auto* os = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("Oversampling")))
    {
        const int index = os->getIndex();
        if (! oversamplingButton.getProperties()["modeIndex"].equals (index))
        {
            oversamplingButton.getProperties().set ("modeIndex", index);
            oversamplingButton.repaint();
        }
        oversamplingButton.setText (os->choices[index].toUpperCase());
    }

    if (auto* clipMode = state.getRawParameterValue ("ClipMode"))
    {
        // The raw value is clamped to 0..9 and then truncated, so 9.7 reads as mode 9 and -1 reads
        // as mode 0.
        const auto text = vantorelli::clipModeName ((int) juce::jlimit (0.0f, 9.0f, clipMode->load()));
        if (clipModeLabel.getText() != text)
            clipModeLabel.setText (text, juce::dontSendNotification);
    }

    // The chained preset-display flag is consumed just below in this same pass; `setPending` also
    // schedules one more pass.
    if (consume (parameterEditedDirty))
    {
        raise (presetDisplayDirty);
        poller.setPending();
    }

    if (consume (presetDisplayDirty))
        updatePresetDisplay();
}

//==============================================================================
void VantorelliAudioProcessorEditor::refreshControlStates()
{
    const bool overlayOpen = openOverlayCount.load() > 0;

    // With a dialog open, the veil's fade timer is stopped before it is hidden, so a running fade
    // cannot make it visible again.
    if (overlayOpen)
    {
        bypassVeil.stopTimer();
        bypassVeil.setAlpha (0.0f);
        bypassVeil.setVisible (false);
    }

    bypassVeil.setBounds (0, 64, getWidth(), juce::jmax (0, getHeight() - 64));

    // Each `toFront(false)` lifts its component above everything before it, so the call order is
    // the stacking order from back to front, ending with callouts and the current overlay.
    monoBackgroundLayer.toBack();
    bypassVeil.toFront (false);
    if (extraPanel.isVisible())
        extraPanel.toFront (false);
    if (developerPage.isVisible())
        developerPage.toFront (false);
    hitArea.toFront (false);
    if (infoPanel.isVisible())
        infoPanel.toFront (false);

    for (auto* b : { &prevPresetButton, &nextPresetButton, &presetDisplay, &slotAButton, &slotBButton,
                     &extraPanelButton, &bypassButton })
        b->toFront (false);

    for (auto* o : { &presetFlashOverlay, &clickFlashOverlay, &slotFlashOverlay })
        o->toFront (false);

    for (auto* c : { presetBrowserCallout.getComponent(), stateMenuCallout.getComponent() })
        if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
            box->toFront (false);

    if (overlayOpen && currentOverlay != nullptr)
        currentOverlay->toFront (true);
}

void VantorelliAudioProcessorEditor::syncBypassVeil()
{
    // A missing Bypass parameter reads as not bypassed. The veil is set immediately here, unlike
    // the `show(0.8f)` fade used in `handleAsyncUpdate`.
    auto* bypass = vantorelliProcessor.parameters.getRawParameterValue ("Bypass");
    bypassShown.store (bypass != nullptr && bypass->load() > 0.5f);
    refreshControlStates();

    if (bypassShown.load())
    {
        bypassVeil.setVisible (true);
        bypassVeil.setAlpha (0.8f);
    }
    else
    {
        bypassVeil.setAlpha (0.0f);
        bypassVeil.setVisible (false);
    }
}

void VantorelliAudioProcessorEditor::updateChannelModeButton()
{
    // In stereo the label follows `DualMono`; on any other layout the button is disabled, reads
    // MONO and drops its highlight, whatever the parameter holds.
    if (isStereoLayout())
    {
        channelModeButton.setEnabled (true);
        if (auto* dual = vantorelliProcessor.parameters.getRawParameterValue ("DualMono"))
            channelModeButton.setText (dual->load() > 0.5f ? "DUAL MONO" : "STEREO");
    }
    else
    {
        channelModeButton.setEnabled (false);
        channelModeButton.setText ("MONO");
        channelModeButton.animateHighlightTo (0.0f);
    }

    channelModeButton.repaint();
    // The stereo-only controls and the mono background are refreshed here as well, so one layout
    // change updates all three.
    updateStereoOnlyControls();
    updateMonoBackground();
}

void VantorelliAudioProcessorEditor::updateStereoOnlyControls()
{
    const bool stereo = isStereoLayout();

    // The mid and side knobs are hidden as well as disabled, while the M/S button below stays
    // visible but is dimmed to 0.35.
    for (auto* k : { &midVolumeKnob, &sideVolumeKnob })
    {
        k->setEnabled (stereo);
        k->setVisible (stereo);
        k->setAlpha (1.0f);
    }
    msButton.setEnabled (stereo);
    msButton.setAlpha (stereo ? 1.0f : 0.35f);

    // Labels 4 and 5 belong to the mid and side knobs, matching the order used in `resized`.
    for (auto* l : { &valueLabels[4], &valueLabels[5] })
    {
        l->setVisible (stereo);
        l->setColour (juce::Label::textColourId, juce::Colours::black);
    }

    msButton.setText (msButtonText());
    msButton.repaint();
}

juce::String VantorelliAudioProcessorEditor::msButtonText() const
{
    // M/S only acts on a stereo layout; anywhere else the button reads PRE whatever the value.
    auto* ms = vantorelliProcessor.parameters.getRawParameterValue ("MSPostClip");
    return isStereoLayout() && ms != nullptr && ms->load() > 0.5f ? "M/S: POST" : "M/S: PRE";
}
