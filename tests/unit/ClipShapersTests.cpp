/*
 * Checks the clip shapers' free functions against numbers and formulas written out here: the drive
 * curves, rate adjustment of one-pole coefficients, the per-mode shaper coefficients and the ten
 * mode curves. referenceCurve restates each mode's curve in double precision for one sample taken
 * from a zeroed state. The tests compare applyModeCurve with it at chosen points and over a dense
 * sweep of inputs. The last tests cover behaviour that depends on state: the tube bias at zero
 * input, and one-pole memories that carry from one call to the next.
 */
#include "dsp/ClipShapers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vantorelli;

TEST (ClipShapers, DriveCurvesReachTheKneeAtHalfAndOneAtFullDrive)
{
    // Drive 50 % is 0.25 after the drive law: U = 0.14, wet = 0.225; at 100 % both are 1.
    EXPECT_FLOAT_EQ (driveAmountCurve (0.25f), 0.14f);
    // At zero drive the mix curve is exactly 0, so no wet signal reaches the output.
    EXPECT_FLOAT_EQ (driveMixCurve (0.25f), 0.225f);
    EXPECT_FLOAT_EQ (driveAmountCurve (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (driveMixCurve (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (driveEqCurve (0.5f), 0.38f);
    EXPECT_EQ (driveMixCurve (0.0f), 0.0f);

    // Above half travel the curve rises from the knee to 1 as ((x - 0.5) / 0.5)^power: x 0.75
    // gives 0.5^1.35, x 0.9 gives 0.8^1.85, x 0.6 gives 0.2.
    const struct { float x, knee, power; double expected; } cases[] = {
        { 0.75f, 0.45f, 1.35f, 0.45 + 0.55 * std::pow (0.5, 1.35) },
        { 0.9f, 0.28f, 1.85f, 0.28 + 0.72 * std::pow (0.8, 1.85) },
        { 0.6f, 0.5f, 0.0f, 0.5 + 0.5 * std::pow (0.2, 0.05) }, // the power never drops below 0.05
        { 2.0f, 1.5f, 1.0f, 1.0 },                              // x and knee are clamped to [0, 1]
        { -1.0f, 0.5f, 1.0f, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (driveCurve (c.x, c.knee, c.power), c.expected, 1e-6) << c.x;
}

TEST (ClipShapers, CoefficientsFollowTheRate)
{
    EXPECT_EQ (rateAdjustCoefficient (0.965f, 44100.0f), 0.965f);
    // The exponent is 44100 / rate, here 44100 / 48000 = 0.91875, so a one-pole coefficient keeps
    // its time constant in seconds at any rate.
    EXPECT_NEAR (rateAdjustCoefficient (0.965f, 48000.0f), std::pow (0.965, 0.91875), 1e-6);
    // A rate of 0 is raised to 1 Hz, giving the exponent 44100 and a result near zero, hence the
    // tiny tolerance.
    EXPECT_NEAR (rateAdjustCoefficient (0.5f, 0.0f), std::pow (0.5, 44100.0), 1e-30); // rate floor of 1 Hz

    // Drive 0 with the shaper enabled: the amount U is 0, so every U-dependent term takes its base
    // value. These are the same constants as mode 3 of referenceCurve, with the one-pole
    // coefficients raised to 0.91875 for 48 kHz and the gain left unadjusted.
    const auto tape = computeModeShaperCoefficients (0.0f, true, 3, 48000.0f);
    EXPECT_NEAR (tape.lowPassCoefficient, std::pow (0.965, 0.91875), 1e-6);
    EXPECT_NEAR (tape.memoryCoefficient, std::pow (0.9975, 0.91875), 1e-6);
    EXPECT_NEAR (tape.tapeSlewCoefficient, std::pow (std::exp (-0.68) * 0.1, 0.91875), 1e-6);
    EXPECT_NEAR (tape.gainPos, 2.15, 1e-6);
    EXPECT_NEAR (tape.normPos, std::atan (2.15), 1e-6);

    // Mode 9 at full drive and 44.1 kHz, with no rate adjustment: memory 0.99 - 0.03 = 0.96,
    // positive gain 7 + 5 = 12, negative gain 9 + 8 = 17.
    const auto crush = computeModeShaperCoefficients (1.0f, true, 9, 44100.0f);
    EXPECT_EQ (crush.wetMix, 1.0f);
    EXPECT_EQ (crush.driveAmount, 1.0f);
    EXPECT_NEAR (crush.memoryCoefficient, 0.96, 1e-6);
    EXPECT_NEAR (crush.gainPos, 12.0, 1e-5);
    EXPECT_NEAR (crush.gainNeg, 17.0, 1e-5);
    EXPECT_NEAR (crush.normNeg, std::tanh (17.0), 1e-6);

    // With the shaper disabled, wet mix and drive amount are 0 whatever the drive.
    const auto off = computeModeShaperCoefficients (1.0f, false, 9, 44100.0f);
    EXPECT_EQ (off.wetMix, 0.0f);
    EXPECT_EQ (off.driveAmount, 0.0f);
}

// Every mode's curve written out again in double precision, from a state at rest, with all switches
// on and the default amounts, at 44.1 kHz (no rate adjustment).
double referenceCurve (int mode, double Q, double R, double slew, double U)
{
    // Z is the input clamped to [-1, 1], the dry path that several modes blend back in.
    const double Z = std::clamp (Q, -1.0, 1.0);
    const auto clampUnit = [] (double v) { return std::clamp (v, -1.0, 1.0); };
    // Normalised tanh: nt(1, k) is 1 for any k, so the curves meet full scale at full-scale input.
    const auto nt = [] (double x, double k) { return std::tanh (k * x) / std::tanh (k); };
    // Shifts the input by a bias, uses kp above zero and kn below, then subtracts nt(bias, kp) so
    // that a zero input still gives zero.
    const auto biased = [&] (double x, double bias, double kp, double kn)
    {
        const double a = x + bias;
        return (a >= 0 ? nt (a, kp) : nt (a, kn)) - nt (bias, kp);
    };

    switch (mode)
    {
        // Mode 0 is the plain clamp.
        case 0: return Z;
        case 1:
        {
            const double h = nt (Q, 2.35 * U + 1.15);
            return 0.25 * std::tanh ((0.75 * U + 1.05) * h) + 0.75 * h;
        }
        case 2:
        {
            const double o = (0.25 * U + 0.12) * R;
            const double bias = (0.075 * U + 0.025) * R + 0.045;
            return clampUnit (biased (Q, bias, 2.4 * U + 2 + o, 3.6 * U + 2.8 + 1.35 * o));
        }
        case 3:
        {
            // From rest a one-pole low-pass outputs (1 - coefficient) × Q on its first sample,
            // which is how each state term reduces to a constant here.
            const double lp = (1 - (0.965 - 0.045 * U)) * Q;
            double u = Q + (0.35 * U + 0.12) * (Q - lp);
            u += (0.12 * U + 0.025) * (1 - (0.9975 - 0.006 * U)) * u;
            const double k = 4 * U + 2.15;
            const double w = std::exp (-((1 - U) * 0.5 + 0.18)) * (0.35 * U + 0.1);
            double t = (1 - w) * std::atan (k * u) / std::atan (k);
            t -= (0.12 * U + 0.05) * (Q - lp);
            return clampUnit (t);
        }
        case 4:
        {
            const double bias = (0.045 * U + 0.015) * R + 0.035 * U + 0.018;
            const double a = biased (Q, bias, 5.5 * U + 5, 7 * U + 7.5);
            const double w = 0.22 * U + 0.18;
            return clampUnit ((1 - w) * a + w * Z);
        }
        case 5:
        {
            // The slope scales the positive-side gain, clamped so it cannot exceed 1.
            const double P = std::clamp ((5 * U + 3) * slew, 0.0, 1.0);
            const double kp = 5 * P + 3 + 4 * U + (0.35 * U + 0.35) * R;
            const double bias = (0.035 * U + 0.01) * R + 0.045 * U + 0.025;
            return clampUnit (biased (Q, bias, kp, (0.25 * U + 1) * kp));
        }
        case 6:
        {
            const double n = std::clamp ((1.8 * U + 1.4) * R, 0.0, 1.0);
            const double D = (0.25 * n + Q) * (1 - (0.998 - 0.006 * U));
            const double W = 2.5 * U + 2.1 + 0.35 * n;
            double B = nt ((0.18 * U + 0.08) * D + Q, W);
            B += (1 - std::abs (B)) * (0.1 * U + 0.025) * D;
            return clampUnit (B);
        }
        case 7:
        {
            const double a = nt (Q, 3.2 * U + 3.6);
            const double M = std::clamp ((4 * U + 2) * slew, 0.0, 1.0);
            const double L = std::clamp (0.28 * U + 0.42 + 0.18 * M, 0.0, 1.0);
            double G = (1 - L) * a + L * Z;
            G += (1 - std::abs (G)) * (0.045 * U + 0.012) * (1 - (0.992 - 0.01 * U)) * G;
            return clampUnit (G);
        }
        case 8:
        {
            const double lp = (1 - (0.985 - 0.04 * U)) * Q;
            const double K = 0.45;
            return clampUnit (nt ((0.45 * K + 0.15 + 0.65 * U) * (Q - lp) + Q, 4 * U + 4.5)
                              - (0.31 * K + 0.08 + 0.28 * U) * (Q - lp));
        }
        default:
        {
            const double b = 0.12 * U + 0.09 + (0.055 * U + 0.02) * R;
            // The |Q| term adds the same amount for either sign, which makes the curve asymmetric
            // before the separate positive and negative gains.
            double a = std::abs (Q) * (0.38 * U + 0.18 + 0.18 * R * U + 0.08 * R) + Q + b;
            a += (0.18 * U + 0.05) * (1 - (0.99 - 0.03 * U)) * a;
            const double k = 7 * U + 5, kn = 9 * U + 8;
            const double g = a >= 0 ? nt (a, k) : nt (a, kn);
            const double w = 0.35 * U + 0.2;
            return clampUnit ((1 - w) * (g - nt (b, k)) + w * Z);
        }
    }
}

TEST (ClipShapers, EveryModeCurveMatchesItsFormula)
{
    ShaperSettings settings;
    settings.rate = 44100.0f;
    settings.dcBlockerPole = 0.99f; // the blocker's first output from rest is its input either way

    const float inputs[] = { -2.7f, -1.2f, -0.4f, 0.0f, 0.05f, 0.6f, 1.0f, 2.2f };
    const struct { float drive; float envelope; float slew; } conditions[] = {
        { 1.0f, 0.5f, 0.1f },   // full drive
        { 0.25f, 0.9f, 0.02f }, // Drive 50 %
        { 0.6f, 0.0f, 0.3f },   // no envelope, steep slope
    };

    for (int mode = 0; mode < 10; ++mode)
        for (const auto& condition : conditions)
            for (float q : inputs)
            {
                // c.driveAmount is passed as U below, so the reference follows the same drive law
                // as the code under test.
                const auto c = computeModeShaperCoefficients (condition.drive, true, mode, 44100.0f);
                // A fresh zeroed state for every point keeps each call at rest, as referenceCurve
                // assumes.
                float modeState[numModeStateSlots] {};
                const float z = std::clamp (q, -1.0f, 1.0f);
                const float y = applyModeCurve (mode, q, z, condition.envelope, condition.slew, c, settings, modeState);
                EXPECT_NEAR (y, referenceCurve (mode, q, condition.envelope, condition.slew, c.driveAmount), 2e-6)
                    << "mode " << mode << " drive " << condition.drive << " q " << q;
            }
}

TEST (ClipShapers, CurvesStayWithinOneMillionthOfTheExactFormulaOverTheirWholeRange)
{
    ShaperSettings settings;
    double worst = 0.0;
    int worstMode = -1;

    for (int mode = 0; mode < 10; ++mode)
        for (float drive : { 0.05f, 0.25f, 0.5f, 0.8f, 1.0f })
        {
            const auto c = computeModeShaperCoefficients (drive, true, mode, 44100.0f);

            for (float envelope : { 0.0f, 0.3f, 1.0f })
                for (int i = -3000; i <= 3000; ++i)
                {
                    // 6001 inputs from -3 to 3 in steps of 0.001, for each of five drives and
                    // three envelope levels, with a fixed slope of 0.05.
                    const float q = (float) i * 0.001f;
                    float modeState[numModeStateSlots] {};
                    const float y = applyModeCurve (mode, q, std::clamp (q, -1.0f, 1.0f), envelope, 0.05f, c, settings, modeState);
                    const double error = std::abs (y - referenceCurve (mode, q, envelope, 0.05, c.driveAmount));

                    // Keeps only the largest error and its mode, so a failure names the worst
                    // offender.
                    if (error > worst)
                    {
                        worst = error;
                        worstMode = mode;
                    }
                }
        }

    EXPECT_LE (worst, 1.0e-6) << "mode " << worstMode;
}

TEST (ClipShapers, TubeWithoutBiasPassesThroughTheOrigin)
{
    ShaperSettings settings;
    settings.staticBias = settings.dynamicBias = false;
    const auto c = computeModeShaperCoefficients (1.0f, true, 2, 44100.0f);
    float modeState[numModeStateSlots] {};
    // Mode 2 at full drive with both biases off maps zero to exactly zero.
    EXPECT_EQ (applyModeCurve (2, 0.0f, 0.0f, 0.7f, 0.0f, c, settings, modeState), 0.0f);

    // With the static bias on, silence stays silence too (the bias is subtracted again).
    settings.staticBias = true;
    // A fresh state, so nothing stored by the first call can shift the second result.
    float freshState[numModeStateSlots] {};
    EXPECT_NEAR (applyModeCurve (2, 0.0f, 0.0f, 0.7f, 0.0f, c, settings, freshState), 0.0f, 1e-7);
}

TEST (ClipShapers, ModeMemoriesCarryOverBetweenSamples)
{
    // Tape's low-pass and memory, and the one-pole DC blocker of Tube, are one-pole states.
    ShaperSettings settings;
    // From rest the blocker passes its first input whole; with a pole of 0.5 a second, identical
    // input leaves only the pole term.
    settings.dcBlockerPole = 0.5f;
    const auto tube = computeModeShaperCoefficients (1.0f, true, 2, 44100.0f);
    float st[numModeStateSlots] {};
    const float first = applyModeCurve (2, 0.5f, 0.5f, 0.0f, 0.0f, tube, settings, st);
    const float second = applyModeCurve (2, 0.5f, 0.5f, 0.0f, 0.0f, tube, settings, st);
    EXPECT_NEAR (second, 0.5f * first, 1e-7); // y = pole y' + (v - v'), v unchanged

    settings.memory = false;
    const auto iron = computeModeShaperCoefficients (1.0f, true, 6, 44100.0f);
    float ironState[numModeStateSlots] {};
    // A stored memory of 0.3 is set by hand so that any update would show.
    ironState[memoryState] = 0.3f;
    applyModeCurve (6, 0.5f, 0.5f, 0.2f, 0.0f, iron, settings, ironState);
    EXPECT_EQ (ironState[memoryState], 0.3f); // read, not updated, with MEMORY off
}
} // namespace
