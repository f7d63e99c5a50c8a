#pragma once

#include "dsp/ClipShapers.h"

namespace vantorelli
{
// The memoryless middle step of a mode's curve (memorylessCurve) for count stereo samples, four at a time
// on 256-bit registers. Compiled for x86-64-v3 in a file of its own: call it only where
// wideKernelsAvailable() held at preparation. Every lane performs the operations of the scalar form
// in the same order, so the results are those of the per-sample path between head and tail:
// normalised holds the inputs (left, right) before the push, envelope and slope the detector's
// values, out the head's values on entry (modes with a head), mismatchLeft/Right the
// stereo-mismatch factors; count at most 64. settings as ShaperSettings::fromTuning gives them
// (its amounts within their ranges: the clamps stay out of this file).
void computeMemorylessCurvesWide (int mode, const float (*normalised)[2], const float (*envelope)[2],
                                  const float (*slope)[2], int count, const ModeShaperCoefficients& c,
                                  const ShaperSettings& settings, float mismatchLeft, float mismatchRight,
                                  float (*out)[2]) noexcept;

// Crush's memoryless head input (crushHeadInput) for count stereo samples, four at a time, on the
// same inputs; push is 1 + drive amount x saturation push. Its memory then runs in order.
void computeCrushHeadInputsWide (const float (*normalised)[2], const float (*envelope)[2], int count,
                                 const CurveHeadTerms& terms, float push, float mismatchLeft, float mismatchRight,
                                 float (*out)[2]) noexcept;

// Tape's head inputs for count stereo samples, four at a time: the pushed input q into pushed and
// lowPassKeep x q into kept (tapeHeadMemory's inputs). Its low-pass and memory then run in order.
void computeTapeHeadInputsWide (const float (*normalised)[2], int count, float lowPassKeep, float push,
                                float mismatchLeft, float mismatchRight, float (*pushed)[2], float (*kept)[2]) noexcept;

// Tape's tail around its slew: computeMemorylessCurvesWide leaves Tape's curve times (1 - slew
// coefficient) when the slew is on (the slew's first product); after the slew in order, this takes
// the emphasis (aside) back out and clamps (tapeTailOutput), count stereo samples in place.
void finishTapeTailsWide (float (*curve)[2], const float (*aside)[2], int count, float driveAmount) noexcept;
} // namespace vantorelli
