#pragma once

#include "dsp/BiquadSection.h"
#include "common/ParameterIds.h"

#include <array>

namespace vantorelli
{
class DspTuning;

struct ModeBell
{
    float gainDb, frequency, q;
};

struct ModeEq
{
    ModeBell a, b;
};

// Two peaking filters per mode; their gains grow with the drive (Hard .. Crush).
inline constexpr std::array<ModeEq, numClipModes> kModeEqTable { {
    { { 0.8f, 2800.0f, 0.65f }, { 0.0f, 1000.0f, 0.707f } },
    { { 0.0f, 1000.0f, 0.707f }, { -0.4f, 9000.0f, 0.65f } },
    { { 1.55f, 1500.0f, 0.5f }, { 0.0f, 1000.0f, 0.707f } },
    { { 2.1f, 100.0f, 0.5f }, { -1.3f, 10000.0f, 0.5f } },
    { { 1.8f, 1400.0f, 0.45f }, { 0.9f, 3500.0f, 0.55f } },
    { { 2.2f, 1900.0f, 0.3f }, { 0.0f, 1000.0f, 0.707f } },
    { { 2.4f, 80.0f, 0.5f }, { 0.0f, 1000.0f, 0.707f } },
    { { 1.4f, 3200.0f, 0.55f }, { -0.6f, 30.0f, 0.7f } },
    { { 3.2f, 94.0f, 0.3f }, { 2.8f, 5000.0f, 0.4f } },
    { { 2.4f, 1100.0f, 0.2f }, { 0.0f, 1000.0f, 0.707f } },
} };

// What the tone filters were last designed for; the rate -1 forces the next update to design.
struct ToneFilterCache
{
    float rate = -1.0f;
    int mode = -1;
    float gainA = 999.0f;
    float gainB = 999.0f;
    float lowPassHz = -1.0f;

    void invalidate() noexcept { *this = ToneFilterCache(); }
};

// The per-mode peaking filters and the Tape low-pass, one set per channel.
class ModeToneFilters
{
public:
    // Zeroes every state, forgets every design and invalidates the cache.
    void reset() noexcept;

    // Redesigns the filters for the mode at the given drive (already through driveEqCurve) when
    // anything moved; returns true when it designed.
    bool updateModeEqFilters (int mode, float eqDrive, float rate, const DspTuning& tuning) noexcept;

    // A section with a negligible state that its design forgets (see BiquadSection) is at rest
    // whatever that state is: it writes ±0 into the mix, whose DC-block stage turns a ±0 into +0, and
    // its first non-zero input makes it forget the state. Fed silence, such a state may circle for
    // ever near the underflow threshold; at rest it is neither compared nor moved on.
    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        for (auto* filters : { &modeBellA, &modeBellB, &tapeLowPass })
            for (auto& section : *filters)
            {
                const bool negligible = section.hasNegligibleState() && section.forgetsNegligibleState();
                v (negligible);
                section.visitRestState (v, ! negligible);
            }
        v (cache.rate), v (cache.mode), v (cache.gainA), v (cache.gainB), v (cache.lowPassHz);
    }

    std::array<BiquadSection, 2> modeBellA, modeBellB, tapeLowPass;
    ToneFilterCache cache;
};
} // namespace vantorelli
