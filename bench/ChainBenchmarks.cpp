#include "processor/PluginProcessor.h"
#include "tests/support/ThrowAwayDataFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

// processBlock at 48 kHz stereo, 512-sample blocks, Drive 50 %, for every clip mode and
// oversampling choice, on three signals: processBlock (a loud two-tone), processBlockNoise (white
// noise) and processBlockMusic (decaying plucked notes over a bass line with noise hits), since the
// costly modes' work depends on the signal. Counters, as plain numbers: realtime_x (seconds of
// audio per second of processing) and time_per_frame (nanoseconds per stereo frame).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int sourceSamples = blockSize * 64;

enum class Signal { twoTone, noise, music };

// A loud two-tone so that every mode clips.
float twoToneSample (int ch, int i)
{
    return 0.9f * static_cast<float> (std::sin (0.0131 * i + ch) + 0.5 * std::sin (0.171 * i));
}

// Eight notes a second, each a few decaying partials, over a bass line, with a short noise hit on
// every other note; the channels differ a little (their own noise, the notes panned).
juce::AudioBuffer<float> musicSource()
{
    juce::AudioBuffer<float> source (2, sourceSamples);
    std::mt19937 random (77);
    std::uniform_real_distribution<float> hit (-1.0f, 1.0f);
    constexpr int noteSamples = static_cast<int> (sampleRate / 8);
    constexpr double notes[] = { 220.0, 277.18, 329.63, 440.0, 392.0, 329.63, 293.66, 246.94 };
    constexpr double twoPi = 6.283185307179586;

    for (int i = 0; i < sourceSamples; ++i)
    {
        const int note = i / noteSamples;
        const double t = static_cast<double> (i % noteSamples) / sampleRate;
        const double f = notes[note % 8];
        const double pluck = std::exp (-t * 14.0) * (std::sin (twoPi * f * t) + 0.5 * std::sin (twoPi * 2.0 * f * t)
                                                     + 0.25 * std::sin (twoPi * 3.0 * f * t));
        const double bass = 0.6 * std::sin (twoPi * 55.0 * i / sampleRate) * (0.6 + 0.4 * std::exp (-t * 6.0));
        const double burst = note % 2 == 1 ? std::exp (-t * 60.0) : 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const double pan = ch == (note % 2) ? 0.8 : 0.5;
            source.setSample (ch, i, static_cast<float> (0.7 * (pan * pluck + bass) + 0.5 * burst * hit (random)));
        }
    }

    return source;
}

juce::AudioBuffer<float> sourceFor (Signal signal)
{
    if (signal == Signal::music)
        return musicSource();

    juce::AudioBuffer<float> source (2, sourceSamples);
    std::mt19937 random (1234);
    std::uniform_real_distribution<float> level (-0.9f, 0.9f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sourceSamples; ++i)
            source.setSample (ch, i, signal == Signal::noise ? level (random) : twoToneSample (ch, i));

    return source;
}

void setParameter (VantorelliAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void runChain (benchmark::State& state, Signal signal)
{
    const int choice = static_cast<int> (state.range (0));
    const int mode = static_cast<int> (state.range (1));

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<VantorelliAudioProcessor>();
    setParameter (*processor, "Oversampling", static_cast<float> (choice));
    setParameter (*processor, "ClipMode", static_cast<float> (mode));
    setParameter (*processor, "Drive", 50.0f);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // A fresh copy of the signal each block.
    const auto source = sourceFor (signal);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, offset, blockSize);
        offset = (offset + blockSize) % source.getNumSamples();

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.counters["realtime_x"] = frames / sampleRate / seconds;
    state.counters["time_per_frame"] = seconds * 1.0e9 / frames;
    state.SetLabel (std::string (choice == 0 ? "ZERO" : (choice == 1 ? "HQ" : "ULTRA")) + " mode " + std::to_string (mode));
}

void processBlock (benchmark::State& state) { runChain (state, Signal::twoTone); }
void processBlockNoise (benchmark::State& state) { runChain (state, Signal::noise); }
void processBlockMusic (benchmark::State& state) { runChain (state, Signal::music); }

BENCHMARK (processBlock)->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockNoise)->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockMusic)->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    const vantorelli::test::ScopedThrowAwayDataFolder dataFolder ("vantorelli-bench-");

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
