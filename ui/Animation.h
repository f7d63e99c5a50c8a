#pragma once

#include <algorithm>

// Small helpers shared by the animated widgets: every animation runs on a 16 ms timer and
// reads time through norvix::platform so tests can step it exactly.
namespace norvix::ui
{
inline constexpr int animationTickMs = 16;

inline float clamp01 (float v) noexcept { return std::clamp (v, 0.0f, 1.0f); }

// t x t x (3 - 2t): the easing of highlights, text swaps and modal transitions.
inline float smoothstep (float t) noexcept { return t * t * (3.0f - 2.0f * t); }
} // namespace norvix::ui
