/*
 * Tests the preset bar's pure logic: stepping through the preset list with wrap-around, the label
 * text, cutting it to fit, the read-only rule and how folder collapse hides rows. Each test feeds
 * static functions on PresetBar or the editor with fixed lists and keys and compares their
 * results, so no window is needed. Text width is measured with a font, so the cutting tests work
 * from measured widths and not from fixed pixel numbers.
 */
#include "editor/PresetBarLogic.h"
#include "editor/PluginEditor.h"
#include "editor/presets/PresetOrdering.h"
#include "ui/BarButton.h"
#include "ui/Typefaces.h"

#include <gtest/gtest.h>

namespace
{
// Each item takes the same string for both of its fields, which is enough for stepping, since that
// goes by key.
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

    // Each case gives the list, the live key, the direction and the index expected. For example,
    // "User/C" is index 2, and +1 gives 3, which wraps to 0. A key that is empty or not in the
    // list counts as index 0, so +1 gives 1 and -1 wraps to 2.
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

    // An empty list has no index to step to, so the result is -1 whatever the key.
    EXPECT_EQ (PresetBar::stepTargetIndex ({}, "Factory/A", +1), -1);
    EXPECT_EQ (PresetBar::stepTargetIndex ({}, "", -1), -1);
}

// The order itself is the step order's own table; the list holds it with each key as its name.
TEST (PresetBarStepping, StepListIsTheStepOrderWithKeysAsNames)
{
    // The keys hold a duplicate and names whose numbers sort differently by text and by value. The
    // test only asks that the step list match sortForStepping one for one, whatever that does with
    // them.
    const juce::StringArray keys { "User/Kick 10", "Factory/Default", "User/Kick 2", "User/Kick 2", "Factory/808 Juice" };
    const auto order = PresetOrdering::sortForStepping (keys);
    const auto list = PresetBar::makeStepList (keys);

    // The sizes are cast because the vector counts in size_t and the StringArray in int.
    ASSERT_EQ (list.size(), static_cast<size_t> (order.size()));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].key, order[static_cast<int> (i)]);
        EXPECT_EQ (list[i].name, list[i].key);
    }
}

TEST (PresetBarDisplay, NameAndModifiedMark)
{
    // Each case gives the key, whether its file is missing, whether the state is modified, and the
    // text expected. The name is the part after the last "/". A blank key or a missing file shows
    // "Default". The text is padded with one space on each side, and a modified state adds " * "
    // at the end.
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

    // A room of 0 means no limit and 276 px is wide enough for every case, so both rooms give the
    // whole text.
    const auto font = getMontserratMediumFontNoFallback (17.0f);
    for (const auto& c : cases)
        for (const float room : { 0.0f, 276.0f })
            EXPECT_EQ (PresetBar::displayText (PresetBar::displayName (c.key, c.missing), c.dirty, font, room), c.text)
                << c.key << " in " << room << " px";
}

// A name too long for the room loses its end to "..."; the modified mark and the spaces around
// the text always stay, and what is left fits.
TEST (PresetBarDisplay, ALongNameIsCutButNeverTheMark)
{
    const auto font = getMontserratMediumFontNoFallback (17.0f);
    // A name outside ASCII checks that cutting works on characters and not on bytes.
    const auto cyrillic = juce::String::fromUTF8 ("Очень длинное имя пресета для проверки метки");
    const auto latin = juce::String ("Mix Bus Centre Focus With A Very Long Name");

    for (const auto& name : { latin, cyrillic })
    {
        for (const bool dirty : { false, true })
        {
            const auto whole = PresetBar::displayText (name, dirty, font, 0.0f);
            ASSERT_EQ (whole, " " + name + (dirty ? " * " : " "));
            const auto wholeWidth = BarButton::measureTextWidth (font, whole);

            // Each share of the full width is narrower than the text, so every pass forces a cut.
            for (const float share : { 0.4f, 0.7f, 0.95f })
            {
                const auto room = wholeWidth * share;
                const auto shown = PresetBar::displayText (name, dirty, font, room);
                SCOPED_TRACE (shown);

                EXPECT_LE (BarButton::measureTextWidth (font, shown), room);
                const juce::String tail = dirty ? "... * " : "... ";
                ASSERT_TRUE (shown.startsWith (" ") && shown.endsWith (tail));

                // Takes the text between the leading space and the ellipsis tail, which must be a
                // non-empty start of the name.
                const auto kept = shown.substring (1, shown.length() - tail.length());
                EXPECT_TRUE (kept.isNotEmpty());
                EXPECT_TRUE (name.startsWith (kept)) << "the start of the name";

                // The next longer cut of the name would not fit.
                for (int n = kept.length() + 1; n <= name.length(); ++n)
                {
                    // Longer cuts are built the way displayText builds them, with any trailing
                    // space trimmed. A cut that comes out equal to the shown text is skipped, and
                    // the first one that differs must overflow, so the shown cut is the longest
                    // that fits.
                    const auto longer = " " + name.substring (0, n).trimEnd() + tail;
                    if (longer != shown)
                    {
                        EXPECT_GT (BarButton::measureTextWidth (font, longer), room) << longer;
                        break;
                    }
                }
            }

            // A room exactly as wide as the whole text needs no cut, so the width test is
            // inclusive.
            EXPECT_EQ (PresetBar::displayText (name, dirty, font, wholeWidth), whole) << "fits exactly";
        }
    }
}

// A cut that falls just after a space drops the space too: "Mix Bus... *", never "Mix Bus ... *".
// The room holds the name up to its space with the ellipsis after it, but not one letter more.
TEST (PresetBarDisplay, ACutAfterASpaceLeavesNoSpaceBeforeTheEllipsis)
{
    const auto font = getMontserratMediumFontNoFallback (17.0f);
    const juce::String name ("Mix Bus Centre Focus");

    for (const bool dirty : { false, true })
    {
        const juce::String tail = dirty ? "... * " : "... ";
        SCOPED_TRACE (tail);
        // The room fits the name up to and including its space, followed by the tail.
        const auto room = (float) BarButton::measureTextWidth (font, " Mix Bus " + tail);
        // Confirms that the next letter would overflow, so the cut lands right after the space.
        ASSERT_GT (BarButton::measureTextWidth (font, " Mix Bus C" + tail), room) << "the cut falls after the space";

        // The expected text has no space before the ellipsis even though the room would hold one.
        EXPECT_EQ (PresetBar::displayText (name, dirty, font, room), " Mix Bus" + tail);
    }
}

TEST (PresetBarKeys, ReadOnly)
{
    // Only a key whose first folder is exactly "User" is writable, and a backslash counts as the
    // separator. Keys in another folder, "user" in lower case and "Users" are read-only. A key
    // with no folder, or an empty one, is not read-only.
    const struct { const char* key; bool readOnly; } cases[] = {
        { "Factory/Default", true }, { "Other/X", true }, { " user/X ", true }, { "User\\X", false },
        { "User/sub/X", false }, { "X", false }, { "", false }, { "Users/X", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VantorelliAudioProcessorEditor::isReadOnlyPresetKey (c.key), c.readOnly) << c.key;
}

TEST (PresetBarBrowser, VisibleRowsFollowTheExpandMap)
{
    // Eight rows in all: two folders, three presets, a separator and the save and delete actions,
    // which collapse never hides.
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

    // A folder missing from the map counts as expanded, so all eight rows show.
    EXPECT_EQ (PresetBar::countVisibleRows (entries, {}), 8);
    // Collapsing Factory hides its two presets: 8 - 2 = 6.
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", false } }), 6);
    // Collapsing User as well hides "Mine": 6 - 1 = 5.
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", false }, { "User", false } }), 5);
    // Factory marked true stays open, so only User's one preset is hidden: 8 - 1 = 7.
    EXPECT_EQ (PresetBar::countVisibleRows (entries, { { "Factory", true }, { "User", false } }), 7);
}
