#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/LatencyDelayLine.h"
#include "dsp/SignalChain.h"
#include "common/MessageThreadPoller.h"
#include "common/ParameterIds.h"
#include "processor/BaselineBlob.h"
#include "processor/HostValuesBeforeDefault.h"
#include "processor/PresetLibrary.h"
#include "processor/SlotSpinLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class VantorelliAudioProcessor : public juce::AudioProcessor,
                                 public juce::ChangeBroadcaster,
                                 public juce::AudioProcessorValueTreeState::Listener
{
public:
    VantorelliAudioProcessor();
    ~VantorelliAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "VANTORELLI"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Message-thread hand-off: state-change counter, quiet window, poll handler.
    void pollerCallback() { handleMessageThreadPoll(); }
    void handleMessageThreadPoll();
    void bumpStateChangeCounter() noexcept;
    // Tells the host, on the message thread's next poll, that the saved state changed without an
    // automatable parameter moving (a slot switch, copy, paste or reset, a preset load, the
    // Oversampling choice, the editor's own switches): hosts then count the project as modified.
    // The calls of one action come to one report.
    void notifyHostOfStateChange() noexcept;
    int getStateChangeCounter() const noexcept { return stateChangeCounter.load (std::memory_order_relaxed); }
    std::uint32_t startQuietWindow (int ms) noexcept;
    void clearQuietWindow() noexcept { quietUntilMs.store (0, std::memory_order_relaxed); }
    bool isInQuietWindow() const noexcept;
    static bool isTimeBefore (std::uint32_t a, std::uint32_t b) noexcept
    {
        return static_cast<std::int32_t> (a - b) < 0;
    }

    norvix::rt::MessageThreadPoller& getPoller() noexcept { return poller; }

    //==============================================================================
    // Meter values and transport, polled by the editor without locks.
    float getPeakDb (int channel) const noexcept { return peakDb[channel != 0 ? 1 : 0].load (std::memory_order_relaxed); }
    float getGainReductionDb (int channel) const noexcept { return gainReductionDb[channel != 0 ? 1 : 0].load (std::memory_order_relaxed); }
    int getMeterUpdateCounter() const noexcept { return meterUpdateCounter.load (std::memory_order_relaxed); }
    int getHostPlayState() const noexcept { return hostPlayState.load (std::memory_order_relaxed); }
    // Duration of the last block the host handed over, in ms (0 before the first).
    float getLastBlockDurationMs() const noexcept { return lastBlockDurationMs.load (std::memory_order_relaxed); }
    bool isHostTransportRunning() const noexcept { return getHostPlayState() == 2; }
    bool hasHostPosition() const noexcept { return getHostPlayState() != 0; }

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    //==============================================================================
    // Signal chain: read access for the editor and tests, the resync request of whole-state
    // replacements, and the latency hand-off run by the poll handler.
    vantorelli::SignalChain& getSignalChain() noexcept { return chain; }
    const vantorelli::SignalChain& getSignalChain() const noexcept { return chain; }
    vantorelli::DspTuning& getDspTuning() noexcept { return chain.getTuning(); }
    void requestOversamplingResync() noexcept { chain.requestOversamplingResync(); }
    int updateHostPlayState() noexcept;
    void syncLatencyToHost();
    void applyPublishedLatencyToHost();

private:
    void addParameterListeners();
    void removeParameterListeners();

    //==============================================================================
    // A/B slots, baselines and dirty tracking.
public:
    // Slots. Every operation clamps its slot index: below 0 is A, above 1 is B.
    void captureSlotState (juce::MemoryBlock& out);
    void switchToStateA();
    void switchToStateB();
    bool copyStateSlot (int from, int to);
    bool resetSlotToDefault (int slot);
    bool setSlotState (int slot, const juce::MemoryBlock& blob);
    bool getSlotState (int slot, juce::MemoryBlock& out);
    bool isValidSlotState (const juce::MemoryBlock& blob);
    bool applySlotState (const juce::MemoryBlock& blob);
    bool isStateALive() const noexcept { return isStateA.load (std::memory_order_relaxed); }

    static void stripSlotOnlyProperties (juce::ValueTree& tree);
    static void removeParamChild (juce::ValueTree& tree, const juce::String& id);
    static bool carryLiveBypassIntoState (const juce::ValueTree& live, juce::ValueTree& target, const juce::String& id);
    static bool storeSlotStateTree (const juce::ValueTree& tree, juce::MemoryBlock& out);

    // Preset keys, baselines and dirty state.
    juce::MemoryBlock encodeBaselineBlob (const juce::AudioProcessorValueTreeState& state) const;
    void captureSlotBaseline (int slot);
    void setSlotBaselineBlob (int slot, const juce::MemoryBlock& blob);
    juce::MemoryBlock getSlotBaselineBlob (int slot);
    bool decodeSlotBaselineBlob (int slot, const juce::MemoryBlock& blob);
    static bool decodeBaselineBlobStrict (const juce::MemoryBlock& blob, float values[vantorelli::numTrackedParameters]);
    void getSlotBaselineValues (int slot, std::vector<float>& out);
    bool slotHasBaseline (int slot);
    // Longest preset key the plug-in itself makes: its listing goes eight folders deep below
    // the presets root, and a file system takes names of at most 255 bytes (the file's own
    // including ".nvx"). A longer key from outside (a host chunk, a paste) names no preset this
    // plug-in could have listed or saved, and is treated as missing.
    static constexpr int maxPresetKeyBytes = PresetLibrary::maxListingDepth * (255 + 1) + 255 - 4;
    static bool isKeyWithinBound (const juce::String& key) noexcept;

    // Stores the slot's key; a key longer than maxPresetKeyBytes is stored as none.
    void setSlotPresetKey (int slot, const juce::String& key);
    juce::String getSlotPresetKey (int slot);
    void clearSlotPresetKey (int slot) { setSlotPresetKey (slot, {}); }
    void setSlotPresetAndBaseline (int slot, const juce::String& key, bool dirty, bool hasBaseline,
                                   const std::vector<float>& values);
    bool isSlotDirty (int slot) const noexcept;
    void setSlotDirtyMask (int slot, std::uint32_t mask);
    std::uint32_t getSlotDirtyMask (int slot) const noexcept;
    int indexOfTrackedParameter (const juce::String& id) const noexcept;
    bool parameterValuesMatch (const juce::String& id, float a, float b) const;
    static double quantiseForComparison (const juce::String& id, double x);

    // Editor preferences carried in the host state.
    bool isAdvancedPanelOpen() const noexcept { return uiAdvPanelOpen.load (std::memory_order_relaxed); }
    void setAdvancedPanelOpen (bool open) noexcept
    {
        if (uiAdvPanelOpen.exchange (open, std::memory_order_relaxed) != open)
            notifyHostOfStateChange();
    }
    bool areShortcutsEnabled() const noexcept { return (shortcutsState.load (std::memory_order_relaxed) & 1) != 0; }

    // Loads "Factory/Default" into both slots once per instance, unless the host restored a state.
    void loadDefaultPresetIfNeeded();

    // Held around slot, key and baseline work that spans several calls (the editor's preset load).
    juce::CriticalSection& getStateLock() noexcept { return stateLock; }

    std::unique_ptr<PresetLibrary> presetLibrary;

    // Bit 0: keyboard shortcuts enabled; bit 1: the value is known from the preference file.
    std::atomic<int> shortcutsState { 1 };

private:
    struct DefaultPresetTimer : public juce::Timer
    {
        explicit DefaultPresetTimer (VantorelliAudioProcessor& p) : owner (&p) {}
        ~DefaultPresetTimer() override { stopTimer(); }
        void timerCallback() override;

        VantorelliAudioProcessor* owner;
    };

    // One slot of a host chunk while it is being read.
    struct RestoredSlot
    {
        juce::MemoryBlock slotBlob;
        juce::MemoryBlock baselineBlob;
        juce::ValueTree tree;
        juce::String presetKey;
        std::int32_t dirtyMask = 0;
        bool valid = false;
    };

    RestoredSlot readRestoredSlot (const juce::XmlElement& root, bool legacy, int slot);
    juce::ValueTree parseSlotBlob (const juce::MemoryBlock& blob);
    // A slot's parameters as the host chunk's checks accept them (values clamped and snapped,
    // unknown attributes dropped), or an invalid tree when the slot is refused.
    juce::ValueTree sanitisedSlotTree (juce::XmlElement& xml);
    bool applyBlobCore (const juce::MemoryBlock& blob);
    // Makes a parameter tree the parameter state, each value reading back as the tree holds it.
    void replaceParameterState (const juce::ValueTree& tree);
    // The tracked parameters in which a slot differs from its baseline; none when its stored
    // state cannot be read.
    std::optional<std::uint32_t> dirtyMaskOfSlot (size_t slot);
    // The same for a slot holding `stored` (a parsed slot blob), or the live parameters when it
    // is invalid. Callers hold `stateLock`.
    std::uint32_t dirtyMaskOf (size_t slot, const juce::ValueTree& stored);
    void switchToSlot (int target);
    void captureBothSlots();
    void initialiseSlotsAtConstruction();
    void recomputeLiveDirtyMask();
    void initialiseSlotsIfNeeded();   // captures both slots once, before the first use
    void startDefaultPresetTimer();   // arms the one-shot default-preset load unless already attempted
    juce::String chooseDefaultPresetKey() const;
    // The normalised values the tracked parameters hold once `state` is applied, for those in
    // `fromState`; the others, and any the state does not give, as they are live.
    vantorelli::baseline::Values valuesHeldFor (const juce::ValueTree& state, std::uint32_t fromState);

    juce::CriticalSection stateLock;
    std::array<juce::MemoryBlock, 2> slotState;
    vantorelli::SlotSpinLock slotStateSpinLock;
    std::atomic<bool> isStateA { true };
    bool slotsInitialised = false;
    std::atomic<bool> uiAdvPanelOpen { false };
    juce::Identifier liveStateType { parameters.state.getType() };

    vantorelli::SlotSpinLock slotInfoSpinLock;
    std::array<juce::String, 2> slotPresetKey;
    std::array<juce::MemoryBlock, 2> slotBaselineBlob;
    std::array<std::atomic<bool>, 2> slotDirty {};
    bool stateRestoredByHost = false;
    bool defaultPresetAttempted = false;
    vantorelli::HostValuesBeforeDefault hostValuesBeforeDefault;

    std::array<juce::String, vantorelli::numTrackedParameters> trackedIds;
    std::array<int, vantorelli::numTrackedParameters> trackedIdHashes {};
    std::array<std::array<std::atomic<float>, vantorelli::numTrackedParameters>, 2> slotBaselineValues {};
    std::array<std::atomic<std::uint32_t>, 2> slotDirtyMask {};

    std::atomic<std::uint32_t> quietUntilMs { 0 };
    std::atomic<int> stateChangeCounter { 0 };
    std::atomic<bool> dirtyRecomputeRequested { false };
    std::atomic<bool> hostStateChangePending { false };

    norvix::rt::MessageThreadPoller poller { [this] { pollerCallback(); } };
    DefaultPresetTimer defaultPresetTimer { *this };

    //==============================================================================
    // Signal chain hand-off.
    std::atomic<bool> oversamplingWriteBackRequested { false };
    std::atomic<int> oversamplingWriteBackChoice { 0 };

    //==============================================================================
    // Meter values and transport state written by the audio thread.
    std::array<std::atomic<float>, 2> peakDb { { -100.0f, -100.0f } };
    std::array<std::atomic<float>, 2> gainReductionDb { { 0.0f, 0.0f } };
    std::atomic<int> meterUpdateCounter { 0 };
    std::atomic<int> hostPlayState { 0 };
    std::atomic<float> lastBlockDurationMs { 0.0f };

    //==============================================================================
    // Raw parameter values, read once per sub-block by the signal chain.
    using RawParameters = vantorelli::ChainParameters;
    RawParameters raw;

    //==============================================================================
    // Signal chain.
    vantorelli::LatencyDelayLine latencyDelayLine;
    std::atomic<bool> playbackStartResetArmed { true };
    int playHeadPollCounter = 0;
    vantorelli::SignalChain chain { { poller, peakDb, gainReductionDb, meterUpdateCounter,
                                      oversamplingWriteBackRequested, oversamplingWriteBackChoice } };

    // Unit tests reach private hand-off state through this accessor only.
    friend struct VantorelliProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantorelliAudioProcessor)
};
