/*
 * Gives tests static accessors into a VantorelliAudioProcessorEditor's private members: bar
 * buttons, sliders, labels, panels, meters, overlays, preset and state-menu call-outs, and
 * internal counters. Each accessor takes the editor by reference, and most return references or
 * pointers into that editor, so they stay usable only while it lives. Two helpers, flush and
 * finishAnimations, drive the editor's poller and animator at once, so a test can check results
 * without waiting for timers.
 */
#pragma once

#include "editor/DeveloperPage.h"
#include "editor/GRLedBar.h"
#include "editor/PeakLedBar.h"
#include "editor/PluginEditor.h"
#include "ui/dialog/NvxStateMenu.h"
#include "ui/shortcuts/InfoKeyListener.h"

// Reaches the editor's children and private state for tests and tools.
struct EditorTestAccess
{
    using E = VantorelliAudioProcessorEditor;

    // These return live references, so a test presses or inspects the same button object the
    // editor lays out and listens to.
    static BarButton& presetDisplay (E& e) { return e.presetDisplay; }
    static BarButton& prevButton (E& e) { return e.prevPresetButton; }
    static BarButton& nextButton (E& e) { return e.nextPresetButton; }
    static BarButton& slotA (E& e) { return e.slotAButton; }
    static BarButton& slotB (E& e) { return e.slotBButton; }
    static BarButton& plus (E& e) { return e.extraPanelButton; }
    static BarButton& bypass (E& e) { return e.bypassButton; }
    static BarButton& channelMode (E& e) { return e.channelModeButton; }
    static BarButton& limiterMode (E& e) { return e.limiterModeButton; }
    static BarButton& delta (E& e) { return e.deltaButton; }
    static BarButton& oversampling (E& e) { return e.oversamplingButton; }
    static BarButton& ms (E& e) { return e.msButton; }
    static BarButton& manual (E& e) { return e.manualButton; }
    static BarButton& website (E& e) { return e.websiteButton; }
    static BarButton& shortcuts (E& e) { return e.shortcutsButton; }

    // The clip-mode selector is exposed as a slider like the knobs, so tests set it through the
    // same value interface.
    static InteractiveSlider& input (E& e) { return e.inputSlider; }
    static InteractiveSlider& output (E& e) { return e.outputSlider; }
    static InteractiveSlider& ceiling (E& e) { return e.ceilingKnob; }
    static InteractiveSlider& drive (E& e) { return e.driveKnob; }
    static InteractiveSlider& mid (E& e) { return e.midVolumeKnob; }
    static InteractiveSlider& side (E& e) { return e.sideVolumeKnob; }
    static InteractiveSlider& hpf (E& e) { return e.outputHpfKnob; }
    static InteractiveSlider& lpf (E& e) { return e.outputLpfKnob; }
    static InteractiveSlider& clipModeSelector (E& e) { return e.clipModeSelector; }
    static juce::Label& clipModeLabel (E& e) { return e.clipModeLabel; }
    static juce::Label& versionLabel (E& e) { return e.versionLabel; }
    // The index is cast to size_t and used without a check, so callers must keep i within the
    // editor's valueLabels.
    static juce::Label& valueLabel (E& e, int i) { return e.valueLabels[(size_t) i]; }

    static juce::Component& extraPanel (E& e) { return e.extraPanel; }
    static juce::Component& infoPanel (E& e) { return e.infoPanel; }
    static juce::Component& developerPage (E& e) { return e.developerPage; }
    static juce::Component& hitArea (E& e) { return e.hitArea; }
    // Both meters are held through pointers and dereferenced here, so call these only after the
    // editor has created them.
    static GRLedBar& grMeter (E& e) { return *e.grMeter; }
    static PeakLedBar& peakMeter (E& e) { return *e.peakMeter; }
    static EphemeralOverlay& bypassVeil (E& e) { return e.bypassVeil; }
    static EphemeralOverlay& slotFlash (E& e) { return e.slotFlashOverlay; }
    static EphemeralOverlay& presetFlash (E& e) { return e.presetFlashOverlay; }
    static EphemeralOverlay& clickFlash (E& e) { return e.clickFlashOverlay; }
    static E::MonoBackgroundLayer& monoLayer (E& e) { return e.monoBackgroundLayer; }
    static juce::MouseListener& infoPanelCloser (E& e) { return e.infoPanelCloser; }
    // This also dereferences a pointer, so the editor's key listener must exist when it is called.
    static juce::KeyListener& keyListener (E& e) { return *e.keyListener; }
    static juce::ComponentAnimator& animator (E& e) { return e.animator; }
    // This returns a pointer rather than a reference, so tests must handle null when no overlay is
    // held.
    static juce::Component* currentOverlay (E& e) { return e.currentOverlay.getComponent(); }

    static norvix::rt::MessageThreadPoller& poller (E& e) { return e.poller; }
    // These return copies taken at call time, so a test must read them again after the editor
    // acts.
    static std::uint32_t oversamplingReenableMs (E& e) { return e.oversamplingReenableMs; }
    static bool developerPageShown (E& e) { return e.developerPageShown; }
    // This is a mutable reference, so tests can both read and overwrite the two cached slot keys.
    static std::array<juce::String, 2>& cachedKeys (E& e) { return e.cachedSlotPresetKeys; }
    // The processor's state-change count as the editor timer last saw it.
    static int seenStateChanges (E& e) { return e.lastPresetChangeCount; }

    // Preset bar, browser, state menu and developer page.
    static std::vector<PresetListItem>& presetList (E& e) { return e.presetList; }
    static PresetKeyCache& presetKeyCache (E& e) { return e.presetKeyCache; }
    // Both return null when their call-out is not open.
    static juce::Component* presetBrowser (E& e) { return e.presetBrowserCallout.getComponent(); }
    static juce::Component* stateMenu (E& e) { return e.stateMenuCallout.getComponent(); }
    // The menu inside the open A/B state menu's call-out; null when none is open.
    static NvxDialog::NvxStateMenu* openStateMenu (E& e)
    {
        // Only the call-out box's direct children are searched, and the first NvxStateMenu among
        // them is returned.
        if (auto* box = e.stateMenuCallout.getComponent())
            for (auto* child : box->getChildren())
                if (auto* menu = dynamic_cast<NvxDialog::NvxStateMenu*> (child))
                    return menu;

        return nullptr;
    }
    // The atomic flag is read once, so the result may already be stale by the time it is used.
    static bool isLoadingPreset (E& e) { return e.loadingPreset.load(); }
    // This may be null when the editor holds no developer-page controls.
    static DeveloperPage* developerPageControls (E& e) { return e.developerPageControls.get(); }

    // Runs the poller's pending work now, as its next tick would.
    static void flush (E& e) { e.poller.timerCallback(); }

    // Ends every running fade of the editor's own animator at its end state.
    static void finishAnimations (E& e) { e.animator.cancelAllAnimations (true); }
};
