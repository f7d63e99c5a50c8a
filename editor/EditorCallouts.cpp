/*
 * Opens the editor's pop-ups in the same way: launch shows content through CalloutHolder with the
 * transparent look-and-feel, registers the listener and leaves the box at alpha 0 until fadeIn
 * animates it visible.
 */
#include "editor/EditorCallouts.h"

#include "ui/Typefaces.h"
#include "ui/dialog/CalloutHolder.h"

namespace EditorCallouts
{
juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                          juce::Component& parent, juce::ComponentListener& listener)
{
    auto& box = NvxDialog::CalloutHolder::launch (std::move (content), area, parent);

    if (&box.getLookAndFeel() != &NvxDialog::getTransparentCalloutLaf())
        box.setLookAndFeel (&NvxDialog::getTransparentCalloutLaf());

    box.addComponentListener (&listener);
    box.setAlpha (0.0f);
    return box;
}

void fadeIn (juce::CallOutBox& box)
{
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, fadeMs);
}
} // namespace EditorCallouts
