#pragma once

#include <array>

// The fourteen parameters. A parameter's index in kTrackedParameterIds is its bit in every dirty
// mask and its place in every baseline; the host sees them in a different, fixed order.
namespace vantorelli
{
inline constexpr int numTrackedParameters = 14;

inline constexpr std::array<const char*, numTrackedParameters> kTrackedParameterIds {
    "Input", "Ceiling", "Output", "Drive", "ClipMode", "Oversampling", "DualMono",
    "MSPostClip", "SafeLimiterMode", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF", "Bypass"
};

enum class ClipModeChoice : int
{
    Hard = 0, Soft, Tube, Tape, Diode, FET, Iron, Console, Exciter, Crush
};

inline constexpr int numClipModes = 10;

enum class OversamplingChoice : int { ZERO = 0, HQ, ULTRA };

enum class SafeLimiterChoice : int { Off = 0, Safe, Aggro };

enum StateSlot : int { slotA = 0, slotB = 1 };
} // namespace vantorelli
