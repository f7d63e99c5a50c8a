// The editor in a window of its own on the screen, driven through the X server: clicks and keys
// arrive as a user's do, and each test checks what they did to both slots, the panels and the
// focus.

#include "editor/presets/PresetCalloutContent.h"
#include "platform/UrlLauncher.h"
#include "platform/WindowVisibility.h"
#include "processor/PresetSaving.h"
#include "tests/hosting/FakeInput.h"
#include "tests/support/BareXServer.h"
#include "tests/unit/EditorDialogSupport.h"
#include "tests/unit/EditorTestAccess.h"
#include "tests/unit/ServerKeyboard.h"
#include "tests/unit/StateTestSupport.h"
#include "tests/unit/UiTestSupport.h"
#include "ui/dialog/DialogLaunchers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantorelli::test;
using Access = EditorTestAccess;

namespace
{
// JUCE reads the window-manager atoms once, when it first opens the display: before main.
const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

// Counts 16 ms timer ticks, so waits are bounded by the message loop's own pace rather than
// the wall clock: a slow machine runs fewer ticks a second and the editor's timers slow alike.
struct TickCounter : juce::Timer
{
    int ticks = 0;
    TickCounter() { startTimer (16); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
};

class OnScreenEditor : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (! fakeInputAvailable())
            GTEST_SKIP() << "no X display";

        ignoreXErrors();
        processor.loadDefaultPresetIfNeeded();
        editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (true);
        ASSERT_TRUE (await ([this] { return editor->hasKeyboardFocus (true); })) << "the window takes the focus once shown";

        // The window system's own focus-in for the new window comes when it likes; JUCE answers
        // the first one by focusing the window's top component. It is delivered now, before a
        // test opens a dialog whose focus it would take.
        ASSERT_TRUE (editor->getPeer()->isFocused());
        ASSERT_TRUE (fakeFocusIn (editor->getWindowHandle()));
        settle();
        ASSERT_TRUE (editor->hasKeyboardFocus (true));
    }

    void TearDown() override
    {
        norvix::platform::setWindowOnScreenOverride ({});
        norvix::platform::setUrlOpenerOverride ({});
        editor.reset();
        pumpMessages();
    }

    // Runs the message loop until the condition holds or the ticks have passed.
    bool await (std::function<bool()> done, int ticks = 300)
    {
        const auto end = clock.ticks + ticks;
        return pumpMessagesUntil ([&] { return done() || clock.ticks >= end; }, 600000) && done();
    }

    void settle (int ticks = 10) { await ([] { return false; }, ticks); }

    // As await, but sleeping until the next event of the window system or of the queue, as a
    // host's event loop does: each event is handled as soon as it arrives, not a moment later
    // together with those that followed it.
    bool awaitEachEvent (std::function<bool()> done, int ticks = 300)
    {
        const auto end = clock.ticks + ticks;
        while (! done() && clock.ticks < end)
            dispatchNextMessage (false);
        return done();
    }

    juce::Point<int> centreOf (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()).getCentre(); }

    void click (juce::Component& c)
    {
        const auto p = centreOf (c);
        ASSERT_TRUE (fakeLeftClick (editor->getWindowHandle(), p.x, p.y));
        settle();
    }

    void rightClick (juce::Component& c)
    {
        const auto p = centreOf (c);
        ASSERT_TRUE (fakeRightClick (editor->getWindowHandle(), p.x, p.y));
        settle();
    }

    void key (const char* name, std::initializer_list<const char*> modifiers = {})
    {
        ASSERT_TRUE (fakeKey (editor->getWindowHandle(), name, modifiers));
        settle();
    }

    float slotDrive (int slot)
    {
        juce::MemoryBlock blob;
        processor.getSlotState (slot, blob);
        return paramInTree (treeOfBlob (blob), "Drive");
    }

    // Opens the preset browser with a click on the display and clicks its row of that kind.
    void clickBrowserRow (int kind)
    {
        click (Access::presetDisplay (*editor));
        ASSERT_TRUE (await ([&] { return Access::presetBrowser (*editor) != nullptr; }));

        PresetCalloutContent* browser = nullptr;
        for (auto* child : Access::presetBrowser (*editor)->getChildren())
            if (auto* content = dynamic_cast<PresetCalloutContent*> (child))
                browser = content;
        ASSERT_NE (browser, nullptr);

        int row = 0;
        while (row < (int) browser->visibleRows.size() && browser->visibleRows[(size_t) row].kind != kind)
            ++row;
        ASSERT_LT (row, (int) browser->visibleRows.size()) << "no row of kind " << kind;

        browser->list.scrollToEnsureRowIsOnscreen (row);
        const auto rowArea = editor->getLocalArea (&browser->list, browser->list.getRowPosition (row, true));
        ASSERT_TRUE (fakeLeftClick (editor->getWindowHandle(), rowArea.getCentreX(), rowArea.getCentreY()));
    }

    // Drive 70 in A (live) and 20 in B.
    void giveTheSlotsDifferentDrives()
    {
        processor.switchToStateB();
        setRealValue (processor.parameters, "Drive", 20.0f);
        processor.switchToStateA();
        setRealValue (processor.parameters, "Drive", 70.0f);
        ASSERT_FLOAT_EQ (slotDrive (0), 70.0f);
        ASSERT_FLOAT_EQ (slotDrive (1), 20.0f);
    }

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    std::unique_ptr<VantorelliAudioProcessorEditor> editor;
    TickCounter clock;
};

// Steps a pulse that is under way to its end by hand and counts its pulses: the rises that
// follow a fall, plus the one running now.
int pulsesLeftIn (EphemeralOverlay& flash)
{
    flash.stopTimer();
    int pulses = 1;
    int previousPhase = flash.phase;

    for (int tick = 0; tick < 1000 && flash.isVisible(); ++tick)
    {
        flash.timerCallback();
        if (previousPhase == EphemeralOverlay::falling && flash.phase == EphemeralOverlay::rising)
            ++pulses;
        previousPhase = flash.phase;
    }

    return pulses;
}

//==============================================================================
// Each row of the state menu, opened with a right click on A or B and clicked: what it leaves
// in both slots and which slot button flashes, twice.
TEST_F (OnScreenEditor, StateMenuRowsActOnTheSlotsTheyName)
{
    struct Case
    {
        const char* name;
        int menuSlot;
        int row; // 0 title, 1 copy, 2 paste, 3 reset
        std::function<void (OnScreenEditor&)> before; // e.g. fill the clipboard
        float expectedA, expectedB;
        int flashedSlot;
    };

    VantorelliAudioProcessor reference;
    ASSERT_TRUE (reference.resetSlotToDefault (1));
    juce::MemoryBlock defaultBlob;
    reference.getSlotState (1, defaultBlob);
    const auto defaultDrive = paramInTree (treeOfBlob (defaultBlob), "Drive");
    ASSERT_NE (defaultDrive, 70.0f);
    ASSERT_NE (defaultDrive, 20.0f);

    const auto copyFromMenuOf = [] (int slot)
    {
        return [slot] (OnScreenEditor& t)
        {
            t.rightClick (slot == 0 ? Access::slotA (*t.editor) : Access::slotB (*t.editor));
            auto* menu = Access::openStateMenu (*t.editor);
            ASSERT_NE (menu, nullptr);
            t.click (menu->copyButton);
            ASSERT_TRUE (t.await ([&t] { return Access::stateMenu (*t.editor) == nullptr; }));
            t.settle (30); // the copy's own flash ends
        };
    };

    const std::vector<Case> cases {
        { "title row of A copies A onto B", 0, 0, {}, 70.0f, 70.0f, 1 },
        { "title row of B copies B onto A", 1, 0, {}, 20.0f, 20.0f, 0 },
        { "reset row of A resets A only", 0, 3, {}, defaultDrive, 20.0f, 0 },
        { "reset row of B resets B only", 1, 3, {}, 70.0f, defaultDrive, 1 },
        { "paste row of B pastes A's copy into B", 1, 2, copyFromMenuOf (0), 70.0f, 70.0f, 1 },
        { "paste row of A pastes B's copy into A", 0, 2, copyFromMenuOf (1), 20.0f, 20.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        giveTheSlotsDifferentDrives();
        if (c.before)
            c.before (*this);

        rightClick (c.menuSlot == 0 ? Access::slotA (*editor) : Access::slotB (*editor));
        auto* menu = Access::openStateMenu (*editor);
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (menu->titleButton.getButtonText(), c.menuSlot == 0 ? "Copy A to B" : "Copy B to A");

        juce::Button* rows[] = { &menu->titleButton, &menu->copyButton, &menu->pasteButton, &menu->resetButton };
        auto& flash = Access::slotFlash (*editor);
        const auto p = centreOf (*rows[c.row]);
        ASSERT_TRUE (fakeLeftClick (editor->getWindowHandle(), p.x, p.y));
        ASSERT_TRUE (await ([&] { return Access::stateMenu (*editor) == nullptr && flash.isVisible(); }));

        EXPECT_FLOAT_EQ (slotDrive (0), c.expectedA);
        EXPECT_FLOAT_EQ (slotDrive (1), c.expectedB);
        EXPECT_TRUE (processor.isStateALive()) << "no row switches the live slot";

        auto& flashedButton = c.flashedSlot == 0 ? Access::slotA (*editor) : Access::slotB (*editor);
        EXPECT_EQ (flash.getBounds(), flashedButton.getBounds());
        EXPECT_EQ (pulsesLeftIn (flash), 2);
        settle (20);
    }
}

// A load through the bar changes the live slot only and flashes the preset display once.
TEST_F (OnScreenEditor, PresetLoadFlashesTheDisplayAndLeavesTheOtherSlot)
{
    giveTheSlotsDifferentDrives();
    const auto keyBefore = processor.getSlotPresetKey (0);
    const auto otherKey = processor.getSlotPresetKey (1);
    auto& flash = Access::presetFlash (*editor);
    ASSERT_FALSE (flash.isVisible());

    click (Access::nextButton (*editor));
    ASSERT_TRUE (await ([&] { return processor.getSlotPresetKey (0) != keyBefore; }));

    EXPECT_TRUE (flash.isVisible());
    EXPECT_EQ (flash.getBounds(), Access::presetDisplay (*editor).getBounds());
    EXPECT_EQ (pulsesLeftIn (flash), 1);
    EXPECT_EQ (processor.getSlotPresetKey (1), otherKey);
    EXPECT_FLOAT_EQ (slotDrive (1), 20.0f);
}

// Shift+Right and Shift+Left from the keyboard land on the neighbours in the step order.
TEST_F (OnScreenEditor, NextAndPreviousKeysLandOnTheNeighbouringPresets)
{
    const auto& list = Access::presetList (*editor);
    ASSERT_GT (list.size(), 2u);
    const auto n = (int) list.size();
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[(size_t) i].key == processor.getSlotPresetKey (0))
            start = i;
    ASSERT_GE (start, 0) << processor.getSlotPresetKey (0);

    const auto expectKeyAt = [&] (int index)
    {
        const auto expected = list[(size_t) ((index % n + n) % n)].key;
        EXPECT_TRUE (await ([&] { return processor.getSlotPresetKey (0) == expected; })) << "at " << processor.getSlotPresetKey (0) << ", expected " << expected;
        settle (10); // the timer notes the load before the next key
    };

    key ("Right", { "Shift_L" });
    expectKeyAt (start + 1);
    key ("Right", { "Shift_L" });
    expectKeyAt (start + 2);
    key ("Left", { "Shift_L" });
    expectKeyAt (start + 1);
    key ("Left", { "Shift_L" });
    key ("Left", { "Shift_L" });
    expectKeyAt (start - 1);
}

// Ctrl with a shortcut letter, as the X server delivers it, stays the host's; the plain letter
// acts.
TEST_F (OnScreenEditor, CtrlWithAShortcutLetterIsLeftToTheHost)
{
    giveTheSlotsDifferentDrives();

    key ("a", { "Control_L" });
    key ("c", { "Control_L" });
    key ("b", { "Control_L" });
    EXPECT_TRUE (processor.isStateALive());
    EXPECT_FLOAT_EQ (slotDrive (1), 20.0f) << "Ctrl+C must not copy over the other slot";
    EXPECT_EQ (realValue (processor.parameters, "Bypass"), 0.0f);

    key ("a");
    EXPECT_TRUE (await ([&] { return ! processor.isStateALive(); })) << "the plain letter switches";
}

//==============================================================================
// Keys pressed on the X server's own keyboard: held, repeated by the server and sent to the
// window that has the server's focus.

// Loads the machine well past its cores for its life, as a host's machine can be with a heavy
// session and other work beside it: a busy thread per core in this process and two busy
// processes per core beside it, so the toolkit reads the server's events late and in pieces. A
// busy process ends by itself should this one end without stopping it.
class BusyMachine
{
public:
    BusyMachine()
    {
        const auto cores = juce::jmax (2u, std::thread::hardware_concurrency());
        for (unsigned int i = 0; i < cores; ++i)
            threads.emplace_back ([this] { while (! stop.load (std::memory_order_relaxed)) {} });

        const char* const argv[] = { "sh", "-c", "while kill -0 $PPID 2>/dev/null; do :; done", nullptr };
        for (unsigned int i = 0; i < 2 * cores; ++i)
        {
            pid_t pid = 0;
            if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*> (argv), environ) == 0)
                processes.push_back (pid);
        }
    }

    ~BusyMachine()
    {
        stop.store (true);
        for (auto& t : threads)
            t.join();

        for (const auto pid : processes)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    int processCount() const { return (int) processes.size(); }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    std::vector<pid_t> processes;
};

// Sees each key the window receives before the editor's own listener does: the delta state as
// every D arrives, and the marker X, once handled, says that every key before it was too.
class KeyArrivals : public juce::KeyListener
{
public:
    KeyArrivals (juce::Component& window, std::function<bool()> readDelta)
        : target (window), delta (std::move (readDelta))
    {
        target.addKeyListener (this);
    }

    ~KeyArrivals() override { target.removeKeyListener (this); }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter());
        if (c == 'd')
            deltaAtEachD.push_back (delta());
        if (c == 'x')
            ++markers;
        return false;
    }

    std::vector<bool> deltaAtEachD;
    int markers = 0;

private:
    juce::Component& target;
    std::function<bool()> delta;
};

// Presses D on the server's keyboard, the key of the key symbol named, and counts how often
// delta changed.
class DPresses
{
public:
    DPresses (OnScreenEditor& testToUse, ServerKeyboard& keyboardToUse, const char* keyNameToUse = "d")
        : test (testToUse), keyboard (keyboardToUse), keyName (keyNameToUse),
          arrivals (*test.editor, [this] { return isDeltaOn(); })
    {
    }

    // Presses D that many times, each held until the window has received that many repeats.
    // The window catches up after each release, or, behind, only after the last: each release
    // and the next press reach the server before it handles the release.
    int play (int presses, int repeats, bool windowBehind)
    {
        arrivals.deltaAtEachD.clear();

        for (int press = 0; press < presses; ++press)
        {
            EXPECT_TRUE (keyboard.press (keyName));
            if (repeats > 0)
            {
                const auto arrived = arrivals.deltaAtEachD.size();
                EXPECT_TRUE (test.awaitEachEvent ([&] { return arrivals.deltaAtEachD.size() > arrived + (size_t) repeats; }, 5000))
                    << "the server repeats a held key: " << arrivals.deltaAtEachD.size() - arrived << " presses";
            }
            EXPECT_TRUE (keyboard.release (keyName));

            if (! windowBehind)
                catchUp();
        }
        catchUp();

        auto states = arrivals.deltaAtEachD;
        states.push_back (isDeltaOn());
        int changes = 0;
        for (size_t i = 1; i < states.size(); ++i)
            changes += states[i] != states[i - 1] ? 1 : 0;
        return changes;
    }

private:
    bool isDeltaOn() { return test.processor.getDspTuning().isDeltaEnabled(); }

    // Until the window has handled every key sent so far.
    void catchUp()
    {
        const auto markers = arrivals.markers;
        EXPECT_TRUE (keyboard.tap ("x"));
        EXPECT_TRUE (test.awaitEachEvent ([&] { return arrivals.markers > markers; }, 5000));
    }

    OnScreenEditor& test;
    ServerKeyboard& keyboard;
    const char* keyName;
    KeyArrivals arrivals;
};

// D held while the server repeats it, on a machine loaded well past its cores: delta toggles
// once per hold however many repeats arrive, and each tap toggles it again. So too when the
// window is behind the user, as a loaded host's window falls behind: D is let go and down again
// before the window handles the release, and the press that follows is a new one.
TEST_F (OnScreenEditor, AHeldDRepeatedByTheServerTogglesDeltaOncePerHold)
{
    ServerKeyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable()) << "no XTest";
    ASSERT_TRUE (keyboard.repeatKeys (20, 4));

    DPresses d (*this, keyboard);
    const BusyMachine load;
    ASSERT_GT (load.processCount(), 0) << "no busy process started";

    for (int hold = 1; hold <= 6; ++hold)
        EXPECT_EQ (d.play (1, 40, false), 1) << "hold " << hold;

    for (int tap = 1; tap <= 6; ++tap)
        EXPECT_EQ (d.play (1, 0, false), 1) << "tap " << tap;

    EXPECT_EQ (d.play (6, 40, true), 6) << "holds, each let go and the next begun before the window handled the release";
    EXPECT_EQ (d.play (6, 0, true), 6) << "taps, each begun before the window handled the release before it";
}

// A layout with no "d" on any key, whose D key types "D" alone: the key read is the one that
// types "D", so a held D still toggles delta once and a tap again.
TEST_F (OnScreenEditor, OnALayoutWithoutLowerCaseDTheKeyThatTypesDIsRead)
{
    ServerKeyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable()) << "no XTest";
    ASSERT_TRUE (keyboard.repeatKeys (20, 4));
    ASSERT_TRUE (keyboard.hasKeyFor ("d"));
    ASSERT_TRUE (keyboard.remapKey ("d", "D"));
    ASSERT_FALSE (keyboard.hasKeyFor ("d"));
    ASSERT_TRUE (keyboard.hasKeyFor ("D"));

    DPresses d (*this, keyboard, "D");
    EXPECT_EQ (d.play (1, 40, false), 1) << "hold";
    EXPECT_EQ (d.play (1, 0, false), 1) << "tap";
}

// The end of a hold on a busy machine, in the order the server can send it: a repeat's release
// reaches the window alone and is handled before the repeat's press arrives, and by then D has
// been let go. That press belongs to the hold: it must not toggle delta a second time.
TEST_F (OnScreenEditor, ARepeatStillOnItsWayWhenDIsLetGoDoesNotToggleAgain)
{
    ServerKeyboard keyboard;
    ASSERT_TRUE (keyboard.isAvailable()) << "no XTest";
    ASSERT_TRUE (keyboard.repeatNoKeys()) << "the repeat is played by hand";

    auto* window = editor->getWindowHandle();
    auto& tuning = processor.getDspTuning();

    // Called for the repeat's release before the editor's own listener is: the repeat's press
    // and the real release reach the server while the release is being handled.
    struct RepeatTail : public juce::KeyListener
    {
        std::function<void()> onRelease;
        int markers = 0;

        bool keyPressed (const juce::KeyPress& key, juce::Component*) override
        {
            markers += key.getTextCharacter() == 'x' ? 1 : 0;
            return false;
        }

        bool keyStateChanged (bool isKeyDown, juce::Component*) override
        {
            if (! isKeyDown && onRelease)
                std::exchange (onRelease, nullptr)();
            return false;
        }
    } tail;

    ASSERT_TRUE (keyboard.press ("d"));
    ASSERT_TRUE (await ([&] { return tuning.isDeltaEnabled(); })) << "D toggles";

    editor->addKeyListener (&tail);
    constexpr unsigned long repeatTime = 900000;
    bool played = false;
    tail.onRelease = [&]
    {
        played = fakeKeyEvent (window, "d", true, repeatTime) && keyboard.release ("d");
    };
    ASSERT_TRUE (fakeKeyEvent (window, "d", false, repeatTime));
    EXPECT_TRUE (await ([&] { return played; }));

    EXPECT_TRUE (keyboard.tap ("x"));
    EXPECT_TRUE (await ([&] { return tail.markers == 1; }));
    editor->removeKeyListener (&tail);

    EXPECT_TRUE (tuning.isDeltaEnabled()) << "the repeat toggled delta back";
}

// The window has the keys once it is clicked. Brought forward while the host's window has the
// focus, as a window manager brings a window forward, it leaves the keys with the host.
TEST_F (OnScreenEditor, AClickTakesTheKeysBringingTheWindowForwardDoesNot)
{
    ServerKeyboard keyboard;
    OtherClientWindow host;
    ASSERT_TRUE (keyboard.isAvailable() && host.isAvailable());
    auto& tuning = processor.getDspTuning();

    ASSERT_TRUE (host.takeFocus());
    ASSERT_TRUE (await ([&] { return ! editor->hasKeyboardFocus (true); })) << "the toolkit hears the focus went";

    host.raise (editor->getWindowHandle());
    editor->timerCallback(); // the window is on the screen as it was: nothing to take back
    ASSERT_TRUE (keyboard.tap ("d"));
    EXPECT_TRUE (await ([&] { return host.keyPresses() == 1; })) << "D went to the host";
    EXPECT_FALSE (editor->hasKeyboardFocus (true));
    EXPECT_FALSE (tuning.isDeltaEnabled());

    // A click on the window itself, away from every control.
    std::optional<juce::Point<int>> bare;
    for (int y = 2; y < editor->getHeight() && ! bare; y += 4)
        for (int x = 2; x < editor->getWidth() && ! bare; x += 4)
            if (editor->getComponentAt (x, y) == editor.get())
                bare = juce::Point<int> (x, y);
    ASSERT_TRUE (bare.has_value());
    ASSERT_TRUE (fakeLeftClick (editor->getWindowHandle(), bare->x, bare->y));
    ASSERT_TRUE (await ([&] { return editor->hasKeyboardFocus (true); })) << "a click takes the keys";

    ASSERT_TRUE (keyboard.tap ("d"));
    EXPECT_TRUE (await ([&] { return tuning.isDeltaEnabled(); }));
    EXPECT_EQ (host.keyPresses(), 1);
}

// P opens the preset browser and, while it is open, closes it again, as a click on the display
// does; a P right after that close leaves it shut and a later one opens it. While it is open the
// other shortcut keys rest.
TEST_F (OnScreenEditor, PClosesTheBrowserItOpenedWhileTheOtherKeysRest)
{
    // The editor has seen the slots change: it closes a browser opened before it does.
    giveTheSlotsDifferentDrives();
    ASSERT_TRUE (await ([&] { return Access::seenStateChanges (*editor) == processor.getStateChangeCounter(); }));
    const auto keyBefore = processor.getSlotPresetKey (0);
    auto* window = editor->getWindowHandle();
    const auto browserOpen = [this] { return Access::presetBrowser (*editor) != nullptr; };

    ASSERT_TRUE (fakeKey (window, "p"));
    ASSERT_TRUE (await (browserOpen)) << "P opens it";

    for (auto* name : { "a", "b", "c", "i", "d", "g" })
        ASSERT_TRUE (fakeKey (window, name));
    ASSERT_TRUE (fakeKey (window, "Right", { "Shift_L" }));

    ManualClock guardClock;
    ASSERT_TRUE (fakeKey (window, "p"));
    ASSERT_TRUE (await ([&] { return ! browserOpen(); })) << "P closes it";

    // The keys before it have been handled: none acted.
    EXPECT_TRUE (processor.isStateALive());
    EXPECT_FLOAT_EQ (slotDrive (1), 20.0f);
    EXPECT_EQ (realValue (processor.parameters, "Bypass"), 0.0f);
    EXPECT_FALSE (processor.getDspTuning().isDeltaEnabled());
    EXPECT_FALSE (processor.isAdvancedPanelOpen());
    EXPECT_FALSE (Access::developerPage (*editor).isVisible());
    EXPECT_EQ (processor.getSlotPresetKey (0), keyBefore);

    // P within the guard after the close; G after it shows once the P has been handled.
    guardClock.advance (100);
    ASSERT_TRUE (fakeKey (window, "p"));
    ASSERT_TRUE (fakeKey (window, "g"));
    ASSERT_TRUE (await ([&] { return Access::developerPage (*editor).isVisible(); })) << "G acts with the browser shut";
    EXPECT_FALSE (browserOpen()) << "the P that closed it is not taken for a new request";

    guardClock.advance (200);
    ASSERT_TRUE (fakeKey (window, "p"));
    EXPECT_TRUE (await (browserOpen)) << "a later P opens it again";
}

// A dialog that comes up over the open preset browser (a notice): P rests under it as every
// shortcut does, and the dialog and the browser both stay.
TEST_F (OnScreenEditor, PLeavesTheBrowserAndADialogOverItOpen)
{
    auto* window = editor->getWindowHandle();
    ASSERT_TRUE (fakeKey (window, "p"));
    ASSERT_TRUE (await ([this] { return Access::presetBrowser (*editor) != nullptr; })) << "P opens it";
    const juce::Component::SafePointer<juce::Component> browser (Access::presetBrowser (*editor));

    NvxDialog::showConfirm (editor.get(), "Preset not loaded", "We couldn't load this preset.", "OK", {}, [] (int) {});
    auto* dialog = topDialogHost (*editor);
    ASSERT_NE (dialog, nullptr);

    // X, once handled, says that the P before it was too.
    KeyArrivals arrivals (*editor, [] { return false; });
    ASSERT_TRUE (fakeKey (window, "p"));
    ASSERT_TRUE (fakeKey (window, "x"));
    ASSERT_TRUE (await ([&] { return arrivals.markers == 1; })) << "the keys reach the window";

    EXPECT_EQ (Access::presetBrowser (*editor), browser.getComponent()) << "P closed the browser under the dialog";
    EXPECT_TRUE (browser != nullptr && browser->isVisible());
    EXPECT_EQ (topDialogHost (*editor), dialog);
}

// A click on the logo opens the info panel; its MANUAL and WEBSITE buttons ask the platform to
// open their addresses, and no browser is started.
TEST_F (OnScreenEditor, LogoOpensTheInfoPanelWhoseLinksAskForTheirAddresses)
{
    juce::StringArray opened;
    norvix::platform::setUrlOpenerOverride ([&opened] (const juce::String& address)
    {
        opened.add (address);
        return true;
    });

    auto& panel = Access::infoPanel (*editor);
    ASSERT_FALSE (panel.isVisible());
    click (Access::hitArea (*editor));
    ASSERT_TRUE (await ([&] { return panel.isVisible(); }));

    click (Access::manual (*editor));
    click (Access::website (*editor));
    EXPECT_EQ (opened.joinIntoString (" "), "https://norvix.audio/vantorelli/manual https://norvix.audio/vantorelli");
}

// Tab and Shift+Tab go round the dialog's own buttons; 'g' does nothing under it; Escape still
// answers it.
TEST_F (OnScreenEditor, KeysStayInsideAnOpenDialog)
{
    int result = -1;
    NvxDialog::showConfirm (editor.get(), "Delete Preset", "Sure?", "Delete", "Cancel", [&result] (int r) { result = r; });
    auto* host = topDialogHost (*editor);
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (await ([&] { return host->hasKeyboardFocus (true); }));

    auto* confirm = topDialog<NvxDialog::ConfirmContent> (*editor);
    ASSERT_NE (confirm, nullptr);

    // The window system hands the focus to the window itself, as its focus-in does: it goes on to
    // the dialog.
    editor->grabKeyboardFocus();
    EXPECT_TRUE (host->hasKeyboardFocus (true));

    juce::Array<juce::Component*> visited;
    for (int i = 0; i < 4; ++i)
    {
        key ("Tab");
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE (focused != nullptr && host->isParentOf (focused))
            << "Tab " << i + 1 << " left the dialog for " << (focused != nullptr ? typeid (*focused).name() : "nothing")
            << (focused == host ? " (the host)" : "");
        visited.add (focused);
    }
    EXPECT_TRUE (visited.contains (&confirm->confirmButton));
    EXPECT_TRUE (visited.contains (&confirm->cancelButton));
    EXPECT_EQ (visited[0], visited[2]) << "round and round";

    key ("Tab", { "Shift_L" });
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), visited[2]) << "Shift+Tab goes back";

    key ("g");
    EXPECT_FALSE (Access::developerPage (*editor).isVisible());

    key ("Escape");
    EXPECT_TRUE (await ([&] { return result == 0; }));
}

//==============================================================================
// Dialog keys as the X server delivers them: Tab walks a dialog's controls, the focused button
// wears a ring, Return and Space press the control the focus is on and Escape cancels from
// anywhere, the name field included.

// What a dialog answered; result -1 while it has not.
struct DialogAnswer
{
    int result = -1;
    juce::String text;
};

enum class DialogKind { deleteQuestion, notice, presetName };

const char* nameOf (DialogKind kind)
{
    switch (kind)
    {
        case DialogKind::deleteQuestion: return "delete question";
        case DialogKind::notice:         return "notice";
        case DialogKind::presetName:     return "name dialog";
    }
    return "";
}

// Opens one of the editor's dialogs with the texts the editor gives it.
void openDialog (VantorelliAudioProcessorEditor& editor, DialogKind kind, const std::shared_ptr<DialogAnswer>& answer)
{
    const auto answered = [answer] (int result) { answer->result = result; };

    switch (kind)
    {
        case DialogKind::deleteQuestion:
            NvxDialog::showConfirm (&editor, "Delete Preset", "Are you sure you want to permanently delete\n\"Bus\"?",
                                    "Delete", "Cancel", answered);
            break;
        case DialogKind::notice:
            NvxDialog::showConfirm (&editor, "Delete Preset", "Factory presets cannot be deleted.", "OK", {}, answered);
            break;
        case DialogKind::presetName:
            NvxDialog::askPresetName (&editor, "Save Preset", "Enter a name for the new preset", "Kick Clip",
                                      [answer] (int result, juce::String name)
                                      {
                                          answer->result = result;
                                          answer->text = name;
                                      });
            break;
    }
}

// Where the focus is after a number of Tabs: first where the dialog puts it as it opens, then
// round its controls in Tab's order.
juce::Component* focusAfterTabs (NvxDialog::EmbeddedDialogHost& host, int tabs)
{
    std::vector<juce::Component*> cycle;
    juce::Component* first = &host;

    if (auto* confirm = dynamic_cast<NvxDialog::ConfirmContent*> (host.dialogContent))
    {
        cycle = { &confirm->confirmButton };
        if (confirm->cancelButton.isVisible())
            cycle.push_back (&confirm->cancelButton);
    }
    else if (auto* prompt = dynamic_cast<NvxDialog::PresetNameContent*> (host.dialogContent))
    {
        first = &prompt->textEditor;
        cycle = { &prompt->confirmButton, &prompt->cancelButton, &prompt->textEditor };
    }

    if (tabs == 0 || cycle.empty())
        return first;
    return cycle[(size_t) ((tabs - 1) % (int) cycle.size())];
}

// Runs the loop until every call posted so far has run: posted calls run in order.
bool postedCallsRan (OnScreenEditor& t)
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return t.await ([ran] { return *ran; });
}

// Each dialog the editor shows, after each number of Tabs, answers Return, Space and Escape as
// the control with the focus says: a focused button is pressed by Return and Space, the name
// field saves on Return and takes Space as text, and Escape cancels wherever the focus is. With
// the focus on none of them (a question as it opens) Return confirms and Space does nothing.
// Ctrl+Return confirms wherever the focus is, a focused CANCEL included.
TEST_F (OnScreenEditor, DialogKeysDoWhatTheFocusedControlSays)
{
    struct Case
    {
        DialogKind dialog;
        int tabs;
        const char* key;
        int result; // -1: the dialog stays open
        const char* text; // the name the name dialog holds at the end
        const char* modifier = nullptr; // held with the key
    };

    using K = DialogKind;
    const char* const ctrl = "Control_L";
    const Case cases[] = {
        { K::deleteQuestion, 0, "Return", 1, nullptr },
        { K::deleteQuestion, 0, "space", -1, nullptr },
        { K::deleteQuestion, 0, "Escape", 0, nullptr },
        { K::deleteQuestion, 1, "Return", 1, nullptr },   // DELETE
        { K::deleteQuestion, 1, "space", 1, nullptr },
        { K::deleteQuestion, 1, "Escape", 0, nullptr },
        { K::deleteQuestion, 2, "Return", 0, nullptr },   // CANCEL
        { K::deleteQuestion, 2, "space", 0, nullptr },
        { K::deleteQuestion, 2, "Escape", 0, nullptr },
        { K::deleteQuestion, 3, "Return", 1, nullptr },   // round to DELETE
        { K::notice, 0, "Return", 1, nullptr },
        { K::notice, 0, "space", -1, nullptr },
        { K::notice, 0, "Escape", 0, nullptr },
        { K::notice, 1, "Return", 1, nullptr },           // OK
        { K::notice, 1, "space", 1, nullptr },
        { K::notice, 1, "Escape", 0, nullptr },
        { K::notice, 2, "space", 1, nullptr },            // still OK: the only control
        { K::presetName, 0, "Return", 1, "Kick Clip" },   // the field
        { K::presetName, 0, "space", -1, " " },           // typed over the selected name
        { K::presetName, 0, "Escape", 0, "Kick Clip" },
        { K::presetName, 1, "Return", 1, "Kick Clip" },   // SAVE
        { K::presetName, 1, "space", 1, "Kick Clip" },
        { K::presetName, 1, "Escape", 0, "Kick Clip" },
        { K::presetName, 2, "Return", 0, "Kick Clip" },   // CANCEL
        { K::presetName, 2, "space", 0, "Kick Clip" },
        { K::presetName, 2, "Escape", 0, "Kick Clip" },
        { K::presetName, 3, "Return", 1, "Kick Clip" },   // round to the field
        { K::presetName, 3, "Escape", 0, "Kick Clip" },
        { K::deleteQuestion, 0, "Return", 1, nullptr, ctrl },
        { K::deleteQuestion, 1, "Return", 1, nullptr, ctrl },   // DELETE
        { K::deleteQuestion, 2, "Return", 1, nullptr, ctrl },   // CANCEL
        { K::notice, 1, "Return", 1, nullptr, ctrl },           // OK
        { K::presetName, 0, "Return", 1, "Kick Clip", ctrl },   // the field
        { K::presetName, 1, "Return", 1, "Kick Clip", ctrl },   // SAVE
        { K::presetName, 2, "Return", 1, "Kick Clip", ctrl },   // CANCEL
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (nameOf (c.dialog)) + ", Tab x " + juce::String (c.tabs) + ", "
                      + (c.modifier != nullptr ? juce::String (c.modifier) + "+" : juce::String()) + c.key);

        auto answer = std::make_shared<DialogAnswer>();
        openDialog (*editor, c.dialog, answer);
        auto* host = topDialogHost (*editor);
        ASSERT_NE (host, nullptr);
        juce::Component::SafePointer<NvxDialog::EmbeddedDialogHost> hostRef (host);

        // The name dialog selects the name again once it is open.
        ASSERT_TRUE (postedCallsRan (*this));
        ASSERT_TRUE (await ([&] { return focusAfterTabs (*host, 0)->hasKeyboardFocus (false); }));

        for (int tab = 1; tab <= c.tabs; ++tab)
        {
            ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Tab"));
            auto* expected = focusAfterTabs (*host, tab);
            ASSERT_TRUE (await ([&] { return expected->hasKeyboardFocus (false); })) << "Tab " << tab;

            // The ring is on the focused button and on no other.
            for (auto* child : host->dialogContent->getChildren())
            {
                if (auto* button = dynamic_cast<BarButton*> (child))
                {
                    EXPECT_EQ (button->focusRingShown, button == expected) << button->getButtonText() << " after Tab " << tab;
                }
            }
        }

        ASSERT_TRUE (c.modifier != nullptr ? fakeKey (editor->getWindowHandle(), c.key, { c.modifier })
                                           : fakeKey (editor->getWindowHandle(), c.key));

        if (c.result >= 0)
        {
            EXPECT_TRUE (await ([&] { return answer->result >= 0; }));
            EXPECT_EQ (answer->result, c.result);
        }
        else
        {
            // The key has been handled once a later Tab has moved the focus, and whatever it
            // posted has run once the calls posted after that have.
            auto* next = focusAfterTabs (*host, c.tabs + 1);
            ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Tab"));
            ASSERT_TRUE (await ([&] { return next->hasKeyboardFocus (false); }));
            ASSERT_TRUE (postedCallsRan (*this));
            EXPECT_EQ (answer->result, -1);
            EXPECT_FALSE (host->isHiding());

            ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Escape"));
            EXPECT_TRUE (await ([&] { return answer->result == 0; })) << "Escape ends it";
        }

        if (c.text != nullptr)
        {
            EXPECT_EQ (answer->text, juce::String (c.text));
        }

        // One a fault left open is closed, so the next case starts alone.
        if (hostRef != nullptr && ! hostRef->isHiding())
            hostRef->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (await ([&] { return hostRef == nullptr && editor->getOpenOverlayCount() == 0; }));
    }
}

// The delete question from the browser's row: Tab twice puts the focus on CANCEL, and Return
// there keeps the preset; Tab once and Return deletes it.
TEST_F (OnScreenEditor, ReturnInTheDeleteQuestionAnswersWithTheFocusedButton)
{
    juce::String key;
    ASSERT_EQ (saveUserPreset (*processor.presetLibrary, "Bus", key).code, 0);
    const auto file = appData.presetsRoot().getChildFile ("User").getChildFile ("Bus.nvx");
    ASSERT_TRUE (file.existsAsFile());

    for (const auto& [tabs, deletes] : { std::pair<int, bool> { 2, false }, std::pair<int, bool> { 1, true } })
    {
        SCOPED_TRACE (juce::String ("Tab x ") + juce::String (tabs));
        editor->loadPreset (key);
        ASSERT_EQ (processor.getSlotPresetKey (0), key);

        ASSERT_NO_FATAL_FAILURE (clickBrowserRow (PresetMenuEntry::deleteRow));

        ASSERT_TRUE (await ([&] { return confirmationShown (*editor).startsWith ("Delete Preset | "); }));
        auto* host = topDialogHost (*editor);
        ASSERT_TRUE (await ([&] { return host->hasKeyboardFocus (false); }));
        auto* question = topDialog<NvxDialog::ConfirmContent> (*editor);
        auto* focusTarget = tabs == 2 ? &question->cancelButton : &question->confirmButton;

        for (int tab = 0; tab < tabs; ++tab)
            ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Tab"));
        ASSERT_TRUE (await ([&] { return focusTarget->hasKeyboardFocus (false); }));

        ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Return"));
        ASSERT_TRUE (await ([&] { return topDialogHost (*editor) == nullptr; })) << "answered";

        EXPECT_EQ (file.existsAsFile(), ! deletes);
        EXPECT_EQ (processor.getSlotPresetKey (0), deletes ? juce::String ("Factory/Default") : key);
        ASSERT_TRUE (await ([&] { return editor->getOpenOverlayCount() == 0; }));
    }
}

// A name longer than a saved name keeps, typed key by key or pasted into the save dialog's field:
// the field stops where the name does, 64 characters whatever their bytes, so what it shows is
// what is saved.
TEST_F (OnScreenEditor, TheNameFieldTakesNoMoreThanASavedNameKeeps)
{
    const auto longName = [] (juce::juce_wchar first, int letters)
    {
        juce::String name;
        for (int i = 0; i < 70; ++i)
            name += juce::String::charToString (first + (juce::juce_wchar) (i % letters));
        return name;
    };

    const struct
    {
        const char* how;
        juce::String name;
        bool pasted;
    } cases[] = {
        { "typed", longName ('a', 26), false },
        { "pasted, two bytes a letter", longName (0x430, 32), true }, // Cyrillic
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        const auto before = processor.getSlotPresetKey (0);

        ASSERT_NO_FATAL_FAILURE (clickBrowserRow (PresetMenuEntry::saveRow));
        NvxDialog::PresetNameContent* dialog = nullptr;
        ASSERT_TRUE (await ([&] { return (dialog = topDialog<NvxDialog::PresetNameContent> (*editor)) != nullptr; }));
        ASSERT_TRUE (postedCallsRan (*this)); // the name is selected again once the dialog is open
        ASSERT_TRUE (await ([&] { return dialog->textEditor.hasKeyboardFocus (false); }));

        if (c.pasted)
        {
            juce::SystemClipboard::copyTextToClipboard (c.name);
            ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "v", { "Control_L" }));
        }
        else
        {
            for (auto letter : c.name)
                ASSERT_TRUE (fakeKey (editor->getWindowHandle(), juce::String::charToString (letter).toRawUTF8()));
        }

        // Keys are handled in order: once Tab has moved the focus to SAVE, the field has taken
        // everything before it.
        ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Tab"));
        ASSERT_TRUE (await ([&] { return dialog->confirmButton.hasKeyboardFocus (false); }));
        const auto shown = dialog->textEditor.getText();
        EXPECT_EQ (shown, c.name.substring (0, 64));

        ASSERT_TRUE (fakeKey (editor->getWindowHandle(), "Return"));
        ASSERT_TRUE (await ([&] { return processor.getSlotPresetKey (0) != before; })) << "saved";
        EXPECT_EQ (processor.getSlotPresetKey (0), "User/" + shown) << "saved as shown";
        EXPECT_TRUE (appData.presetsRoot().getChildFile ("User").getChildFile (shown + ".nvx").existsAsFile());
        ASSERT_TRUE (await ([&] { return editor->getOpenOverlayCount() == 0; }));
    }
}

//==============================================================================
// Every knob and slider bound to a parameter, moved away from its default, then Alt+clicked where
// it sits in the window: the parameter goes back to its default in its own units, and the
// control shows it.
TEST_F (OnScreenEditor, AltClickResetsEachControlToItsParametersDefault)
{
    struct Case
    {
        const char* parameterId;
        InteractiveSlider& (*control) (VantorelliAudioProcessorEditor&);
        float movedTo;
        float defaultValue; // in the parameter's own units
    };

    const Case cases[] = {
        { "Input", &Access::input, 6.0f, 0.0f },                // dB
        { "Output", &Access::output, -9.0f, 0.0f },             // dB
        { "Ceiling", &Access::ceiling, -12.0f, 0.0f },          // dB
        { "Drive", &Access::drive, 55.0f, 0.0f },               // %
        { "MidVolume", &Access::mid, -20.0f, 0.0f },            // dB
        { "SideVolume", &Access::side, 6.0f, 0.0f },            // dB
        { "OutputHPF", &Access::hpf, 150.0f, 0.0f },            // Hz, off
        { "OutputLPF", &Access::lpf, 3000.0f, 20000.0f },       // Hz
        { "ClipMode", &Access::clipModeSelector, 4.0f, 0.0f },  // Hard
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        auto* parameter = processor.parameters.getParameter (c.parameterId);
        ASSERT_NE (parameter, nullptr);
        ASSERT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), c.defaultValue, 0.01f) << "the table's default";

        auto& control = c.control (*editor);
        setRealValue (processor.parameters, c.parameterId, c.movedTo);
        ASSERT_TRUE (await ([&] { return std::abs (control.getValue() - c.movedTo) < 0.01; })) << "moved";

        const auto at = centreOf (control);
        auto* hit = editor->getComponentAt (at);
        ASSERT_TRUE (hit == &control || control.isParentOf (hit)) << "the control is there to be clicked";
        ASSERT_TRUE (fakeLeftClick (editor->getWindowHandle(), at.x, at.y, { "Alt_L" }));

        const auto isDefault = [&] { return std::abs (realValue (processor.parameters, c.parameterId) - c.defaultValue) < 0.01f; };
        EXPECT_TRUE (await (isDefault)) << "reset to " << realValue (processor.parameters, c.parameterId);
        EXPECT_NEAR (control.getValue(), c.defaultValue, 0.01) << "shown";
    }
}

// The window hidden by its host and shown again takes the keyboard back, and a text field of
// ours being typed in keeps it. The editor's timer is ticked by hand between the two states, so
// no focus event of the window system comes in between.
TEST_F (OnScreenEditor, AWindowShownAgainTakesTheFocusButLeavesTyping)
{
    bool onScreen = true;
    norvix::platform::setWindowOnScreenOverride ([&onScreen] (void*) { return onScreen; });

    const auto hideAndShowAgain = [&] (std::function<void()> whileHidden)
    {
        onScreen = false;
        editor->timerCallback();
        whileHidden();
        onScreen = true;
        editor->timerCallback();
    };

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // The host's window takes the keyboard while ours is hidden: the toolkit forgets the
        // focus it had, as it does when its window loses the focus.
        hideAndShowAgain ([&]
        {
            juce::Component::unfocusAllComponents();
            ASSERT_FALSE (editor->hasKeyboardFocus (true));
        });
        EXPECT_TRUE (editor->hasKeyboardFocus (true));
    }

    // A dialog-like overlay with a name field in it, being typed in.
    auto overlay = std::make_unique<juce::Component>();
    auto* overlayPtr = overlay.get();
    juce::TextEditor field;
    overlay->setWantsKeyboardFocus (true);
    overlay->addAndMakeVisible (field);
    field.setBounds (10, 10, 200, 30);
    editor->addOverlay (std::move (overlay));
    field.grabKeyboardFocus();
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    hideAndShowAgain ([] {});
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    overlayPtr->removeChildComponent (&field);
    editor->removeOverlay (overlayPtr);
}
} // namespace

#include "tests/unit/XWindowWatch.h"

namespace
{
// A host hides the window ours sits in and shows it again, through the X server: the editor
// asks the server whether its window can be seen, and takes the keyboard back when it returns;
// a text field of ours that was being typed in gets it back instead.
TEST_F (OnScreenEditor, AWindowUnmappedAndMappedAgainOnTheServerTakesTheFocusBack)
{
    XWindowWatch server (editor->getWindowHandle());
    ASSERT_TRUE (server.isAvailable());

    // Waits for the toolkit to act on what the server sent, waking it on each tick: events its
    // own round trips read in wait for the next one to arrive.
    int lastWake = clock.ticks;
    const auto awaitHandled = [&] (std::function<bool()> done)
    {
        return await ([&]
        {
            if (clock.ticks != lastWake)
            {
                lastWake = clock.ticks;
                server.wakeOwner();
            }
            return done();
        });
    };

    // Every event the server has sent the window is handled once the probe's marker is painted.
    auto& gr = Access::grMeter (*editor);
    MarkedPaintProbe probe ({ gr.getX() + 1, gr.getY() + 1, 1, gr.getHeight() - 2 });
    editor->addAndMakeVisible (probe);
    probe.setBounds (editor->getLocalBounds());
    const auto handleEverythingSent = [&] { return probe.awaitEverythingSentHandled (server, awaitHandled); };

    const auto hideAndShowAgain = [&] (juce::Component& focused)
    {
        // Unmapped, the window loses the server's focus, and the toolkit's with it; the editor's
        // timer runs while it is away.
        server.unmap();
        ASSERT_TRUE (awaitHandled ([&] { return ! editor->hasKeyboardFocus (true); }));
        editor->timerCallback();

        const auto focusInsBefore = server.update().focusIns;
        server.map();
        ASSERT_TRUE (awaitHandled ([&] { return focused.hasKeyboardFocus (false) && server.update().focusIns > focusInsBefore; }))
            << "the focus is taken back once the window is on the screen again";
        ASSERT_TRUE (handleEverythingSent());
        EXPECT_TRUE (focused.hasKeyboardFocus (false)) << "and kept once the toolkit has seen the server's focus-in";
        EXPECT_TRUE (editor->getPeer()->isFocused());
    };

    // The focus-in of the window's first showing.
    ASSERT_TRUE (handleEverythingSent());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        hideAndShowAgain (*editor);
    }

    // The preset-name dialog, its field being typed in.
    int result = -1;
    NvxDialog::askPresetName (editor.get(), "Save preset", "Name", "Kick", [&result] (int r, juce::String) { result = r; });
    auto* dialog = topDialog<NvxDialog::PresetNameContent> (*editor);
    ASSERT_NE (dialog, nullptr);
    auto& field = dialog->textEditor;
    ASSERT_TRUE (await ([&] { return field.hasKeyboardFocus (false); }));
    key ("x");
    ASSERT_TRUE (await ([&] { return field.getText() == "x"; })) << "typed over the selected name";

    hideAndShowAgain (field);
    key ("y");
    EXPECT_TRUE (await ([&] { return field.getText() == "xy"; })) << "typing goes on where it was";

    click (dialog->cancelButton);
    EXPECT_TRUE (await ([&] { return result == 0; }));
}
} // namespace
