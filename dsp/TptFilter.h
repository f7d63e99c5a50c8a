#pragma once

#include <cmath>

namespace vantorelli
{
// One channel of a topology-preserving-transform state-variable filter (low-pass or high-pass),
// computing exactly what juce::dsp::StateVariableTPTFilter<float> computes, sample for sample,
// but inline: the output filters run on every sample of both channels.
class TptFilter
{
public:
    enum class Type { lowpass, highpass };

    void setType (Type newType) noexcept { type = newType; }
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }
    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }
    void setCutoffFrequency (float hz) noexcept
    {
        cutoffFrequency = hz;
        update();
    }
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    void reset() noexcept { s1 = s2 = 0.0f; }

    float processSample (float x) noexcept
    {
        const float yHP = h * (x - s1 * (g + R2) - s2);
        const float yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const float yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return type == Type::highpass ? yHP : yLP;
    }

private:
    void update() noexcept
    {
        constexpr double pi = 3.141592653589793238;
        g = static_cast<float> (std::tan (pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    Type type = Type::lowpass;
    double sampleRate = 44100.0;
    float cutoffFrequency = 1000.0f;
    float resonance = 0.70710678f;
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};
} // namespace vantorelli
