#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace NvxDialog
{
// Carries a call-out box inside a window: owns the content and the box, shows the box as a
// modal child of `parent` and deletes both when the modal state ends (a click outside, Escape,
// dismiss). Unlike juce::CallOutBox::launchAsynchronously it does not close the box whenever no
// window of the process has the keyboard focus, which is the usual state of a plug-in window
// inside a host.
class CalloutHolder : private juce::ModalComponentManager::Callback
{
public:
    // The returned box belongs to the holder; keep only a SafePointer to it.
    static juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                     juce::Component& parent);

    // Ends the box's modal state and deletes the box and its content now, for a window that is
    // going away. False (and nothing done) for a box no holder carries.
    static bool closeNow (juce::CallOutBox* box);

    // Moves a box's top-left to `topLeft` now and once more a millisecond later: a box moves
    // itself back around its target whenever its content changes size.
    static void pinTopLeft (juce::CallOutBox& box, juce::Point<int> topLeft);

    // True for a box carried by a holder.
    static bool isHeld (const juce::CallOutBox* box) noexcept;

    ~CalloutHolder() override;

private:
    class HeldBox;

    CalloutHolder (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area, juce::Component& parent);

    void modalStateFinished (int) override {}
    void destroyContents();

    std::unique_ptr<juce::Component> content;
    std::unique_ptr<HeldBox> box;

    JUCE_DECLARE_NON_COPYABLE (CalloutHolder)
};
} // namespace NvxDialog
