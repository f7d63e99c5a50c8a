#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class InteractiveSlider;

// The texts the editor's knobs, faders and clip-mode selector show and read back. They differ
// from the host-facing parameter texts: no space before the unit, "OFF" in capitals, "k" for
// thousands of hertz and no unit below.
namespace vantorelli
{
// -12.34 -> "-12.3dB"; -0.04 -> "0.0dB" (never a negative zero).
juce::String formatDecibels (double value);
// "OFF" at or below -60.5, else formatDecibels.
juce::String formatDecibelsWithOff (double value);
// 42.4 -> "42%".
juce::String formatPercent (double value);
// "OFF" below 4.999; 250 -> "250"; 1500 -> "1.50k"; 12000 -> "12.0k".
juce::String formatHighPassHz (double value);
// "OFF" from 19999; otherwise as formatHighPassHz without its "OFF".
juce::String formatLowPassHz (double value);
// "HARD" .. "CRUSH" for the value rounded to a whole mode.
juce::String formatClipMode (double value);

// The clip mode's name for an index; below 0 reads "HARD", above 9 "CRUSH".
juce::String clipModeName (int index);

// A typed number: digits, one "." or one "," (read as the decimal point, never both), a sign only
// first. Nothing else: no exponent, no units.
std::optional<double> parseNumber (const juce::String& text);

// Typed decibels, with or without a "dB" suffix in any case, clamped to the range; anything that
// is no number leaves the current value.
double parseDecibels (const juce::String& text, double currentValue, juce::Range<double> range);
// Typed percent, with or without a "%" suffix, clamped to 0..100.
double parsePercent (const juce::String& text, double currentValue);

// Installs the formatter and parser (where the control has one) of the parameter's control:
// "Input", "Output", "Ceiling", "Drive", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF" or
// "ClipMode". Returns false, touching nothing, for any other ID. The slider keeps these through
// its slider attachment (it reads its own textFromValue and valueFromText).
bool installValueTexts (InteractiveSlider& slider, const juce::String& parameterId);

// The clip-mode selector's own values, which its slider attachment replaces: call after
// attaching. Range 0..9 in whole steps, double-click (with its modifier) returns HARD.
void applyClipModeSelectorValues (juce::Slider& selector);

// The selector's value change: snaps a drag to the nearest whole mode (0..9) without
// notification and shows that mode's name in the label (without notification).
void handleClipModeSelectorChange (juce::Slider& selector, juce::Label& clipModeLabel);

// The caption labels under the controls: Jost 32 in accent red when big, else Montserrat Medium
// 18 in black; centred; mouse clicks pass through.
void styleCaptionLabel (juce::Label& label, const juce::String& text, bool big);
} // namespace vantorelli
