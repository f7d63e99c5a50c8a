#pragma once

#include "common/ParameterIds.h"

#include <juce_core/juce_core.h>

#include <array>

// The baseline blob: the normalised values a slot had when its preset was loaded or saved,
// one entry per tracked parameter:
//   "1BVQ", uint16 version (1), uint16 count, then per entry uint16 id length, UTF-8 id, float32,
// all little-endian.
namespace vantorelli::baseline
{
using Values = std::array<float, numTrackedParameters>;

inline constexpr juce::uint32 magic = 0x51564231; // the bytes "1BVQ"
inline constexpr int maxIdLength = 63;

// One entry per tracked parameter in table order; each value clamped to [0, 1].
juce::MemoryBlock encode (const Values& values);

// Index of a tracked parameter ID (exact text), or -1.
int indexOfTrackedId (const juce::String& id) noexcept;

// Forgiving reader for stored baselines: zeroes the values, then keeps every entry it could
// read before the first damaged one. False when the blob is unusable or damaged.
bool decodeLenient (const juce::MemoryBlock& blob, Values& values);

// All-or-nothing reader for host chunks: writes into the caller's prefilled values and fails on
// any damage, on trailing bytes, on conflicting repeats and when no tracked ID was present.
bool decodeStrict (const juce::MemoryBlock& blob, float* values);
} // namespace vantorelli::baseline
