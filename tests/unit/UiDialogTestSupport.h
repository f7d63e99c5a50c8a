#pragma once

#include "ui/dialog/OverlayHost.h"

#include "tests/support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vantorelli::test
{
// A button click as the user makes it: posted, then delivered by the message loop.
inline void clickAndDispatch (juce::Button& button)
{
    button.triggerClick();
    pumpMessages();
}

// Sends a key the way a window does: to the component, then up its parents until one takes it.
inline bool deliverKey (juce::Component& target, const juce::KeyPress& key)
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return true;
    return false;
}

// An editor window stand-in that keeps its overlays as the product editor does.
class FakeOverlayHost : public juce::Component,
                        public NvxDialog::OverlayHost
{
public:
    FakeOverlayHost() { setSize (752, 480); }

    ~FakeOverlayHost() override { overlays.clear(); }

    void addOverlay (std::unique_ptr<juce::Component> overlay) override
    {
        if (overlay == nullptr)
            return;

        auto* raw = overlay.get();
        overlays.push_back (std::move (overlay));
        addAndMakeVisible (raw);
        raw->setBounds (getLocalBounds());
        raw->toFront (true);
        ++openCount;
    }

    void removeOverlay (juce::Component* overlay) override
    {
        if (overlay == nullptr)
            return;

        if (openCount > 0)
            --openCount;

        if (overlay->getParentComponent() == this)
            removeChildComponent (overlay);

        for (auto it = overlays.begin(); it != overlays.end(); ++it)
        {
            if (it->get() == overlay)
            {
                overlays.erase (it);
                break;
            }
        }
    }

    int getOpenOverlayCount() const noexcept override { return openCount; }

    bool isTextEntryActive() const override
    {
        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
            if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
                return true;
        return false;
    }

    juce::Component* topOverlay() const { return overlays.empty() ? nullptr : overlays.back().get(); }

    std::vector<std::unique_ptr<juce::Component>> overlays;
    int openCount = 0;
};
} // namespace vantorelli::test
