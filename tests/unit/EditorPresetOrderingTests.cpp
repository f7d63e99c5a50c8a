/*
 * Checks the PresetOrdering comparators and list builders on small fixed inputs. A table of
 * pairwise cases runs each comparator both ways, so a pair where neither side comes first shows up
 * as an equal pair. Step order, folder order, menu entries and key splitting are then checked on
 * short lists. The two helpers turn plain key strings into PresetListItem values and reduce menu
 * entries to their texts, so a whole ordering fits in one expectation.
 */
#include "editor/presets/PresetOrdering.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace PresetOrdering;

namespace
{
// Builds list items from keys; a key that splits shows its last part as its name, e.g.
// "Factory/Kick 2" gives "Kick 2", while "Loose", which does not split, keeps the whole key as its
// name.
std::vector<PresetListItem> items (std::initializer_list<const char*> keys)
{
    std::vector<PresetListItem> result;
    for (const auto* key : keys)
    {
        juce::String folder, name;
        const juce::String k (key);
        result.push_back ({ k, splitPresetKey (k, folder, name) ? name : k });
    }
    return result;
}

// Keeps only the text of each entry, headers, separator and action rows included, so a whole menu
// compares as one vector.
std::vector<juce::String> texts (const std::vector<PresetMenuEntry>& entries)
{
    std::vector<juce::String> result;
    for (const auto& e : entries)
        result.push_back (e.text);
    return result;
}
} // namespace

TEST (EditorPresetOrdering, ComparatorTable)
{
    // aFirst is the expected less(a, b) and bFirst the expected less(b, a); both false means the
    // comparator must treat a and b as equal.
    struct Case
    {
        const char* order;
        juce::String a, b;
        bool aFirst, bFirst;
    };

    // Each comparator is wrapped to take two strings so that all of them fit one table of cases.
    const auto step = [] (const juce::String& a, const juce::String& b) { return stepOrderLess (a, b); };
    const auto folder = [] (const juce::String& a, const juce::String& b) { return folderOrderLess (a, b); };
    // The flag passed to FolderItemLess selects Factory rules (true) or those of any other folder
    // (false); the items helper supplies names split from the keys.
    const auto inFactory = [] (const juce::String& a, const juce::String& b)
    { return FolderItemLess { true } (*items ({ a.toRawUTF8() }).begin(), *items ({ b.toRawUTF8() }).begin()); };
    const auto inOther = [] (const juce::String& a, const juce::String& b)
    { return FolderItemLess { false } (*items ({ a.toRawUTF8() }).begin(), *items ({ b.toRawUTF8() }).begin()); };
    // Both items get their key as their name, so only the key can decide; this is why "Plain"
    // sorts before "User/A".
    const auto user = [] (const juce::String& a, const juce::String& b)
    { return userItemLess ({ a, a }, { b, b }); };

    using Less = std::function<bool (const juce::String&, const juce::String&)>;
    // In Factory, "Default" comes before "808 Juice", but in another folder it comes after "808";
    // names starting with "_" or "-" lead in other folders; a difference in case alone is equal
    // for Factory and user items, and numbers compare by value.
    const std::vector<std::pair<Less, Case>> cases = {
        { step, { "step", "Factory/Preset 2", "Factory/Preset 10", true, false } },
        { step, { "step", "Factory/808 & Bass Smasher", "Factory/808 Juice", true, false } },
        { step, { "step", "Factory/A Taste Of Tape", "Factory/Default", true, false } },
        { step, { "step", "Factory/Zzz", "User/Aaa", true, false } },
        { step, { "step", "Factory/Drums/Kick", "Factory/Drumz", true, false } },
        { folder, { "folder", "Alpha", "beta", true, false } },
        { folder, { "folder", "beta", "Factory", true, false } },
        { inFactory, { "factory items", "Factory/Default", "Factory/808 Juice", true, false } },
        { inFactory, { "factory items", "Factory/Kick 2", "Factory/Kick 10", true, false } },
        { inFactory, { "factory items", "Factory/kick clip", "Factory/Kick Clip", false, false } },
        { inOther, { "other items", "Drums/Default", "Drums/808", false, true } },
        { inOther, { "other items", "Factory/Default", "Factory/808", false, true } },
        { inOther, { "other items", "Drums/_Init", "Drums/Air", true, false } },
        { inOther, { "other items", "Drums/-Init", "Drums/1 Kick", true, false } },
        { user, { "user items", "User/Kick 2", "User/kick 10", true, false } },
        { user, { "user items", "User/Bass", "User/bass", false, false } },
        { user, { "user items", "Plain", "User/A", true, false } },
    };

    // Checking both directions catches a comparator that says a < b and b < a at once, which would
    // break sorting.
    for (const auto& [less, c] : cases)
    {
        EXPECT_EQ (less (c.a, c.b), c.aFirst) << c.order << ": " << c.a << " < " << c.b;
        EXPECT_EQ (less (c.b, c.a), c.bFirst) << c.order << ": " << c.b << " < " << c.a;
    }
}

TEST (EditorPresetOrdering, StepOrderDropsDuplicatesAndPlacesDefaultAmongTheFactoryPresets)
{
    // Holds exact repeats of "User/Kick 2" and "Factory/Default", plus "factory/Default", which
    // differs only in case.
    const auto keys = sortForStepping ({ "User/Mine", "User/Kick 10", "Factory/Default", "User/Kick 2", "Factory/808 Juice",
                                         "Factory/A Taste Of Tape", "Factory/808 & Bass Smasher", "User/Kick 2",
                                         "Factory/Default", "factory/Default", "Factory/Kick Clip" });

    // Exact duplicates go; a different case is a different key and compares equal, so the two
    // Defaults (the empty places) may come in either order. Numbers in names sort by value.
    const juce::StringArray expected { "Factory/808 & Bass Smasher", "Factory/808 Juice", "Factory/A Taste Of Tape", "", "",
                                       "Factory/Kick Clip", "User/Kick 2", "User/Kick 10", "User/Mine" };
    // Size first: 11 keys less 2 exact repeats leave 9, so the indexed checks below stay in range.
    ASSERT_EQ (keys.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        // Empty expected entries mark the two Default places, whose order is not fixed.
        if (expected[i].isNotEmpty())
        {
            EXPECT_EQ (keys[i], expected[i]) << i;
        }
    }

    // The two Defaults take indices 3 and 4 in either order, so their indices add up to 7 either
    // way; a dropped one would give -1 and fail.
    EXPECT_EQ (keys.indexOf ("Factory/Default") + keys.indexOf ("factory/Default"), 7);
}

TEST (EditorPresetOrdering, FolderOrderPutsFactoryFirst)
{
    // Factory leads; the rest go by name ignoring case, with numbers by value, so "Drums 2"
    // precedes "Drums 10".
    const auto folders = sortFolders ({ "beta", "Alpha", "Factory", "Drums 10", "Drums 2" });
    EXPECT_EQ (folders, juce::StringArray ({ "Factory", "Alpha", "beta", "Drums 2", "Drums 10" }));

    // Only the exact name moves.
    EXPECT_EQ (sortFolders ({ "zeta", "factory" }), juce::StringArray ({ "factory", "zeta" }));
}

TEST (EditorPresetOrdering, MenuEntriesGroupFoldersThenTheUserFolder)
{
    // The list mixes a lower-case "user" folder, a key without a folder ("Loose") and three
    // Factory presets; "Factory/Kick 2" is passed as current.
    const auto list = items ({ "beta/One", "Alpha/Two", "Factory/Kick 10", "Factory/Default", "Factory/Kick 2",
                               "User/b", "User/A", "Loose", "user/Lower" });
    const auto entries = buildMenuEntries (list, "Factory/Kick 2");

    // Factory lists Default first, then Kick by number; "user" forms a group of its own under a
    // USER header; "Loose" falls into the User group; a separator and the save and delete rows
    // close the menu.
    EXPECT_EQ (texts (entries), (std::vector<juce::String> { "FACTORY", "Default", "Kick 2", "Kick 10", "ALPHA", "Two", "BETA", "One",
                                                             "USER", "Lower", "USER", "Loose", "A", "b", "", "Save Preset",
                                                             "Delete Current Preset" }));

    EXPECT_EQ (entries[0].kind, PresetMenuEntry::folderRow);
    EXPECT_EQ (entries[0].key, "Factory");
    EXPECT_EQ (entries[2].key, "Factory/Kick 2");
    EXPECT_TRUE (entries[2].isCurrent);
    EXPECT_EQ (std::count_if (entries.begin(), entries.end(), [] (const auto& e) { return e.isCurrent; }), 1);
    EXPECT_EQ (entries[8].key, "user"); // a lower-case folder is a group of its own
    EXPECT_EQ (entries[10].key, "User");
    EXPECT_EQ (entries[11].key, "Loose"); // user presets go by key: "loose" before "user/a"
    EXPECT_EQ (entries[14].kind, PresetMenuEntry::separatorRow);
    EXPECT_EQ (entries[15].kind, PresetMenuEntry::saveRow);
    EXPECT_EQ (entries[16].kind, PresetMenuEntry::deleteRow);
}

TEST (EditorPresetOrdering, AnEmptyLibraryOffersDefaultUnderUser)
{
    // With no items and no current key there are five entries; only the first two, the USER header
    // and a Default row keyed "Factory/Default", are checked here.
    const auto entries = buildMenuEntries ({}, {});
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_EQ (entries[0].text, "USER");
    EXPECT_EQ (entries[1].key, "Factory/Default");
    EXPECT_EQ (entries[1].text, "Default");
}

TEST (EditorPresetOrdering, SplitsKeys)
{
    // The folder is the first part, the name the last; a key without both does not split.
    const struct { const char* key; bool splits; const char* folder; const char* name; } cases[] = {
        { "Factory/Drums/Kick", true, "Factory", "Kick" },
        { "User/sub/X", true, "User", "X" },
        { "User/X", true, "User", "X" },
        { "Plain", false, nullptr, nullptr },
        { "/Lead", false, nullptr, nullptr },
        { "Trail/", false, nullptr, nullptr },
        { "User/", false, nullptr, nullptr },
        { "", false, nullptr, nullptr },
    };

    // Only a key that splits has its parts checked; for "Factory/Drums/Kick" the middle part
    // belongs to neither folder nor name.
    for (const auto& c : cases)
    {
        juce::String folder, name;
        EXPECT_EQ (splitPresetKey (c.key, folder, name), c.splits) << c.key;
        if (c.splits)
        {
            EXPECT_EQ (folder, c.folder) << c.key;
            EXPECT_EQ (name, c.name) << c.key;
        }
    }
}
