#pragma once

// Mouse input made by the X server itself (XTest), so a plug-in window that another binary owns
// receives it exactly as it would from a real mouse. X11's headers stay inside FakeInput.cpp:
// their macros clash with JUCE's names.
namespace vantorelli::test
{
// False when no X display or no XTest extension is available.
bool fakeInputAvailable();

// Makes X protocol errors harmless for the rest of the process. Without a window manager some
// window-type atoms do not exist, and the host's and the plug-in's JUCE copies each install
// and remove their own error handler, so the default one (which exits) can end up in charge.
void ignoreXErrors();

// Moves the pointer to a screen position and clicks the left button there.
bool fakeLeftClick (int screenX, int screenY);
} // namespace vantorelli::test
