#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace vantorelli
{
// The design of one 2x half-band stage of juce::dsp::Oversampling's polyphase IIR: the allpass
// coefficients of the direct path, then those of the delayed path, exactly as JUCE orders them.
struct HalfBandDesign
{
    float normalisedTransitionWidthUp, stopbandAmplitudeDbUp;
    float normalisedTransitionWidthDown, stopbandAmplitudeDbDown;
};

// 2x or 4x oversampling with the same filters and the same per-sample arithmetic as
// juce::dsp::Oversampling with filterHalfBandPolyphaseIIR stages (and no integer-latency delay),
// so its output is the same bit for bit, including the snapping of the filter state to zero at the
// end of every block. Left and right and both polyphase branches run in the four lanes of one
// register (left direct, right direct, left delayed, right delayed), and the two stages of 4x run
// in one pass over the block. Mono or stereo.
class StereoOversampler
{
public:
    static constexpr int maxAllpassPerPath = 8;

    // Allocates; not on the audio thread. numStages: 1 (2x) or 2 (4x), one design each.
    void prepare (int numChannels, int maxHostSamples, const HalfBandDesign* designs, int numStages);
    void reset() noexcept;

    int getFactor() const noexcept { return 1 << numStages; }
    int getNumChannels() const noexcept { return channels; }

    // The oversampled block for channels 0..numChannels-1 of input (numSamples each).
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept;
    // Back to the host rate from the block processSamplesUp returned (its first numSamples x factor).
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

    // One direction of one stage: the allpass cascades of both branches for both channels. Lane
    // order in every row: left direct, right direct, left delayed, right delayed.
    struct Cascade
    {
        alignas (16) float coefficients[maxAllpassPerPath][4] {};
        alignas (16) float state[maxAllpassPerPath][4] {};
        alignas (16) std::uint32_t activeLanes[maxAllpassPerPath][4] {}; // all bits set where the branch has that allpass
        int length = 0; // allpasses in the direct branch (the delayed one has the same or one fewer)
    };

    struct Stage
    {
        Cascade up, down;
        alignas (16) float delayDown[4] {}; // the delayed branch's last output, left and right
    };

    const Stage& getStage (int index) const noexcept { return stages[index]; }

    // The filter state of the stages in use (none when inactive); a measuring visitor counts both.
    template <typename Visitor>
    void visitRestState (Visitor& v, bool active) noexcept
    {
        for (int s = 0; s < v.bound (active ? numStages : 0, 2); ++s)
        {
            for (auto* cascade : { &stages[s].up, &stages[s].down })
                for (auto& row : cascade->state)
                    for (float x : row)
                        v (x);
            for (float x : stages[s].delayDown)
                v (x);
        }
    }

private:
    void snapUpState() noexcept;
    void snapDownState() noexcept;

    Stage stages[2];
    int numStages = 0;
    int channels = 0;
    int maxSamples = 0;
    juce::AudioBuffer<float> upBuffer;
    float* upPointers[2] {};
};
} // namespace vantorelli
