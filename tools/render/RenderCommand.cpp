/*
 * Turns the command line into RenderOptions and runs one offline render with them.
 * parseRenderOptions walks the arguments and accepts both "--opt value" and "--opt=value". It
 * checks each number against a range and keeps the --set pairs in the order given. runRender takes
 * the audio from a WAV file or from the built-in test signal, then loads the plug-in at the clip's
 * rate and gives it a bus layout that is the same in and out. Inside a RenderPass it sets the
 * parameters and renders the clip in place. It then checks the output, may write it, and prints
 * one summary line. Each failure goes through fail, which prints to stderr and yields exit code 1.
 */
#include "tools/render/RenderCommand.h"

#include "tools/render/host/AudioFiles.h"
#include "tools/render/host/ParameterAssignment.h"
#include "tools/render/host/PluginHost.h"
#include "tools/render/host/TestSignal.h"

#include <cmath>
#include <iostream>

namespace vantorelli::render
{
namespace
{
    // Exit codes that runRender returns; main returns 2 for a bad command line itself.
    constexpr int exitOk = 0;
    constexpr int exitFailed = 1;

    // A relative path is resolved against the working directory, and an absolute path is taken as
    // it stands.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    juce::File defaultPluginBundle()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Vantorelli.vst3");
    }

    // Checks only which characters appear: the text must be non-empty, use only digits, signs, a
    // point or exponent letters, and hold at least one digit, so "." or "e" alone is refused. The
    // order of the characters is not checked here.
    bool isNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789.+-eE") && text.containsAnyOf ("0123456789");
    }

    // Writes value before the range check, so on failure the option holds the rejected number;
    // callers return the failure at once. Example: "--rate 500" parses to 500, which is below
    // 8000, so it fails with "--rate must lie between 8000 and 384000".
    juce::Result readNumber (const juce::String& option, const juce::String& text, double lowest, double highest, double& value)
    {
        if (! isNumber (text))
            return juce::Result::fail (option + " needs a number, not '" + text + "'");

        value = text.getDoubleValue();

        if (! std::isfinite (value) || value < lowest || value > highest)
            return juce::Result::fail (option + " must lie between " + juce::String (lowest) + " and " + juce::String (highest));

        return juce::Result::ok();
    }

    // Only plain digits pass, so "-1" and "+4" are refused as not whole numbers. The cap of 9
    // digits keeps the parsed value inside int (at most 999999999) before the range check.
    // Example: "--block 0" parses but fails the 1 to 65536 range.
    juce::Result readWholeNumber (const juce::String& option, const juce::String& text, int lowest, int highest, int& value)
    {
        if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
            return juce::Result::fail (option + " needs a whole number, not '" + text + "'");

        value = text.getIntValue();

        if (value < lowest || value > highest)
            return juce::Result::fail (option + " must lie between " + juce::String (lowest) + " and " + juce::String (highest));

        return juce::Result::ok();
    }

    // peakDecibels returns minus infinity for silence, which is printed as "-inf dB". Other values
    // get two decimals, so -6.0206 becomes "-6.02 dB".
    juce::String formatDecibels (double decibels)
    {
        return std::isfinite (decibels) ? juce::String (decibels, 2) + " dB" : juce::String ("-inf dB");
    }

    // Returns exitFailed so that callers can write "return fail (...)".
    int fail (const juce::String& message)
    {
        std::cerr << "vantorelli-render: " << message << std::endl;
        return exitFailed;
    }
} // namespace

juce::String getUsage()
{
    return "Usage: vantorelli-render [--plugin PATH] [--in FILE] [--out FILE] [--rate HZ] [--seconds S]\n"
           "                         [--block N] [--channels N] [--set ID=VALUE]...\n"
           "\n"
           "Loads a VST3 plug-in, renders audio through it and prints one summary line.\n"
           "\n"
           "  --plugin PATH    the .vst3 bundle (default ~/.vst3/Vantorelli.vst3)\n"
           "  --in FILE        WAV file to render; without it, a built-in test signal\n"
           "                   (kick and decaying chord at 120 BPM)\n"
           "  --out FILE       where to write the result, as 32-bit float WAV\n"
           "  --rate HZ        sample rate of the test signal (default 48000)\n"
           "  --seconds S      length of the test signal (default 2)\n"
           "  --channels N     channels of the test signal (default 2)\n"
           "  --block N        largest block handed to the plug-in (default 512)\n"
           "  --set ID=VALUE   set a parameter before rendering; repeatable, applied in order\n"
           "  --help           show this text\n"
           "\n"
           "--rate, --seconds and --channels describe the test signal; a file given with --in\n"
           "brings its own rate, length and channels, so they cannot be combined with it.\n"
           "\n"
           "ID is the plug-in's parameter ID. VANTORELLI's: Bypass, Input, Output, MidVolume,\n"
           "SideVolume, MSPostClip, SafeLimiterMode, Oversampling, Ceiling, Drive, ClipMode,\n"
           "DualMono, OutputHPF, OutputLPF.\n"
           "\n"
           "VALUE is read through the parameter's own texts:\n"
           "  Switches and choices take one of their value texts, case ignored, or an index\n"
           "  counted from 0:  ClipMode=Tube  Oversampling=hq  ClipMode=2  Bypass=On\n"
           "  Continuous parameters hand VALUE to the plug-in's own parser, so a plain number in\n"
           "  the parameter's unit and a text with a unit both work, and the plug-in limits the\n"
           "  result to the range:  Drive=50  Ceiling=-6  Input=\"-6 dB\"  OutputLPF=\"2.5 kHz\"\n"
           "  The texts a parameter shows at the ends of its range work too:  OutputHPF=Off\n"
           "  Any other VALUE without a digit is refused.\n"
           "\n"
           "Summary, for example:\n"
           "  latency 0 samples | in peak -6.02 dB | out peak -6.02 dB | 48000 Hz, 2 ch, 96000 frames\n"
           "The plug-in renders offline. Parameters are set once it is prepared, and half a second\n"
           "of silence runs through it before the audio, so smoothing and mode switches have settled.\n"
           "Its output is written as it comes, not shifted by the latency.\n"
           "\n"
           "Exit code: 0 on success, 1 when the plug-in, a parameter or a file fails, 2 for a bad command line.\n";
}

// Resets options first, so a reused struct keeps nothing from an earlier parse. --help only sets a
// flag and the loop goes on, so a later bad option still fails. main checks for failure before it
// looks at showHelp.
juce::Result parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options)
{
    options = RenderOptions {};
    options.plugin = defaultPluginBundle();

    // The conflict with --in is checked after the loop, so it is found whatever order the options
    // come in.
    bool signalShapeGiven = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto option = arguments[i];
        juce::String value;
        bool hasValue = false;

        // Splits at the first '=', so "--set=Drive=50" gives the option "--set" with the value
        // "Drive=50". Only tokens that begin with "--" are split; "-h" never carries a value.
        if (option.startsWith ("--") && option.containsChar ('='))
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        // Checked after the split, so "--help=x" still asks for help and its value is ignored.
        if (option == "--help" || option == "-h")
        {
            options.showHelp = true;
            continue;
        }

        static const juce::StringArray optionsWithValue { "--plugin", "--in", "--out", "--rate", "--seconds",
                                                          "--block", "--channels", "--set" };

        // Any token outside this list fails here, including a bare word or a short option other
        // than -h.
        if (! optionsWithValue.contains (option))
            return juce::Result::fail ("unknown option '" + option + "'");

        if (! hasValue)
        {
            // A separate value is the next token, taken as it stands even when it begins with
            // "--". So "--out --rate" names an output file called --rate.
            if (i + 1 >= arguments.size())
                return juce::Result::fail (option + " needs a value");

            value = arguments[++i];
        }

        // Stays ok for the path options and --set, which are not validated here.
        auto result = juce::Result::ok();

        // A repeated single-value option overwrites the earlier one; --set adds a pair each time.
        if (option == "--plugin")
            options.plugin = fileFromArgument (value);
        else if (option == "--in")
            options.input = fileFromArgument (value);
        else if (option == "--out")
            options.output = fileFromArgument (value);
        else if (option == "--rate")
            result = readNumber (option, value, 8000.0, 384000.0, options.sampleRate);
        else if (option == "--seconds")
            result = readNumber (option, value, 0.001, 600.0, options.seconds);
        else if (option == "--block")
            result = readWholeNumber (option, value, 1, 65536, options.blockSize);
        else if (option == "--channels")
            result = readWholeNumber (option, value, 1, 8, options.channels);
        else if (option == "--set")
        {
            // The ID is trimmed, but the text after the first '=' is kept as given;
            // resolveParameterValue trims it later. "Drive=50" gives ("Drive", "50"), while "=5"
            // and "Drive" are both refused.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();

            if (! value.containsChar ('=') || id.isEmpty())
                return juce::Result::fail ("--set needs ID=VALUE, not '" + value + "'");

            options.parameterTexts.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false));
        }

        if (result.failed())
            return result;

        // Counted only after the value was accepted, since a failed read has already returned.
        signalShapeGiven = signalShapeGiven || option == "--rate" || option == "--seconds" || option == "--channels";
    }

    // A non-default File means --in was given.
    if (signalShapeGiven && options.input != juce::File())
        return juce::Result::fail ("--rate, --seconds and --channels describe the built-in signal; the file given with --in brings its own");

    return juce::Result::ok();
}

// The order matters: the plug-in is loaded at the clip's rate, so the clip must exist first.
// Parameters are set only after RenderPass has prepared the plug-in. The output is checked before
// anything is written.
int runRender (const RenderOptions& options)
{
    host::AudioClip clip;

    if (options.input != juce::File())
    {
        if (const auto read = host::readWavFile (options.input, clip); read.failed())
            return fail (read.getErrorMessage());
    }
    else
    {
        // Rounds to whole frames and keeps at least one. For example 2 s at 48000 Hz gives 96000
        // frames, and 0.001 s at 8000 Hz gives 8.
        const auto length = juce::jmax (1, juce::roundToInt (options.seconds * options.sampleRate));
        clip.audio = host::makeTestSignal (options.sampleRate, options.channels, length);
        clip.sampleRate = options.sampleRate;
    }

    // A WAV file's own sample rate decides the rate the plug-in is prepared at.
    auto loaded = host::loadVst3Plugin (options.plugin, clip.sampleRate, options.blockSize);

    if (! loaded)
        return fail (loaded.error);

    // Dereferenced only after the check above has passed.
    auto& plugin = *loaded.instance;
    const auto channelSet = juce::AudioChannelSet::canonicalChannelSet (clip.audio.getNumChannels());

    // The same channel set is used in and out because the plug-in processes clip.audio in place,
    // in one buffer.
    if (! plugin.setBusesLayout (host::makeSymmetricLayout (channelSet)))
        return fail (loaded.description.name + " does not accept " + juce::String (clip.audio.getNumChannels())
                     + "-channel audio in and out");

    // Measured before rendering, since the render overwrites clip.audio.
    const auto inputPeak = host::peakDecibels (clip.audio);
    int latency = 0;

    {
        // The constructor prepares the plug-in and the destructor releases it at the end of this
        // scope. That also happens when a failed --set returns early.
        host::RenderPass pass (plugin, { clip.sampleRate, options.blockSize, true });

        // Applied in command-line order, so a later --set for the same ID wins.
        for (const auto& [id, text] : options.parameterTexts)
            if (const auto set = host::setParameterFromText (plugin, id, text); set.failed())
                return fail (set.getErrorMessage());

        // The latency is read only after the audio has run and the messages have been pumped, so
        // an asynchronous latency report has had time to arrive.
        latency = pass.run (clip.audio);
    }

    // A NaN or infinity fails the run before any file is written.
    if (! host::allSamplesFinite (clip.audio))
        return fail (loaded.description.name + " produced samples that are not finite numbers; nothing written");

    const auto outputPeak = host::peakDecibels (clip.audio);

    if (options.output != juce::File())
        if (const auto written = host::writeWavFile (options.output, clip); written.failed())
            return fail (written.getErrorMessage());

    std::cout << "latency " << latency << " samples"
              << " | in peak " << formatDecibels (inputPeak)
              << " | out peak " << formatDecibels (outputPeak)
              << " | " << juce::String (clip.sampleRate, 0) << " Hz, " << clip.audio.getNumChannels() << " ch, "
              << clip.audio.getNumSamples() << " frames" << std::endl;

    return exitOk;
}
} // namespace vantorelli::render
