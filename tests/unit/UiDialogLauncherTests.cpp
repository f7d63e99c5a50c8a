/*
 * Tests the embedded dialog host and the launchers that open dialogs over an overlay host: key
 * handling, result delivery, removal after the fade-out, stacked dialogs, finding the window
 * through parents, and the preset-name prompt. Each test builds a FakeOverlayHost and opens a
 * dialog through showConfirm, showContent or askPresetName. It then takes the new host as the top
 * overlay and drives it by keys, direct onClick calls or timer ticks on a ManualClock. Results go
 * into vectors, so a test checks both the value and that exactly one answer arrived. Removal is
 * checked through a SafePointer to the host, which turns null once the fade has ended and the
 * window has dropped the host.
 */
#include "ui/dialog/DialogLaunchers.h"

#include "tests/unit/UiDialogTestSupport.h"
#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace NvxDialog;
using vantorelli::test::deliverKey;
using vantorelli::test::FakeOverlayHost;
using vantorelli::test::ManualClock;

namespace
{
// Content that declines plain Return: the host must leave Return unconsumed for it, while
// Ctrl+Return still confirms with 1.
struct ReturnRefusingContent : NvxModalContent
{
    bool acceptsReturnKey() const override { return false; }
};

const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
// Return with the command modifier; the key table expects it to confirm even where the content
// refuses plain Return.
const juce::KeyPress ctrlReturnKey (juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0);

// The dialog host a launcher just added, taken as the newest overlay of the fake window; null when
// there is no overlay or the top one is not an EmbeddedDialogHost.
EmbeddedDialogHost* openHost (FakeOverlayHost& window)
{
    return dynamic_cast<EmbeddedDialogHost*> (window.topOverlay());
}

// Ticks the host's timer until it stops or the host is destroyed; the SafePointer turns null on
// destruction, so the loop never touches a freed host, and the cap of 40 ticks keeps an endless
// fade from hanging the test.
void runFade (ManualClock& clock, EmbeddedDialogHost& host)
{
    juce::Component::SafePointer<EmbeddedDialogHost> ref (&host);
    for (int i = 0; i < 40 && ref != nullptr && ref->isTimerRunning(); ++i)
        vantorelli::test::tick (clock, *ref);
}
} // namespace

TEST (UiDialogHost, KeysGiveResults)
{
    // One row of the key table: a content factory, the key sent straight to keyPressed, whether
    // the host should consume it, and the single expected result, or -1 when the callback must not
    // run.
    struct Case
    {
        const char* name;
        std::function<juce::Component*()> makeContent;
        juce::KeyPress key;
        bool consumed;
        int result;
    };

    // Escape answers 0 and Return answers 1; for a plain Component the host leaves Return
    // unconsumed but still takes Escape, and a letter key passes through with no answer.
    const Case cases[] = {
        { "escape", [] { return new ConfirmContent ("T", "M", "OK", ""); }, escapeKey, true, 0 },
        { "return", [] { return new ConfirmContent ("T", "M", "OK", "NO"); }, returnKey, true, 1 },
        { "ctrl+return", [] { return new ConfirmContent ("T", "M", "OK", "NO"); }, ctrlReturnKey, true, 1 },
        { "return refused", [] { return new ReturnRefusingContent(); }, returnKey, false, -1 },
        { "ctrl+return, refused return", [] { return new ReturnRefusingContent(); }, ctrlReturnKey, true, 1 },
        { "return, plain content", [] { return new juce::Component(); }, returnKey, false, -1 },
        { "escape, plain content", [] { return new juce::Component(); }, escapeKey, true, 0 },
        { "other key", [] { return new ConfirmContent ("T", "M", "OK", "NO"); }, juce::KeyPress ('a'), false, -1 },
    };

    for (const auto& c : cases)
    {
        std::vector<int> results;
        // A fresh host per row, so a result from one case cannot show up in the next.
        EmbeddedDialogHost host (c.makeContent(), [&] (int r) { results.push_back (r); });
        EXPECT_EQ (host.keyPressed (c.key), c.consumed) << c.name;
        // A negative table result means no callback at all, so the expected vector is empty.
        EXPECT_EQ (results, c.result < 0 ? std::vector<int> {} : std::vector<int> { c.result }) << c.name;
    }

    // A result key is consumed even without a callback.
    EmbeddedDialogHost silent (new ConfirmContent ("T", "M", "OK", ""), nullptr);
    EXPECT_TRUE (silent.keyPressed (escapeKey));
}

TEST (UiDialogHost, ConsumesEveryKeyWhileFadingOut)
{
    ManualClock clock;
    int calls = 0;
    EmbeddedDialogHost host (new ConfirmContent ("T", "M", "OK", ""), [&] (int) { ++calls; });
    // hide ({}) starts the fade-out without giving an answer; from then on every key, result keys
    // included, must be swallowed and the callback must stay silent.
    host.hide ({});

    for (const auto& key : { escapeKey, returnKey, juce::KeyPress ('g'), juce::KeyPress (juce::KeyPress::tabKey) })
        EXPECT_TRUE (host.keyPressed (key));
    EXPECT_EQ (calls, 0);
}

TEST (UiDialogLaunch, ConfirmDeliversOneResultAndRemovesItsHostAfterTheFade)
{
    ManualClock clock;
    FakeOverlayHost window;
    std::vector<int> results;

    // Two buttons: confirm answers 1, cancel answers 0.
    showConfirm (&window, "Delete preset", "Delete it?", "Delete", "Cancel", [&] (int r) { results.push_back (r); });

    auto* host = openHost (window);
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (window.getOpenOverlayCount(), 1);
    EXPECT_EQ (host->getParentComponent(), &window);
    // The host fills the window, as FakeOverlayHost::addOverlay sets each overlay to its local
    // bounds.
    EXPECT_EQ (host->getBounds(), window.getLocalBounds());
    EXPECT_TRUE (host->isTimerRunning()); // fading in

    auto* content = dynamic_cast<ConfirmContent*> (host->dialogContent);
    ASSERT_NE (content, nullptr);
    // The content's own look-and-feel is shared by the host and by its buttons.
    EXPECT_EQ (&host->getLookAndFeel(), &content->lookAndFeel);
    EXPECT_EQ (&content->confirmButton.getLookAndFeel(), &content->lookAndFeel);
    // The content is centred in the 752 by 480 fake window: a 480 by 180 box sits at x = (752 -
    // 480) / 2 = 136 and y = (480 - 180) / 2 = 150.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (136, 150, 480, 180));

    // A double click: the second lands before the buttons are disabled.
    content->confirmButton.onClick();
    // The second click must not give a second answer; the host is already hiding when the first
    // click returns.
    content->confirmButton.onClick();
    EXPECT_EQ (results, std::vector<int> { 1 }); // at once, before the fade
    EXPECT_TRUE (host->isHiding());

    // Escape and a cancel click during the fade change nothing.
    EXPECT_TRUE (deliverKey (*content, escapeKey));
    content->cancelButton.onClick();
    EXPECT_EQ (results, std::vector<int> { 1 });

    // Kept as a SafePointer because the host is destroyed when the window removes its overlay at
    // the end of the fade, leaving the raw pointer dangling.
    juce::Component::SafePointer<EmbeddedDialogHost> hostRef (host);
    runFade (clock, *host);
    EXPECT_EQ (hostRef, nullptr);
    // Removal must undo all of addOverlay: the open count, the owned pointer and the child
    // component.
    EXPECT_EQ (window.getOpenOverlayCount(), 0);
    EXPECT_TRUE (window.overlays.empty());
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST (UiDialogLaunch, EscapeCancelsAOneButtonConfirmation)
{
    ManualClock clock;
    FakeOverlayHost window;
    std::vector<int> results;
    showConfirm (&window, "Preset not loaded", "We couldn't load this preset. Please try again.", "OK", "",
                 [&] (int r) { results.push_back (r); });

    auto* host = openHost (window);
    ASSERT_NE (host, nullptr);
    auto* content = dynamic_cast<ConfirmContent*> (host->dialogContent);
    // An empty cancel label leaves the cancel button hidden, so the dialog has one button.
    EXPECT_FALSE (content->cancelButton.isVisible());

    EXPECT_TRUE (deliverKey (*content, escapeKey));
    // Escape has already answered 0 and started the fade, so this Return is swallowed without a
    // second result.
    EXPECT_TRUE (deliverKey (*content, returnKey));
    EXPECT_EQ (results, std::vector<int> { 0 });
}

TEST (UiDialogLaunch, FindsTheWindowFromAChildAndNothingWithoutOne)
{
    FakeOverlayHost window;
    juce::Component child;
    window.addAndMakeVisible (child);

    int confirms = 0;
    // The launcher walks up from the child to the window that implements OverlayHost.
    showConfirm (&child, "T", "M", "OK", "", [&] (int) { ++confirms; });
    EXPECT_EQ (window.getOpenOverlayCount(), 1);

    // No overlay host among the parents: nothing is made, shown or called.
    juce::Component plainParent, plainChild;
    plainParent.addAndMakeVisible (plainChild);
    int factoryCalls = 0, wireCalls = 0, resultCalls = 0;
    // No component above plainChild is an OverlayHost, so the factory, the wiring call and the
    // result handler must all stay unused.
    showContent<ConfirmContent> (
        &plainChild,
        [&] { ++factoryCalls; return new ConfirmContent ("T", "M", "OK", ""); },
        [&] (ConfirmContent*, juce::Component*, FinishFunction) { ++wireCalls; },
        [&] (ConfirmContent*, int) { ++resultCalls; });
    // A null component gives the same outcome: nothing is made or called.
    showConfirm (nullptr, "T", "M", "OK", "", [&] (int) { ++resultCalls; });

    EXPECT_EQ (factoryCalls + wireCalls + resultCalls, 0);
    // Neither plain component gained a child.
    EXPECT_EQ (plainParent.getNumChildComponents(), 1);
    EXPECT_EQ (plainChild.getNumChildComponents(), 0);
}

TEST (UiDialogLaunch, StackedDialogsCloseInAnyOrder)
{
    ManualClock clock;
    FakeOverlayHost window;
    std::vector<int> results;
    // The offsets 10 and 20 tell the two callbacks apart in the shared results vector.
    showConfirm (&window, "First", "M", "OK", "NO", [&] (int r) { results.push_back (10 + r); });
    auto* first = openHost (window);
    showConfirm (&window, "Second", "M", "OK", "NO", [&] (int r) { results.push_back (20 + r); });
    auto* second = openHost (window);
    ASSERT_NE (first, second);
    EXPECT_EQ (window.getOpenOverlayCount(), 2);

    // Closing the newer dialog first must leave the older one as the top overlay and still
    // answering.
    EXPECT_TRUE (second->keyPressed (escapeKey));
    runFade (clock, *second);
    EXPECT_EQ (window.getOpenOverlayCount(), 1);
    EXPECT_EQ (window.topOverlay(), first);

    EXPECT_TRUE (first->keyPressed (returnKey));
    runFade (clock, *first);
    // 20 is Escape (0) on the second dialog, 11 is Return (1) on the first.
    EXPECT_EQ (results, (std::vector<int> { 20, 11 }));
    EXPECT_EQ (window.getOpenOverlayCount(), 0);
}

TEST (UiDialogLaunch, AWindowClosedDuringTheDialogGetsNoCallback)
{
    ManualClock clock;
    int calls = 0;
    FinishFunction finish;
    {
        FakeOverlayHost window;
        // The window and its dialog are destroyed at the end of this block, while the wiring
        // lambda has kept a copy of the finish function.
        showContent<ConfirmContent> (
            &window, [] { return new ConfirmContent ("T", "M", "OK", ""); },
            [&] (ConfirmContent*, juce::Component*, FinishFunction f) { finish = std::move (f); },
            [&] (ConfirmContent*, int) { ++calls; });
        ASSERT_TRUE (finish);
    }

    // Calling finish after the window is gone must not reach the result handler.
    finish (1);
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (UiDialogLaunch, PresetNamePromptSelectsTheNameAndSubmitsOnReturn)
{
    ManualClock clock;
    FakeOverlayHost window;
    std::vector<std::pair<int, juce::String>> results;

    askPresetName (&window, "Save preset", "Enter a name for the preset.", "Kick Clip",
                   [&] (int r, juce::String name) { results.emplace_back (r, name); });

    auto* host = openHost (window);
    ASSERT_NE (host, nullptr);
    auto* content = dynamic_cast<PresetNameContent*> (host->dialogContent);
    ASSERT_NE (content, nullptr);
    auto& field = content->textEditor;

    EXPECT_FALSE (field.isReadOnly());
    // The starting name "Kick Clip" has nine characters, so selecting it all gives the range 0 to
    // 9.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 9));

    // Opening moves the focus and loses the selection; the posted call puts it back.
    field.setCaretPosition (4);
    ASSERT_TRUE (field.getHighlightedRegion().isEmpty());
    // The message loop runs until the posted call has restored the full selection.
    EXPECT_TRUE (vantorelli::test::pumpMessagesUntil ([&] { return field.getHighlightedRegion() == juce::Range<int> (0, 9); }));

    field.setText ("Kick Clip 2");
    // deliverKey offers Return to the field and then to its parents; the dialog answers 1 with the
    // edited text.
    EXPECT_TRUE (deliverKey (field, returnKey));
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0], (std::pair<int, juce::String> (1, "Kick Clip 2")));

    // A later click changes nothing, since the dialog has already answered.
    content->confirmButton.onClick();
    EXPECT_EQ (results.size(), 1u);
}

TEST (UiDialogLaunch, PresetNamePromptAnswersFromButtonsAndTheHost)
{
    struct Case
    {
        const char* name;
        std::function<void (PresetNameContent&, EmbeddedDialogHost&)> act;
        int result;
    };

    // Each action must give exactly one answer carrying the untouched name "Bass": Save and both
    // Return forms give 1, Cancel and either Escape give 0.
    const Case cases[] = {
        { "save", [] (PresetNameContent& c, EmbeddedDialogHost&) { c.confirmButton.onClick(); }, 1 },
        { "cancel", [] (PresetNameContent& c, EmbeddedDialogHost&) { c.cancelButton.onClick(); }, 0 },
        { "escape on host", [] (PresetNameContent&, EmbeddedDialogHost& h) { h.keyPressed (escapeKey); }, 0 },
        { "escape in the field", [] (PresetNameContent& c, EmbeddedDialogHost&) { deliverKey (c.textEditor, escapeKey); }, 0 },
        { "return on host", [] (PresetNameContent&, EmbeddedDialogHost& h) { h.keyPressed (returnKey); }, 1 },
        { "ctrl+return on host", [] (PresetNameContent&, EmbeddedDialogHost& h) { h.keyPressed (ctrlReturnKey); }, 1 },
    };

    for (const auto& c : cases)
    {
        // A fresh window per case; no ticks run here, so each dialog is still open when its window
        // goes out of scope.
        FakeOverlayHost window;
        std::vector<std::pair<int, juce::String>> results;
        askPresetName (&window, "Save preset", "Name", "Bass", [&] (int r, juce::String n) { results.emplace_back (r, n); });
        auto* host = openHost (window);
        ASSERT_NE (host, nullptr);
        c.act (*dynamic_cast<PresetNameContent*> (host->dialogContent), *host);
        EXPECT_EQ (results, (std::vector<std::pair<int, juce::String>> { { c.result, "Bass" } })) << c.name;
    }
    // Runs the message loop a few times so calls posted during the cases are delivered before the
    // test returns.
    vantorelli::test::pumpMessages (5);
}
