/*
 * Keeps the developer-page voicing values as separate atomics. The switches and amounts get their
 * defaults in place, and three per-clip-mode tables (trim offset, trim and tone scale) are filled
 * by the constructor. Setters for amounts and per-mode values validate and clamp in the .cpp,
 * while the boolean setters store what they are given. Every getter is one relaxed load, so the
 * audio thread reads without locking, and nothing ties one value's update to another's.
 */
#pragma once

#include <array>
#include <atomic>

#include "common/ParameterIds.h"

namespace vantorelli
{
// Default output trim per clip mode, dB (Hard .. Crush).
inline constexpr std::array<float, numClipModes> kModeTrimDb {
    -4.7f, -4.9f, -3.6f, -6.8f, -2.3f, 0.7f, -5.1f, -4.7f, -8.55f, -0.3f
};

// Voicing values of the developer page. Written on the message thread, read by the audio thread
// once per sub-block; every value stands alone, so relaxed atomics are enough.
class DspTuning
{
public:
    // Gives every mode a trim offset of 0 dB, its trim from kModeTrimDb and a tone scale of 2.
    DspTuning() noexcept;

    // Each load stands alone, so two switches read in one sub-block may show only half of a change
    // made on the message thread.
    bool isMemoryEnabled() const noexcept        { return memoryEnabled.load (std::memory_order_relaxed); }
    bool isSlewEnabled() const noexcept          { return slewEnabled.load (std::memory_order_relaxed); }
    bool isDriveShapingEnabled() const noexcept  { return driveShapingEnabled.load (std::memory_order_relaxed); }
    bool isStaticBiasEnabled() const noexcept    { return staticBiasEnabled.load (std::memory_order_relaxed); }
    bool isDynamicBiasEnabled() const noexcept   { return dynamicBiasEnabled.load (std::memory_order_relaxed); }
    bool isTransientEnabled() const noexcept     { return transientEnabled.load (std::memory_order_relaxed); }
    bool isDeltaEnabled() const noexcept         { return deltaEnabled.load (std::memory_order_relaxed); }

    float getExciterAmount() const noexcept      { return exciterAmount.load (std::memory_order_relaxed); }
    float getRectifierAmount() const noexcept    { return rectifierAmount.load (std::memory_order_relaxed); }
    float getTransientAmount() const noexcept    { return transientAmount.load (std::memory_order_relaxed); }
    float getPreClipHighPassHz() const noexcept  { return preClipHighPassHz.load (std::memory_order_relaxed); }
    float getPostClipHighPassHz() const noexcept { return postClipHighPassHz.load (std::memory_order_relaxed); }
    float getStereoMismatch() const noexcept     { return stereoMismatch.load (std::memory_order_relaxed); }
    float getSaturationPush() const noexcept     { return saturationPush.load (std::memory_order_relaxed); }

    // Outside modes 0..9: trim offset and trim read 0 dB, the tone scale reads 1.
    float getModeTrimOffsetDb (int mode) const noexcept;
    // Until it is set, mode 3 reads -6.8 dB, its kModeTrimDb entry.
    float getModeTrimDb (int mode) const noexcept;
    float getModeEqScale (int mode) const noexcept;

    // Switches store the value as given, with no validation.
    void setMemoryEnabled (bool on) noexcept       { memoryEnabled.store (on, std::memory_order_relaxed); }
    void setSlewEnabled (bool on) noexcept         { slewEnabled.store (on, std::memory_order_relaxed); }
    void setDriveShapingEnabled (bool on) noexcept { driveShapingEnabled.store (on, std::memory_order_relaxed); }
    void setStaticBiasEnabled (bool on) noexcept   { staticBiasEnabled.store (on, std::memory_order_relaxed); }
    void setDynamicBiasEnabled (bool on) noexcept  { dynamicBiasEnabled.store (on, std::memory_order_relaxed); }
    void setTransientEnabled (bool on) noexcept    { transientEnabled.store (on, std::memory_order_relaxed); }
    void setDeltaEnabled (bool on) noexcept        { deltaEnabled.store (on, std::memory_order_relaxed); }

    // A NaN or infinite value is ignored; anything else is clamped to the value's range.
    void setExciterAmount (float value) noexcept;      // [0, 1]
    void setRectifierAmount (float value) noexcept;    // [0, 0.5]
    void setTransientAmount (float value) noexcept;    // [0, 4]
    void setPreClipHighPassHz (float value) noexcept;  // [0, 500]
    void setPostClipHighPassHz (float value) noexcept; // [0, 500]
    // Example: 0.2 is stored as 0.05, and -1 is stored as 0.
    void setStereoMismatch (float value) noexcept;     // [0, 0.05]
    void setSaturationPush (float value) noexcept;     // [0, 8]

    // Return the stored value; a non-finite value or a mode outside 0..9 changes nothing and returns 0.
    float setModeTrimOffsetDb (int mode, float dB) noexcept; // [-6, 6]
    // Example: setModeTrimDb (2, -20) stores -12 and returns -12.
    float setModeTrimDb (int mode, float dB) noexcept;       // [-12, 6]
    // A scale below 1 is raised to 1, so 0.5 becomes 1.
    float setModeEqScale (int mode, float scale) noexcept;   // [1, 5]

private:
    // Every switch starts on except delta.
    std::atomic<bool> memoryEnabled { true };
    std::atomic<bool> slewEnabled { true };
    std::atomic<bool> driveShapingEnabled { true };
    std::atomic<bool> staticBiasEnabled { true };
    std::atomic<bool> dynamicBiasEnabled { true };
    std::atomic<bool> transientEnabled { true };
    std::atomic<bool> deltaEnabled { false };

    // Each default lies inside its setter's range, so clamping would change none of them.
    std::atomic<float> exciterAmount { 0.45f };
    std::atomic<float> rectifierAmount { 0.18f };
    std::atomic<float> transientAmount { 1.0f };
    std::atomic<float> preClipHighPassHz { 0.0f };
    std::atomic<float> postClipHighPassHz { 0.0f };
    std::atomic<float> stereoMismatch { 0.0f };
    std::atomic<float> saturationPush { 2.5f };

    // These are filled in the constructor, not here, and are indexed from 0 to numClipModes - 1 to
    // match kModeTrimDb.
    std::array<std::atomic<float>, numClipModes> modeTrimOffsetDb;
    std::array<std::atomic<float>, numClipModes> modeTrimDb;
    std::array<std::atomic<float>, numClipModes> modeEqScale;
};
} // namespace vantorelli
