#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

// A mixing session as a host runs it: many instances at 48 kHz stereo in 512-sample blocks, each
// block processed by every instance in turn on one thread, at Drive 50 %. Tracks either play noise
// or are silent (their input exactly zero, after fifteen seconds of silence to settle), with the
// silence shortcut on or off (off is the full path). Counters: ns_per_frame_instance (nanoseconds
// per stereo frame per instance) and budget_percent (share of the block's real-time budget that
// the whole session takes).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int settleBlocks = static_cast<int> (15.0 * sampleRate / blockSize);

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
    Session (int numInstances, int choice, int mode, bool silent, bool shortcut)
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
            setParameter (*track.processor, "ClipMode", static_cast<float> (mode));
            setParameter (*track.processor, "Drive", 50.0f);
            track.processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            track.processor->prepareToPlay (sampleRate, blockSize);
            track.processor->getSignalChain().setSilenceShortcutEnabled (shortcut);
        }

        // A second of signal, then (for silent tracks) long enough a silence for every stage to settle.
        const int signalBlocks = static_cast<int> (sampleRate / blockSize);
        for (int block = 0; block < signalBlocks + (silentInput ? settleBlocks : 0); ++block)
            processAll (block >= signalBlocks);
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

// range(0): oversampling choice; range(1): clip mode; range(2): 1 for silent input; range(3): number of
// instances; range(4): 1 with the silence shortcut.
void session (benchmark::State& state)
{
    const int choice = static_cast<int> (state.range (0));
    const int mode = static_cast<int> (state.range (1));
    const bool silent = state.range (2) != 0;
    const int instances = static_cast<int> (state.range (3));
    const bool shortcut = state.range (4) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    Session s (instances, choice, mode, silent, shortcut);
    s.run (state);
    state.SetLabel (std::string (choiceName (choice)) + (mode == 2 ? " Tube" : " Hard") + (silent ? " silent x" : " playing x")
                    + std::to_string (instances) + (shortcut ? " shortcut" : " full path"));
}

constexpr int hard = 0, tube = 2;

// One instance and 64 in turn: playing, silent on the full path, silent with the shortcut. Tube is
// the session's mode; Hard has the least to skip.
BENCHMARK (session)->ArgsProduct ({ { 0, 1, 2 }, { hard, tube }, { 0 }, { 1, 64 }, { 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (session)->ArgsProduct ({ { 0, 1, 2 }, { hard, tube }, { 1 }, { 1, 64 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
// The hundred-track session: Tube, Drive 50 %, HQ.
BENCHMARK (session)->ArgsProduct ({ { 1 }, { tube }, { 0, 1 }, { 100 }, { 1 } })->Unit (benchmark::kMillisecond);
} // namespace
