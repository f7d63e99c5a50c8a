/*
 * Tests the preset-saving layer: how typed names are sanitised, how keys resolve under User/,
 * whether live parameter values survive a save and reload, and which numeric result code each
 * failure returns. Each fixture test gets its own app-data folder and a fresh processor, so files
 * written by one test never reach another. Saves go through saveUserPreset, which takes a typed
 * name, or saveUserPresetAtPath, which takes a key. The tests then read the User folder on disk to
 * check what was and was not written.
 */
#include "processor/PresetSaving.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantorelli::test;

TEST (PresetNameSanitiser, CleansOrRejectsTypedNames)
{
    // The expected result is the 63 a's alone, so neither the space nor the b's are kept.
    const juce::String seventy = juce::String::repeatedString ("a", 63) + " " + juce::String::repeatedString ("b", 6);
    const auto fourByteCharacter = juce::String::charToString (0x1F3B8);
    // Adding one more of these characters is expected to reject the name outright rather than cut
    // it down.
    const auto longestName = juce::String::repeatedString (fourByteCharacter, 62); // 248 bytes, 252 with ".nvx"

    const struct { juce::String input; juce::String expected; } cases[] = {
        { "  My Preset.NVX  ", "My Preset" },
        { "a/b", "a b" }, { "a:b", "a b" }, { "a|b", "a b" }, { "a\"*<>?\\b", "a b" },
        { "two   words", "two words" },
        { "name...", "name" }, { "name. . .", "name" },
        { juce::String ("tab") + juce::String::charToString (9) + "bed", "tab bed" },
        { "COM0", "COM0" }, { "COM10", "COM10" }, { "Console", "Console" }, { "CONX", "CONX" },
        { ".hidden", ".hidden" },
        { seventy, juce::String::repeatedString ("a", 63) },
        { "...", "" }, { ".", "" }, { "", "" }, { juce::String::charToString (1) + juce::String::charToString (31), "" },
        { "CON", "" }, { "con", "" }, { "Con.backup", "" }, { "NUL.x", "" }, { "COM1", "" }, { "lpt9", "" },
        // Names the save or the file system would refuse are refused here already.
        { "v1..2", "" }, { "..hidden", "" },
        { longestName, longestName }, { longestName + fourByteCharacter, "" },
    };

    for (const auto& c : cases)
    {
        // Starting with a non-empty error shows that the sanitiser clears it on success and
        // overwrites it on failure.
        juce::String error ("stale");
        EXPECT_EQ (sanitisePresetName (c.input, error), c.expected) << "'" << c.input << "'";
        // An empty result must always come with the invalid-name message, and a kept name with an
        // empty error.
        EXPECT_EQ (error, c.expected.isEmpty() ? "Preset name is invalid." : "") << "'" << c.input << "'";
    }
}

namespace
{
// appData is declared before processor, so the scoped folder exists before the processor is built
// and outlives it.
class PresetSavingTest : public ::testing::Test
{
protected:
    PresetLibrary& library() { return *processor.presetLibrary; }
    juce::File user() const { return appData.presetsRoot().getChildFile ("User"); }

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
};
} // namespace

TEST_F (PresetSavingTest, KeysMustStayUnderUser)
{
    // A null savedAs means the case must fail, so no file is checked.
    const struct { const char* key; int code; const char* message; const char* savedAs; } cases[] = {
        { "Factory/X", 1, "Preset must live under User/.", nullptr },
        { "X", 0, "", "User/X.nvx" },
        { "user/Lower", 0, "", "User/Lower.nvx" },
        { "\\User\\Back.nvx", 0, "", "User/Back.nvx" },
        { "User/sub/Deep", 0, "", "User/sub/Deep.nvx" },
        { "User/../X", 1, "Preset path contains invalid characters.", nullptr },
        { "User/a:b", 1, "Preset path contains invalid characters.", nullptr },
        { "~/X", 1, "Preset must live under User/.", nullptr },
        { "User/", 1, "Resolved user preset path is invalid.", nullptr },
    };

    // All cases share one folder, so each accepted save adds one file to the count checked after
    // the loop.
    for (const auto& c : cases)
    {
        const auto result = saveUserPresetAtPath (library(), c.key);
        EXPECT_EQ (result.code, c.code) << c.key;
        EXPECT_EQ (result.message, c.message) << c.key;
        if (c.savedAs != nullptr)
        {
            EXPECT_TRUE (appData.presetsRoot().getChildFile (c.savedAs).existsAsFile()) << c.key;
        }
    }

    // Nothing but the accepted saves reached the disk.
    EXPECT_EQ (user().findChildFiles (juce::File::findFiles, true).size(), 4);
    // This proves the bare key "X" was placed under User/ rather than at the presets root.
    EXPECT_FALSE (appData.presetsRoot().getChildFile ("X.nvx").exists());
}

TEST_F (PresetSavingTest, SavedPresetLoadsBackTheLiveValues)
{
    // Three values are set, saved, then two are changed before reloading, so the reload must
    // restore them from the file.
    setRealValue (processor.parameters, "Drive", 42.0f);
    setRealValue (processor.parameters, "ClipMode", 4.0f);
    setRealValue (processor.parameters, "Bypass", 1.0f);

    juce::String key;
    // Surrounding spaces and the extension are stripped from the typed name before it becomes the
    // key.
    const auto result = saveUserPreset (library(), "  Crunch.nvx ", key);
    ASSERT_EQ (result.code, 0);
    EXPECT_EQ (key, "User/Crunch");

    const auto file = library().resolvePresetFile (key);
    const auto text = file.loadFileAsString();
    // The file must begin with this exact XML declaration, ending in CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE (text.contains ("isStateA"));
    EXPECT_TRUE (text.contains ("\"Bypass\""));

    // Bypass stays at 1 here, so its later check relies on the text check above to show it was
    // written.
    setRealValue (processor.parameters, "Drive", 0.0f);
    setRealValue (processor.parameters, "ClipMode", 0.0f);
    ASSERT_TRUE (library().loadPresetFile (file));
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 42.0f);
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "ClipMode"), 4.0f);
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Bypass"), 1.0f);

    // No temporary file stays behind next to the preset.
    EXPECT_EQ (user().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false).size()
                   + user().findChildFiles (juce::File::findFiles, false, ".*").size(),
               1);
}

TEST_F (PresetSavingTest, LongestAcceptedNameSaves)
{
    juce::String error;
    // This is the same 62-character name that the sanitiser test accepts as the longest.
    const auto name = sanitisePresetName (juce::String::repeatedString (juce::String::charToString (0x1F3B8), 62), error);
    ASSERT_TRUE (name.isNotEmpty());

    juce::String key;
    EXPECT_EQ (saveUserPreset (library(), name, key).code, 0);
    EXPECT_TRUE (library().loadPresetFile (library().resolvePresetFile (key)));
}

TEST_F (PresetSavingTest, InvalidNameSavesNothing)
{
    // Starting with "stale" shows that a refused save empties the returned key.
    juce::String key ("stale");
    const auto result = saveUserPreset (library(), "CON", key);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "Preset name is invalid.");
    EXPECT_TRUE (key.isEmpty());
}

TEST_F (PresetSavingTest, FolderThatCannotBeCreatedGivesCode2)
{
    // A plain file named blocked stands where the parent folder must go, so creating that folder
    // fails.
    user().getChildFile ("blocked").replaceWithText ("a file where a folder should be");
    const auto result = saveUserPresetAtPath (library(), "User/blocked/X");
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Failed to create preset parent directory.");
}

TEST_F (PresetSavingTest, FailedReplaceLeavesTheTargetUntouched)
{
    // A folder in the preset's place is never replaced by the finished file, even as root, and
    // even when it is empty.
    const auto target = user().getChildFile ("Busy.nvx");
    ASSERT_TRUE (target.createDirectory().wasOk());
    ASSERT_TRUE (target.getChildFile ("inside").replaceWithText ("keep"));

    // Code 6 is returned when the finished file cannot take the target's place.
    const auto result = saveUserPresetAtPath (library(), "User/Busy");
    EXPECT_EQ (result.code, 6);
    EXPECT_TRUE (target.getChildFile ("inside").existsAsFile());
    // A dot-file left in User would be a temporary file from the aborted save.
    EXPECT_EQ (user().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "temporary file left behind";

    const auto empty = user().getChildFile ("sub/Empty.nvx");
    ASSERT_TRUE (empty.createDirectory().wasOk());
    // createDirectory above also made the intermediate sub folder.
    EXPECT_EQ (saveUserPresetAtPath (library(), "User/sub/Empty").code, 6);
    EXPECT_TRUE (empty.isDirectory());
    EXPECT_EQ (user().findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "temporary file left behind";
}

TEST_F (PresetSavingTest, ReadOnlyTargetsGiveCode3)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: permission bits do not stop root, and JUCE reports every file as writable";

    const auto existing = user().getChildFile ("Locked.nvx");
    existing.replaceWithText ("old");
    // Saving over a read-only file gives code 3, and the old contents must stay.
    existing.setReadOnly (true);
    EXPECT_EQ (saveUserPresetAtPath (library(), "User/Locked").code, 3);
    EXPECT_EQ (existing.loadFileAsString(), "old");
    // Writability is restored so the scoped folder can be cleaned up.
    existing.setReadOnly (false);

    const auto lockedFolder = user().getChildFile ("LockedFolder");
    lockedFolder.createDirectory();
    // A read-only parent folder also gives code 3, even for a preset that does not exist yet.
    lockedFolder.setReadOnly (true);
    EXPECT_EQ (saveUserPresetAtPath (library(), "User/LockedFolder/New").code, 3);
    lockedFolder.setReadOnly (false);
}
