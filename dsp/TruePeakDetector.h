#pragma once

namespace vantorelli
{
// Estimates the magnitude of the signal between samples. The input is interpolated at a quarter,
// half and three quarters of the way between the samples 12 and 11 samples back, and a parabola
// through three neighbouring values refines a local maximum. The estimate therefore lags the
// input by 12 samples.
class TruePeakDetector
{
public:
    static constexpr int numTaps = 24;
    static constexpr int numPhases = 3;
    static constexpr int delaySamples = 12;

    using PhaseCoefficients = float[numPhases][numTaps];

    // The same filters with every tap repeated four times, for processBlock.
    struct BlockCoefficients
    {
        alignas (16) float taps[numPhases][numTaps][4];
    };

    // Fills the three fractional-delay filters (Kaiser-windowed sinc, unit gain at DC).
    static void designPhaseCoefficients (PhaseCoefficients& coefficients);
    static void spreadForBlocks (const PhaseCoefficients& coefficients, BlockCoefficients& spread);

    void reset() noexcept;

    // One input sample in, the estimate out.
    float processSample (float x, const PhaseCoefficients& phaseCoefficients) noexcept;

    // processSample over a block, with identical results: estimates[i] is the result for
    // input[i]. Four samples at a time where it can, eight with wide (only where the CPU has AVX2).
    void processBlock (const float* input, float* estimates, int numSamples,
                       const BlockCoefficients& coefficients, bool wide = false) noexcept;

    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        v.history (history, historyLength, historyFill, numTaps - 1);
        v (previousPhase3), v (previousEstimate);
    }

private:
    static constexpr int historyLength = 256;

    // The inputs in arrival order; historyFill is where the next one goes and the numTaps - 1
    // before it are always present, so every window of numTaps samples is contiguous. When full,
    // the newest numTaps - 1 move to the front.
    alignas (16) float history[historyLength] {};
    int historyFill = numTaps - 1;
    float previousPhase3 = 0.0f;
    float previousEstimate = 0.0f;

    // Estimate for the window starting at history[first], taps read with the given stride.
    template <int stride>
    float estimateOne (int first, const float* taps) noexcept;
    void wrapHistory() noexcept;
};
} // namespace vantorelli
