#include "processor/PluginProcessor.h"
#include "tests/support/ThrowAwayDataFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

// processBlock at 48 kHz stereo, 512-sample blocks, Drive 50 %, for every clip mode and
// oversampling choice. Counters, as plain numbers: realtime_x (seconds of audio per second of
// processing) and time_per_frame (nanoseconds per stereo frame).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setParameter (VantorelliAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void processBlock (benchmark::State& state)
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

    // A loud two-tone signal so that every mode clips; a fresh copy each block.
    juce::AudioBuffer<float> source (2, blockSize * 64);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (ch, i, 0.9f * static_cast<float> (std::sin (0.0131 * i + ch) + 0.5 * std::sin (0.171 * i)));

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

BENCHMARK (processBlock)->ArgsProduct ({ { 0, 1, 2 }, benchmark::CreateDenseRange (0, 9, 1) })->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    const vantorelli::test::ScopedThrowAwayDataFolder dataFolder ("vantorelli-bench-");

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
