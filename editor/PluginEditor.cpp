// Construction and destruction of the product window.

#include "editor/PluginEditor.h"

#include "editor/DeveloperPage.h"

#include "EmbeddedResources.h"
#include "editor/GRLedBar.h"
#include "editor/KnobValueTexts.h"
#include "editor/Nvx1176LookAndFeel.h"
#include "editor/PeakLedBar.h"
#include "platform/WindowVisibility.h"
#include "processor/PresetLibrary.h"
#include "ui/dialog/EmbeddedDialogHost.h"
#include "ui/shortcuts/InfoKeyListener.h"
#include "ui/shortcuts/Shortcuts.h"
#include "ui/Typefaces.h"

namespace
{
const juce::Colour accentRed { 0xFF8E232F };
const juce::Colour knobTextColour { 0xFFE8E4D6 };

juce::Font medium (float h) { return getMontserratMediumFontNoFallback (h); }

// Captions for valueLabels in index order. Only entries 2 and 3 (CEILING and DRIVE) get true as
// styleCaptionLabel's third argument.
const char* const valueLabelTexts[6] { "in", "out", "CEILING", "DRIVE", "mid", "side" };
} // namespace

//==============================================================================
VantorelliAudioProcessorEditor::VantorelliAudioProcessorEditor (VantorelliAudioProcessor& p)
    : nvxAaxAutomation::Editor (p),
      vantorelliProcessor (p),
      presetDisplay ("Default", medium (17.0f)),
      prevPresetButton ("<", medium (18.0f)),
      nextPresetButton (">", medium (18.0f)),
      slotAButton ("A", medium (18.0f)),
      slotBButton ("B", medium (18.0f)),
      extraPanelButton ("+", medium (23.0f)),
      bypassButton ("BYP", medium (18.0f)),
      channelModeButton ("STEREO", medium (15.0f)),
      limiterModeButton ("OFF", medium (15.0f)),
      deltaButton ("DELTA", medium (15.0f)),
      oversamplingButton ("ZERO", medium (15.0f)),
      msButton ("M/S: PRE", medium (15.0f)),
      manualButton ("MANUAL", medium (15.0f)),
      websiteButton ("WEBSITE", medium (15.0f)),
      shortcutsButton ("SHORTCUTS", medium (15.0f))
{
    // The look-and-feel must exist before setLookAndFeel below, and both meters before they are
    // added as children near the end.
    shortcutSubscription = std::make_unique<nvxUiShortcuts::Subscription>();
    editorLookAndFeel = std::make_unique<Nvx1176LookAndFeel>();
    peakMeter = std::make_unique<PeakLedBar> (vantorelliProcessor);
    grMeter = std::make_unique<GRLedBar> (vantorelliProcessor);

    auto& state = vantorelliProcessor.parameters;

    // The callback captures this, so the destructor unsubscribes before anything else.
    nvxUiShortcuts::loadAndSubscribe (vantorelliProcessor, vantorelliProcessor.shortcutsState, *shortcutSubscription,
                                      [this] { syncShortcutsButton(); });
    nvxAaxAutomation::tagControlWithParameter (limiterModeButton, state, "SafeLimiterMode");
    nvxAaxAutomation::tagControlWithParameter (msButton, state, "MSPostClip");

    // Look-and-feel first so every child inherits it; the info-panel closer sees every click.
    setLookAndFeel (editorLookAndFeel.get());
    // Passing true lets the closer hear mouse events from every nested child, not just from the
    // editor's own background.
    addMouseListener (&infoPanelCloser, true);
    presetListValid = false;

    // The library may be null; then no preset list is built here and presetListValid stays false.
    presetLibrary = vantorelliProcessor.presetLibrary.get();
    cachedSlotPresetKeys[0] = vantorelliProcessor.getSlotPresetKey (0);
    cachedSlotPresetKeys[1] = vantorelliProcessor.getSlotPresetKey (1);
    if (presetLibrary != nullptr)
        rebuildPresetList();

    // Only the ids are gathered here. Listeners are added once every control exists, and only for
    // ids the state actually has; the destructor uses the same check to remove them.
    for (auto* id : vantorelli::kTrackedParameterIds)
        listenedIds.emplace_back (id);

    cachedSlotPresetKeys[0] = vantorelliProcessor.getSlotPresetKey (0);
    cachedSlotPresetKeys[1] = vantorelliProcessor.getSlotPresetKey (1);
    updatePresetDisplay();

    //==============================================================================
    backgroundImage = juce::ImageCache::getFromMemory (EmbeddedResources::VANTORELLI_BG_png,
                                                       EmbeddedResources::VANTORELLI_BG_pngSize);
    // The mono layer starts hidden, fully transparent and behind everything. After setSize it is
    // shown with opacity 0 for a stereo layout and 1 otherwise.
    monoBackgroundImage = juce::ImageCache::getFromMemory (EmbeddedResources::VANTORELLI_BG_MONO_png,
                                                           EmbeddedResources::VANTORELLI_BG_MONO_pngSize);
    monoBackgroundLayer.setImage (monoBackgroundImage);
    addAndMakeVisible (monoBackgroundLayer);
    monoBackgroundLayer.setInterceptsMouseClicks (false, false);
    monoBackgroundLayer.setOpacityImmediately (0.0f);
    monoBackgroundLayer.setVisible (false);
    monoBackgroundLayer.toBack();

    //==============================================================================
    // Knobs and faders, each bound to its parameter.
    struct KnobSetup
    {
        InteractiveSlider* slider;
        const char* parameterId;
        const char* knobType;
        float fontHeight;
        // Sets both valueFontJost and valueFontBold.
        bool jostBold;
    };

    // Order matters here. Entry i is bound through sliderAttachments[i], and entries 0 and 1 are
    // the faders whose values show in outside labels. Entry 5 is where the value labels are
    // inserted, and ClipMode takes slot 8 later.
    const std::array<KnobSetup, 8> knobs { {
        { &inputSlider, "Input", "sliderBlue", 13.0f, true },
        { &outputSlider, "Output", "sliderBlue", 13.0f, true },
        { &ceilingKnob, "Ceiling", "white", 32.0f, true },
        { &driveKnob, "Drive", "red", 32.0f, true },
        { &midVolumeKnob, "MidVolume", "black", 14.0f, false },
        { &sideVolumeKnob, "SideVolume", "black", 14.0f, false },
        { &outputHpfKnob, "OutputHPF", "black", 14.0f, false },
        { &outputLpfKnob, "OutputLPF", "black", 14.0f, false },
    } };

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& k = knobs[i];
        ::setupKnob (*this, *k.slider, k.knobType);
        k.slider->valueFontHeight = k.fontHeight;
        k.slider->valueFontJost = k.jostBold;
        k.slider->valueFontBold = k.jostBold;
        // The two faders show their value outside the slider, in valueLabels[0] and [1] attached
        // below.
        if (i < 2)
            k.slider->showValueInside = false;
        vantorelli::installValueTexts (*k.slider, k.parameterId);

        sliderAttachments[i] = nvxAaxAutomation::makeSliderAttachment (state, k.parameterId, *k.slider);

        if (i == 5)
        {
            // The value labels sit between the side and filter knobs in the child order.
            for (size_t l = 0; l < valueLabels.size(); ++l)
            {
                vantorelli::styleCaptionLabel (valueLabels[l], valueLabelTexts[l], l == 2 || l == 3);
                addAndMakeVisible (valueLabels[l]);
            }
            // The in and out captions then get a larger 18 px medium font than the styling gave
            // them.
            valueLabels[0].setFont (medium (18.0f));
            valueLabels[1].setFont (medium (18.0f));
            inputSlider.setValueLabel (&valueLabels[0]);
            outputSlider.setValueLabel (&valueLabels[1]);
            updateStereoOnlyControls();
        }
    }
    // Ceiling's value text uses the accent red instead of the cream colour setupKnob gives every
    // knob.
    ceilingKnob.setColour (juce::Slider::textBoxTextColourId, accentRed);
    driveKnob.setEnabled (true);
    driveKnob.setAlpha (1.0f);

    //==============================================================================
    // Top bar.
    for (auto* b : { &prevPresetButton, &nextPresetButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
        // Neither the button nor a click on it takes keyboard focus, so shortcut keys keep working
        // after a preset step.
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
    }

    addAndMakeVisible (presetDisplay);
    presetDisplay.addListener (this);
    presetDisplay.justification = juce::Justification::centred;
    presetDisplay.lightText = true;
    presetDisplay.setTriggeredOnMouseDown (true);
    presetDisplay.getProperties().set ("isPresetDisplay", true);

    for (auto* b : { &slotAButton, &slotBButton, &extraPanelButton, &bypassButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }
    // Only these two toggle on click. The slot buttons stay momentary and show which state is live
    // through setActiveLook.
    extraPanelButton.setClickingTogglesState (true);
    bypassButton.setClickingTogglesState (true);
    extraPanelButton.setFont (medium (23.0f));

    const bool slotALive = vantorelliProcessor.isStateALive();
    slotAButton.setActiveLook (slotALive);
    slotBButton.setActiveLook (! slotALive);
    {
        // A SafePointer makes a right-click that arrives after the editor is gone do nothing.
        // detachButtonCallbacks also clears these handlers.
        juce::Component::SafePointer<VantorelliAudioProcessorEditor> safe (this);
        slotAButton.onRightClick = [safe] (const juce::MouseEvent&) { if (safe != nullptr) safe->showStateMenu (0, safe->slotAButton); };
        slotBButton.onRightClick = [safe] (const juce::MouseEvent&) { if (safe != nullptr) safe->showStateMenu (1, safe->slotBButton); };
    }
    bypassAttachment = nvxAaxAutomation::makeButtonAttachment (state, "Bypass", bypassButton);
    prevPresetButton.lightText = true;
    nextPresetButton.lightText = true;
    // Radii are given per corner. The left-hand pieces round only their left corners, the
    // right-hand pieces only their right, and the display stays square, so each pair over the
    // underlay reads as one rounded bar.
    prevPresetButton.setCornerRadii (12.0f, 0.0f, 12.0f, 0.0f);
    slotAButton.setCornerRadii (12.0f, 0.0f, 12.0f, 0.0f);
    nextPresetButton.setCornerRadii (0.0f, 12.0f, 0.0f, 12.0f);
    slotBButton.setCornerRadii (0.0f, 12.0f, 0.0f, 12.0f);
    presetDisplay.setCornerRadii (0.0f, 0.0f, 0.0f, 0.0f);
    extraPanelButton.setCornerRadius (12.0f);
    bypassButton.setCornerRadius (12.0f);

    //==============================================================================
    addChildComponent (presetFlashOverlay);
    presetFlashOverlay.setColour (juce::Colours::white);
    presetFlashOverlay.setCornerRadii (0.0f, 0.0f, 0.0f, 0.0f);
    addChildComponent (slotFlashOverlay);
    slotFlashOverlay.setColour (juce::Colours::white);
    slotFlashOverlay.setCornerRadius (12.0f);

    //==============================================================================
    // Extra panel and clip-mode controls.
    addChildComponent (extraPanel);
    {
        // Restores the panel as the processor last left it. Alpha matches visibility, so a later
        // fade starts from the state actually shown.
        const bool open = vantorelliProcessor.isAdvancedPanelOpen();
        extraPanelButton.setToggleState (open, juce::dontSendNotification);
        extraPanelButton.setTextImmediately (open ? "-" : "+");
        extraPanel.setVisible (open);
        extraPanel.setAlpha (open ? 1.0f : 0.0f);
        if (open)
            extraPanel.toFront (false);
    }

    // Panel buttons are children of extraPanel, not of the editor, so they hide together with the
    // panel.
    auto stylePanelButton = [this] (BarButton& b, bool lightText)
    {
        extraPanel.addAndMakeVisible (b);
        b.addListener (this);
        b.propertyLook = true;
        b.accentHighlight = true;
        b.setCornerRadius (12.0f);
        b.lightText = lightText;
    };

    stylePanelButton (oversamplingButton, false);
    oversamplingButton.getProperties().set ("role", "oversampling");

    addAndMakeVisible (clipModeSelector);
    clipModeSelector.setSliderStyle (juce::Slider::LinearHorizontal);
    clipModeSelector.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    clipModeSelector.getProperties().set ("tube_mode_slider", true);
    clipModeSelector.setColour (juce::Slider::textBoxTextColourId, knobTextColour);
    clipModeSelector.valueFontBold = true;
    clipModeSelector.valueFontHeight = 18.0f;
    clipModeSelector.showValueInside = false;
    clipModeSelector.setWantsKeyboardFocus (false);
    vantorelli::installValueTexts (clipModeSelector, "ClipMode");
    clipModeSelector.onValueChange = [this] { vantorelli::handleClipModeSelectorChange (clipModeSelector, clipModeLabel); };
    // The ninth and last slot of sliderAttachments.
    sliderAttachments[8] = nvxAaxAutomation::makeSliderAttachment (state, "ClipMode", clipModeSelector);
    // The attachment installs the parameter's range and double-click value: restore the selector's own.
    vantorelli::applyClipModeSelectorValues (clipModeSelector);

    // Set from the selector's value here, then set again from the parameter's truncated choice
    // index once the panel buttons are ready.
    clipModeLabel.setText (vantorelli::clipModeName (juce::roundToInt (clipModeSelector.getValue())), juce::dontSendNotification);
    clipModeLabel.setFont (getJostFontNoFallback (32.0f));
    clipModeLabel.setColour (juce::Label::textColourId, accentRed);
    clipModeLabel.setJustificationType (juce::Justification::centred);
    clipModeLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (clipModeLabel);

    stylePanelButton (limiterModeButton, false);
    // Clicks do not toggle this button. The current SafeLimiterMode index is kept in its modeIndex
    // property and shown in its text.
    limiterModeButton.setClickingTogglesState (false);
    {
        const int index = getChoiceIndexTruncated ("SafeLimiterMode");
        limiterModeButton.getProperties().set ("role", "clip");
        limiterModeButton.getProperties().set ("modeIndex", index);
        limiterModeButton.setTextImmediately (limiterModeText (index));
    }

    stylePanelButton (channelModeButton, true);
    stylePanelButton (msButton, true);
    channelModeButton.setClickingTogglesState (false);
    msButton.setClickingTogglesState (false);

    stylePanelButton (deltaButton, true);
    deltaButton.setClickingTogglesState (true);
    // Delta comes from the processor's DSP tuning, not from a parameter, so the button has no
    // attachment.
    deltaButton.setToggleState (vantorelliProcessor.getDspTuning().isDeltaEnabled(), juce::dontSendNotification);

    // If Oversampling is missing or is not a choice parameter, the button keeps its initial ZERO
    // text and gets no modeIndex.
    if (auto* os = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("Oversampling")))
    {
        oversamplingButton.getProperties().set ("modeIndex", os->getIndex());
        oversamplingButton.setTextImmediately (os->choices[os->getIndex()].toUpperCase());
    }
    msButton.setTextImmediately (msButtonText());
    clipModeLabel.setText (vantorelli::clipModeName (getChoiceIndexTruncated ("ClipMode")), juce::dontSendNotification);

    //==============================================================================
    // Info panel and the logo's hit area.
    addChildComponent (infoPanel);
    infoPanel.setOpaque (false);
    hitArea.setButtonText ({});
    // Every fill and text colour is cleared, so the logo in the background art shows through the
    // click area.
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        hitArea.setColour (id, juce::Colours::transparentBlack);
    // The look-and-feel also outlines text buttons: the logo must stay as the art draws it.
    hitArea.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    hitArea.setWantsKeyboardFocus (false);
    hitArea.onClick = [this] { toggleInfoPanel(); };
    addAndMakeVisible (hitArea);
    // The true argument to toFront also asks for keyboard focus for this button.
    extraPanelButton.toFront (true);

    const std::array<std::pair<BarButton*, const char*>, 3> infoButtons { {
        { &manualButton, "manual" }, { &websiteButton, "website" }, { &shortcutsButton, "shortcut" } } };
    for (auto& [b, role] : infoButtons)
    {
        infoPanel.addAndMakeVisible (*b);
        b->addListener (this);
        b->setCornerRadius (12.0f);
        b->propertyLook = true;
        b->accentHighlight = true;
        b->lightText = true;
        b->getProperties().set ("role", role);
    }
    // The shortcut subscription's callback calls this as well; here it sets the initial state now
    // that the button exists.
    syncShortcutsButton();

    //==============================================================================
    addChildComponent (developerPage);
    developerPage.setOpaque (false);
    // The page is built first, then filled from the current state.
    buildDeveloperPage();
    updateDeveloperPage();

    extraPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText ("VANTORELLI v" + juce::String (JucePlugin_VersionString), juce::dontSendNotification);
    versionLabel.setFont (getMontserratBoldFontNoFallback (16.0f));
    versionLabel.setColour (juce::Label::textColourId, accentRed);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);

    //==============================================================================
    for (auto& id : listenedIds)
        if (state.getParameter (id) != nullptr)
            state.addParameterListener (id, this);

    addChildComponent (bypassVeil);
    bypassVeil.setInterceptsMouseClicks (false, false);
    bypassVeil.setColour (juce::Colours::black);
    bypassVeil.setCornerRadius (0.0f);
    bypassVeil.panelMode = false;
    // Its place in the stacking order, under every panel and dialog, is set by refreshControlStates.
    bypassVeil.raiseWhenAnimating = false;
    bypassVeil.setWantsKeyboardFocus (true);

    addAndMakeVisible (*grMeter);
    addAndMakeVisible (*peakMeter);
    // The peak meter goes to the back; the mono layer is pushed behind it again after setSize.
    peakMeter->toBack();
    grMeter->setSleepWhenIdle (true);
    // Sleeping meters need no timers of their own: the poller's tick wakes them when new values
    // arrive.
    peakMeter->setSleepWhenIdle (true);

    // Each pair names two adjacent controls that the underlay joins with one fill. It sits just
    // behind prevPresetButton, so the buttons draw over it.
    underlay.pairs = { { { &prevPresetButton, &presetDisplay }, { &presetDisplay, &nextPresetButton },
                         { &slotAButton, &slotBButton } } };
    underlay.colour = juce::Colour (0xFF383838);
    underlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (underlay);
    underlay.toBehind (&prevPresetButton);

    // setSize triggers resized, which lays the children out at the 752 x 480 base size.
    setSize (baseWidth, baseHeight);

    monoBackgroundLayer.setVisible (true);
    monoBackgroundLayer.setOpacityImmediately (isStereoLayout() ? 0.0f : 1.0f);
    monoBackgroundLayer.toBack();

    syncBypassVeil();

    // The focus itself is taken whenever the window comes on screen (takeFocusWhenShown).
    setWantsKeyboardFocus (true);

    keyListener = std::make_unique<NvxDialog::InfoKeyListener> (*this, vantorelliProcessor.shortcutsState);
    addKeyListener (keyListener.get());

    // The mode index is written again, with a repaint, so the button shows the current choice.
    limiterModeButton.getProperties().set ("modeIndex", getChoiceIndexTruncated ("SafeLimiterMode"));
    limiterModeButton.repaint();

    // Baseline for the state-change counter: only changes made after the window opens count as
    // new.
    lastPresetChangeCount = vantorelliProcessor.getStateChangeCounter();
    updateOversamplingButtonEnabled();

    // The poller ticks every 16 ms (about 60 times a second) and drives the meters and pending
    // updates. The editor's own timer runs every 100 ms.
    poller.startTimer (16);
    startTimer (100);
}

//==============================================================================
VantorelliAudioProcessorEditor::~VantorelliAudioProcessorEditor()
{
    // Unsubscribing first stops the shortcut callback, which captures this, from running during
    // teardown.
    shortcutSubscription->unsubscribe();
    // The poller is stopped and its queued work dropped early, since its callback calls
    // handleAsyncUpdate on this editor.
    poller.stopTimer();
    poller.clearPending();
    // From here on focusGained no longer forwards focus to an overlay.
    destroying.store (true);

    closeStateMenu();
    stopTimer();
    removeMouseListener (&infoPanelCloser);

    // The desktop's animator is shared by every open window: cancel only what belongs to this one.
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    // Walks a component and all its descendants, cancelling animations on both the desktop
    // animator and the editor's own. False leaves each component where it is instead of jumping it
    // to the end state.
    std::function<void (juce::Component&)> cancelAll = [&] (juce::Component& c)
    {
        desktopAnimator.cancelAnimation (&c, false);
        animator.cancelAnimation (&c, false);
        for (auto* child : c.getChildren())
            cancelAll (*child);
    };
    cancelAll (*this);
    // The two callouts are walked as well whenever they still exist.
    for (auto* c : { presetBrowserCallout.getComponent(), stateMenuCallout.getComponent() })
        if (c != nullptr)
            cancelAll (*c);
    animator.cancelAllAnimations (false);
    // Drops a pending AsyncUpdater call, so handleAsyncUpdate cannot run after this point.
    cancelPendingUpdate();

    // Callbacks go before attachments, so no button or slider event reaches the editor while the
    // attachments are torn down.
    detachButtonCallbacks();
    destroyAttachments();

    // valueLabels is declared after the sliders and so is destroyed before them; clearing the
    // pointers keeps the faders from holding dead labels.
    inputSlider.setValueLabel (nullptr);
    outputSlider.setValueLabel (nullptr);
    for (auto* s : { &inputSlider, &outputSlider, &ceilingKnob, &driveKnob, &midVolumeKnob,
                     &sideVolumeKnob, &outputHpfKnob, &outputLpfKnob, &clipModeSelector })
        s->cancelInlineEdit();

    auto& state = vantorelliProcessor.parameters;
    // Removal uses the same presence check as the constructor's registration.
    for (auto& id : listenedIds)
        if (state.getParameter (id) != nullptr)
            state.removeParameterListener (id, this);

    if (presetBrowserCallout != nullptr)
    {
        // The callout drops the editor's look-and-feel before it closes, because that
        // look-and-feel is destroyed along with the editor.
        presetBrowserCallout->setLookAndFeel (nullptr);
        closePresetBrowser();
    }

    // Each overlay loses its look-and-feel, and a dialog also loses its result callback, so no
    // answer reaches a dying editor. It is detached only if the editor is still its parent; then
    // the vector frees it.
    for (auto& overlay : ownedOverlays)
    {
        if (overlay == nullptr)
            continue;
        overlay->setLookAndFeel (nullptr);
        if (auto* dialog = dynamic_cast<NvxDialog::EmbeddedDialogHost*> (overlay.get()))
            dialog->setResultCallback (nullptr);
        if (overlay->getParentComponent() == this)
            removeChildComponent (overlay.get());
    }
    ownedOverlays.clear();

    // Cleared before the editorLookAndFeel member is destroyed, so the editor no longer uses it.
    setLookAndFeel (nullptr);
    if (keyListener != nullptr)
        removeKeyListener (keyListener.get());
    keyListener.reset();
}

// Clears the std::function handlers, then removes the editor as listener from each button the
// constructor registered it with.
void VantorelliAudioProcessorEditor::detachButtonCallbacks()
{
    slotAButton.onRightClick = nullptr;
    slotBButton.onRightClick = nullptr;
    clipModeSelector.onValueChange = nullptr;
    hitArea.onClick = nullptr;

    // The developer page controls are skipped when they were never built.
    if (developerPageControls != nullptr)
        developerPageControls->detachCallbacks();

    for (auto* b : { &presetDisplay, &prevPresetButton, &nextPresetButton, &slotAButton, &slotBButton,
                     &extraPanelButton, &bypassButton, &channelModeButton, &limiterModeButton,
                     &deltaButton, &oversamplingButton, &msButton, &manualButton, &websiteButton,
                     &shortcutsButton })
        b->removeListener (this);
}

// Resetting the attachments disconnects every slider and the bypass button from their parameters
// while those controls still exist.
void VantorelliAudioProcessorEditor::destroyAttachments()
{
    for (auto& a : sliderAttachments)
        a.reset();
    bypassAttachment.reset();
}

//==============================================================================
void VantorelliAudioProcessorEditor::parentHierarchyChanged()
{
    nvxAaxAutomation::Editor::parentHierarchyChanged();
    // Runs after the base class, so a new parent or peer is already in place when the on-screen
    // check runs.
    takeFocusWhenShown();
}

void VantorelliAudioProcessorEditor::takeFocusWhenShown()
{
    // Take the keyboard focus each time the window comes onto the screen, so shortcut keys work
    // before any click; in between, the focus is left where the user put it. A host that hides
    // its plug-in window hides the window ours sits in, which JUCE does not see: the platform
    // asks the window system. The editor timer catches hosts that show the window later.
    auto* peer = getPeer();
    // The window counts as on screen only when JUCE shows it, it has a peer and the platform's
    // window check agrees.
    const bool onScreen = isShowing() && peer != nullptr && norvix::platform::isWindowOnScreen (peer->getNativeHandle());
    // Edge detection: false then true gives true, but true then true gives false, so the focus is
    // taken once per appearance.
    const bool cameOnScreen = onScreen && ! wasOnScreen;
    wasOnScreen = onScreen;

    // Nothing is grabbed when the focus is already inside the editor or text is being typed, so an
    // open name field is not interrupted.
    if (! cameOnScreen || hasKeyboardFocus (true) || isTextEntryActive())
        return;

    // The control that had the focus when the window went away gets it back (a dialog's name
    // field keeps its typing); otherwise the editor, or the open dialog, takes it.
    auto* target = peer->getLastFocusedSubcomponent();
    if (target == nullptr || ! isParentOf (target))
        target = this;
    // An open overlay takes priority: a target outside it is replaced by the overlay itself.
    if (currentOverlay != nullptr && target != currentOverlay.getComponent() && ! currentOverlay->isParentOf (target))
        target = currentOverlay.getComponent();

    target->grabKeyboardFocus();
}

void VantorelliAudioProcessorEditor::focusGained (juce::Component::FocusChangeType)
{
    // While a dialog is open the keyboard belongs to it: a focus that lands on the window itself
    // (the window system's focus-in gives it to the top component) goes on to the dialog.
    if (! destroying.load() && openOverlayCount.load() > 0 && currentOverlay != nullptr)
        currentOverlay->grabKeyboardFocus();
}

void VantorelliAudioProcessorEditor::focusLost (juce::Component::FocusChangeType)
{
    // A D released while another window had the focus never reaches us; forget it was held.
    clearHeldShortcutKey();
}
