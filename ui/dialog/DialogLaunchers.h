#pragma once

#include "ui/dialog/DialogContents.h"
#include "ui/dialog/EmbeddedDialogHost.h"
#include "ui/dialog/OverlayHost.h"

#include <functional>

namespace NvxDialog
{
using FinishFunction = std::function<void (int)>;

namespace detail
{
// Shows an already-made content in a new host over the overlay host's window and delivers the
// first result only. The overlay host must be a component.
void showInOverlayHost (OverlayHost& overlayHost, juce::Component* content,
                        std::function<void (juce::Component* content, juce::Component* host, FinishFunction finish)> wire,
                        std::function<void (juce::Component* content, int result)> result);
} // namespace detail

// Shows a dialog content inside the window that `editor` belongs to (the nearest parent that is
// an overlay host). Without one nothing is shown and none of the functions is called.
// `wire` connects the content's buttons to `finish`; `result` receives the first result only,
// before the fade-out runs. Both may be empty.
template <typename Content>
void showContent (juce::Component* editor,
                  std::function<Content*()> factory,
                  std::function<void (Content*, juce::Component* host, FinishFunction finish)> wire,
                  std::function<void (Content*, int)> result)
{
    auto* overlayHost = OverlayHost::findFor (editor);
    if (overlayHost == nullptr || ! factory)
        return;

    auto* content = factory();
    if (content == nullptr)
        return;

    std::function<void (juce::Component*, juce::Component*, FinishFunction)> wireAny;
    if (wire)
        wireAny = [wire] (juce::Component* c, juce::Component* host, FinishFunction finish)
        { wire (static_cast<Content*> (c), host, std::move (finish)); };

    std::function<void (juce::Component*, int)> resultAny;
    if (result)
        resultAny = [result] (juce::Component* c, int code) { result (static_cast<Content*> (c), code); };

    detail::showInOverlayHost (*overlayHost, content, std::move (wireAny), std::move (resultAny));
}

// Both buttons answer through `finish`; the content's look-and-feel goes onto the host.
void wireConfirmButtons (ConfirmContent* content, juce::Component* host, FinishFunction finish);
void wirePresetNameContent (PresetNameContent* content, juce::Component* host, FinishFunction finish);

// A confirmation; an empty cancel text gives a one-button dialog (Escape still answers 0).
void showConfirm (juce::Component* editor, const juce::String& title, const juce::String& message,
                  const juce::String& confirmText, const juce::String& cancelText,
                  std::function<void (int result)> callback);

// Asks for a preset name; the callback gets the result and the text in the field.
void askPresetName (juce::Component* editor, const juce::String& title, const juce::String& message,
                    const juce::String& initialText, std::function<void (int result, juce::String name)> callback);
} // namespace NvxDialog
