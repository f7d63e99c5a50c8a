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

    // Pushes n samples and writes the samples d pushes older to out (in and out may be the same
    // array). Delays beyond the maximum are held at the maximum.
    void process (const float* in, float* out, int n, int delaySamples) noexcept
    {
        const int size = static_cast<int> (buffer.size());
        const int d = std::clamp (delaySamples, 0, size - 1);
        float* ring = buffer.data();
        int write = writePosition;
        int read = write - d;
        if (read < 0)
            read += size;

        for (int j = 0; j < n; ++j)
        {
            ring[write] = in[j];
            out[j] = ring[read];
            if (++write == size)
                write = 0;
            if (++read == size)
                read = 0;
        }
        writePosition = write;
    }

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int writePosition = 0;
};
} // namespace vantorelli
