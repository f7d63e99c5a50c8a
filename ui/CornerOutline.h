#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace norvix::ui
{
// Radii in the order top-left, top-right, bottom-left, bottom-right.
using CornerRadii = std::array<float, 4>;

// The outline of a body whose corners are rounded one by one: a plain rectangle when no radius
// is above 0, else a rounded rectangle whose corner size is the largest radius, each corner
// rounded only when its own radius is above 0.
juce::Path makeCornerOutline (juce::Rectangle<float> bounds, const CornerRadii& radii);

// Rebuilds `outline` only when it is stale or the bounds or radii moved since it was made.
void refreshCornerOutline (juce::Path& outline, std::array<float, 4>& cachedBounds, CornerRadii& cachedRadii,
                           bool& outlineValid, juce::Rectangle<float> bounds, const CornerRadii& radii);
} // namespace norvix::ui
