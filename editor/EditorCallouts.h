#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// What the preset browser and the A/B state menu share about their call-out boxes.
namespace EditorCallouts
{
constexpr int fadeMs = 250;

// Shows `content` in a call-out box carried inside `parent` (no separate window), without a
// background of its own, watched by `listener` and transparent until `fadeIn`.
juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                          juce::Component& parent, juce::ComponentListener& listener);

// Fades a launched box in. Call it once the box has its final size and place: the fade ends by
// putting the box back to the bounds it had when the fade began.
void fadeIn (juce::CallOutBox& box);

// True on the message thread. Elsewhere `retry` is posted to it (through a safe pointer to
// `owner`, unless the owner is going away) and the caller is told to return.
template <typename Owner>
bool isOnMessageThread (Owner& owner, bool ownerIsGoingAway, void (Owner::*retry)())
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;

    if (! ownerIsGoingAway)
    {
        juce::Component::SafePointer<Owner> self (&owner);
        juce::MessageManager::callAsync ([self, retry]
        {
            if (self != nullptr)
                (self.getComponent()->*retry)();
        });
    }

    return false;
}
} // namespace EditorCallouts
