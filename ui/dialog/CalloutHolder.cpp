#include "ui/dialog/CalloutHolder.h"

namespace NvxDialog
{
class CalloutHolder::HeldBox : public juce::CallOutBox
{
public:
    HeldBox (juce::Component& contentToShow, juce::Rectangle<int> area, juce::Component& parent, CalloutHolder& owner)
        : juce::CallOutBox (contentToShow, area, &parent), holder (owner)
    {
    }

    CalloutHolder& holder;
};

CalloutHolder::CalloutHolder (std::unique_ptr<juce::Component> contentToOwn, juce::Rectangle<int> area,
                              juce::Component& parent)
    : content (std::move (contentToOwn))
{
    jassert (content != nullptr);
    box = std::make_unique<HeldBox> (*content, area, parent, *this);
}

CalloutHolder::~CalloutHolder()
{
    destroyContents();
}

juce::CallOutBox& CalloutHolder::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                         juce::Component& parent)
{
    auto* holder = new CalloutHolder (std::move (content), area, parent);
    auto& box = *holder->box;
    box.setVisible (true);

    // From here the modal manager owns the holder and deletes it once the modal state ends.
    box.enterModalState (true, holder);
    return box;
}

void CalloutHolder::destroyContents()
{
    // The box first: it refers to the content.
    box.reset();
    content.reset();
}

bool CalloutHolder::closeNow (juce::CallOutBox* boxToClose)
{
    auto* held = dynamic_cast<HeldBox*> (boxToClose);
    if (held == nullptr)
        return false;

    auto& holder = held->holder;
    held->exitModalState (0);

    // The holder itself stays registered with the modal manager, which deletes it (now empty)
    // on its next update.
    holder.destroyContents();
    return true;
}

void CalloutHolder::pinTopLeft (juce::CallOutBox& box, juce::Point<int> topLeft)
{
    box.setTopLeftPosition (topLeft);

    juce::Component::SafePointer<juce::CallOutBox> boxRef (&box);
    juce::Timer::callAfterDelay (1, [boxRef, topLeft]
    {
        if (auto* b = boxRef.getComponent())
            b->setTopLeftPosition (topLeft);
    });
}

bool CalloutHolder::isHeld (const juce::CallOutBox* boxToTest) noexcept
{
    return dynamic_cast<const HeldBox*> (boxToTest) != nullptr;
}
} // namespace NvxDialog
