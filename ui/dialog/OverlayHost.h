#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace NvxDialog
{
// What a dialog launcher needs from the window it opens in. The launcher finds the nearest parent
// that implements this, so the library never depends on a concrete editor.
class OverlayHost
{
public:
    virtual ~OverlayHost() = default;

    // Takes ownership, lays the overlay over the whole window, brings it to front and focuses it.
    virtual void addOverlay (std::unique_ptr<juce::Component> overlay) = 0;

    // Removes and deletes an overlay added earlier; one never added only adjusts the count.
    virtual void removeOverlay (juce::Component* overlay) = 0;

    virtual int getOpenOverlayCount() const noexcept = 0;

    // True when the focused component, or one of its parents, is a text editor.
    virtual bool isTextEntryActive() const = 0;

    // The nearest parent of a component that is an overlay host, or nullptr.
    static OverlayHost* findFor (juce::Component* component) noexcept
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* host = dynamic_cast<OverlayHost*> (c))
                return host;
        return nullptr;
    }
};
} // namespace NvxDialog
