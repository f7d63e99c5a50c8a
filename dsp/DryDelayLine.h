#pragma once

#include <algorithm>
#include <vector>

namespace vantorelli
{
// A one-channel whole-sample delay: each sample is pushed, then the sample pushed d pushes earlier
// comes back (d = 0 returns the sample just pushed). The same contract as juce::dsp::DelayLine
// without interpolation, but without its per-sample divisions, which dominated the dry paths.
class DryDelayLine
{
public:
    // Allocates; a maximum below 3 still gives room for 3 samples of delay.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        buffer.assign (static_cast<size_t> (std::max (4, maxDelayInSamples + 1)), 0.0f);
        writePosition = 0;
    }

    int getMaximumDelayInSamples() const noexcept { return static_cast<int> (buffer.size()) - 1; }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePosition = 0;
    }

    // Delays beyond the maximum are held at the maximum.
    float process (float x, int delaySamples) noexcept
    {
        const int size = static_cast<int> (buffer.size());
        const int d = std::clamp (delaySamples, 0, size - 1);
        buffer[(size_t) writePosition] = x;
        int readPosition = writePosition - d;
        if (readPosition < 0)
            readPosition += size;
        if (++writePosition == size)
            writePosition = 0;
        return buffer[(size_t) readPosition];
    }

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int writePosition = 0;
};
} // namespace vantorelli
