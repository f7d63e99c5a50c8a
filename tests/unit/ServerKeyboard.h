#pragma once

#include <memory>

// The X server's own keyboard, pressed through XTest as a user's fingers press it: the server
// tracks the keys, repeats a held one with its own timer and sends the keys to the window that has
// its focus. Also a window of another client that can take that focus from ours, as a window
// manager hands it to a host's window. X11's headers stay inside ServerKeyboard.cpp: their macros
// clash with JUCE's names.
namespace vantorelli::test
{
class ServerKeyboard
{
public:
    ServerKeyboard();
    // Releases every key still held and puts the server's key repeat back as it was.
    ~ServerKeyboard();

    // False when no X display or no XTest is available.
    bool isAvailable() const;

    // Switches the server's key repeat on, with the delay before the first repeat and the time
    // between repeats, or off, for the life of this keyboard.
    bool repeatKeys (int delayMs, int intervalMs);
    bool repeatNoKeys();

    // Presses or releases the key of a key symbol named as X names it ("d", "x"). A press comes
    // at a later millisecond of the server's clock than this keyboard's last release, as a
    // finger's would: the toolkit takes a release and a press of one key with one time stamp for
    // a repeat.
    bool press (const char* keyName);
    bool release (const char* keyName);
    bool tap (const char* keyName) { return press (keyName) && release (keyName); }

    // Makes the key that types the first key symbol type the second one on every level instead,
    // as a layout without the first has it, until this keyboard goes ("d", "D").
    bool remapKey (const char* keyName, const char* newKeyName);

    // Whether any key types the key symbol on the server's current layout, at any level.
    bool hasKeyFor (const char* keyName);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

// A window of another client, standing in for a host's own window.
class OtherClientWindow
{
public:
    OtherClientWindow();
    ~OtherClientWindow();

    bool isAvailable() const;

    // Shows the window and gives it the server's keyboard focus, as a window manager gives it to
    // the window it activates; true once the server has done so.
    bool takeFocus();

    // Raises another window (a native handle) above the rest, focus untouched, as a window
    // manager brings a window forward.
    void raise (void* nativeWindow);

    // The key presses this window has received from the server up to now.
    int keyPresses();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
    int presses = 0;
};
} // namespace vantorelli::test
