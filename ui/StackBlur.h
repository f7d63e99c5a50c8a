#pragma once

#include <juce_graphics/juce_graphics.h>

// Stack Blur (Mario Klingemann) over 8-bit channels: a horizontal pass over every row, then a
// vertical pass over every column, repeating the edge pixel beyond either end. Radius 2..254.
void applyStackBlur (juce::Image& image, int radius);

void stackBlurSingleChannel (juce::Image& image, int radius);
void stackBlurRGB (juce::Image& image, int radius);
void stackBlurARGB (juce::Image& image, int radius);
