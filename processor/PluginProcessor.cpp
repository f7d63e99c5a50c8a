/*
 * Builds the processor and runs its message-thread hand-off. The constructor sets up a stereo bus
 * pair and the parameter state, gives the preset library the parameters' address, and caches each
 * parameter's atomic value for the signal chain. It then listens to the tracked parameters,
 * initialises the A/B slots and starts a 16 ms poller. Other code only raises atomic flags (a
 * latency change, an oversampling write-back, a dirty recompute, a host notification).
 * handleMessageThreadPoll then acts on each flag once, on the message thread. The destructor stops
 * every timer before releasing the chain, and removes the listeners last.
 */
#include "processor/PluginProcessor.h"

#include "platform/Platform.h"
#include "processor/ParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout VantorelliAudioProcessor::createParameterLayout()
{
    return vantorelli::createParameterLayout();
}

VantorelliAudioProcessor::VantorelliAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("VANTORELLIParams"), createParameterLayout())
{
    // The library keeps a pointer to `parameters`, which the initialiser list has already
    // constructed at this point.
    presetLibrary = std::make_unique<PresetLibrary> (&parameters, "VANTORELLI");

    // getRawParameterValue returns the parameter's atomic value, so the chain can read it without
    // a lookup by string. An id the layout does not define gives nullptr.
    const auto lookUp = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    raw.input = lookUp ("Input");
    raw.ceiling = lookUp ("Ceiling");
    raw.output = lookUp ("Output");
    raw.drive = lookUp ("Drive");
    raw.oversampling = lookUp ("Oversampling");
    raw.clipMode = lookUp ("ClipMode");
    raw.dualMono = lookUp ("DualMono");
    raw.msPostClip = lookUp ("MSPostClip");
    raw.midVolume = lookUp ("MidVolume");
    raw.sideVolume = lookUp ("SideVolume");
    raw.outputHPF = lookUp ("OutputHPF");
    raw.outputLPF = lookUp ("OutputLPF");
    raw.safeLimiterMode = lookUp ("SafeLimiterMode");
    raw.bypass = lookUp ("Bypass");

    // Meters start at rest: peaks at the -100 dB floor and no gain reduction.
    gainReductionDb[0].exchange (0.0f);
    gainReductionDb[1].exchange (0.0f);
    peakDb[0].exchange (-100.0f);
    peakDb[1].exchange (-100.0f);

    addParameterListeners();

    initialiseSlotsAtConstruction();

    // 16 ms gives roughly sixty polls a second.
    poller.startTimer (16);
}

VantorelliAudioProcessor::~VantorelliAudioProcessor()
{
    // The poller is stopped and its pending work dropped before the chain goes away, because the
    // chain was built holding the poller and the write-back flag. The second clear and the flag
    // reset discard anything raised while the chain was released.
    poller.stopTimer();
    poller.clearPending();
    defaultPresetTimer.stopTimer();

    chain.release();
    oversamplingWriteBackRequested.store (false);
    poller.clearPending();

    removeParameterListeners();
}

void VantorelliAudioProcessor::addParameterListeners()
{
    // The i-th tracked id and its hash share an index. kTrackedParameterIds must therefore have at
    // least numTrackedParameters entries.
    for (size_t i = 0; i < trackedIds.size(); ++i)
    {
        trackedIds[i] = vantorelli::kTrackedParameterIds[i];
        trackedIdHashes[i] = trackedIds[i].hashCode();
    }

    // Only ids the layout defines get a listener; removal applies the same test, so the two stay
    // symmetric.
    for (const auto& id : trackedIds)
        if (parameters.getParameter (id) != nullptr)
            parameters.addParameterListener (id, this);
}

void VantorelliAudioProcessor::removeParameterListeners()
{
    for (const auto* id : vantorelli::kTrackedParameterIds)
        if (parameters.getParameter (id) != nullptr)
            parameters.removeParameterListener (id, this);
}

//==============================================================================
bool VantorelliAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Either mono or stereo, the same on both sides: mono in with stereo out is refused.
    const auto& out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

//==============================================================================
void VantorelliAudioProcessor::bumpStateChangeCounter() noexcept
{
    // Relaxed order suffices because the counter only signals that something changed. The poller
    // then wakes the message thread.
    stateChangeCounter.fetch_add (1, std::memory_order_relaxed);
    poller.setPending();
}

void VantorelliAudioProcessor::notifyHostOfStateChange() noexcept
{
    // Release pairs with the acquire exchange in the poll handler. Several calls before one poll
    // set the same flag, so they produce a single host report.
    hostStateChangePending.store (true, std::memory_order_release);
    poller.setPending();
}

std::uint32_t VantorelliAudioProcessor::startQuietWindow (int ms) noexcept
{
    const auto now = norvix::platform::getMillisecondCounter();
    // A non-positive length ends the window at once. Wrap-around of the counter is left to
    // isTimeBefore.
    const auto end = ms <= 0 ? now : now + static_cast<std::uint32_t> (ms);
    quietUntilMs.store (end, std::memory_order_relaxed);
    return end;
}

bool VantorelliAudioProcessor::isInQuietWindow() const noexcept
{
    const auto end = quietUntilMs.load (std::memory_order_relaxed);
    // 0 marks a cleared window, so a window that ends exactly when the counter wraps to 0 reads as
    // none.
    if (end == 0)
        return false;

    // Signed difference survives wrap-around: now 0xFFFFFFF0 and end 0x10 give -32, so the window
    // is still open.
    return isTimeBefore (norvix::platform::getMillisecondCounter(), end);
}

void VantorelliAudioProcessor::handleMessageThreadPoll()
{
    syncLatencyToHost();

    // The exchange consumes the request, so each request is written once.
    if (oversamplingWriteBackRequested.exchange (false, std::memory_order_acquire))
    {
        const auto choice = juce::jlimit (0, 2, oversamplingWriteBackChoice.load (std::memory_order_relaxed));

        if (auto* param = dynamic_cast<juce::AudioParameterChoice*> (parameters.getParameter ("Oversampling")))
        {
            const auto n = param->choices.size();
            param->beginChangeGesture();
            // Maps the choice index to a normalised value: with three choices, 1 becomes 0.5 and 2
            // becomes 1.0. The gesture makes the host record it like a user edit.
            param->setValueNotifyingHost (n < 2 ? 0.0f : static_cast<float> (choice) / static_cast<float> (n - 1));
            param->endChangeGesture();
        }
    }

    if (dirtyRecomputeRequested.exchange (false, std::memory_order_acquire))
        recomputeLiveDirtyMask();

    // Reports a change that is not a parameter, so hosts mark the project as modified.
    if (hostStateChangePending.exchange (false, std::memory_order_acquire))
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in entry point; the caller owns the returned processor.
    return new VantorelliAudioProcessor();
}
