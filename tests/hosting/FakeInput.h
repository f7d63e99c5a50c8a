#pragma once

// Mouse input delivered by the X server to one window and its children, so a plug-in window
// that another binary owns receives it as from a real mouse, whatever other windows on the
// same display (other tests run in parallel) are stacked above it. X11's headers stay inside
// FakeInput.cpp: their macros clash with JUCE's names.
#include <initializer_list>

namespace vantorelli::test
{
// False when no X display is available.
bool fakeInputAvailable();

// A left click at a position inside a window (its native handle), delivered to the innermost
// child window there; modifier keys ("Alt_L") go down before it and up after it, as for fakeKey.
bool fakeLeftClick (void* window, int x, int y, std::initializer_list<const char*> modifiers = {});

// The same with the right button.
bool fakeRightClick (void* window, int x, int y);

// The focus-in event a window manager sends a window that has just been given the focus.
bool fakeFocusIn (void* window);

// A key pressed and released in a window, named as X names its key symbol ("a", "Right",
// "Tab"), with modifier keys ("Control_L", "Shift_L", "Alt_L") pressed before it and released
// after it, each as its own key event, the way a keyboard sends them.
bool fakeKey (void* window, const char* keyName, std::initializer_list<const char*> modifiers = {});

// One key event alone, with the time stamp given: a server repeating a held key sends a release
// and a press that share one.
bool fakeKeyEvent (void* window, const char* keyName, bool press, unsigned long time);

// Turns the mouse wheel there; positive steps scroll down.
bool fakeWheel (void* window, int x, int y, int steps);
} // namespace vantorelli::test
