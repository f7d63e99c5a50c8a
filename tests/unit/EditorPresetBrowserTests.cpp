/*
 * Tests the preset browser's call-out content by building menu entries from a fixed preset list
 * and driving the content directly. The tests click rows, resize, paint single rows and move the
 * mouse, then read internal members such as visibleRows, list, warningLabel and
 * scrollToCurrentPending. Each callback is recorded as a string, so a test can compare the exact
 * order of picks, saves, deletes and closes. BoxedContent puts the content in a CallOutBox inside
 * a parent component, so tests can check the box's top-left stays put while folders collapse and
 * expand. A FolderExpandMap shared between two contents carries folder state from one opening to
 * the next.
 */
#include "editor/presets/PresetCalloutContent.h"
#include "editor/presets/PresetOrdering.h"
#include "processor/PresetLibrary.h"
#include "ui/Typefaces.h"

#include "tests/unit/UiDialogTestSupport.h"
#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Factory with `factoryCount` presets "Preset 1".., a "Drums" folder with three, and one user preset.
std::vector<PresetMenuEntry> makeEntries (int factoryCount, const juce::String& currentKey)
{
    // Both fields of each item get the same "Folder/Name" string, in the order Factory, Drums,
    // User.
    std::vector<PresetListItem> list;
    // With factoryCount 0 no Factory item is added, so the entries hold only the Drums and User
    // folders.
    for (int i = 1; i <= factoryCount; ++i)
        list.push_back ({ "Factory/Preset " + juce::String (i), "Factory/Preset " + juce::String (i) });
    for (const auto* name : { "Kick", "Snare", "Hat" })
        list.push_back ({ juce::String ("Drums/") + name, juce::String ("Drums/") + name });
    list.push_back ({ "User/Mine", "User/Mine" });
    // Tests that don't care about the current preset pass an empty currentKey.
    return PresetOrdering::buildMenuEntries (list, currentKey);
}

// Records every callback as a string in the order it fired.
struct Callbacks
{
    std::vector<juce::String> calls;

    std::unique_ptr<PresetCalloutContent> make (std::vector<PresetMenuEntry> entries, bool canDelete,
                                                FolderExpandMap* map = nullptr)
    {
        // The lambdas capture this, so the Callbacks object must outlive every content it makes.
        auto content = std::make_unique<PresetCalloutContent> (
            std::move (entries),
            [this] (const juce::String& key) { calls.push_back ("pick " + key); },
            [this] { calls.push_back ("save"); },
            [this] { calls.push_back ("delete"); },
            canDelete, map,
            [this] { calls.push_back ("close"); });
        // Setting the size is the content's first layout, and the scroll to the current preset
        // runs on it.
        content->setSize (300, content->getHeight());
        return content;
    }
};

// Returns the first visible row whose display text matches, or -1. Folder headers show upper-case,
// e.g. "FACTORY".
int rowOf (const PresetCalloutContent& content, const juce::String& text)
{
    for (size_t i = 0; i < content.visibleRows.size(); ++i)
        if (content.visibleRows[i].text == text)
            return static_cast<int> (i);
    return -1;
}

// Pixel offset of the list's viewport; row i starts at i * 28.
int viewY (PresetCalloutContent& content)
{
    return content.list.getViewport()->getViewPositionY();
}

void clickRow (PresetCalloutContent& content, int row)
{
    // The row argument decides which row is clicked; the event position only has to lie inside the
    // list.
    content.listBoxItemClicked (row, vantorelli::test::makeMouseEvent (content.list, { 10.0f, 10.0f }));
}

// A call-out box that carries the content inside a window, as the preset bar opens it.
struct BoxedContent
{
    BoxedContent (std::unique_ptr<PresetCalloutContent> c) : content (std::move (c))
    {
        // The box is given an explicit position so tests can compare it before and after a
        // relayout.
        window.setSize (752, 480);
        box = std::make_unique<juce::CallOutBox> (*content, juce::Rectangle<int> (100, 10, 300, 30), &window);
        box->setLookAndFeel (&NvxDialog::getTransparentCalloutLaf());
        box->setArrowSize (0.0f);
        box->setSize (300, content->getHeight());
        box->setTopLeftPosition (100, 46);
    }

    ~BoxedContent()
    {
        // The look-and-feel is detached before the box is destroyed.
        box->setLookAndFeel (nullptr);
        box.reset();
        // The holder pins the box's top-left once more a millisecond later; that call must not
        // outlive the test.
        vantorelli::test::pumpUntilDelayedCallsRan (1);
    }

    juce::Component window;
    // Declared before box, so even without the explicit reset the box would be destroyed before
    // the content it shows.
    std::unique_ptr<PresetCalloutContent> content;
    std::unique_ptr<juce::CallOutBox> box;
};
} // namespace

TEST (EditorPresetBrowser, HeightFollowsTheVisibleRowsUpToEleven)
{
    Callbacks callbacks;
    struct Case { int factoryCount; int rows; };

    // Rows: FACTORY + n, DRUMS + 3, USER + 1, separator, save, delete.
    for (const auto& c : { Case { 0, 9 }, Case { 1, 11 }, Case { 2, 12 }, Case { 30, 40 } })
    {
        auto content = callbacks.make (makeEntries (c.factoryCount, {}), true);
        EXPECT_EQ (content->getNumRows(), c.rows);
        // For example, 40 rows cap at 11, giving 28 * 11 + 8 = 316. Nine rows give 260.
        EXPECT_EQ (content->getHeight(), 28 * std::min (c.rows, 11) + 8) << c.rows;
        EXPECT_EQ (PresetCalloutContent::heightForRows (c.rows), content->getHeight());
        // The list is inset by 4 px on every side: 300 - 8 = 292 wide.
        EXPECT_EQ (content->list.getBounds(), juce::Rectangle<int> (4, 4, 292, content->getHeight() - 8));
        // A scrollbar appears only when the rows outnumber the 11 that fit.
        EXPECT_EQ (content->list.getVerticalScrollBar().isVisible(), c.rows > 11);
    }
}

TEST (EditorPresetBrowser, CollapseAndExpandKeepTheBoxTopAndTheChoice)
{
    FolderExpandMap shared;
    Callbacks callbacks;
    BoxedContent boxed (callbacks.make (makeEntries (20, {}), true, &shared));
    auto& content = *boxed.content;
    // The three folders are Factory, Drums and User.
    EXPECT_EQ (shared.size(), 3u); // every folder entered as expanded
    EXPECT_TRUE (shared["Drums"]);

    // There are 20 + 1 + 4 + 2 + 3 = 30 rows, so the content takes the 316 px cap.
    ASSERT_EQ (content.getHeight(), 316);
    const auto topLeft = boxed.box->getPosition();

    // Collapsing FACTORY leaves its header, DRUMS with 3, USER with 1 and the three fixed rows.
    clickRow (content, rowOf (content, "FACTORY"));
    EXPECT_FALSE (shared["Factory"]);
    EXPECT_EQ (content.getNumRows(), 10);
    EXPECT_EQ (content.getHeight(), 28 * 10 + 8);
    EXPECT_EQ (boxed.box->getPosition(), topLeft);
    EXPECT_EQ (boxed.box->getHeight(), content.getHeight());
    // A folder click changes only the expansion state: nothing is selected and no callback fires.
    EXPECT_EQ (content.list.getSelectedRow(), -1);
    EXPECT_TRUE (callbacks.calls.empty());

    // Still there a millisecond later, after the box's own repositioning.
    vantorelli::test::pumpMessages (20);
    EXPECT_EQ (boxed.box->getPosition(), topLeft);

    // Opening FACTORY again brings its header to the top.
    clickRow (content, rowOf (content, "FACTORY"));
    EXPECT_EQ (content.getHeight(), 316);
    EXPECT_EQ (boxed.box->getPosition(), topLeft);
    // FACTORY is row 0, so bringing it to the top leaves the offset at 0.
    EXPECT_EQ (viewY (content), 0);

    clickRow (content, rowOf (content, "DRUMS"));
    EXPECT_FALSE (shared["Drums"]);
    // The list cannot scroll DRUMS (row 21 of 27) fully to the top: it shows as far down as it goes.
    EXPECT_EQ (viewY (content), content.getNumRows() * 28 - content.list.getViewport()->getViewHeight());

    // The next opening shows DRUMS collapsed.
    auto reopened = callbacks.make (makeEntries (2, {}), true, &shared);
    EXPECT_EQ (rowOf (*reopened, "Kick"), -1);
    EXPECT_NE (rowOf (*reopened, "Mine"), -1);
}

TEST (EditorPresetBrowser, OpensWithTheCurrentPresetSecondFromTheTop)
{
    Callbacks callbacks;
    struct Case { juce::String currentKey; int row; int viewY; };

    // Visible row 0 is FACTORY, row i is "Preset i".
    for (const auto& c : { Case { "Factory/Preset 7", 7, 6 * 28 }, Case { "Factory/Preset 1", 1, 0 },
                           Case { "Factory/Preset 2", 2, 28 }, Case { "User/Mine", 30, 29 * 28 } })
    {
        // The first layout (the owner sizing the content) scrolls.
        auto content = callbacks.make (makeEntries (24, c.currentKey), true);
        // The first layout consumed the pending scroll.
        EXPECT_FALSE (content->scrollToCurrentPending);
        EXPECT_EQ (content->list.getSelectedRow(), c.row) << c.currentKey;
        // With 24 factory presets there are 34 rows. The row above the current one goes to the
        // top, e.g. Preset 7 gives 6 * 28 = 168. Mine at row 30 would give 812, but it is clamped
        // to 34 * 28 - 308 = 644.
        EXPECT_EQ (viewY (*content), std::min (c.viewY, content->getNumRows() * 28 - 308)) << c.currentKey;
    }

    // Inside a collapsed folder the current preset is neither selected nor scrolled to.
    FolderExpandMap collapsed { { "Factory", false } };
    auto content = callbacks.make (makeEntries (24, "Factory/Preset 7"), true, &collapsed);
    // A second layout must not scroll to the hidden preset either.
    content->resized();
    EXPECT_EQ (content->list.getSelectedRow(), -1);
    EXPECT_EQ (viewY (*content), 0);
}

TEST (EditorPresetBrowser, ClicksRunTheirCallbackBeforeTheClose)
{
    struct Case { juce::String rowText; bool canDelete; std::vector<juce::String> calls; };
    const Case cases[] = {
        { "Preset 2", true, { "pick Factory/Preset 2", "close" } },
        { "Mine", true, { "pick User/Mine", "close" } },
        { "Save Preset", true, { "save", "close" } },
        { "Delete Current Preset", true, { "delete", "close" } },
        { "Delete Current Preset", false, { "close" } },
        { "", true, {} },       // separator
        { "DRUMS", true, {} },  // folder
    };

    for (const auto& c : cases)
    {
        Callbacks callbacks;
        auto content = callbacks.make (makeEntries (3, {}), c.canDelete);
        clickRow (*content, rowOf (*content, c.rowText));
        EXPECT_EQ (callbacks.calls, c.calls) << c.rowText;
    }

    Callbacks callbacks;
    auto content = callbacks.make (makeEntries (3, {}), true);
    // Rows past the end and -1 must be ignored without firing any callback.
    clickRow (*content, content->getNumRows());
    clickRow (*content, -1);
    EXPECT_TRUE (callbacks.calls.empty());

    // A pick that destroys the browser: no close request reaches the dead content.
    int closes = 0;
    std::unique_ptr<PresetCalloutContent> doomed;
    // The save and delete callbacks are null. The pick callback destroys the content while its own
    // click handler is still running.
    doomed = std::make_unique<PresetCalloutContent> (makeEntries (3, {}), [&] (const juce::String&) { doomed.reset(); },
                                                     nullptr, nullptr, false, nullptr, [&] { ++closes; });
    // Row 1 is "Preset 1", the first row under FACTORY.
    clickRow (*doomed, 1);
    EXPECT_EQ (doomed, nullptr);
    EXPECT_EQ (closes, 0);
}

TEST (EditorPresetBrowser, RowBackgrounds)
{
    Callbacks callbacks;
    auto content = callbacks.make (makeEntries (3, "Factory/Preset 2"), false);
    content->setSize (300, content->getHeight());

    const auto backgroundOf = [&] (const juce::String& text, bool selected)
    {
        juce::Image image (juce::Image::ARGB, 292, 28, true);
        juce::Graphics g (image);
        content->paintListBoxItem (rowOf (*content, text), g, 292, 28, selected);
        // Column 270 of the 292-wide row is sampled, so the text never covers it.
        return image.getPixelAt (270, 14); // right of any text
    };

    // The current preset gets an opaque background; ordinary rows get none.
    EXPECT_EQ (backgroundOf ("Preset 2", false).getARGB(), 0xFF1C1C1Cu);
    EXPECT_EQ (backgroundOf ("Preset 1", false).getAlpha(), 0);
    // Deleting is disabled here (canDelete false), so even a selected Delete row stays unlit.
    EXPECT_EQ (backgroundOf ("Delete Current Preset", true).getAlpha(), 0); // inactive: no light
    EXPECT_EQ (backgroundOf ("Save Preset", true).getARGB(), 0xFF1C1C1Cu);

    // Hover follows the mouse over the rows and ends when it leaves the list.
    auto& list = content->list;
    // At offset 0, list-local y equals row * 28 plus the position within the row.
    list.getViewport()->setViewPosition (0, 0);
    const auto hoverRow = rowOf (*content, "Preset 1");
    // hoverRow is 1, so y = 38 falls inside that row.
    list.updateHoveredRow (vantorelli::test::makeMouseEvent (list, { 50.0f, hoverRow * 28.0f + 10.0f }));
    EXPECT_EQ (list.hoveredRow, hoverRow);
    const auto hovered = backgroundOf ("Preset 1", false);
    EXPECT_EQ (hovered.getAlpha(), 0xD9);
    EXPECT_NEAR (hovered.getRed(), 0x8E, 1);
    // Hover colours only the hovered row.
    EXPECT_EQ (backgroundOf ("Save Preset", false).getAlpha(), 0);

    list.mouseMove (vantorelli::test::makeMouseEvent (list, { 50.0f, 0.0f + 10.0f }));
    EXPECT_EQ (list.hoveredRow, 0);
    // x = 500 lies beyond the 292-px list, so no row is hovered.
    list.mouseMove (vantorelli::test::makeMouseEvent (list, { 500.0f, 10.0f }));
    EXPECT_EQ (list.hoveredRow, -1);
    list.mouseMove (vantorelli::test::makeMouseEvent (list, { 50.0f, hoverRow * 28.0f + 10.0f }));
    // Leaving the list clears the hover even when the last move was over a row.
    list.mouseExit (vantorelli::test::makeMouseEvent (list, { 50.0f, -5.0f }));
    EXPECT_EQ (list.hoveredRow, -1);
    EXPECT_EQ (backgroundOf ("Preset 1", false).getAlpha(), 0);
    EXPECT_TRUE (list.contentListenerInstalled);
}

TEST (EditorPresetBrowser, WarningLineTakesAtMostHalfAndUsesTheEmbeddedFace)
{
    struct FlagReset
    {
        // The flag is static, so this destructor clears it when the test ends, keeping it from
        // leaking into later tests.
        ~FlagReset() { PresetLibrary::factoryPresetUpdateFailed = false; }
    } reset;

    Callbacks callbacks;
    auto content = callbacks.make (makeEntries (20, {}), true);
    EXPECT_FALSE (content->warningLabel.isVisible());

    PresetLibrary::factoryPresetUpdateFailed = true;
    for (const auto width : { 300, 40 })
    {
        // In the first pass the size is unchanged from make(), so no layout would run; the
        // explicit resized() applies the flag.
        content->setSize (width, 316);
        content->resized();
        auto& label = content->warningLabel;
        const auto inner = 308;
        EXPECT_TRUE (label.isVisible());
        EXPECT_EQ (label.getParentComponent(), content.get());
        EXPECT_EQ (label.getText(), "Some factory presets couldn't be updated. If this continues, contact support.");
        EXPECT_EQ (label.getFont().getTypefacePtr(), getMontserratMediumTypeface());
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
        // The label takes its wrapped height at the inner width, capped at half of the 308-px
        // inner height, i.e. 154.
        EXPECT_EQ (label.getHeight(), std::min (label.getIdealHeight (width - 8), inner / 2));
        EXPECT_GT (label.getHeight(), 0);
        // The list starts below the label and takes whatever height remains.
        EXPECT_EQ (content->list.getBounds(), juce::Rectangle<int> (4, 4 + label.getHeight(), width - 8, inner - label.getHeight()));
    }
    // At width 40 the text wraps into many lines, so the cap applies.
    EXPECT_EQ (content->warningLabel.getHeight(), 154); // narrow: capped at half

    PresetLibrary::factoryPresetUpdateFailed = false;
    // The flag is only read during layout, so hiding the label needs another resized().
    content->resized();
    EXPECT_FALSE (content->warningLabel.isVisible());
}
