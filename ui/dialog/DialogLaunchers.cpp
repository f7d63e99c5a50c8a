/*
 * Opens dialog contents over the nearest overlay host and routes their answer back to the caller.
 * showContent builds the content and passes it to showInOverlayHost. That function wraps it in an
 * EmbeddedDialogHost, hands the host to the overlay host, shows it, and then lets the wire
 * function connect the buttons to a shared finish function. Finish delivers only the first code:
 * it starts the host's fade-out, which removes the overlay when it ends, and calls the result
 * callback while the content still exists. The wire functions attach both buttons to finish and
 * put the content's look-and-feel on the host.
 */
#include "ui/dialog/DialogLaunchers.h"

#include <atomic>
#include <memory>

namespace NvxDialog
{
namespace detail
{
void showInOverlayHost (OverlayHost& overlayHost, juce::Component* content,
                        std::function<void (juce::Component*, juce::Component*, FinishFunction)> wire,
                        std::function<void (juce::Component*, int)> result)
{
    // The weak references below need a component. When there is none, the content has no owner
    // yet, so it is deleted here.
    auto* window = dynamic_cast<juce::Component*> (&overlayHost);
    if (window == nullptr)
    {
        delete content;
        return;
    }

    juce::WeakReference<juce::Component> editorRef (window);
    juce::WeakReference<juce::Component> contentRef (content);

    // The host is built without a callback; setResultCallback installs finish before the host is
    // handed over or shown, so Escape and Return answer through finish too.
    auto host = std::make_unique<EmbeddedDialogHost> (content, nullptr);
    auto* hostPtr = host.get();
    juce::WeakReference<juce::Component> hostRef (hostPtr);
    // Shared by every copy of finish (the host's, each button's and the wire function's). exchange
    // makes only the first caller get false.
    auto once = std::make_shared<std::atomic<bool>> (false);
    auto* overlayHostPtr = &overlayHost;

    // Only weak references are captured, so a late click after the window or host is gone does
    // nothing.
    FinishFunction finish = [editorRef, contentRef, hostRef, overlayHostPtr, result, once] (int code)
    {
        // Only the first answer of a dialog counts: a double click or a key during the fade
        // must not run the caller's callback again.
        if (once->exchange (true))
            return;

        auto* hostComponent = dynamic_cast<EmbeddedDialogHost*> (hostRef.get());
        if (hostComponent == nullptr || editorRef.get() == nullptr)
            return;

        // Removal waits for the fade to end, and it checks again then, because the window or the
        // host may have gone in between.
        hostComponent->hide ([editorRef, hostRef, overlayHostPtr]
        {
            if (editorRef.get() != nullptr && hostRef.get() != nullptr)
                overlayHostPtr->removeOverlay (hostRef.get());
        });

        // The result runs after the fade starts but before removal, so the caller can still read
        // the content, for example the typed name.
        if (result && contentRef.get() != nullptr)
            result (contentRef.get(), code);
    };

    hostPtr->setResultCallback (finish);
    // After this line hostPtr is only usable while hostRef is non-null.
    overlayHost.addOverlay (std::move (host));

    // The overlay host may have refused or already dropped the host.
    if (hostRef.get() == nullptr)
        return;

    hostPtr->show();

    // Wired last, with the same finish the host holds, so buttons and keys share the first-answer
    // rule.
    if (wire)
        wire (content, hostPtr, finish);
}
} // namespace detail

namespace
{
// The buttons answer through `finish`; the content's look-and-feel goes onto the host, so the
// content and its children draw through it.
void wireButtons (NvxModalContent& content, BarButton& confirm, BarButton& cancel, juce::Component& host,
                  const FinishFunction& finish)
{
    // The codes match the host's keys: 1 confirms, 0 cancels.
    confirm.onClick = [finish] { finish (1); };
    cancel.onClick = [finish] { finish (0); };

    // The look-and-feel is set only when it differs, so repeated wiring does not reinstall it.
    if (&host.getLookAndFeel() != &content.lookAndFeel)
        host.setLookAndFeel (&content.lookAndFeel);
}

void selectWholeText (juce::TextEditor& editor)
{
    editor.grabKeyboardFocus();
    editor.setCaretPosition (0);
    // Focus comes first, then the whole text is highlighted; for "Preset 1" that is the range 0 to
    // 8.
    editor.setHighlightedRegion ({ 0, editor.getText().length() });
}
} // namespace

void wireConfirmButtons (ConfirmContent* content, juce::Component* host, FinishFunction finish)
{
    if (content == nullptr || host == nullptr)
        return;

    wireButtons (*content, content->confirmButton, content->cancelButton, *host, finish);
}

void wirePresetNameContent (PresetNameContent* content, juce::Component* host, FinishFunction finish)
{
    if (content == nullptr || host == nullptr)
        return;

    wireButtons (*content, content->confirmButton, content->cancelButton, *host, finish);

    auto& field = content->textEditor;
    field.setReadOnly (false);
    selectWholeText (field);

    // Again once the host has taken the focus while opening, so the name stays selected.
    juce::Component::SafePointer<juce::TextEditor> fieldRef (&field);
    // The SafePointer skips the call if the field is deleted before the message runs.
    juce::MessageManager::callAsync ([fieldRef]
    {
        if (auto* f = fieldRef.getComponent())
            selectWholeText (*f);
    });

    // Submitting from the field goes through the same finish as the confirm button, so it still
    // counts only once.
    content->onSubmit = [finish] { finish (1); };
}

void showConfirm (juce::Component* editor, const juce::String& title, const juce::String& message,
                  const juce::String& confirmText, const juce::String& cancelText,
                  std::function<void (int)> callback)
{
    // The factory captures the strings by value because it runs inside showContent, after this
    // call's arguments are out of reach.
    showContent<ConfirmContent> (
        editor,
        [=] { return new ConfirmContent (title, message, confirmText, cancelText); },
        wireConfirmButtons,
        [callback] (ConfirmContent*, int result)
        {
            if (callback)
                callback (result);
        });
}

void askPresetName (juce::Component* editor, const juce::String& title, const juce::String& message,
                    const juce::String& initialText, std::function<void (int, juce::String)> callback)
{
    showContent<PresetNameContent> (
        editor,
        [=] { return new PresetNameContent (title, message, initialText); },
        wirePresetNameContent,
        [callback] (PresetNameContent* content, int result)
        {
            if (callback)
                callback (result, content != nullptr ? content->textEditor.getText() : juce::String());
        });
}
} // namespace NvxDialog
