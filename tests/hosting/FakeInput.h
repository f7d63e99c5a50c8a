#pragma once

// Mouse input made by the X server itself (XTest), so a plug-in window that another binary owns
// receives it exactly as it would from a real mouse. X11's headers stay inside FakeInput.cpp:
// their macros clash with JUCE's names.
namespace vantorelli::test
{
// False when no X display or no XTest extension is available.
bool fakeInputAvailable();

// Moves the pointer to a screen position and clicks the left button there.
bool fakeLeftClick (int screenX, int screenY);

// Turns the mouse wheel at a screen position; positive steps scroll down.
bool fakeWheel (int screenX, int screenY, int steps);
} // namespace vantorelli::test
