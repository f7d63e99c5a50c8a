/*
 * The colours as ARGB words, as juce::Colour reads them from a uint32. Each body is paired with
 * the highlight it fades towards in BarButton's schemes, alongside the separate text greys.
 */
#pragma once

#include <juce_core/juce_core.h>

// The palette of the bar buttons, which the dialogs and the interface-size menu share.
namespace BarColours
{
inline constexpr juce::uint32 darkBody = 0xFF2D2D2D;
inline constexpr juce::uint32 darkHighlight = 0xFF4C4C4C;
inline constexpr juce::uint32 plainBody = 0xFF383838;
inline constexpr juce::uint32 redBody = 0xFF8E232F;
inline constexpr juce::uint32 redHighlight = 0xFFC84D5D;
inline constexpr juce::uint32 pinkHighlight = 0xFFD67A85;
inline constexpr juce::uint32 orangeBody = 0xFFF15A29;
inline constexpr juce::uint32 orangeHighlight = 0xFFF57A51;
inline constexpr juce::uint32 lightOrangeHighlight = 0xFFFFA07A;
inline constexpr juce::uint32 magenta = 0xFFD368AC;
inline constexpr juce::uint32 lightMagentaHighlight = 0xFFDC91C2;
inline constexpr juce::uint32 white = 0xFFFFFFFF;
inline constexpr juce::uint32 lightText = 0xFFF2F0E9;
inline constexpr juce::uint32 darkText = 0xFF1C1C1C;
inline constexpr juce::uint32 greyText = 0xFF8E8E8E;
// The only entry whose alpha byte is below FF, so the disabled display body lets what lies behind
// it show through.
inline constexpr juce::uint32 displayBody = 0x8C2D2D2D;
} // namespace BarColours
