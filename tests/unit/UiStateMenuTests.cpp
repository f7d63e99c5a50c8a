/*
 * Tests NvxStateMenu's layout, its callbacks, its disabled paste row, and callbacks that delete
 * the menu. A MenuLog hands out callbacks that each append a tag to one shared list. The tests
 * compare that list with the order they expect. makeMenu wires those tags into a menu at its
 * default size.
 */
#include "ui/Typefaces.h"
#include "ui/dialog/NvxStateMenu.h"

#include "tests/unit/UiDialogTestSupport.h"

#include <gtest/gtest.h>

using NvxDialog::NvxStateMenu;
using vantorelli::test::clickAndDispatch;

namespace
{
// Records the order in which the menu's callbacks fire.
struct MenuLog
{
    std::vector<juce::String> calls;

    // The callback captures this log by pointer, so the log must outlive the menu that holds the
    // callback.
    std::function<void()> record (const juce::String& what)
    {
        return [this, what] { calls.push_back (what); };
    }
};

std::unique_ptr<NvxStateMenu> makeMenu (MenuLog& log, bool canPaste)
{
    // The constructor takes its callbacks in the order title, copy, paste, reset, close; the tag
    // lists compared below follow that order.
    auto menu = std::make_unique<NvxStateMenu> ("Copy A to B", canPaste, log.record ("title"), log.record ("copy"),
                                                log.record ("paste"), log.record ("reset"), log.record ("close"));
    menu->setSize (NvxStateMenu::defaultWidth, NvxStateMenu::defaultHeight);
    return menu;
}
} // namespace

TEST (UiStateMenu, FourRowsFormOneRoundedBlock)
{
    MenuLog log;
    auto menu = makeMenu (log, true);

    const std::pair<BarButton*, juce::String> rows[] = {
        { &menu->titleButton, "Copy A to B" },
        { &menu->copyButton, "Copy state" },
        { &menu->pasteButton, "Paste state" },
        { &menu->resetButton, "Reset to default" },
    };

    // Every row shares one font, text style and left inset, and only its text and position differ.
    for (int i = 0; i < 4; ++i)
    {
        auto& [button, text] = rows[i];
        EXPECT_EQ (button->getButtonText(), text);
        // Rows are 32 px high and stacked without gaps: row i starts at y = 32 * i, so the paste
        // row (i = 2) sits at y 64 across the full 160 px width.
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 32 * i, 160, 32));
        EXPECT_TRUE (button->lightText);
        EXPECT_FALSE (button->propertyLook);
        EXPECT_EQ (button->textInset, 16);
        EXPECT_EQ (button->justification, juce::Justification::centredLeft);
        EXPECT_EQ (button->font.getTypefacePtr(), getMontserratMediumTypeface());
        EXPECT_FLOAT_EQ (button->font.getHeight(), 18.0f);
    }

    // Copies the four corner radii so they compare as one vector; the title row rounds only its
    // first two corners and the reset row only its last two, so together the rows outline one
    // rounded block.
    const auto radii = [] (const BarButton& b) { return std::vector<float> { b.cornerRadii[0], b.cornerRadii[1], b.cornerRadii[2], b.cornerRadii[3] }; };
    EXPECT_EQ (radii (menu->titleButton), (std::vector<float> { 12, 12, 0, 0 }));
    EXPECT_EQ (radii (menu->copyButton), (std::vector<float> { 0, 0, 0, 0 }));
    EXPECT_EQ (radii (menu->pasteButton), (std::vector<float> { 0, 0, 0, 0 }));
    EXPECT_EQ (radii (menu->resetButton), (std::vector<float> { 0, 0, 12, 12 }));

    // A short menu squeezes the last rows, down to nothing.
    menu->setSize (160, 70);
    // At height 70 the title and copy rows keep their 32 px each (64 in all), paste gets the
    // remaining 6 px at y 64, and reset gets 0.
    EXPECT_EQ (menu->titleButton.getHeight(), 32);
    EXPECT_EQ (menu->copyButton.getHeight(), 32);
    EXPECT_EQ (menu->pasteButton.getBounds(), juce::Rectangle<int> (0, 64, 160, 6));
    EXPECT_EQ (menu->resetButton.getHeight(), 0);
}

TEST (UiStateMenu, EachRowRunsItsActionThenCloses)
{
    // Pointers to members let one loop build a fresh menu for each row and click the matching
    // button.
    const std::pair<BarButton NvxStateMenu::*, juce::String> rows[] = {
        { &NvxStateMenu::titleButton, "title" },
        { &NvxStateMenu::copyButton, "copy" },
        { &NvxStateMenu::pasteButton, "paste" },
        { &NvxStateMenu::resetButton, "reset" },
    };

    for (const auto& [row, action] : rows)
    {
        // A fresh log and menu for every row, so each expectation sees only that row's clicks.
        MenuLog log;
        auto menu = makeMenu (log, true);
        clickAndDispatch ((*menu).*row);
        // Exactly two calls, in this order: the row's own action, then close.
        EXPECT_EQ (log.calls, (std::vector<juce::String> { action, "close" }));
    }
}

TEST (UiStateMenu, PasteIsDisabledWhenNothingCanBePasted)
{
    MenuLog log;
    auto menu = makeMenu (log, false);
    EXPECT_FALSE (menu->pasteButton.isEnabled());
    EXPECT_TRUE (menu->copyButton.isEnabled());

    // A click on the disabled row dispatches nothing, not even the close callback.
    clickAndDispatch (menu->pasteButton);
    EXPECT_TRUE (log.calls.empty());
}

TEST (UiStateMenu, ACloseThatDeletesTheMenuIsSafeAndEmptyActionsStillClose)
{
    int closes = 0;
    std::unique_ptr<NvxStateMenu> menu;
    // Every action is null; the close callback destroys the menu through the unique_ptr it
    // captures by reference.
    menu = std::make_unique<NvxStateMenu> ("Copy B to A", true, nullptr, nullptr, nullptr, nullptr, [&]
    {
        ++closes;
        menu.reset();
    });
    menu->setSize (160, 128);

    // Copy has no action, yet close still runs once, and afterwards the owning pointer is empty.
    clickAndDispatch (menu->copyButton);
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (menu, nullptr);

    // An action that deletes the menu itself: the close is skipped, nothing is touched.
    int actions = 0;
    // Here the title action destroys the menu, so the expected close count stays at 1, carried
    // over from the first half.
    menu = std::make_unique<NvxStateMenu> ("Copy B to A", true, [&] { ++actions; menu.reset(); }, nullptr, nullptr, nullptr,
                                           [&] { ++closes; });
    clickAndDispatch (menu->titleButton);
    EXPECT_EQ (actions, 1);
    EXPECT_EQ (closes, 1);
}
