#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// A small fading entry field laid over a caption label. It paints nothing itself: only its
// editor's text and caret show. Return commits, Escape, loss of focus or a click anywhere else
// dismisses; once faded out it deletes itself.
class InlineInputCapsule : public juce::Component,
                           public juce::Timer
{
public:
    enum State : std::int32_t { fadingIn = 0, shown = 1, closing = 2 };

    InlineInputCapsule();
    ~InlineInputCapsule() override;

    void open (juce::Component* parent, juce::Rectangle<int> area, juce::Colour textColour, juce::Font font);
    void dismiss();
    void commit();

    // Registered with the desktop: sees every mouse press.
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;

    std::function<void (const juce::String&)> onCommit;
    std::function<void()> onDismiss;
    std::function<void()> onClosed;

    juce::TextEditor editor;
    std::int32_t state = shown;
    std::uint32_t stateStartMs = 0;
    std::int32_t fadeInMs = 50;
    std::int32_t fadeOutMs = 50;

    static constexpr int width = 64;
    static constexpr int height = 32;

private:
    void startClosing();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineInputCapsule)
};
