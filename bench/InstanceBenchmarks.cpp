#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

// A mixing session as a host runs it: many instances at 48 kHz stereo in 512-sample blocks, each
// block processed by every instance in turn on one thread, Tube at Drive 50 %. Tracks either play
// noise or are silent (their input exactly zero, after a few seconds of silence to settle).
// Counters: ns_per_frame_instance (nanoseconds per stereo frame per instance) and budget_percent
// (share of the block's real-time budget that the whole session takes).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int tubeMode = 2;
constexpr int settleBlocks = static_cast<int> (3.0 * sampleRate / blockSize);

struct Track
{
    std::unique_ptr<VantorelliAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};

void setParameter (VantorelliAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

class Session
{
public:
    Session (int numInstances, int choice, bool silent)
        : silentInput (silent)
    {
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> level (-0.9f, 0.9f);
        noise.setSize (2, blockSize * 64);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (ch, i, level (random));

        tracks.resize (static_cast<size_t> (numInstances));
        for (auto& track : tracks)
        {
            track.processor = std::make_unique<VantorelliAudioProcessor>();
            setParameter (*track.processor, "Oversampling", static_cast<float> (choice));
            setParameter (*track.processor, "ClipMode", static_cast<float> (tubeMode));
            setParameter (*track.processor, "Drive", 50.0f);
            track.processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            track.processor->prepareToPlay (sampleRate, blockSize);
        }

        // Signal first, then (for silent tracks) long enough a silence for every stage to settle.
        for (int block = 0; block < settleBlocks; ++block)
            processAll (silentInput && block >= settleBlocks / 3);
    }

    void processAll (bool silentBlock)
    {
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            auto& track = tracks[t];
            if (silentBlock)
                track.buffer.clear();
            else
                for (int ch = 0; ch < 2; ++ch)
                    track.buffer.copyFrom (ch, 0, noise, ch, (offset + static_cast<int> (t) * 37) % (noise.getNumSamples() - blockSize), blockSize);
            track.processor->processBlock (track.buffer, midi);
        }
        offset = (offset + blockSize) % (noise.getNumSamples() - blockSize);
    }

    void run (benchmark::State& state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            processAll (silentInput);
            benchmark::DoNotOptimize (tracks.front().buffer.getReadPointer (0));
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double blocks = static_cast<double> (state.iterations());
        const double frames = blocks * blockSize * static_cast<double> (tracks.size());
        state.counters["ns_per_frame_instance"] = seconds * 1.0e9 / frames;
        state.counters["budget_percent"] = 100.0 * (seconds / blocks) / (blockSize / sampleRate);
    }

private:
    std::vector<Track> tracks;
    juce::AudioBuffer<float> noise;
    juce::MidiBuffer midi;
    bool silentInput;
    int offset = 0;
};

const char* choiceName (int choice)
{
    return choice == 0 ? "ZERO" : (choice == 1 ? "HQ" : "ULTRA");
}

// range(0): oversampling choice; range(1): 1 for silent input; range(2): number of instances.
void session (benchmark::State& state)
{
    const int choice = static_cast<int> (state.range (0));
    const bool silent = state.range (1) != 0;
    const int instances = static_cast<int> (state.range (2));

    juce::ScopedJuceInitialiser_GUI juce;
    Session s (instances, choice, silent);
    s.run (state);
    state.SetLabel (std::string (choiceName (choice)) + (silent ? " silent x" : " playing x") + std::to_string (instances));
}

BENCHMARK (session)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 1, 64 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (session)->Args ({ 1, 0, 100 })->Args ({ 1, 1, 100 })->Unit (benchmark::kMillisecond);
} // namespace
