#include "dsp/SilenceAtRest.h"

#include <cmath>

namespace vantorelli
{
namespace
{
// True when every float of the run is +0 (all bits clear).
bool allBitsClear (const float* x, int n) noexcept
{
    std::uint32_t any = 0;
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        any |= bits;
    }
    return any == 0;
}
} // namespace

void SilenceAtRest::prepare (std::size_t stateBytes, std::size_t controlStateBytes, int numChannels)
{
    controlBytes = std::min (controlStateBytes, stateBytes);
    before.assign (stateBytes, 0);
    restState.assign (stateBytes, 0);
    restOutput.assign (static_cast<std::size_t> (std::max (1, numChannels)), 0.0f);
    leave();
}

bool SilenceAtRest::isExactlySilent (const juce::AudioBuffer<float>& block) noexcept
{
    if (block.hasBeenCleared())
        return true;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        if (! allBitsClear (block.getReadPointer (ch), block.getNumSamples()))
            return false;
    return true;
}

bool SilenceAtRest::holdConstantOutput (const juce::AudioBuffer<float>& output) noexcept
{
    const int n = output.getNumSamples();
    const int c = output.getNumChannels();
    if (n <= 0 || c <= 0 || c > static_cast<int> (restOutput.size()) || c > 2)
        return false;

    for (int ch = 0; ch < c; ++ch)
    {
        const float* x = output.getReadPointer (ch);
        for (int i = 1; i < n; ++i)
            if (std::memcmp (x + i, x, sizeof (float)) != 0)
                return false;
        restOutput[(size_t) ch] = x[0];
    }

    // The mix's peak: the largest magnitude from 0, the same bits for a constant block.
    restPeaks[0] = std::max (0.0f, std::abs (restOutput[0]));
    restPeaks[1] = c > 1 ? std::max (0.0f, std::abs (restOutput[1])) : restPeaks[0];
    return true;
}
} // namespace vantorelli
