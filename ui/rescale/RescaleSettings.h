#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The interface sizes and the small per-product file that remembers the chosen one.
namespace nvxRescale
{
// Interface sizes in per cent of the content's own size, ascending.
inline constexpr std::array<std::int32_t, 4> scaleTable { 75, 100, 150, 200 };
inline constexpr std::int32_t defaultPercent = 100;

bool isInScaleTable (int percent) noexcept;

// percent x size / 100, truncated: the integer rule every size computation follows.
inline int scaledSize (int size, int percent) noexcept { return percent * size / 100; }

// "<settingsName>.settings" in the maker's folder, e.g. Rescale-VANTORELLI.settings.
juce::File getSettingsFile (const juce::String& settingsName);

// The stored "percent" when it is one of the table's sizes, otherwise 100. The file is read only
// when it is a regular file of at most 4 KiB holding a plain properties document.
int readSavedPercent (const juce::File& settingsFile);

// Replaces the file atomically with a properties document holding "percent".
bool writeSavedPercent (const juce::File& settingsFile, int percent);
} // namespace nvxRescale
