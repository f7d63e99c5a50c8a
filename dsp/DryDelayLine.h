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

    // A running position for callers that push one sample at a time; hand it back with finish.
    struct Tap
    {
        float* ring;
        int size, write, read;

        // Pushes x and returns the sample pushed d pushes earlier.
        float next (float x) noexcept
        {
            ring[write] = x;
            const float y = ring[read];
            if (++write == size)
                write = 0;
            if (++read == size)
                read = 0;
            return y;
        }
    };

    // Delays beyond the maximum are held at the maximum.
    Tap begin (int delaySamples) noexcept
    {
        const int size = static_cast<int> (buffer.size());
        const int d = std::clamp (delaySamples, 0, size - 1);
        int read = writePosition - d;
        if (read < 0)
            read += size;
        return { buffer.data(), size, writePosition, read };
    }

    void finish (const Tap& tap) noexcept { writePosition = tap.write; }

    // Pushes n samples and writes the samples d pushes older to out (in and out may be the same
    // array).
    void process (const float* in, float* out, int n, int delaySamples) noexcept
    {
        if (in == out)
        {
            Tap tap = begin (delaySamples);
            for (int j = 0; j < n; ++j)
                out[j] = tap.next (in[j]);
            finish (tap);
            return;
        }

        // Separate arrays: the first d outputs come from the ring, the rest are the input moved by
        // d; the ring then keeps the last pushes. The same samples as pushing one at a time.
        Tap tap = begin (delaySamples);
        const int size = tap.size;
        const int d = std::clamp (delaySamples, 0, size - 1);
        const int head = std::min (d, n);
        int read = tap.read;
        for (int j = 0; j < head; ++j)
        {
            out[j] = buffer[static_cast<size_t> (read)];
            if (++read == size)
                read = 0;
        }
        std::copy (in, in + (n - head), out + head);

        const int kept = std::min (n, size);
        int write = static_cast<int> ((static_cast<long long> (writePosition) + n - kept) % size);
        for (int j = n - kept; j < n;)
        {
            const int run = std::min (n - j, size - write);
            std::copy (in + j, in + j + run, buffer.begin() + write);
            j += run;
            write = (write + run) % size;
        }
        writePosition = static_cast<int> ((static_cast<long long> (writePosition) + n) % size);
    }

    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        v.uniform (buffer.data(), buffer.size());
        v.position (writePosition, buffer.size(), 1);
    }

private:
    std::vector<float> buffer = std::vector<float> (4, 0.0f);
    int writePosition = 0;
};
} // namespace vantorelli
