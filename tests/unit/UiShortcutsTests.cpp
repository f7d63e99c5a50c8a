/*
 * Tests the editor's keyboard shortcuts, the one-line on/off preference file and how a switch
 * reaches the other open editors. Key tests build a FakeEditor and an atomic state, pass keys to
 * InfoKeyListener and compare what it consumed with the commands the editor received. ScopedDKey
 * replaces the platform key-state query so that a local bool decides whether D counts as held.
 * Preference tests put files of several kinds at the path from getPrefFile and check what readPref
 * and writePref report. In the pref tests, reading "1\n" gives state 3, reading "0\n" gives 2, and
 * an unread file leaves the starting 1.
 */
#include "ui/shortcuts/InfoKeyListener.h"
#include "ui/shortcuts/Shortcuts.h"

#include "platform/Platform.h"
#include "tests/unit/StateTestSupport.h"
#include "tests/unit/UiEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace vantorelli::test;

namespace
{
// Marks "no command"; a key counts as consumed exactly when its expected command is not this.
constexpr int none = 0;

struct KeyCase
{
    const char* what;
    juce::KeyPress key;
    int command; // with shortcuts on, no text entry and no dialog open
    // Marks the D rows, whose command is also withheld while an overlay is open, not only while
    // typing or with shortcuts off.
    bool isDelta;
};

juce::KeyPress letter (char c, int mods = 0)
{
    // The key code and the typed character are both `c`, as a plain letter key delivers them.
    return juce::KeyPress (c, juce::ModifierKeys (mods), static_cast<juce::juce_wchar> (c));
}

juce::KeyPress arrow (int keyCode, int mods)
{
    // Arrow keys carry no text character, so only the key code and modifiers reach the listener.
    return juce::KeyPress (keyCode, juce::ModifierKeys (mods), 0);
}

// Holds the D key down (or up) for the listener's release check.
struct ScopedDKey
{
    // The first query always reports its key as up; the second reports D or d as down only while
    // `downFlag` is true. The flag is captured by reference, so the test can flip it between
    // calls, and it must outlive this object, which is why each test declares it first.
    explicit ScopedDKey (bool& downFlag)
    {
        norvix::platform::setKeyStateOverride ({ [] (norvix::platform::Key) { return false; },
                                                 [&downFlag] (juce::juce_wchar c) { return (c == 'D' || c == 'd') && downFlag; } });
    }

    // Passing an empty override puts the platform's own key-state query back for later tests.
    ~ScopedDKey() { norvix::platform::setKeyStateOverride ({}); }
};
} // namespace

TEST (UiShortcutKeys, KeysModifiersSwitchTextEntryAndDialogs)
{
    using juce::ModifierKeys;
    const auto shift = ModifierKeys::shiftModifier, ctrl = ModifierKeys::ctrlModifier, alt = ModifierKeys::altModifier;

    const KeyCase keys[] = {
        { "i", letter ('i'), 0x7A01, false },
        { "I with shift", letter ('I', shift), 0x7A01, false },
        // Ctrl and Alt with a letter stay the host's: Ctrl+A as X11 delivers it (a control
        // character, the letter only in the key code) and as Windows does (the letter itself).
        { "a with ctrl from X11", juce::KeyPress ('a', ModifierKeys (ctrl), 0x01), none, false },
        { "c with ctrl from X11", juce::KeyPress ('c', ModifierKeys (ctrl), 0x03), none, false },
        { "a with ctrl from Windows", juce::KeyPress ('A', ModifierKeys (ctrl), 'a'), none, false },
        { "a with shift", letter ('A', shift), 0x7A02, false },
        { "B", letter ('B'), 0x7A03, false },
        { "c", letter ('c'), 0x7A04, false },
        { "c with alt", letter ('c', alt), none, false },
        { "p", letter ('p'), 0x7A0A, false },
        { "d", letter ('d'), 0x7A0D, true },
        { "D with shift", letter ('D', shift), 0x7A0D, true },
        { "d with ctrl", letter ('d', ctrl), none, true },
        { "d with alt", letter ('d', alt), none, true },
        { "shift + right", arrow (juce::KeyPress::rightKey, shift), 0x7A0B, false },
        { "shift + left", arrow (juce::KeyPress::leftKey, shift), 0x7A0C, false },
        { "right alone", arrow (juce::KeyPress::rightKey, 0), none, false },
        { "ctrl + left", arrow (juce::KeyPress::leftKey, ctrl), none, false },
        { "x", letter ('x'), none, false },
        { "escape", juce::KeyPress (juce::KeyPress::escapeKey), none, false },
        { "return", juce::KeyPress (juce::KeyPress::returnKey), none, false },
    };

    bool dDown = false;
    // D is reported up for the whole test, and each combination builds a fresh listener, so every
    // D row counts as a new press.
    ScopedDKey dKey (dDown);

    for (const auto& k : keys)
        for (const bool enabled : { true, false })
            for (const bool textEntry : { false, true })
                for (const int overlays : { 0, 1 })
                {
                    std::atomic<int> state { enabled ? nvxUiShortcuts::knownOn : nvxUiShortcuts::knownOff };
                    FakeEditor editor;
                    editor.textEntry = textEntry;
                    editor.openOverlays = overlays;
                    NvxDialog::InfoKeyListener listener (editor, state);

                    // Shortcuts off or a text field in use drops every command. With a dialog open
                    // only the D rows are dropped. For example, "d" with shortcuts on, no typing
                    // and one overlay expects none, and the key must not be consumed.
                    const auto expected = (! enabled || textEntry || (k.isDelta && overlays > 0)) ? none : k.command;
                    const auto consumed = listener.keyPressed (k.key, &editor);

                    const auto where = juce::String (k.what) + (enabled ? ", on" : ", off") + (textEntry ? ", typing" : "")
                                     + (overlays > 0 ? ", dialog open" : "");
                    // Unused keys must not be consumed so that they can still reach the host.
                    EXPECT_EQ (consumed, expected != none) << where;
                    EXPECT_EQ (editor.commands, expected == none ? std::vector<int> {} : std::vector<int> { expected }) << where;
                }
}

TEST (UiShortcutKeys, HeldDTogglesDeltaOncePerPress)
{
    bool dDown = true;
    ScopedDKey dKey (dDown);
    // State 1 is the starting value before any preference is read; here it still lets the shortcut
    // through.
    std::atomic<int> state { 1 };
    FakeEditor editor;
    NvxDialog::InfoKeyListener listener (editor, state);

    for (int repeat = 0; repeat < 4; ++repeat)
    {
        // While D stays held, each repeat is swallowed but only the first press sends 0x7A0D.
        EXPECT_TRUE (listener.keyPressed (letter ('d'), &editor)); // repeats are consumed
        // State changes are not consumed, even while D is held.
        EXPECT_FALSE (listener.keyStateChanged (true, &editor));
    }
    EXPECT_EQ (editor.commands, std::vector<int> { 0x7A0D });

    // Reporting a state change while D reads as up re-arms the listener, so the next press toggles
    // again.
    dDown = false;
    listener.keyStateChanged (false, &editor);
    dDown = true;
    listener.keyPressed (letter ('d'), &editor);
    EXPECT_EQ (editor.commands, (std::vector<int> { 0x7A0D, 0x7A0D }));

    // Focus lost while D was held: its release may never arrive, so the next press counts.
    listener.forgetHeldKey();
    // After forgetHeldKey this press toggles although D still reads as held and no release came in
    // between.
    listener.keyPressed (letter ('d'), &editor);
    EXPECT_EQ (editor.commands, (std::vector<int> { 0x7A0D, 0x7A0D, 0x7A0D }));
}

TEST (UiShortcutKeys, NothingOnceTheEditorIsGone)
{
    std::atomic<int> state { 1 };
    auto editor = std::make_unique<FakeEditor>();
    NvxDialog::InfoKeyListener listener (*editor, state);
    // The listener outlives the editor it was built with; a key arriving afterwards must be
    // refused and must not reach the destroyed editor.
    editor.reset();

    EXPECT_FALSE (listener.keyPressed (letter ('a'), nullptr));
}

//==============================================================================
TEST (UiShortcutPref, ReadsOnlyExactlyOneDigitAndALineFeed)
{
    struct Case
    {
        const char* what;
        FileKind kind;
        juce::MemoryBlock bytes;
        bool read;
        int state; // starting from 1
    };

    // Only the exact two bytes "1\n" or "0\n" are accepted. Every other row must return false and
    // leave the state at 1, including a missing file, a folder, a FIFO and a zero-filled 1 MiB
    // file.
    const Case cases[] = {
        { "on", FileKind::text, bytesOf ("1\n"), true, 3 },
        { "off", FileKind::text, bytesOf ("0\n"), true, 2 },
        { "missing", FileKind::missing, {}, false, 1 },
        { "empty", FileKind::text, bytesOf (""), false, 1 },
        { "digit without line feed", FileKind::text, bytesOf ("0"), false, 1 },
        { "carriage return", FileKind::text, bytesOf ("0\r\n"), false, 1 },
        { "third byte", FileKind::text, bytesOf ("0\nx"), false, 1 },
        { "other digit", FileKind::text, bytesOf ("2\n"), false, 1 },
        { "line feed first", FileKind::text, bytesOf ("\n0"), false, 1 },
        { "NUL", FileKind::text, juce::MemoryBlock ("\0\n", 2), false, 1 },
        { "huge", FileKind::text, juce::MemoryBlock (1 << 20, true), false, 1 },
        { "folder", FileKind::folder, {}, false, 1 },
        { "FIFO", FileKind::fifo, {}, false, 1 },
        // The file is two bytes, never a document: what hangs or misleads an XML reader is refused.
        { "byte order mark before the digit", FileKind::text, bytesOf ("\xef\xbb\xbf" "1\n"), false, 1 },
        { "UTF-16 byte order mark", FileKind::text, juce::MemoryBlock ("\xff\xfe" "1\0\n\0", 6), false, 1 },
        { "processing instruction followed by text", FileKind::text, bytesOf ("<?x?>a"), false, 1 },
        { "cut hexadecimal reference", FileKind::text, bytesOf ("&#x31"), false, 1 },
        { "reference to the digit", FileKind::text, bytesOf ("&#49;\n"), false, 1 },
    };

    ScopedAppDataFolder appData;
    const auto file = nvxUiShortcuts::getPrefFile ("VANTORELLI");
    // The file name embeds the product name passed in, inside a folder named Norvix.
    EXPECT_EQ (file.getFileName(), "Rescale-VANTORELLI-Shortcuts.pref");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Norvix");

    for (const auto& c : cases)
    {
        // The path is rebuilt for each case, so nothing left by the previous row affects this one.
        makeFileOfKind (file, c.kind, c.bytes);
        // A fresh state of 1 per case lets an unread file be told apart from one that was read.
        std::atomic<int> state { 1 };
        EXPECT_EQ (nvxUiShortcuts::readPref (&state, "VANTORELLI"), c.read) << c.what;
        EXPECT_EQ (state.load(), c.state) << c.what;
    }
}

TEST (UiShortcutPref, WritesTwoBytesAndKeepsTheStateWhenTheWriteFails)
{
    ScopedAppDataFolder appData;
    const auto file = nvxUiShortcuts::getPrefFile ("VANTORELLI");
    std::atomic<int> state { 1 };

    // false maps to state 2 and the file is written as "0\n".
    EXPECT_TRUE (nvxUiShortcuts::writePref (&state, file, false));
    EXPECT_EQ (state.load(), 2);
    EXPECT_EQ (contentsOf (file), bytesOf ("0\n"));

    EXPECT_TRUE (nvxUiShortcuts::writePref (&state, file, true));
    EXPECT_EQ (contentsOf (file), bytesOf ("1\n"));
    // Only the preference file may remain in its folder afterwards.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no temporary left

    // A file where the folder should be: the write fails, the state has changed all the same.
    const auto blocked = appData.folder.getChildFile ("blocker").getChildFile ("x.pref");
    // A regular file takes the place of the parent folder, so the write cannot create x.pref.
    makeFileOfKind (blocked.getParentDirectory(), FileKind::text, bytesOf ("not a folder"));
    EXPECT_FALSE (nvxUiShortcuts::writePref (&state, blocked, false));
    // 2 is what false maps to, so the state was updated even though the write returned false.
    EXPECT_EQ (state.load(), 2);
}

//==============================================================================
TEST (UiShortcutSharing, ASwitchReachesTheOtherEditorsOfTheSameProductAndWrapper)
{
    // Each editor starts at state 3 and counts how many times its callback runs.
    struct Editor
    {
        std::atomic<int> state { 3 };
        nvxUiShortcuts::Subscription subscription;
        int calls = 0;
    };

    constexpr auto vst3 = juce::AudioProcessor::wrapperType_VST3;
    constexpr auto aax = juce::AudioProcessor::wrapperType_AAX;
    Editor sender, sibling, otherWrapper, otherProduct, standalone;

    const auto subscribe = [] (Editor& e, const char* product, int wrapper)
    {
        // The callback captures the Editor by reference, so each Editor must outlive its
        // subscription being told.
        e.subscription.subscribe (&e.state, product, wrapper, [&e] { ++e.calls; });
    };
    subscribe (sender, "VANTORELLI", vst3);
    subscribe (sibling, "VANTORELLI", vst3);
    subscribe (otherWrapper, "VANTORELLI", aax);
    subscribe (otherProduct, "OTHER", vst3);
    subscribe (standalone, "VANTORELLI", juce::AudioProcessor::wrapperType_Standalone);
    // A standalone wrapper is never registered, so a switch elsewhere cannot reach it.
    EXPECT_FALSE (standalone.subscription.isSubscribed());

    // Only `sibling` matches on product and wrapper without being the sender; it alone moves to 2
    // and is called once.
    nvxUiShortcuts::broadcast (&sender.state, "VANTORELLI", vst3, false);

    EXPECT_EQ (sibling.state.load(), 2);
    EXPECT_EQ (sibling.calls, 1);
    for (auto* untouched : { &sender, &otherWrapper, &otherProduct, &standalone })
    {
        EXPECT_EQ (untouched->state.load(), 3);
        EXPECT_EQ (untouched->calls, 0);
    }

    // An editor that closes while it is being told: the others are still reached.
    Editor closing, last;
    // This editor unsubscribes from inside its own callback while the broadcast is still running.
    closing.subscription.subscribe (&closing.state, "VANTORELLI", vst3, [&closing] { closing.subscription.unsubscribe(); });
    subscribe (last, "VANTORELLI", vst3);
    nvxUiShortcuts::broadcast (&sender.state, "VANTORELLI", vst3, true);
    EXPECT_FALSE (closing.subscription.isSubscribed());
    EXPECT_EQ (closing.state.load(), 3);
    EXPECT_EQ (last.calls, 1);
    // `sibling` has now been reached by both broadcasts.
    EXPECT_EQ (sibling.calls, 2);
}

TEST (UiShortcutSharing, EditorConstructionReadsThePreferenceThenSubscribes)
{
    ScopedAppDataFolder appData;
    // The stored preference is off, so both editors should start at state 2 and not at the default
    // 1.
    makeFileOfKind (nvxUiShortcuts::getPrefFile ("VANTORELLI"), FileKind::text, bytesOf ("0\n"));

    auto first = makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    auto second = makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    nvxUiShortcuts::Subscription firstSubscription, secondSubscription;
    int secondCalls = 0;

    // loadAndSubscribe reads the preference into the state and then registers the callback, so
    // both processors see the file's value before any broadcast.
    nvxUiShortcuts::loadAndSubscribe (*first, first->shortcutsState, firstSubscription, [] {});
    nvxUiShortcuts::loadAndSubscribe (*second, second->shortcutsState, secondSubscription, [&] { ++secondCalls; });
    EXPECT_EQ (first->shortcutsState.load(), 2);
    EXPECT_EQ (second->shortcutsState.load(), 2);

    // What the first editor's SHORTCUTS button does.
    const auto file = nvxUiShortcuts::getPrefFile (nvxUiShortcuts::productName);
    EXPECT_TRUE (nvxUiShortcuts::writePref (&first->shortcutsState, file, true));
    // The sender's own callback is not expected to run; only the second editor is told, moving to
    // 3 and being called once.
    nvxUiShortcuts::broadcast (&first->shortcutsState, nvxUiShortcuts::productName, first->wrapperType, true);

    EXPECT_EQ (second->shortcutsState.load(), 3);
    EXPECT_EQ (secondCalls, 1);
    // State 3 is what the processor reports as shortcuts enabled.
    EXPECT_TRUE (second->areShortcutsEnabled());
}
