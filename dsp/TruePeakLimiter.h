#pragma once

#include "dsp/LookaheadGainSmoother.h"
#include "dsp/TruePeakDetector.h"

#include <cstdint>
#include <vector>

namespace vantorelli
{
// One host-rate frame waiting in the lookahead ring, with the controls that were in force when
// it entered, so that ceiling, output gain and the dual-mono flag stay aligned with the audio.
struct DelayedFrame
{
    float left = 0.0f;
    float right = 0.0f;
    float ceiling = 1.0f; // linear
    float outputGain = 1.0f;
    bool dualMono = false;
};

// Lookahead ceiling limiter working on inter-sample peak estimates. Its lookahead is the latency
// it adds: every frame leaves exactly getLookahead() samples after it entered.
class TruePeakLimiter
{
public:
    // Smallest gains applied over a block, per channel (1 for an empty block).
    struct BlockGains
    {
        float left = 1.0f;
        float right = 1.0f;
    };

    // max(13, ceil(rate x 0.002)) samples; a rate that is not positive and finite counts as 44100.
    static int lookaheadForRate (double sampleRate) noexcept;

    // 20 log10(gain), floored at -60 dB (a gain of 0 gives -60).
    static float gainToReductionDb (float gain) noexcept;

    // Ready for 44100 Hz until the first prepare.
    TruePeakLimiter();

    // Sizes the ring and the smoothers for the rate, designs the phase filters and resets.
    // Allocates: call from prepareToPlay only.
    void prepare (double sampleRate);

    // Clears the ring, both detectors and the three smoothers. Real-time safe.
    void reset() noexcept;

    int getLookahead() const noexcept { return static_cast<int> (ring.size()); }

    // Limits numSamples host-rate frames in place. On entry left/right hold the signal after the
    // post-clip mid/side stage; on return they hold the signal of getLookahead() samples earlier,
    // limited to the ceiling it entered with and multiplied by its output gain.
    // right == nullptr is a mono block: 0 enters the right-hand side and nothing is written back.
    // ceilingPerSample (linear, > 0) and outputGainPerSample hold one value per frame; dualMono
    // applies to every frame of the block. Real-time safe.
    BlockGains process (float* left, float* right, const float* ceilingPerSample,
                        const float* outputGainPerSample, bool dualMono, int numSamples) noexcept;

    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        const auto n = ring.size();
        v.uniform (ring.data(), n, [] (const DelayedFrame& f) { return f.left; });
        v.uniform (ring.data(), n, [] (const DelayedFrame& f) { return f.right; });
        v.uniform (ring.data(), n, [] (const DelayedFrame& f) { return f.ceiling; });
        v.uniform (ring.data(), n, [] (const DelayedFrame& f) { return f.outputGain; });
        v.uniform (ring.data(), n, [] (const DelayedFrame& f) { return f.dualMono; });
        v.position (ringIndex, n, 1);
        for (auto* detector : { &leftDetector, &rightDetector })
            detector->visitRestState (v);
        for (auto* smoother : { &leftSmoother, &rightSmoother, &linkedSmoother })
            smoother->visitRestState (v);
        v (releaseCoefficient);
    }

private:
    LookaheadGainSmoother leftSmoother, rightSmoother, linkedSmoother;
    TruePeakDetector leftDetector, rightDetector;
    TruePeakDetector::PhaseCoefficients phaseCoefficients {};
    TruePeakDetector::BlockCoefficients blockCoefficients {};
    std::vector<DelayedFrame> ring;
    std::uint64_t ringIndex = 0; // next entry to read and overwrite, kept inside [0, ring.size())
    float releaseCoefficient = 1.0f;
    bool wideKernels = false; // the detectors' AVX2 path, chosen in prepare from the CPU

    // Work arrays for one stretch of a block: the detectors, the gain computers and the ring each
    // run over the whole stretch in turn, keeping their state in registers.
    static constexpr int stretchLength = 64;
    float peaksLeft[stretchLength] {};
    float peaksRight[stretchLength] {};
    float targetsLeft[stretchLength] {};
    float targetsRight[stretchLength] {};
    float targetsLinked[stretchLength] {};
    float gainsLeft[stretchLength] {};
    float gainsRight[stretchLength] {};
    float gainsLinked[stretchLength] {};
    DelayedFrame leaving[stretchLength] {};
    float silence[stretchLength] {}; // the right channel of a mono block

    void processStretch (float* left, float* right, const float* ceilingPerSample,
                         const float* outputGainPerSample, bool dualMono, int numSamples,
                         BlockGains& smallest) noexcept;
};
} // namespace vantorelli
