/*
 * Builds the test programme sample by sample: each sample's time in seconds drives a kick
 * restarted every half second and a chord whose envelope restarts every second, whose notes are
 * panned into a left and a right sum that are then written to the requested channels. No sample
 * depends on an earlier one.
 */
#include "tools/render/host/TestSignal.h"

#include <array>
#include <cmath>

namespace vantorelli::host
{
namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double beatSeconds = 0.5;
    constexpr double chordSeconds = 2.0 * beatSeconds;

    struct Note
    {
        double frequency;
        double level;
        double pan; // 0 left, 1 right
    };

    // A minor add nine, low to high, alternating sides.
    constexpr std::array<Note, 4> chord { { { 110.0, 0.09, 0.3 },
                                            { 164.81, 0.07, 0.7 },
                                            { 261.63, 0.06, 0.2 },
                                            { 493.88, 0.05, 0.8 } } };

    // A sine falling from 150 Hz to 50 Hz within a few tens of milliseconds, fading in 150 ms.
    double kick (double t)
    {
        constexpr double sweepSeconds = 0.03;
        // Integrating 50 + 100·e^(−t/0.03) Hz gives this phase, so the pitch starts at 150 Hz, is
        // about 86.8 Hz after 30 ms and heads for 50 Hz.
        const auto phase = twoPi * (50.0 * t + 100.0 * sweepSeconds * (1.0 - std::exp (-t / sweepSeconds)));
        return 0.55 * std::exp (-t / 0.15) * std::sin (phase);
    }

    double chordEnvelope (double t)
    {
        constexpr double attackSeconds = 0.005;
        // A linear rise over 5 ms (0.5 at 2.5 ms) times a decay that falls to about 37 % after 0.6
        // s.
        const auto attack = t < attackSeconds ? t / attackSeconds : 1.0;
        return attack * std::exp (-t / 0.6);
    }
} // namespace

juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        const auto sinceBeat = std::fmod (t, beatSeconds);
        const auto sinceChord = std::fmod (t, chordSeconds);

        auto left = kick (sinceBeat);
        auto right = left;
        const auto envelope = chordEnvelope (sinceChord);

        for (const auto& note : chord)
        {
            // The sine runs on absolute time, so only the envelope restarts at each strike, never
            // the phase.
            const auto tone = note.level * envelope * std::sin (twoPi * note.frequency * t);
            // Each tone is split with gains summing to 2: the 110 Hz note at pan 0.3 gets 1.4 on
            // the left and 0.6 on the right.
            left += tone * (1.0 - note.pan) * 2.0;
            right += tone * note.pan * 2.0;
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto sample = numChannels == 1 || channel >= 2 ? 0.5 * (left + right)
                                                                 : (channel == 0 ? left : right);
            audio.setSample (channel, i, static_cast<float> (sample));
        }
    }

    return audio;
}
} // namespace vantorelli::host
