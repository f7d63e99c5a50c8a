/*
 * Reads and writes whole WAV files as an AudioClip, which is one float buffer plus its sample
 * rate. The reader checks that the file exists, holds audio and fits in an int-sized buffer, then
 * loads every frame at once. The writer writes 32-bit samples to a temporary file beside the
 * target and only then replaces the target.
 */
#include "tools/render/host/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>
#include <memory>

namespace vantorelli::host
{
juce::Result readWavFile (const juce::File& file, AudioClip& clip)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());

    juce::WavAudioFormat wav;
    // The reader takes the input stream and, given true here, deletes it if it cannot open the
    // file.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return juce::Result::fail ("not a readable WAV file: " + file.getFullPathName());

    if (reader->numChannels < 1 || reader->lengthInSamples < 1)
        return juce::Result::fail ("no audio in " + file.getFullPathName());

    // AudioBuffer sizes are int, so a longer file cannot be held in one buffer.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        return juce::Result::fail ("too long to render at once: " + file.getFullPathName());

    const auto length = static_cast<int> (reader->lengthInSamples);
    clip.audio.setSize (static_cast<int> (reader->numChannels), length);
    clip.sampleRate = reader->sampleRate;

    if (! reader->read (&clip.audio, 0, length, 0, true, true))
        return juce::Result::fail ("could not read the audio of " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Result writeWavFile (const juce::File& file, const AudioClip& clip)
{
    // Writing to a temporary file first leaves an existing target untouched if any step below
    // fails.
    juce::TemporaryFile temporary (file);
    juce::WavAudioFormat wav;

    {
        // The inner scope destroys the writer, which finishes and closes the stream, before the
        // temporary file replaces the target.
        auto stream = temporary.getFile().createOutputStream();

        if (stream == nullptr)
            return juce::Result::fail ("cannot write " + file.getFullPathName());

        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), clip.sampleRate, static_cast<unsigned int> (clip.audio.getNumChannels()), 32, {}, 0));

        // On failure the stream is still owned by the local pointer and freed there. Ownership
        // passes to the writer only after this check.
        if (writer == nullptr)
            return juce::Result::fail ("cannot write a WAV file with " + juce::String (clip.audio.getNumChannels())
                                       + " channels at " + juce::String (clip.sampleRate) + " Hz");

        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (clip.audio, 0, clip.audio.getNumSamples()))
            return juce::Result::fail ("could not write the audio to " + file.getFullPathName());
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + file.getFullPathName());

    return juce::Result::ok();
}
} // namespace vantorelli::host
