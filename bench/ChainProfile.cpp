#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <memory>

// A fixed amount of work for profilers (callgrind, perf): processes one second of 48 kHz stereo in
// 512-sample blocks at Drive 50 %. Arguments: oversampling choice (0..2), clip mode (0..9), seconds.
int main (int argc, char** argv)
{
    const int choice = argc > 1 ? std::atoi (argv[1]) : 0;
    const int mode = argc > 2 ? std::atoi (argv[2]) : 0;
    const int seconds = argc > 3 ? std::atoi (argv[3]) : 1;

    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<VantorelliAudioProcessor>();
    const auto set = [&processor] (const char* id, float value) {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("Oversampling", static_cast<float> (choice));
    set ("ClipMode", static_cast<float> (mode));
    set ("Drive", 50.0f);
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < seconds * 48000 / 512; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const int t = block * 512 + i;
                buffer.setSample (ch, i, 0.9f * static_cast<float> (std::sin (0.0131 * t + ch) + 0.5 * std::sin (0.171 * t)));
            }
        processor->processBlock (buffer, midi);
    }
    return 0;
}
