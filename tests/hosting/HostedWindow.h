/*
 * Opens the plug-in's editor as a desktop window of its own and sends it clicks and wheel steps,
 * pumping the host's message loop after each one so the editor has handled it before a test looks.
 * Construction shows the window and gives it time to appear; destruction deletes the editor and
 * then pumps again.
 */
#pragma once

#include "tests/hosting/FakeInput.h"

#include "tools/render/host/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantorelli::test
{
// The plug-in's editor in a window of its own on the screen, driven through the X server.
struct OpenEditor
{
    // A plug-in without an editor leaves `editor` null, and the constructor then shows nothing.
    explicit OpenEditor (juce::AudioPluginInstance& plugin) : editor (plugin.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        host::pumpMessagesFor (800);
    }

    ~OpenEditor()
    {
        // Deleting the editor before pumping lets the messages its teardown posts run before the
        // test goes on.
        editor.reset();
        host::pumpMessagesFor (100);
    }

    void click (juce::Point<int> inEditor, int settleMs = 400)
    {
        fakeLeftClick (editor->getWindowHandle(), inEditor.x, inEditor.y);
        host::pumpMessagesFor (settleMs);
    }

    void rightClick (juce::Point<int> inEditor, int settleMs = 400)
    {
        fakeRightClick (editor->getWindowHandle(), inEditor.x, inEditor.y);
        host::pumpMessagesFor (settleMs);
    }

    void wheel (juce::Point<int> inEditor, int steps)
    {
        fakeWheel (editor->getWindowHandle(), inEditor.x, inEditor.y, steps);
        host::pumpMessagesFor (400);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace vantorelli::test
