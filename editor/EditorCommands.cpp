// Editor commands, the custom buttons' actions, click flashes and the two panel toggles.

#include "editor/PluginEditor.h"

#include "platform/Platform.h"
#include "platform/UrlLauncher.h"

namespace
{
// Fade time, in ms, used for both the extra panel and the info panel.
constexpr int panelFadeMs = 250;
// After an oversampling click, the button stays disabled and further clicks are dropped for this
// long.
constexpr std::uint32_t oversamplingLockMs = 500;

const char* const manualUrl = "https://norvix.audio/vantorelli/manual";
const char* const websiteUrl = "https://norvix.audio/vantorelli";

// Keeps the busy count raised for the life of one A/B action, on every way out.
struct BusyScope
{
    // The count is raised here directly but lowered through the editor's releaseBusy, which also
    // runs when the action returns early.
    explicit BusyScope (std::atomic<int>& c, VantorelliAudioProcessorEditor& e) : editor (e) { c.fetch_add (1); }
    ~BusyScope() { editor.releaseBusy(); }
    VantorelliAudioProcessorEditor& editor;
};

// Alpha is set to 0 before the panel becomes visible, so it never shows at full opacity first. The
// animation keeps the bounds and only moves alpha to 1.
void fadeIn (juce::ComponentAnimator& animator, juce::Component& c)
{
    c.toFront (false);
    c.setAlpha (0.0f);
    c.setVisible (true);
    animator.animateComponent (&c, c.getBounds(), 1.0f, panelFadeMs, false, 1.0, 1.0);
}

// Fades a proxy image of the component while the component itself is hidden at once.
void fadeOutAndHide (juce::ComponentAnimator& animator, juce::Component& c)
{
    // A proxy fade runs only if the panel is on screen. The real panel is hidden at once in either
    // case, so it takes no clicks during the fade.
    if (c.isShowing())
        animator.animateComponent (&c, c.getBounds(), 0.0f, panelFadeMs, true, 1.0, 1.0);
    c.setVisible (false);
}
} // namespace

//==============================================================================
void VantorelliAudioProcessorEditor::handleCommandMessage (int commandId)
{
    // Commands arriving while the editor is being torn down are ignored.
    if (destroying.load())
        return;

    // Shortcuts act on the window, not on a dialog, browser or menu lying over it; only asking
    // for the browser while it alone is open reaches it, and closes it, as a click on the
    // display does.
    const auto command = (EditorCommandId) commandId;
    // True only for openPresetMenu while the browser is open, no overlay or state menu is up, and
    // the browser itself is the modal component.
    const bool closesTheBrowser = command == EditorCommandId::openPresetMenu && presetBrowserCallout != nullptr
                                  && openOverlayCount.load() == 0 && stateMenuCallout == nullptr
                                  && juce::Component::getCurrentlyModalComponent() == presetBrowserCallout.getComponent();
    // Otherwise, anything lying over the window swallows the shortcut.
    if (isAnythingOpenOverWindow() && ! closesTheBrowser)
        return;

    switch (command)
    {
        case EditorCommandId::toggleExtraPanel:
        {
            // Reads the old state, tells the processor first, then flips the button with a
            // synchronous notification, so the button's listeners run before this case ends.
            const bool t = extraPanelButton.getToggleState();
            vantorelliProcessor.setAdvancedPanelOpen (! t);
            extraPanelButton.setToggleState (! t, juce::sendNotificationSync);
            break;
        }

        case EditorCommandId::switchAB:
            // Switches to whichever slot is not live: A live goes to B (1), otherwise back to A
            // (0).
            switchSlot (vantorelliProcessor.isStateALive() ? 1 : 0);
            break;

        case EditorCommandId::toggleBypass:
            if (auto* bypass = vantorelliProcessor.parameters.getParameter ("Bypass"))
            {
                bypass->beginChangeGesture();
                // Flips the value around 0.5 inside one gesture, so the host records a single
                // edit.
                bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
                bypass->endChangeGesture();
            }
            break;

        case EditorCommandId::copyToOtherSlot:
        {
            const BusyScope busy (busyCounter, *this);
            // Copies the live slot into the other one. The key refresh and flash happen only when
            // the copy reports success.
            const int source = vantorelliProcessor.isStateALive() ? 0 : 1;
            const int target = 1 - source;
            if (vantorelliProcessor.copyStateSlot (source, target))
            {
                refreshSlotPresetKey (target);
                flashSlotButton (target);
            }
            break;
        }

        case EditorCommandId::openPresetMenu:
            showPresetMenu();
            break;

        case EditorCommandId::nextPreset:
            // Goes through buttonClicked, so the shortcut flashes the button and steps the preset
            // exactly as a click does.
            buttonClicked (&nextPresetButton);
            break;

        case EditorCommandId::previousPreset:
            buttonClicked (&prevPresetButton);
            break;

        case EditorCommandId::toggleDelta:
            // Runs only with shortcuts enabled and no text being typed. It pre-sets the button to
            // the opposite of the tuning's delta state, which buttonClicked then reads and
            // applies.
            if (vantorelliProcessor.areShortcutsEnabled() && ! isTextEntryActive())
            {
                deltaButton.setToggleState (! vantorelliProcessor.getDspTuning().isDeltaEnabled(), juce::dontSendNotification);
                buttonClicked (&deltaButton);
            }
            break;

        default:
            break;
    }
}

bool VantorelliAudioProcessorEditor::isAnythingOpenOverWindow() const
{
    // Counts overlays, either call-out and any modal component, so a single open item is enough to
    // block shortcuts.
    return openOverlayCount.load() > 0 || presetBrowserCallout != nullptr || stateMenuCallout != nullptr
           || juce::Component::getCurrentlyModalComponent() != nullptr;
}

//==============================================================================
void VantorelliAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (destroying.load() || button == nullptr)
        return;

    // Every BarButton except the preset display gets the white click flash.
    if (button != &presetDisplay)
        if (dynamic_cast<BarButton*> (button) != nullptr)
            flashClickedButton (*button, 0.4f);

    auto& tuning = vantorelliProcessor.getDspTuning();

    if (button == &extraPanelButton)
    {
        // The click has already flipped the toggle, so this state is the one wanted. The button
        // shows "-" while the panel is open and "+" while it is closed.
        const bool open = extraPanelButton.getToggleState();
        extraPanelButton.setTextAnimated (open ? "-" : "+");
        vantorelliProcessor.setAdvancedPanelOpen (open);

        if (open)
        {
            fadeIn (animator, extraPanel);
            refreshControlStates();
        }
        else
        {
            fadeOutAndHide (animator, extraPanel);
            juce::Component::SafePointer<VantorelliAudioProcessorEditor> safe (this);
            // The control refresh waits 220 ms, inside the 250 ms fade, and is skipped if the
            // editor is gone or being destroyed.
            juce::Timer::callAfterDelay (220, [safe]
            {
                if (safe != nullptr && ! safe->destroying.load())
                    safe->refreshControlStates();
            });
        }
    }
    else if (button == &oversamplingButton)
    {
        const auto now = norvix::platform::getMillisecondCounter();
        // If holdUntil reports the lock deadline still holds for now, the click is dropped.
        if (holdUntil (oversamplingReenableMs, now))
            return;

        // Starts a new 500 ms lock from this click and disables the button for its length.
        oversamplingReenableMs = deadlineAfter (now, oversamplingLockMs);
        oversamplingButton.setEnabled (false);
        oversamplingButton.repaint();
        stepChoiceButton (oversamplingButton, "Oversampling");
        // Not automatable, so the host learns of the change only this way.
        vantorelliProcessor.notifyHostOfStateChange();
    }
    else if (button == &limiterModeButton)
    {
        stepChoiceButton (limiterModeButton, "SafeLimiterMode");
    }
    else if (button == &channelModeButton)
    {
        toggleBoolButton (channelModeButton, "DualMono", "DUAL MONO", "STEREO");
    }
    else if (button == &msButton)
    {
        toggleBoolButton (msButton, "MSPostClip", "M/S: POST", "M/S: PRE");
    }
    else if (button == &deltaButton)
    {
        // Reads the state back from the tuning, so the button shows what the tuning actually took.
        tuning.setDeltaEnabled (deltaButton.getToggleState());
        deltaButton.setToggleState (tuning.isDeltaEnabled(), juce::dontSendNotification);
    }
    else if (button == &slotAButton || button == &slotBButton)
    {
        switchSlot (button == &slotAButton ? 0 : 1);
    }
    else if (button == &prevPresetButton || button == &nextPresetButton)
    {
        stepPreset (button == &prevPresetButton ? -1 : 1);
    }
    else if (button == &presetDisplay)
    {
        presetDisplayClicked();
    }
    else if (button == &manualButton || button == &websiteButton)
    {
        norvix::platform::openUrlInBrowser (button == &manualButton ? manualUrl : websiteUrl);
    }
    else if (button == &shortcutsButton)
    {
        toggleShortcuts();
    }
}

// Busy for the whole switch. Afterwards both slot looks follow the processor's live slot, not the
// requested one.
void VantorelliAudioProcessorEditor::switchSlot (int target)
{
    const BusyScope busy (busyCounter, *this);

    if (target == 0)
        vantorelliProcessor.switchToStateA();
    else
        vantorelliProcessor.switchToStateB();

    const bool aLive = vantorelliProcessor.isStateALive();
    slotAButton.setActiveLook (aLive);
    slotBButton.setActiveLook (! aLive);
    slotAButton.animateHighlightTo (0.0f);
    slotBButton.animateHighlightTo (0.0f);
    // Release ordering publishes the switch to a thread that reads the flag with acquire.
    presetDisplayDirty.store (true, std::memory_order_release);
    poller.setPending();
}

// Advances a choice parameter by one and wraps. With 3 choices, index 0 goes to 1 (0.5) and index
// 2 goes to 0 (0.0); fewer than 2 choices always writes 0.
void VantorelliAudioProcessorEditor::stepChoiceButton (BarButton& button, const juce::String& parameterID)
{
    auto* param = vantorelliProcessor.parameters.getParameter (parameterID);
    const bool isOversampling = (&button == &oversamplingButton);
    int next = 0;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        const int n = choice->choices.size();
        next = n < 1 ? 0 : (choice->getIndex() + 1) % n;
        choice->beginChangeGesture();
        choice->setValueNotifyingHost (n < 2 ? 0.0f : (float) next / (float) (n - 1));
        choice->endChangeGesture();
        if (isOversampling)
            button.setText (choice->choices[next].toUpperCase());
    }
    else if (param != nullptr && ! isOversampling)
    {
        // A non-choice parameter is treated as three steps: raw 1 becomes 2, written as 1.0, and
        // raw 2 becomes 0, written as 0.0.
        next = ((int) vantorelliProcessor.parameters.getRawParameterValue (parameterID)->load() + 1) % 3;
        param->beginChangeGesture();
        param->setValueNotifyingHost ((float) next * 0.5f);
        param->endChangeGesture();
    }

    // The chosen index is stored on the button as "modeIndex" before it is redrawn.
    button.getProperties().set ("modeIndex", next);
    if (! isOversampling)
        button.setText (limiterModeText (next));
    button.repaint();
}

void VantorelliAudioProcessorEditor::toggleBoolButton (BarButton& button, const juce::String& parameterID,
                                                       const juce::String& onText, const juce::String& offText)
{
    // Disabled buttons ignore clicks.
    if (! button.isEnabled())
        return;

    const int v = getChoiceIndex (parameterID);
    // Any index at or below 0 turns the flag on, and anything above turns it off.
    const int newValue = v <= 0 ? 1 : 0;
    setBoolParameterWithGesture (parameterID, newValue);
    button.setText (newValue == 1 ? onText : offText);
    button.repaint();
}

//==============================================================================
void VantorelliAudioProcessorEditor::flashOverlayOver (EphemeralOverlay& overlay, juce::Button& button,
                                                       float peak, int repeats)
{
    overlay.colour = juce::Colours::white;
    if (auto* bar = dynamic_cast<BarButton*> (&button))
    {
        // Copies the button's corner radii, so the flash has the same shape as the button.
        const auto& r = bar->cornerRadii;
        overlay.setCornerRadii (r[0], r[1], r[2], r[3]);
    }
    overlay.panelMode = false;
    overlay.repaint();

    // The overlay is moved into the button's parent, because the button's bounds are in that
    // parent's coordinates.
    auto* parent = button.getParentComponent() != nullptr ? button.getParentComponent() : this;
    if (overlay.getParentComponent() != parent)
    {
        if (auto* old = overlay.getParentComponent())
            old->removeChildComponent (&overlay);
        overlay.setVisible (true);
        parent->addAndMakeVisible (overlay);
    }

    overlay.setBounds (button.getBounds());
    overlay.toFront (false);

    overlay.fadeInMs = 60;
    overlay.fadeOutMs = 260;
    // The peak is clamped to 0 to 1, so a larger value still gives a full-white flash at most.
    overlay.peakAlpha = juce::jlimit (0.0f, 1.0f, peak);
    overlay.repeats = repeats;
    overlay.setVisible (true);
    overlay.toFront (false);
    overlay.startPulse();
}

void VantorelliAudioProcessorEditor::flashClickedButton (juce::Button& button, float peak)
{
    // A plain click flashes once.
    flashOverlayOver (clickFlashOverlay, button, peak, 1);
}

void VantorelliAudioProcessorEditor::flashSlotButton (int slot)
{
    // Any slot at or below 0 flashes A; otherwise B flashes, with two pulses.
    flashOverlayOver (slotFlashOverlay, slot <= 0 ? slotAButton : slotBButton, 0.4f, 2);
    refreshControlStates();
}

void VantorelliAudioProcessorEditor::refreshSlotPresetKey (int slot)
{
    // Any slot at or below 0 maps to A and anything above to B, so the cache index is always 0 or
    // 1.
    const int s = slot <= 0 ? 0 : 1;
    cachedSlotPresetKeys[(size_t) s] = vantorelliProcessor.getSlotPresetKey (s);
    presetDisplayDirty.store (true, std::memory_order_release);
    poller.setPending();
}

//==============================================================================
void VantorelliAudioProcessorEditor::toggleInfoPanel()
{
    if (! infoPanel.isVisible())
        fadeIn (animator, infoPanel);
    else
        fadeOutAndHide (animator, infoPanel);

    // An open overlay is raised back above the info panel, so the panel never covers it.
    if (openOverlayCount.load() > 0 && currentOverlay != nullptr)
        currentOverlay->toFront (true);
}

void VantorelliAudioProcessorEditor::InfoPanelCloser::mouseDown (const juce::MouseEvent& e)
{
    // Does nothing while the editor is closing, an overlay is open or the panel is already hidden.
    if (owner.destroying.load() || owner.openOverlayCount.load() > 0 || ! owner.infoPanel.isVisible())
        return;

    // The click is converted to editor coordinates, where the panel's and hitArea's bounds live. A
    // click outside both closes the panel.
    const auto p = e.getEventRelativeTo (&owner).getPosition();
    if (! owner.infoPanel.getBounds().contains (p) && ! owner.hitArea.getBounds().contains (p))
        owner.toggleInfoPanel();
}

void VantorelliAudioProcessorEditor::toggleDeveloperPage()
{
    // The flag and the page's visibility change together. The page is raised when shown, and the
    // controls then refresh.
    developerPageShown = ! developerPageShown;
    developerPage.setVisible (developerPageShown);
    updateDeveloperPage();
    if (developerPageShown)
        developerPage.toFront (false);
    refreshControlStates();
}
