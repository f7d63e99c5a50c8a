#pragma once

#include "common/EditorCommandId.h"
#include "common/MessageThreadPoller.h"
#include "editor/presets/PresetMenuEntry.h"
#include "editor/presets/PresetKeyCache.h"
#include "processor/PluginProcessor.h"
#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"
#include "ui/InteractiveSlider.h"
#include "ui/JoinedUnderlay.h"
#include "ui/aax_automation/AaxAutomation.h"
#include "ui/dialog/OverlayHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class DeveloperPage;
class Nvx1176LookAndFeel;
class PeakLedBar;
class GRLedBar;
class PresetLibrary;
namespace NvxDialog { class InfoKeyListener; }
namespace nvxUiShortcuts { class Subscription; }

// The product's window: a fixed 752 x 480 layout that the rescale surface scales as a whole.
class VantorelliAudioProcessorEditor : public nvxAaxAutomation::Editor,
                                       public juce::Button::Listener,
                                       public juce::AudioProcessorValueTreeState::Listener,
                                       public juce::AsyncUpdater,
                                       public juce::Timer,
                                       public juce::ComponentListener,
                                       public NvxDialog::OverlayHost
{
public:
    static constexpr int baseWidth = 752;
    static constexpr int baseHeight = 480;

    explicit VantorelliAudioProcessorEditor (VantorelliAudioProcessor& p);
    ~VantorelliAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void handleCommandMessage (int commandId) override;
    void buttonClicked (juce::Button* button) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;
    void parentHierarchyChanged() override;
    void focusGained (juce::Component::FocusChangeType cause) override;
    void focusLost (juce::Component::FocusChangeType cause) override;
    void focusOfChildComponentChanged (juce::Component::FocusChangeType cause) override;

    //==============================================================================
    // Overlay host: modal dialog contents are shown inside the editor.
    void addOverlay (std::unique_ptr<juce::Component> overlay) override;
    void removeOverlay (juce::Component* overlay) override;
    int getOpenOverlayCount() const noexcept override { return openOverlayCount.load(); }
    bool isTextEntryActive() const override;

    //==============================================================================
    // Parameter-driven refresh.
    void refreshControlStates();
    void updateChannelModeButton();
    void updateStereoOnlyControls();
    void updateMonoBackground();
    void syncBypassVeil();
    int getChoiceIndex (const juce::String& parameterID) const;
    int getChoiceIndexTruncated (const juce::String& parameterID) const;
    void setBoolParameterWithGesture (const juce::String& parameterID, int value);

    // Timers, keys and busy guard.
    void updateOversamplingButtonEnabled();
    void releaseBusy() noexcept { busyCounter.fetch_sub (1); }
    void syncShortcutsButton();
    void clearHeldShortcutKey();
    void takeFocusWhenShown();

    // Commands and panels.
    void flashClickedButton (juce::Button& button, float peak);
    void toggleInfoPanel();
    void toggleDeveloperPage();

    // A/B controls and clipboard.
    void showStateMenu (int slot, juce::Component& anchor);
    void closeStateMenu();
    bool copyStateToClipboard (int slot);
    bool pasteStateFromClipboard (int slot);
    void flashSlotButton (int slot);
    void refreshSlotPresetKey (int slot);

    // Developer page.
    void buildDeveloperPage();
    void updateDeveloperPage();

    // Preset bar.
    void updatePresetDisplay();
    void rebuildPresetList();
    void loadPreset (const juce::String& key);
    void showPresetMenu();
    void closePresetBrowser();
    void stepPreset (int direction);
    void presetDisplayClicked();
    void releaseMenuHoverLock();
    static bool isReadOnlyPresetKey (const juce::String& key);

    // Preset save and delete.
    void requestSavePreset();
    void showSavePresetDialog();
    void onPresetNameEntered (int result, const juce::String& text);
    void savePresetNamed (const juce::String& name);
    void deleteCurrentPreset();
    // The confirmation carries the key it asked about, so the answer deletes exactly that preset.
    void confirmDeletePreset (const juce::String& key, const juce::String& name);
    void onDeleteConfirmed (int result, const juce::String& key);

    //==============================================================================
    // A plain panel: the shared panel look with 12 px corners.
    class AdvancedPanel : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    // A 2x background image drawn at half size. Resampling it on every repaint is the dearest
    // thing the window paints, and meters repaint 60 times a second over it: the image is
    // resampled once per pixel scale and then copied.
    class HalfScaleImage
    {
    public:
        void setImage (const juce::Image& newImage);
        bool isValid() const noexcept { return source.isValid(); }
        void draw (juce::Graphics& g);

    private:
        juce::Image source;
        juce::Image scaled;
        float scaledFor = 0.0f;
    };

    // Full-size layer behind everything that fades the mono background in and out.
    class MonoBackgroundLayer : public juce::Component,
                                public juce::Timer
    {
    public:
        MonoBackgroundLayer() = default;
        ~MonoBackgroundLayer() override { stopTimer(); }

        void setImage (const juce::Image& newImage);
        void setOpacityImmediately (float newOpacity);
        void fadeTo (float target, int durationMs);
        float getOpacity() const noexcept { return opacity; }

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

    private:
        HalfScaleImage image;
        float opacity = 0.0f;
        float fadeFrom = 0.0f;
        float fadeToValue = 0.0f;
        std::uint32_t fadeStartMs = 0;
        int fadeDurationMs = 50;
    };

private:
    // Closes the info panel when a click lands outside it and outside the logo.
    class InfoPanelCloser : public juce::MouseListener
    {
    public:
        explicit InfoPanelCloser (VantorelliAudioProcessorEditor& e) : owner (e) {}
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        VantorelliAudioProcessorEditor& owner;
    };

    void detachButtonCallbacks();
    void destroyAttachments();
    void layoutValueLabel (int index, juce::Component& control);
    void layoutDeveloperPage();
    void layoutMeters();
    bool isStereoLayout() const;
    juce::String msButtonText() const;
    void flashOverlayOver (EphemeralOverlay& overlay, juce::Button& button, float peak, int repeats);
    void stepChoiceButton (BarButton& button, const juce::String& parameterID);
    void toggleBoolButton (BarButton& button, const juce::String& parameterID,
                           const juce::String& onText, const juce::String& offText);
    void applyExtraPanelToggle();
    void switchSlot (int target);
    void toggleShortcuts();
    static juce::String limiterModeText (int index);
    static bool isDeadlineAhead (std::uint32_t deadline, std::uint32_t now) noexcept
    {
        return static_cast<std::int32_t> (deadline - now) > 0;
    }
    // A deadline `ms` after now; 0 means "none", so one that lands on 0 moves a millisecond on.
    static std::uint32_t deadlineAfter (std::uint32_t now, std::uint32_t ms) noexcept
    {
        const auto deadline = now + ms;
        return deadline == 0 ? 1u : deadline;
    }
    // True while the deadline is set and still ahead; an expired one is cleared, so it can never
    // come round again when the counter wraps.
    static bool holdUntil (std::uint32_t& deadline, std::uint32_t now) noexcept
    {
        if (deadline != 0 && isDeadlineAhead (deadline, now))
            return true;

        deadline = 0;
        return false;
    }
    // A dialog, the preset browser or the state menu lies over the window: keys and shortcuts
    // are not the window's then.
    bool isAnythingOpenOverWindow() const;

    //==============================================================================
    // The editor's poller; its every tick also wakes a sleeping meter once new meter values
    // arrive, so idle meters need no timers of their own.
    struct EditorPoller : norvix::rt::MessageThreadPoller
    {
        EditorPoller (VantorelliAudioProcessorEditor& e)
            : norvix::rt::MessageThreadPoller ([&e] { e.handleAsyncUpdate(); }), editor (e) {}
        void timerCallback() override;
        VantorelliAudioProcessorEditor& editor;
    };

    EditorPoller poller { *this };
    int lastPresetChangeCount = -1;
    std::vector<std::unique_ptr<juce::Component>> ownedOverlays;
    VantorelliAudioProcessor& vantorelliProcessor;
    PresetLibrary* presetLibrary = nullptr;
    bool presetListValid = false;
    std::atomic<bool> loadingPreset { false };
    std::array<juce::String, 2> cachedSlotPresetKeys;
    std::vector<PresetListItem> presetList;
    PresetKeyCache presetKeyCache; // the presets tree is walked again only when a folder in it changed
    std::map<juce::String, bool> folderExpanded;
    juce::Component::SafePointer<juce::Component> presetBrowserCallout;
    juce::Component::SafePointer<juce::Component> stateMenuCallout;
    std::uint32_t presetBrowserReopenMs = 0;
    std::unique_ptr<nvxUiShortcuts::Subscription> shortcutSubscription;
    InfoPanelCloser infoPanelCloser { *this };
    std::array<int, 2> lastChannelLayout { { -1, -1 } };
    juce::Image backgroundImage;
    juce::Image monoBackgroundImage;
    HalfScaleImage background;
    MonoBackgroundLayer monoBackgroundLayer;
    std::unique_ptr<Nvx1176LookAndFeel> editorLookAndFeel;
    juce::ComponentAnimator animator;
    EphemeralOverlay bypassVeil;
    std::vector<juce::String> listenedIds;
    std::atomic<int> busyCounter { 0 };

    InteractiveSlider inputSlider, outputSlider, ceilingKnob, driveKnob;
    InteractiveSlider midVolumeKnob, sideVolumeKnob, outputHpfKnob, outputLpfKnob;
    std::array<juce::Label, 6> valueLabels;

    BarButton presetDisplay, prevPresetButton, nextPresetButton, slotAButton, slotBButton;
    BarButton extraPanelButton, bypassButton;

    AdvancedPanel extraPanel;
    BarButton channelModeButton, limiterModeButton, deltaButton, oversamplingButton, msButton;
    InteractiveSlider clipModeSelector;
    juce::Label clipModeLabel;
    juce::Label versionLabel;
    AdvancedPanel infoPanel, developerPage;
    juce::TextButton hitArea;

    // Developer page controls, built by buildDeveloperPage and laid over the developer panel.
    std::unique_ptr<DeveloperPage> developerPageControls;

    BarButton manualButton, websiteButton, shortcutsButton;
    EphemeralOverlay presetFlashOverlay, clickFlashOverlay, slotFlashOverlay;

    // Input, Output, Ceiling, Drive, MidVolume, SideVolume, OutputHPF, OutputLPF, ClipMode.
    std::array<std::unique_ptr<NvxUI::SliderAttachment>, 9> sliderAttachments;
    std::unique_ptr<NvxUI::ButtonAttachment> bypassAttachment;

    std::unique_ptr<PeakLedBar> peakMeter;
    std::unique_ptr<GRLedBar> grMeter;

    std::atomic<int> openOverlayCount { 0 };
    juce::Component::SafePointer<juce::Component> currentOverlay;

    std::atomic<bool> bypassDirty { false }, safeLimiterDirty { false }, dualMonoDirty { false },
        msPostClipDirty { false }, presetDisplayDirty { false }, parameterEditedDirty { false },
        oversamplingDirty { false };

    std::uint32_t oversamplingReenableMs = 0;
    bool developerPageShown = false;
    int developerPageIndex = 0;
    std::unique_ptr<NvxDialog::InfoKeyListener> keyListener;
    std::atomic<bool> bypassShown { false };
    std::atomic<bool> destroying { false };
    nvxRescale::JoinedUnderlay underlay;

    bool wasOnScreen = false;

    friend struct EditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelliAudioProcessorEditor)
};
