#pragma once

namespace vantorelli
{
// Watches one channel for an output held at a constant offset while the dry input moves (or is
// silent), which no healthy setting of the chain produces.
class StuckOutputDetector
{
public:
    // Values that depend on the host's rate; compute once per block.
    struct Settings
    {
        int triggerLength = 1024;        // consecutive stuck samples that fire
        float meanCoefficient = 0.0f;    // one-pole, 40 ms
        float deviationCoefficient = 0.0f; // one-pole, 12 ms

        // A rate that is not above 0 counts as 44100.
        static Settings forHostRate (double hostRate) noexcept;
    };

    // Zeroes every value.
    void reset() noexcept;

    // One output sample and its dry input sample. Pairs with a non-finite value are skipped.
    // Returns true when the stuck count has reached the trigger length.
    bool process (float output, float dry, const Settings& settings) noexcept;

    // Runs process over a block; true when the count reached the trigger length at any sample.
    bool processBlock (const float* output, const float* dry, int numSamples, const Settings& settings) noexcept;

    // processBlock for a left and a right detector at once, with identical results; true when
    // either fired.
    static bool processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                    const float* outputLeft, const float* dryLeft,
                                    const float* outputRight, const float* dryRight,
                                    int numSamples, const Settings& settings) noexcept;

    int getStuckCount() const noexcept { return state.stuckCount; }

private:
    struct State
    {
        float outputMean = 0.0f;      // one-pole 40 ms
        float outputDeviation = 0.0f; // distance from the mean, one-pole 12 ms
        float outputChange = 0.0f;    // sample-to-sample change, one-pole 12 ms
        float dryMean = 0.0f;
        float dryDeviation = 0.0f;
        float dryChange = 0.0f;
        float previousOutput = 0.0f;
        float previousDry = 0.0f;
        int stuckCount = 0; // consecutive stuck samples, capped at the trigger length
    };

    State state;

    static bool step (State& s, float output, float dry, const Settings& settings) noexcept;
};
} // namespace vantorelli
