#include "processor/PluginProcessor.h"

// The audio-thread face of the processor: preparation, the block driver, host bypass, and the
// message-thread half of the latency hand-off.

void VantorelliAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Armed once the state lock is released: the timer's first tick takes that lock on the
    // message thread, which would otherwise wait for the rest of the preparation.
    const juce::ScopeGuard armDefaultPreset { [this] { startDefaultPresetTimer(); } };
    const juce::ScopedLock lock (stateLock);

    chain.beginPreparation();
    initialiseSlotsIfNeeded();

    chain.setParameters (raw);
    const int outputChannels = getTotalNumOutputChannels();
    const int latency = chain.prepareOversampling (sampleRate, maximumExpectedSamplesPerBlock, outputChannels);

    // Preparation runs on a non-audio thread, so the host can be told here directly.
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    chain.setLatencyAppliedToHost (latency);

    chain.prepareState (outputChannels);

    playHeadPollCounter = 1;
    playbackStartResetArmed.store (true, std::memory_order_relaxed);
    chain.finishPreparation();

    const int ringChannels = std::max (1, getTotalNumInputChannels());
    const int ringLength = std::max (1, chain.getMaxOversamplerLatency() + chain.getLookahead() + 1);
    latencyDelayLine.setSize (ringChannels, ringLength);
}

void VantorelliAudioProcessor::releaseResources()
{
    chain.release();
}

int VantorelliAudioProcessor::updateHostPlayState() noexcept
{
    int state = 0;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            state = (position->getIsPlaying() || position->getIsRecording()) ? 2 : 1;

    hostPlayState.store (state, std::memory_order_relaxed);
    return state;
}

void VantorelliAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The host-bypass ring follows every block, prepared or not.
    latencyDelayLine.process (buffer, nullptr, getTotalNumInputChannels(), 0);

    juce::ScopedNoDenormals noDenormals;

    if (! chain.canProcess (buffer))
        return;

    chain.setHostContext (getSampleRate(), isNonRealtime());

    if (++playHeadPollCounter >= 1)
    {
        playHeadPollCounter = 0;
        const int state = updateHostPlayState();
        if (state == 1)
            playbackStartResetArmed.store (true, std::memory_order_relaxed);
        else if (state == 2 && playbackStartResetArmed.exchange (false, std::memory_order_relaxed))
            chain.resetDsp();
    }

    // The meters wait this long for the next values before they take the audio thread as idle.
    if (const auto rate = getSampleRate(); rate > 0.0)
        lastBlockDurationMs.store ((float) (1000.0 * buffer.getNumSamples() / rate), std::memory_order_relaxed);

    chain.processBlock (buffer);
}

void VantorelliAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The atomic copy of what the host was told: getLatencySamples() is written on the message thread.
    latencyDelayLine.process (buffer, &buffer, getTotalNumInputChannels(), chain.getLatencyAppliedToHost());
}

void VantorelliAudioProcessor::reset()
{
    latencyDelayLine.clear();
    latencyDelayLine.setWritePosition (0);

    if (chain.isPrepared())
    {
        chain.resetDsp();
        playbackStartResetArmed.store (false, std::memory_order_relaxed);
    }
}

//==============================================================================
// Latency hand-off, message thread: only here (and in prepareToPlay) does the host hear of a latency.

void VantorelliAudioProcessor::syncLatencyToHost()
{
    constexpr int attempts = 8;
    const auto& record = chain.getLatencyRecord();

    vantorelli::LatencyRecord::Snapshot first;
    if (! record.read (first, attempts))
        return;
    if (first.requestId == 0 || ! chain.isPrepared() || first.generation != chain.getPreparationGeneration())
        return;

    vantorelli::LatencyRecord::Snapshot second;
    if (! record.read (second, attempts) || second.requestId == 0 || second != first)
    {
        poller.setPending();
        return;
    }

    if (first.latencySamples != chain.getLatencyAppliedToHost())
    {
        if (first.latencySamples != getLatencySamples())
            setLatencySamples (first.latencySamples);
        chain.setLatencyAppliedToHost (first.latencySamples);
    }

    if (! chain.isPrepared() || chain.getPreparationGeneration() != first.generation)
    {
        applyPublishedLatencyToHost();
        return;
    }

    vantorelli::LatencyRecord::Snapshot third;
    if (record.read (third, attempts) && third == first)
        return;

    applyPublishedLatencyToHost();
    poller.setPending();
}

void VantorelliAudioProcessor::applyPublishedLatencyToHost()
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (! chain.isPrepared())
            return;

        const auto generation = chain.getPreparationGeneration();
        const int latency = chain.getLatestPublishedLatency();
        if (latency != getLatencySamples())
            setLatencySamples (latency);
        chain.setLatencyAppliedToHost (latency);

        if (chain.isPrepared() && chain.getPreparationGeneration() == generation)
            return;
    }
}
