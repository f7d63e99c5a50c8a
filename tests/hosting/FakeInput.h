#pragma once

// Mouse input delivered by the X server to one window and its children, so a plug-in window
// that another binary owns receives it as from a real mouse, whatever other windows on the
// same display (other tests run in parallel) are stacked above it. X11's headers stay inside
// FakeInput.cpp: their macros clash with JUCE's names.
namespace vantorelli::test
{
// False when no X display is available.
bool fakeInputAvailable();

// A left click at a position inside a window (its native handle), delivered to the innermost
// child window there.
bool fakeLeftClick (void* window, int x, int y);

// The same with the right button.
bool fakeRightClick (void* window, int x, int y);

// Turns the mouse wheel there; positive steps scroll down.
bool fakeWheel (void* window, int x, int y, int steps);
} // namespace vantorelli::test
