/*
 * Runs a fixed amount of processBlock work, chosen on the command line, for profiling. main builds
 * the processor before it reads any argument, because the accepted names and index ranges come
 * from its Oversampling and ClipMode choice lists. readChoice, readIndex and readSeconds turn text
 * into an index or nullopt, and any failure goes through refuse. Only when all three arguments are
 * valid are the parameters set, the processor prepared and the blocks run on a two-tone signal
 * computed on the fly.
 */
#include "processor/PluginProcessor.h"
#include "tests/support/ThrowAwayDataFolder.h"

#include <cmath>
#include <iostream>
#include <memory>
#include <optional>

// A fixed amount of work for profilers (callgrind, perf): processes 48 kHz stereo in 512-sample
// blocks at Drive 50 % for a whole number of seconds.
//
//   VantorelliProfile <choice> <mode> <seconds>      e.g.  VantorelliProfile HQ Tube 1
//
// Choice and mode are read as the parameters' own names (case ignored) or their indices; anything
// else is refused, so a typo never profiles the default mode unnoticed.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Upper limit for seconds; readSeconds passes longestRun + 1 because the bound in readIndex is
// exclusive.
constexpr int longestRun = 3600;

// Called only with Oversampling and ClipMode, which are choice parameters here.
juce::AudioParameterChoice& choiceParameter (VantorelliAudioProcessor& processor, const char* id)
{
    return *dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id));
}

std::optional<int> readIndex (const juce::String& text, int count)
{
    // Only one to four decimal digits pass, so signs, spaces and values too large for an int never
    // reach getIntValue. "12" gives 12, and "-1" or "12345" give nullopt; with count 3, "2" is
    // kept and "3" is refused.
    if (text.isEmpty() || text.length() > 4 || ! text.containsOnly ("0123456789"))
        return std::nullopt;
    const int index = text.getIntValue();
    return index < count ? std::optional<int> (index) : std::nullopt;
}

std::optional<int> readChoice (const juce::AudioParameterChoice& parameter, const juce::String& text)
{
    // A name match, case ignored, is tried first; only text that matches no name is read as an
    // index.
    for (int i = 0; i < parameter.choices.size(); ++i)
        if (parameter.choices[i].equalsIgnoreCase (text))
            return i;
    return readIndex (text, parameter.choices.size());
}

std::optional<int> readSeconds (const juce::String& text)
{
    const auto seconds = readIndex (text, longestRun + 1);
    // readIndex already allows 0..3600, so only zero has to be refused here.
    return seconds.has_value() && *seconds > 0 ? seconds : std::nullopt;
}

int refuse (const juce::AudioParameterChoice& oversampling, const juce::AudioParameterChoice& clipMode, const juce::String& why)
{
    const auto list = [] (const juce::AudioParameterChoice& p) {
        // For three choices A, B and C this prints "A, B, C or 0..2".
        return p.choices.joinIntoString (", ") + " or 0.." + juce::String (p.choices.size() - 1);
    };
    std::cerr << "VantorelliProfile: " << why << "\n"
              << "usage: VantorelliProfile <choice> <mode> <seconds>\n"
              << "  choice   " << list (oversampling) << "\n"
              << "  mode     " << list (clipMode) << "\n"
              << "  seconds  1.." << longestRun << " (of 48 kHz stereo, 512-sample blocks, Drive 50 %)\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared first, so it is destroyed last, after the processor and the JUCE initialiser.
    const vantorelli::test::ScopedThrowAwayDataFolder dataFolder ("vantorelli-profile-");
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<VantorelliAudioProcessor>();
    auto& oversampling = choiceParameter (*processor, "Oversampling");
    auto& clipMode = choiceParameter (*processor, "ClipMode");

    if (argc != 4)
        return refuse (oversampling, clipMode, "needs three arguments, got " + juce::String (argc - 1));

    // All three are parsed before any is checked, and the checks run in argument order, so the
    // first bad argument is the one named.
    const auto choice = readChoice (oversampling, argv[1]);
    const auto mode = readChoice (clipMode, argv[2]);
    const auto seconds = readSeconds (argv[3]);

    if (! choice)
        return refuse (oversampling, clipMode, "no oversampling choice '" + juce::String (argv[1]) + "'");
    if (! mode)
        return refuse (oversampling, clipMode, "no clip mode '" + juce::String (argv[2]) + "'");
    if (! seconds)
        return refuse (oversampling, clipMode, "seconds must be a whole number 1.." + juce::String (longestRun) + ", not '" + juce::String (argv[3]) + "'");

    // Converts the plain value to the parameter's 0..1 range, so a choice is given by its index
    // and Drive by 50.
    const auto set = [&processor] (const char* id, float value) {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("Oversampling", static_cast<float> (*choice));
    set ("ClipMode", static_cast<float> (*mode));
    set ("Drive", 50.0f);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    // Read back from the processor, so what is printed is what runs.
    std::cout << "VantorelliProfile: " << oversampling.getCurrentChoiceName() << ", " << clipMode.getCurrentChoiceName()
              << ", " << *seconds << " s" << std::endl;

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Integer division drops a partial block: 1 s is 48000 / 512 = 93.75, so 93 blocks run. At
    // 3600 s this gives 337500 blocks, and 3600 * 48000 still fits in an int.
    for (int block = 0; block < *seconds * static_cast<int> (sampleRate) / blockSize; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                // t is the absolute sample index, so the tone runs on unbroken across blocks. The
                // buffer is refilled each block because processBlock writes its output into it.
                const int t = block * blockSize + i;
                buffer.setSample (ch, i, 0.9f * static_cast<float> (std::sin (0.0131 * t + ch) + 0.5 * std::sin (0.171 * t)));
            }
        processor->processBlock (buffer, midi);
    }
    return 0;
}
