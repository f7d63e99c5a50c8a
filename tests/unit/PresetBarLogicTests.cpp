#include "editor/PresetBarLogic.h"
#include "editor/PluginEditor.h"
#include "editor/presets/PresetOrdering.h"

#include <gtest/gtest.h>

namespace
{
std::vector<PresetListItem> listOf (std::initializer_list<const char*> keys)
{
    std::vector<PresetListItem> list;
    for (auto* k : keys)
        list.push_back ({ k, k });
    return list;
}
} // namespace

TEST (PresetBarStepping, WrapsAtBothEndsAndStartsFromTheFirstItem)
{
    const auto three = listOf ({ "Factory/A", "Factory/B", "User/C" });
    const auto one = listOf ({ "Factory/Default" });

    const struct { const std::vector<PresetListItem>* list; const char* live; int direction; int expected; } cases[] = {
        { &three, "Factory/A", +1, 1 },
        { &three, "Factory/B", +1, 2 },
        { &three, "User/C", +1, 0 },       // past the end: the first
        { &three, "Factory/A", -1, 2 },    // before the start: the last
        { &three, "User/C", -1, 1 },
        { &three, "", +1, 1 },             // no key: as if on the first item
        { &three, "", -1, 2 },
        { &three, "  Factory/B  ", +1, 2 }, // the key is trimmed
        { &three, "User/Gone", +1, 1 },    // not in the list: index 0
        { &three, "User/Gone", -1, 2 },
        { &three, "factory/a", +1, 1 },    // exact match only
        { &one, "Factory/Default", +1, 0 },
        { &one, "Factory/Default", -1, 0 },
        { &one, "", -1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBar::stepTargetIndex (*c.list, c.live, c.direction), c.expected) << c.live << " " << c.direction;

    EXPECT_EQ (PresetBar::stepTargetIndex ({}, "Factory/A", +1), -1);
    EXPECT_EQ (PresetBar::stepTargetIndex ({}, "", -1), -1);
}

// The order itself is the step order's own table; the list holds it with each key as its name.
TEST (PresetBarStepping, StepListIsTheStepOrderWithKeysAsNames)
{
    const juce::StringArray keys { "User/Kick 10", "Factory/Default", "User/Kick 2", "User/Kick 2", "Factory/808 Juice" };
    const auto order = PresetOrdering::sortForStepping (keys);
    const auto list = PresetBar::makeStepList (keys);

    ASSERT_EQ (list.size(), static_cast<size_t> (order.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].key, order[static_cast<int> (i)]);
        EXPECT_EQ (list[i].name, list[i].key);
    }
}

TEST (PresetBarDisplay, NameAndModifiedMark)
{
    const struct { const char* key; bool missing; bool dirty; const char* text; } cases[] = {
        { "", false, false, " Default " },
        { "   ", false, true, " Default * " },
        { "Factory/Kick Clip", false, false, " Kick Clip " },
        { "Factory/Kick Clip", false, true, " Kick Clip * " },
        { "User/sub/Deep One", false, false, " Deep One " },
        { "Loose", false, false, " Loose " },           // no "/": the whole key
        { "/Odd", false, false, " /Odd " },              // does not split
        { "User/Gone", true, false, " Default " },       // file missing
        { "User/Gone", true, true, " Default * " },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBar::displayText (PresetBar::displayName (c.key, c.missing), c.dirty), c.text) << c.key;
}

TEST (PresetBarKeys, ReadOnly)
{
    const struct { const char* key; bool readOnly; } cases[] = {
        { "Factory/Default", true }, { "Other/X", true }, { " user/X ", true }, { "User\\X", false },
        { "User/sub/X", false }, { "X", false }, { "", false }, { "Users/X", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VantorelliAudioProcessorEditor::isReadOnlyPresetKey (c.key), c.readOnly) << c.key;
}

TEST (PresetBarBrowser, VisibleRowsFollowTheExpandMap)
{
    const std::vector<PresetMenuEntry> entries {
        { PresetMenuEntry::folderRow, "Factory", "FACTORY", false },
        { PresetMenuEntry::presetRow, "Factory/Default", "Default", true },
        { PresetMenuEntry::presetRow, "Factory/Kick Clip", "Kick Clip", false },
        { PresetMenuEntry::folderRow, "User", "USER", false },
        { PresetMenuEntry::presetRow, "User/Mine", "Mine", false },
        { PresetMenuEntry::separatorRow, {}, {}, false },
        { PresetMenuEntry::saveRow, {}, "Save Preset", false },
        { PresetMenuEntry::deleteRow, {}, "Delete Current Preset", false },
    };

    EXPECT_EQ (PresetBar::countVisibleRows (entries, {}), 8);
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", false } }), 6);
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", false }, { "User", false } }), 5);
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", true }, { "User", false } }), 7);
}
