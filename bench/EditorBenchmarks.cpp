// Message-thread CPU of an open editor window, per second of wall time: idle, and with the meters
// moving (audio running on its own thread) at 100 % and 200 %. Run under a display:
//   xvfb-run -a VantorelliEditorBench
// The counter "msg_cpu_%" is the message thread's CPU time as a share of one core.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tests/support/BareXServer.h"
#include "tests/support/ThrowAwayDataFolder.h"
#include "tests/support/MessagePump.h"
#include "tests/support/ProcessSetUp.h"
#include "ui/rescale/RescaleSurface.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

namespace
{
using vantorelli::test::runMessageLoopFor;

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Plays a tone whose level swings, block by block at real-time pace, so both meters keep moving.
class MovingAudio
{
public:
    explicit MovingAudio (VantorelliAudioProcessor& p) : processor (p)
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            for (int n = 0; running.load(); ++n)
            {
                const float level = 0.2f + 0.8f * (0.5f + 0.5f * std::sin ((float) n * 0.15f));
                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        audio.setSample (c, i, level * std::sin (0.06f * (float) (n * blockSize + i)));
                processor.processBlock (audio, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (10667));
            }
        });
    }

    ~MovingAudio()
    {
        running.store (false);
        thread.join();
    }

    static constexpr int blockSize = 512;

private:
    VantorelliAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

void editorWindow (benchmark::State& state)
{
    const bool metersMoving = state.range (0) != 0;
    const int percent = (int) state.range (1);

    VantorelliAudioProcessor processor;
    processor.prepareToPlay (48000.0, MovingAudio::blockSize);
    if (auto* drive = processor.parameters.getParameter ("Drive"))
        drive->setValueNotifyingHost (0.8f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setSize (VantorelliAudioProcessorEditor::baseWidth * percent / 100,
                     VantorelliAudioProcessorEditor::baseHeight * percent / 100);

    juce::DocumentWindow window ("VANTORELLI", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    std::unique_ptr<MovingAudio> audio;
    if (metersMoving)
        audio = std::make_unique<MovingAudio> (processor);

    // Let the first paints and fades settle before measuring.
    runMessageLoopFor (500);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto cpu0 = threadCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        runMessageLoopFor (1000);
        cpu += threadCpuSeconds() - cpu0;
        wall += (juce::Time::getMillisecondCounterHiRes() - wall0) * 1.0e-3;
    }

    audio.reset();
    window.clearContentComponent();
    editor.reset();
    processor.releaseResources();

    state.counters["msg_cpu_%"] = 100.0 * cpu / wall;
}

BENCHMARK (editorWindow)
    ->ArgNames ({ "meters", "percent" })
    ->Args ({ 0, 100 })
    ->Args ({ 1, 100 })
    ->Args ({ 1, 200 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    vantorelli::test::ensureWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Presets and settings go to a throw-away folder, never the user's.
    const vantorelli::test::ScopedThrowAwayDataFolder dataFolder ("vantorelli-editor-bench-");

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
