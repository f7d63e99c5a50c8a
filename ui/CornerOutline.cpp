/*
 * Builds the rounded body path and caches it: refreshCornerOutline compares the current bounds and
 * radii with the cached copies and rebuilds only when they differ or the caller cleared the valid
 * flag.
 */
#include "ui/CornerOutline.h"

#include <algorithm>

namespace norvix::ui
{
juce::Path makeCornerOutline (juce::Rectangle<float> bounds, const CornerRadii& radii)
{
    juce::Path path;
    // A single radius, the largest one, is used for every rounded corner, and each corner is only
    // switched on or off: radii {6, 0, 4, 0} round the top-left and bottom-left corners, both at
    // 6.
    const auto largest = *std::max_element (radii.begin(), radii.end());

    // All radii of 0 or less give a plain rectangle.
    if (largest <= 0.0f)
    {
        path.addRectangle (bounds);
        return path;
    }

    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                              largest, largest,
                              radii[0] > 0.0f, radii[1] > 0.0f, radii[2] > 0.0f, radii[3] > 0.0f);
    return path;
}

void refreshCornerOutline (juce::Path& outline, std::array<float, 4>& cachedBounds, CornerRadii& cachedRadii,
                           bool& outlineValid, juce::Rectangle<float> bounds, const CornerRadii& radii)
{
    const std::array<float, 4> boundsNow { bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight() };

    if (outlineValid && cachedBounds == boundsNow && cachedRadii == radii)
        return;

    outline = makeCornerOutline (bounds, radii);
    // The fill rule is set explicitly on each rebuilt path.
    outline.setUsingNonZeroWinding (true);
    cachedBounds = boundsNow;
    cachedRadii = radii;
    outlineValid = true;
}
} // namespace norvix::ui
