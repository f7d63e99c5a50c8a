/*
 * Implements the tuning store's constructor, clamped setters and per-mode accessors. Each setter
 * tests for a finite value, clamps it to a fixed range and stores it with a relaxed store. The
 * per-mode tables are reached only after a range check on the clip mode.
 */
#include "dsp/DspTuning.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
namespace
{
bool isValidMode (int mode) noexcept { return mode >= 0 && mode < numClipModes; }

// A NaN or infinity leaves the old value. For example, setRectifierAmount (0.9) stores 0.5.
void storeClamped (std::atomic<float>& target, float value, float low, float high) noexcept
{
    if (std::isfinite (value))
        target.store (std::clamp (value, low, high), std::memory_order_relaxed);
}

// Returns the stored value so the caller can show what was kept. setModeEqScale (3, 7) stores and
// returns 5, while mode 10 or a NaN returns 0 and stores nothing.
float storeModeValue (std::array<std::atomic<float>, numClipModes>& table, int mode, float value,
                      float low, float high) noexcept
{
    if (! isValidMode (mode) || ! std::isfinite (value))
        return 0.0f;

    // The finiteness test must come first, because std::clamp lets a NaN through unchanged.
    const float clamped = std::clamp (value, low, high);
    table[(size_t) mode].store (clamped, std::memory_order_relaxed);
    return clamped;
}

float readModeValue (const std::array<std::atomic<float>, numClipModes>& table, int mode, float outside) noexcept
{
    return isValidMode (mode) ? table[(size_t) mode].load (std::memory_order_relaxed) : outside;
}
} // namespace

DspTuning::DspTuning() noexcept
{
    // Atomics cannot be copied, so the tables are filled one value at a time from kModeTrimDb and
    // the fixed starting points.
    for (size_t mode = 0; mode < (size_t) numClipModes; ++mode)
    {
        modeTrimOffsetDb[mode].store (0.0f, std::memory_order_relaxed);
        modeTrimDb[mode].store (kModeTrimDb[mode], std::memory_order_relaxed);
        // The tone scale starts at 2, which lies inside the setter's [1, 5] range.
        modeEqScale[mode].store (2.0f, std::memory_order_relaxed);
    }
}

float DspTuning::getModeTrimOffsetDb (int mode) const noexcept { return readModeValue (modeTrimOffsetDb, mode, 0.0f); }
float DspTuning::getModeTrimDb (int mode) const noexcept       { return readModeValue (modeTrimDb, mode, 0.0f); }
float DspTuning::getModeEqScale (int mode) const noexcept      { return readModeValue (modeEqScale, mode, 1.0f); }

void DspTuning::setExciterAmount (float value) noexcept      { storeClamped (exciterAmount, value, 0.0f, 1.0f); }
void DspTuning::setRectifierAmount (float value) noexcept    { storeClamped (rectifierAmount, value, 0.0f, 0.5f); }
void DspTuning::setTransientAmount (float value) noexcept    { storeClamped (transientAmount, value, 0.0f, 4.0f); }
void DspTuning::setPreClipHighPassHz (float value) noexcept  { storeClamped (preClipHighPassHz, value, 0.0f, 500.0f); }
void DspTuning::setPostClipHighPassHz (float value) noexcept { storeClamped (postClipHighPassHz, value, 0.0f, 500.0f); }
void DspTuning::setStereoMismatch (float value) noexcept     { storeClamped (stereoMismatch, value, 0.0f, 0.05f); }
void DspTuning::setSaturationPush (float value) noexcept     { storeClamped (saturationPush, value, 0.0f, 8.0f); }

float DspTuning::setModeTrimOffsetDb (int mode, float dB) noexcept { return storeModeValue (modeTrimOffsetDb, mode, dB, -6.0f, 6.0f); }
float DspTuning::setModeTrimDb (int mode, float dB) noexcept       { return storeModeValue (modeTrimDb, mode, dB, -12.0f, 6.0f); }
float DspTuning::setModeEqScale (int mode, float scale) noexcept   { return storeModeValue (modeEqScale, mode, scale, 1.0f, 5.0f); }
} // namespace vantorelli
