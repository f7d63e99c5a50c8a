// The preset bar, the browser it opens, the save and delete flows and the A/B clipboard, driven
// through the editor as a user drives it: clicks on its buttons and keys in its dialogs.

#include <algorithm>
#include "editor/DeveloperPage.h"
#include "editor/GRLedBar.h"
#include "editor/StateClipboard.h"
#include "editor/presets/PresetCalloutContent.h"
#include "processor/PresetSaving.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/EditorDialogSupport.h"
#include "tests/unit/EditorTestAccess.h"
#include "tests/unit/HeldFolderSupport.h"
#include "tests/unit/StateTestSupport.h"
#include "tests/unit/UiTestSupport.h"
#include "ui/dialog/NvxStateMenu.h"
#include "ui/rescale/RescaleSurface.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vantorelli::test;
using Access = EditorTestAccess;

namespace
{
// Index of the live A/B slot, 0 when state A is live and 1 otherwise, as the processor's per-slot
// methods take it.
int liveSlot (VantorelliAudioProcessor& p) { return p.isStateALive() ? 0 : 1; }

class EditorPresetTest : public ::testing::Test
{
protected:
    // The default preset is loaded before the editor exists, so each test starts with
    // "Factory/Default" live; pumping lets work the construction queued run first.
    EditorPresetTest()
    {
        processor.loadDefaultPresetIfNeeded();
        editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
        pumpMessages();
    }

    // Destroying the editor first and then pumping lets messages queued during the test be handled
    // while the processor and the app data folder still exist.
    ~EditorPresetTest() override
    {
        editor.reset();
        pumpMessages();
    }

    // The presets tree lives inside the scoped app data folder, so every test starts with its own
    // tree.
    juce::File presetsRoot() const { return appData.presetsRoot(); }
    juce::File userFolder() const { return presetsRoot().getChildFile ("User"); }

    // Saves the live parameters as a user preset, with Drive at the given value.
    juce::String makeUserPreset (const juce::String& name, float drive)
    {
        // Drive is set before saving so the file records that value; a result code of 0 means
        // success and key receives the new key, e.g. "Bus" gives "User/Bus".
        setRealValue (processor.parameters, "Drive", drive);
        juce::String key;
        EXPECT_EQ (saveUserPreset (*processor.presetLibrary, name, key).code, 0) << name;
        return key;
    }

    // Reads the key the processor holds for the live slot, not the editor's cached copy.
    juce::String liveKey() { return processor.getSlotPresetKey (liveSlot (processor)); }
    juce::String displayText() { return Access::presetDisplay (*editor).getButtonText(); }

    void click (juce::Button& button) { clickAndDispatch (button); }

    // Opens the browser with a click on the display and returns its content.
    PresetCalloutContent* openBrowser()
    {
        // The editor's 100 ms timer closes the browser after a state change it has not seen yet,
        // so a load just before counts as seen first, as it is for a user.
        pumpMessages (150);
        // A click on the display toggles the browser, so this opens it only when it is closed.
        click (Access::presetDisplay (*editor));
        auto* box = Access::presetBrowser (*editor);
        // Null here also means the reopen guard refused, which several tests rely on.
        if (box == nullptr)
            return nullptr;

        // The box holds the content among its children, so it is found by type.
        for (auto* child : box->getChildren())
            if (auto* content = dynamic_cast<PresetCalloutContent*> (child))
                return content;
        return nullptr;
    }

    // Runs a browser action row the way a click on it does.
    void clickBrowserRow (PresetCalloutContent& content, int kind)
    {
        // Clicks the first visible row of the given kind at (5, 5) inside the content, then pumps
        // so dialogs opened asynchronously appear.
        for (int row = 0; row < (int) content.visibleRows.size(); ++row)
            if (content.visibleRows[(size_t) row].kind == kind)
            {
                content.listBoxItemClicked (row, makeMouseEvent (content, { 5.0f, 5.0f }));
                pumpMessages();
                return;
            }
        // A missing row fails the test instead of letting it go on without the action.
        ADD_FAILURE() << "no row of kind " << kind;
    }

    void typeNameAndSave (const juce::String& name)
    {
        // ASSERT_NE here returns only from this helper, so the caller goes on even when no name
        // dialog is open.
        auto* nameDialog = topDialog<NvxDialog::PresetNameContent> (*editor);
        ASSERT_NE (nameDialog, nullptr);
        // Passing true sends the change notification, as typing would.
        nameDialog->textEditor.setText (name, true);
        click (nameDialog->confirmButton);
    }

    // Declared first, so it is built before the processor reads presets and destroyed after it.
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    std::unique_ptr<VantorelliAudioProcessorEditor> editor;
};
} // namespace

//==============================================================================
TEST_F (EditorPresetTest, ArrowsStepThroughTheOrderedListAndWrap)
{
    // The editor's ordered list is what the arrows walk; at least 16 items keeps index - 1 and
    // index + 1 inside it.
    const auto& list = Access::presetList (*editor);
    ASSERT_GE (list.size(), 16u);
    ASSERT_EQ (liveKey(), "Factory/Default");

    int index = 0;
    while (list[(size_t) index].key != "Factory/Default")
        ++index;

    // A preset reached by the arrow loads clean: its slot is not dirty.
    click (Access::nextButton (*editor));
    EXPECT_EQ (liveKey(), list[(size_t) index + 1].key);
    EXPECT_FALSE (processor.isSlotDirty (liveSlot (processor)));

    // From index + 1, two steps back land on index - 1.
    click (Access::prevButton (*editor));
    click (Access::prevButton (*editor));
    EXPECT_EQ (liveKey(), list[(size_t) index - 1].key);

    // Wrapping: from the first item "<" loads the last one, and ">" brings it back.
    processor.setSlotPresetKey (liveSlot (processor), list.front().key);
    // The processor's key and the editor's cached key are both set, so they agree that the first
    // item is live before "<" is clicked.
    Access::cachedKeys (*editor)[(size_t) liveSlot (processor)] = list.front().key;
    click (Access::prevButton (*editor));
    EXPECT_EQ (liveKey(), list.back().key);
    click (Access::nextButton (*editor));
    EXPECT_EQ (liveKey(), list.front().key);
}

TEST_F (EditorPresetTest, DisplayShowsTheNameAndTheModifiedMark)
{
    // The display pads the name with a space on each side and puts " * " after a modified name.
    editor->updatePresetDisplay();
    EXPECT_EQ (displayText(), " Default ");

    editor->loadPreset ("Factory/Kick Clip");
    editor->updatePresetDisplay();
    EXPECT_EQ (displayText(), " Kick Clip ");

    setRealValue (processor.parameters, "Drive", 77.0f);
    editor->updatePresetDisplay();
    EXPECT_EQ (displayText(), " Kick Clip * ");

    // Reloading the same preset resets its baseline, so the mark goes away.
    editor->loadPreset ("Factory/Kick Clip");
    editor->updatePresetDisplay();
    EXPECT_EQ (displayText(), " Kick Clip ");
}

TEST_F (EditorPresetTest, MissingPresetFileShowsDefaultButKeepsTheSlotsKey)
{
    const auto key = makeUserPreset ("Travels", 40.0f);
    editor->loadPreset (key);
    ASSERT_EQ (liveKey(), key);

    ASSERT_TRUE (userFolder().getChildFile ("Travels.nvx").deleteFile());
    // Deleting the file behind the live key makes the display fall back to Default, while the
    // processor, the editor's cache and the saved state all keep "User/Travels".
    editor->updatePresetDisplay();

    EXPECT_EQ (displayText(), " Default ");
    EXPECT_EQ (liveKey(), key);
    EXPECT_EQ (Access::cachedKeys (*editor)[(size_t) liveSlot (processor)], key);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // The state chunk is XML in JUCE's binary form; the kept key must appear in it.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("User/Travels"));
}

TEST_F (EditorPresetTest, LoadFailureShowsTheNoticeAndChangesNothing)
{
    userFolder().getChildFile ("Broken.nvx").replaceWithText ("this is not a preset");
    setRealValue (processor.parameters, "Drive", 33.0f);
    const auto before = snapshot (processor.parameters);
    const auto keyBefore = liveKey();
    // The slot's baseline is captured too: a failed load must not move what counts as unmodified.
    std::vector<float> baselineBefore;
    processor.getSlotBaselineValues (liveSlot (processor), baselineBefore);

    editor->loadPreset ("User/Broken");

    // confirmationShown joins the dialog's title and message with " | ".
    EXPECT_EQ (confirmationShown (*editor), "Preset not loaded | We couldn't load this preset. Please try again.");
    auto* notice = topDialog<NvxDialog::ConfirmContent> (*editor);
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->confirmButton.getButtonText(), "OK");
    // The notice offers only OK, with no cancel.
    EXPECT_FALSE (notice->cancelButton.isVisible());

    EXPECT_EQ (snapshot (processor.parameters), before);
    EXPECT_EQ (liveKey(), keyBefore);
    std::vector<float> baselineAfter;
    processor.getSlotBaselineValues (liveSlot (processor), baselineAfter);
    EXPECT_EQ (baselineAfter, baselineBefore);
    // The loading flag is false again after the failure.
    EXPECT_FALSE (Access::isLoadingPreset (*editor));

    // Return presses OK; once dialogs close, no overlay is left open.
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    letDialogsClose();
    EXPECT_EQ (editor->getOpenOverlayCount(), 0);
}

TEST_F (EditorPresetTest, BypassIsKeptAcrossLoads)
{
    // Both values are tried, so a load that forced Bypass to either value fails one round; each
    // round checks an arrow step and a direct load.
    for (const float bypass : { 1.0f, 0.0f })
    {
        processor.parameters.getParameter ("Bypass")->setValueNotifyingHost (bypass);
        click (Access::nextButton (*editor));
        EXPECT_EQ (processor.parameters.getParameter ("Bypass")->getValue(), bypass);
        editor->loadPreset ("Factory/Default");
        EXPECT_EQ (processor.parameters.getParameter ("Bypass")->getValue(), bypass);
    }
}

TEST_F (EditorPresetTest, BrowserFromTheBarGroupsFoldersInOrder)
{
    // Copies of the Default preset give valid files in new folders, including a lower-case "user"
    // and a nested "User/sub".
    const auto defaultPreset = presetsRoot().getChildFile ("Factory/Default.nvx");
    for (const auto* path : { "beta/Two", "Alpha/One", "user/Lower", "User/Kick 10", "User/Kick 2", "User/sub/Deep" })
    {
        const auto file = presetsRoot().getChildFile (juce::String (path) + ".nvx");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (defaultPreset.copyFileTo (file)) << path;
    }

    // The editor lists the new files only after a rebuild.
    editor->rebuildPresetList();
    editor->loadPreset ("User/Kick 2");
    auto* content = openBrowser();
    ASSERT_NE (content, nullptr);

    juce::StringArray headers, userRows, factoryRows;
    juce::String currentFolder, current;
    // The walk remembers the folder of the last header, so each preset row is put under its group;
    // User rows are kept by key, Factory rows by shown name.
    for (const auto& entry : content->allEntries)
    {
        if (entry.kind == PresetMenuEntry::folderRow)
        {
            headers.add (entry.text);
            currentFolder = entry.key;
        }
        else if (entry.kind == PresetMenuEntry::presetRow && currentFolder == "User")
            userRows.add (entry.key);
        else if (entry.kind == PresetMenuEntry::presetRow && currentFolder == "Factory")
            factoryRows.add (entry.text);

        if (entry.isCurrent)
            current = entry.key;
    }

    // Two USER headers, one for "user" and one for "User"; the nested "User/sub/Deep" sorts inside
    // the User group after "Kick 10".
    EXPECT_EQ (headers.joinIntoString (","), "FACTORY,ALPHA,BETA,USER,USER");
    EXPECT_EQ (userRows.joinIntoString (","), "User/Kick 2,User/Kick 10,User/sub/Deep");
    EXPECT_EQ (factoryRows[0], "Default");
    EXPECT_EQ (current, "User/Kick 2");
    // A user preset is current, so deleting is offered and the delete row is last.
    EXPECT_TRUE (content->canDelete);
    EXPECT_EQ (content->allEntries.back().kind, (int) PresetMenuEntry::deleteRow);

    // The bar stays lit while the browser is open.
    EXPECT_TRUE ((bool) Access::presetDisplay (*editor).getProperties()["menuHoverLock"]);

    // A second click closes it; one within 220 ms does not reopen it. The clock is stepped by
    // hand so a slow machine cannot run past the guard between the clicks.
    ManualClock clock;
    // The second click closes the browser and releases the display's hover lock.
    click (Access::presetDisplay (*editor));
    pumpMessages();
    EXPECT_EQ (Access::presetBrowser (*editor), nullptr);
    EXPECT_FALSE ((bool) Access::presetDisplay (*editor).getProperties()["menuHoverLock"]);
    // 200 ms is inside the 220 ms guard, so this click is refused.
    clock.advance (200.0);
    click (Access::presetDisplay (*editor));
    EXPECT_EQ (Access::presetBrowser (*editor), nullptr);

    // 260 ms after the close the guard is over and the browser opens.
    clock.advance (60.0);
    EXPECT_NE (openBrowser(), nullptr);
    editor->closePresetBrowser();
    pumpMessages();
}

TEST_F (EditorPresetTest, ReopenGuardSurvivesTheClockWrapping)
{
    // With the clock moved only by advance, the close is at 4294967195 and its guard end, 220 ms
    // on, wraps to 119; after +150 the counter reads 49, before 119, and after +100 more it reads
    // 149, past it.
    ManualClock clock (4294967295.0 - 100.0); // 100 ms before the 32-bit counter wraps

    ASSERT_NE (openBrowser(), nullptr);
    click (Access::presetDisplay (*editor)); // closes; the guard ends after the wrap
    pumpMessages();

    clock.advance (150.0);
    EXPECT_EQ (openBrowser(), nullptr) << "guard ignored across the wrap";

    clock.advance (100.0);
    EXPECT_NE (openBrowser(), nullptr);
    editor->closePresetBrowser();
    pumpMessages();
}

// An expired guard is cleared by the editor's timer, so a request long after a close is never
// refused by the counter coming round; a guard that would end on 0 (no guard) ends a millisecond
// later instead.
TEST_F (EditorPresetTest, ReopenGuardIsClearedOnExpiryAndNeverEndsOnZero)
{
    {
        ManualClock clock;
        ASSERT_NE (openBrowser(), nullptr);
        click (Access::presetDisplay (*editor));
        clock.advance (300.0);
        // Calling the timer directly clears the expired guard now, before the clock jumps ahead.
        editor->timerCallback();

        clock.advance (2147483648.0); // half the counter's range later
        EXPECT_NE (openBrowser(), nullptr);
        editor->closePresetBrowser();
        pumpMessages();
    }

    {
        // The close falls at 4294967076 and 220 ms on the end wraps to 0, so it is kept at 1;
        // after +100 the counter reads 4294967196 and the guard holds; after +121 more it reads 1
        // and opening is allowed.
        ManualClock clock (4294967296.0 - 220.0); // the guard would end exactly on 0
        ASSERT_NE (openBrowser(), nullptr);
        click (Access::presetDisplay (*editor));
        clock.advance (100.0);
        click (Access::presetDisplay (*editor));
        EXPECT_EQ (Access::presetBrowser (*editor), nullptr) << "guard lost on 0";

        clock.advance (121.0);
        EXPECT_NE (openBrowser(), nullptr);
        editor->closePresetBrowser();
        pumpMessages();
    }
}

//==============================================================================
TEST_F (EditorPresetTest, SaveCreatesSelectsAndListsTheUserPreset)
{
    // With Kick Clip loaded and changed, the name dialog proposes "Kick Clip".
    editor->loadPreset ("Factory/Kick Clip");
    setRealValue (processor.parameters, "Drive", 61.0f);

    auto* content = openBrowser();
    ASSERT_NE (content, nullptr);
    clickBrowserRow (*content, PresetMenuEntry::saveRow);

    auto* nameDialog = topDialog<NvxDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    EXPECT_EQ (nameDialog->textEditor.getText(), "Kick Clip");

    // Spaces around the typed name are trimmed: the file is "My Bus.nvx", the key "User/My Bus".
    typeNameAndSave ("  My Bus  ");
    EXPECT_EQ (liveKey(), "User/My Bus");
    EXPECT_TRUE (userFolder().getChildFile ("My Bus.nvx").existsAsFile());
    EXPECT_FALSE (processor.isSlotDirty (liveSlot (processor)));
    editor->updatePresetDisplay();
    EXPECT_EQ (displayText(), " My Bus ");

    bool listed = false;
    // The save rebuilt the list, so the new key is listed at once.
    for (const auto& item : Access::presetList (*editor))
        listed = listed || item.key == "User/My Bus";
    EXPECT_TRUE (listed);
    letDialogsClose();
}

TEST_F (EditorPresetTest, SaveRefusesInvalidNamesWithoutTouchingTheDisk)
{
    // A name of only spaces, the reserved Windows device name "CON" and a name of only dots are
    // each refused.
    for (const char* name : { "   ", "CON", "..." })
    {
        editor->requestSavePreset();
        pumpMessages();
        typeNameAndSave (name);

        EXPECT_EQ (confirmationShown (*editor),
                   "Invalid Name | This preset name can't be used. Please choose another name.") << name;
        // Escape dismisses the refusal notice before the next round.
        pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
        letDialogsClose();
    }

    // Nothing reached the disk and the live key stayed on Default.
    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
    EXPECT_EQ (liveKey(), "Factory/Default");
}

TEST_F (EditorPresetTest, OverwriteAsksFirstAndCancelWritesNothing)
{
    const auto key = makeUserPreset ("Bus", 10.0f);
    const auto file = userFolder().getChildFile ("Bus.nvx");
    // The file's text is kept to prove that a cancelled overwrite leaves it unchanged.
    const auto original = file.loadFileAsString();
    setRealValue (processor.parameters, "Drive", 90.0f);

    editor->requestSavePreset();
    pumpMessages();
    typeNameAndSave ("Bus");
    EXPECT_EQ (confirmationShown (*editor), "Overwrite Preset | \"Bus\" already exists. Overwrite it?");

    auto* question = topDialog<NvxDialog::ConfirmContent> (*editor);
    ASSERT_NE (question, nullptr);
    // Cancel keeps the old file and does not select its key.
    click (question->cancelButton);
    EXPECT_EQ (file.loadFileAsString(), original);
    EXPECT_EQ (liveKey(), "Factory/Default");
    letDialogsClose();

    editor->requestSavePreset();
    pumpMessages();
    typeNameAndSave ("Bus");
    // Return confirms the question's default button, which overwrites.
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey)); // OVERWRITE
    EXPECT_NE (file.loadFileAsString(), original);
    EXPECT_EQ (liveKey(), key);
    EXPECT_FALSE (processor.isSlotDirty (liveSlot (processor)));
    // Saving keeps the live values: Drive stays at 90 with the slot clean.
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 90.0f);
    letDialogsClose();
}

TEST_F (EditorPresetTest, SaveIntoAnUnwritableFolderReportsAndChangesNothing)
{
    // Tests run as root, where permission bits stop nothing: a file stands where the folder must be.
    ASSERT_TRUE (userFolder().deleteRecursively());
    // A plain file named "User" blocks the folder, so the save fails whatever the process's
    // rights.
    ASSERT_TRUE (userFolder().replaceWithText ("not a folder"));

    editor->requestSavePreset();
    pumpMessages();
    typeNameAndSave ("Blocked");

    EXPECT_EQ (confirmationShown (*editor), "Preset not saved | We couldn't save your preset. Please try again.");
    EXPECT_EQ (liveKey(), "Factory/Default");
    // The blocking file is left where it is.
    EXPECT_TRUE (userFolder().existsAsFile());
    letDialogsClose();
}

// Another program holds the "User" folder locked for as long as it likes: the save gives up after
// a short wait with the failure notice and changes nothing; once the folder is free, the same
// save goes through.
TEST_F (EditorPresetTest, SaveIntoAFolderAnotherHoldsReportsThenSavesOnceItIsFree)
{
    FolderHeldByAnother other (userFolder());
    ASSERT_TRUE (other.isHeld());
    CountedLockPauses pauses; // in place of the pauses themselves

    editor->requestSavePreset();
    pumpMessages();
    {
        const HangGuard bounded ("a save into a folder another holds");
        typeNameAndSave ("Held");
    }
    EXPECT_EQ (confirmationShown (*editor), "Preset not saved | We couldn't save your preset. Please try again.");
    EXPECT_EQ (liveKey(), "Factory/Default");
    // Not even an empty file or folder is left inside "User" after the failed save.
    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    letDialogsClose();

    // Once the hold ends, the same name saves and becomes the live key.
    other.letGo();
    editor->requestSavePreset();
    pumpMessages();
    typeNameAndSave ("Held");
    EXPECT_EQ (liveKey(), "User/Held");
    EXPECT_TRUE (userFolder().getChildFile ("Held.nvx").existsAsFile());
    letDialogsClose();
}

TEST_F (EditorPresetTest, SaveOverAnEmptyFolderOfThePresetsNameIsRefused)
{
    const auto folder = userFolder().getChildFile ("Taken.nvx");
    // A folder named as the preset's file would be; the save must neither replace nor remove it.
    ASSERT_TRUE (folder.createDirectory().wasOk());

    editor->requestSavePreset();
    pumpMessages();
    typeNameAndSave ("Taken");

    EXPECT_EQ (confirmationShown (*editor), "Preset not saved | We couldn't save your preset. Please try again.");
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (liveKey(), "Factory/Default");
    letDialogsClose();
}

TEST_F (EditorPresetTest, CancellingTheNameDialogChangesNothing)
{
    editor->requestSavePreset();
    pumpMessages();
    auto* nameDialog = topDialog<NvxDialog::PresetNameContent> (*editor);
    ASSERT_NE (nameDialog, nullptr);
    // With Default live the dialog proposes "My Preset" rather than the preset's name.
    EXPECT_EQ (nameDialog->textEditor.getText(), "My Preset");
    click (nameDialog->cancelButton);
    letDialogsClose();

    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
    EXPECT_EQ (editor->getOpenOverlayCount(), 0);
}

//==============================================================================
TEST_F (EditorPresetTest, DeleteRemovesTheConfirmedUserPresetAndLoadsDefault)
{
    const auto key = makeUserPreset ("Doomed", 20.0f);
    editor->loadPreset (key);

    auto* content = openBrowser();
    ASSERT_NE (content, nullptr);
    clickBrowserRow (*content, PresetMenuEntry::deleteRow);

    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | Are you sure you want to permanently delete\n\"Doomed\"?");
    // Return confirms the delete: the file goes, Default loads and the key leaves the list.
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (userFolder().getChildFile ("Doomed.nvx").exists());
    EXPECT_EQ (liveKey(), "Factory/Default");
    for (const auto& item : Access::presetList (*editor))
        EXPECT_NE (item.key, key);
    letDialogsClose();
}

TEST_F (EditorPresetTest, DeleteQuestionCutsALongNameAsTheNameDialogDoes)
{
    // The longest file name a folder holds, made in a file manager, then chosen in the browser.
    const auto name = juce::String::repeatedString ("k", 251);
    // 251 characters plus ".nvx" makes a 255-character file name; appendText creates the file.
    ASSERT_TRUE (userFolder().getChildFile (name + ".nvx").appendText (presetXml ({ { "Drive", "9" } })));
    editor->loadPreset ("User/" + name);
    ASSERT_EQ (liveKey(), "User/" + name);

    auto* content = openBrowser();
    ASSERT_NE (content, nullptr);
    clickBrowserRow (*content, PresetMenuEntry::deleteRow);

    // The question shows the name cut to the name dialog's maximum length.
    const auto shown = name.substring (0, NvxDialog::PresetNameContent::maxNameLength);
    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | Are you sure you want to permanently delete\n\"" + shown + "\"?");
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    letDialogsClose();
    // Escape cancels, so the file stays.
    EXPECT_TRUE (userFolder().getChildFile (name + ".nvx").existsAsFile());
}

TEST_F (EditorPresetTest, DeleteRefusalsAndAnAlreadyMissingFile)
{
    // A factory preset cannot be deleted.
    editor->deleteCurrentPreset();
    pumpMessages();
    // Default is a factory preset, so the delete is refused with a notice.
    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | Factory presets cannot be deleted.");
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    letDialogsClose();

    // No preset at all.
    processor.setSlotPresetKey (liveSlot (processor), {});
    // Both the processor's and the editor's keys are cleared, so no preset is selected anywhere.
    Access::cachedKeys (*editor)[(size_t) liveSlot (processor)] = {};
    editor->deleteCurrentPreset();
    pumpMessages();
    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | No preset selected. Select a preset to delete.");
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    letDialogsClose();

    // Removed outside the plug-in while the question is open: confirming still loads Default.
    const auto key = makeUserPreset ("Vanishing", 20.0f);
    editor->loadPreset (key);
    editor->deleteCurrentPreset();
    pumpMessages();
    // The file vanishes while the question is open; confirming still loads Default and raises no
    // notice.
    ASSERT_TRUE (userFolder().getChildFile ("Vanishing.nvx").deleteFile());
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (liveKey(), "Factory/Default");
    EXPECT_EQ (topDialogHost (*editor), nullptr) << confirmationShown (*editor);

    // Cancelling keeps the file.
    const auto kept = makeUserPreset ("Kept", 20.0f);
    editor->loadPreset (kept);
    letDialogsClose();
    editor->deleteCurrentPreset();
    pumpMessages();
    // Escape cancels: the file and the live key stay.
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (userFolder().getChildFile ("Kept.nvx").existsAsFile());
    EXPECT_EQ (liveKey(), kept);
    letDialogsClose();
}

TEST_F (EditorPresetTest, StateChangesReuseThePresetListUntilTheFolderChanges)
{
    // Settle the folders first: a tree changed within the last moments is always listed again.
    auto& cache = Access::presetKeyCache (*editor);
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10);
    for (const auto& folder : { presetsRoot(), presetsRoot().getChildFile ("Factory"), userFolder() })
        folder.setLastModificationTime (past);
    editor->rebuildPresetList();
    // Count of folder walks after one rebuild of the settled tree.
    const auto listed = cache.getListingCount();

    // Five rebuilds all come from the cache, without another walk.
    for (int i = 0; i < 5; ++i)
        editor->rebuildPresetList();
    EXPECT_EQ (cache.getListingCount(), listed);

    // The save changes the User folder, so the next rebuild walks again and lists the new key.
    const auto key = makeUserPreset ("Fresh", 30.0f);
    editor->rebuildPresetList();
    EXPECT_GT (cache.getListingCount(), listed);
    const auto& list = Access::presetList (*editor);
    EXPECT_TRUE (std::any_of (list.begin(), list.end(), [&] (const auto& item) { return item.key == key; }));
}

TEST_F (EditorPresetTest, DeleteNeverReachesThroughALinkedFolder)
{
    // The preset's folder is swapped for a link to a folder outside while the question is open.
    const juce::String key ("User/sub/Doomed");
    // Saves at a nested key, creating "User/sub".
    ASSERT_EQ (saveUserPresetAtPath (*processor.presetLibrary, key).code, 0);
    editor->loadPreset (key);
    ASSERT_EQ (liveKey(), key);

    const auto outside = presetsRoot().getParentDirectory().getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    const auto sub = userFolder().getChildFile ("sub");
    // A copy outside the presets tree; a delete that followed the link would remove it.
    ASSERT_TRUE (sub.getChildFile ("Doomed.nvx").copyFileTo (outside.getChildFile ("Doomed.nvx")));

    editor->deleteCurrentPreset();
    pumpMessages();
    // The folder is swapped for the link after the question is asked and before it is confirmed.
    ASSERT_TRUE (sub.deleteRecursively());
    ASSERT_TRUE (outside.createSymbolicLink (sub, true));
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();

    // The outside copy survives and the delete reports a failure instead.
    EXPECT_TRUE (outside.getChildFile ("Doomed.nvx").existsAsFile());
    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | We couldn't delete this preset. Please try again.");
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::escapeKey));
    letDialogsClose();
    outside.deleteRecursively();
}

TEST_F (EditorPresetTest, SwitchingSlotsDuringTheDeleteQuestionDeletesOnlyTheConfirmedPreset)
{
    const auto keyA = makeUserPreset ("In A", 20.0f);
    const auto keyB = makeUserPreset ("In B", 30.0f);
    editor->loadPreset (keyA);
    click (Access::slotB (*editor));
    ASSERT_FALSE (processor.isStateALive());
    editor->loadPreset (keyB);
    click (Access::slotA (*editor));
    ASSERT_TRUE (processor.isStateALive());
    // The editor's cached keys are set to the processor's, so its view of both slots matches
    // before the question is asked.
    Access::cachedKeys (*editor) = { processor.getSlotPresetKey (0), processor.getSlotPresetKey (1) };

    editor->deleteCurrentPreset(); // asks about "In A"
    pumpMessages();
    EXPECT_EQ (confirmationShown (*editor), "Delete Preset | Are you sure you want to permanently delete\n\"In A\"?");

    // Switching makes B live; the confirmed delete still acts on the preset that was asked about.
    click (Access::slotB (*editor)); // B, holding "In B", becomes live meanwhile
    ASSERT_FALSE (processor.isStateALive());
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (userFolder().getChildFile ("In A.nvx").exists());
    EXPECT_TRUE (userFolder().getChildFile ("In B.nvx").existsAsFile());
    EXPECT_EQ (processor.getSlotPresetKey (1), keyB) << "the live slot no longer held the deleted preset";
    EXPECT_EQ (processor.getSlotPresetKey (0), keyA) << "the other slot keeps its link";
    letDialogsClose();
}

//==============================================================================
namespace
{
struct SecondInstance
{
    // A second processor and editor stand for another plug-in instance; both reach the same
    // StateClipboard::get().
    SecondInstance()
    {
        processor.loadDefaultPresetIfNeeded();
        editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
    }

    VantorelliAudioProcessor processor;
    std::unique_ptr<VantorelliAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorPresetTest, CopyInOneEditorPastesIntoAnother)
{
    const auto key = makeUserPreset ("Shared", 55.0f);
    editor->loadPreset (key);
    setRealValue (processor.parameters, "Ceiling", -3.0f);
    // Changing Ceiling after the load marks slot 0 dirty, which the paste must carry over.
    ASSERT_TRUE (processor.isSlotDirty (0));

    SecondInstance second;
    ASSERT_TRUE (editor->copyStateToClipboard (0));
    // Copies slot A of the first editor and pastes into slot B of the second.
    ASSERT_TRUE (second.editor->pasteStateFromClipboard (1));

    // B is made live so realValue reads the pasted values.
    second.processor.switchToStateB();
    EXPECT_FLOAT_EQ (realValue (second.processor.parameters, "Drive"), 55.0f);
    EXPECT_FLOAT_EQ (realValue (second.processor.parameters, "Ceiling"), -3.0f);
    EXPECT_EQ (second.processor.getSlotPresetKey (1), key);
    EXPECT_TRUE (second.processor.isSlotDirty (1));
    std::vector<float> baselineA, baselineB;
    processor.getSlotBaselineValues (0, baselineA);
    second.processor.getSlotBaselineValues (1, baselineB);
    // The pasted slot takes the key, the dirty flag and the very same baseline as the copied one.
    EXPECT_EQ (baselineA, baselineB);

    // The state menu of the other editor offers the paste.
    second.editor->showStateMenu (0, Access::slotA (*second.editor));
    auto* menu = Access::openStateMenu (*second.editor);
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->pasteButton.isEnabled());
    // The menu shown for slot A is titled for copying A to B.
    EXPECT_EQ (menu->titleButton.getButtonText(), "Copy A to B");
    second.editor->closeStateMenu();
    // 300 ms lets the menu finish closing before the next step.
    pumpMessages (300);
}

TEST_F (EditorPresetTest, CorruptClipboardIsRefusedWithNothingChanged)
{
    const auto before = snapshot (processor.parameters);
    const auto keyBefore = liveKey();
    juce::MemoryBlock slotB;
    processor.getSlotState (1, slotB);

    // Each round puts a bad blob in the clipboard; both names stand only for the two rounds.
    const char* corrupt[] = { "garbage", "" };
    for (const char* text : corrupt)
    {
        {
            auto& clipboard = StateClipboard::get();
            const juce::ScopedLock sl (clipboard.lock);
            // The "garbage" round writes valid binary XML with the wrong root tag; the empty round
            // writes a raw block that is not binary XML at all.
            clipboard.stateBlob = text[0] != 0 ? binaryXml ("<Other><PARAM id=\"Drive\" value=\"1\"/></Other>")
                                               : juce::MemoryBlock ("\x01\x02\x03\x04garbage", 11);
            // A key is set as well, so only the blob can cause the refusal.
            clipboard.presetKey = "User/Ghost";
        }

        // Both slots refuse, and nothing changes: parameters, live key and B's stored state.
        EXPECT_FALSE (editor->pasteStateFromClipboard (0));
        EXPECT_FALSE (editor->pasteStateFromClipboard (1));
        EXPECT_EQ (snapshot (processor.parameters), before);
        EXPECT_EQ (liveKey(), keyBefore);
        juce::MemoryBlock slotBAfter;
        processor.getSlotState (1, slotBAfter);
        EXPECT_EQ (slotBAfter, slotB);

        editor->showStateMenu (1, EditorTestAccess::slotB (*editor));
        auto* menu = Access::openStateMenu (*editor);
        ASSERT_NE (menu, nullptr);
        // The state menu disables paste for a blob it cannot use.
        EXPECT_FALSE (menu->pasteButton.isEnabled());
        editor->closeStateMenu();
        pumpMessages (300);
    }
}

//==============================================================================
TEST_F (EditorPresetTest, DeveloperPageSitsInItsPanelAndDrivesTheMeter)
{
    auto* page = Access::developerPageControls (*editor);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getParentComponent(), &Access::developerPage (*editor));
    // The controls fill the developer page exactly.
    EXPECT_EQ (page->getBounds(), Access::developerPage (*editor).getLocalBounds());

    // Synchronous notification runs the listener before the check.
    page->meterReleaseKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (Access::grMeter (*editor).getReleaseDbPerTick(), 3.0f);

    page->findSlider ("SAT PUSH")->slider.setValue (6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.getDspTuning().getSaturationPush(), 6.0f);

    // A new editor reads the values back from the processor.
    editor.reset();
    // A new editor takes SAT PUSH from the processor's tuning and opens the page at index 0.
    editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
    EXPECT_NEAR (Access::developerPageControls (*editor)->findSlider ("SAT PUSH")->slider.getValue(), 6.0, 1e-6);
    EXPECT_EQ (Access::developerPageControls (*editor)->getPageIndex(), 0);
}

TEST_F (EditorPresetTest, HostHearsOfALoadAfterTheStateLockIsReleased)
{
    struct Listener : juce::AudioProcessorListener
    {
        explicit Listener (VantorelliAudioProcessor& p) : processor (p) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // Only program changes count; other change notices are ignored.
            if (! details.programChanged)
                return;

            // The lock is tried on another thread, so the result does not depend on whether this
            // thread could enter it again.
            ++programChanges;
            // A host thread that wants the state now must not have to wait for the editor.
            std::thread other ([this] { lockWasFree = processor.getStateLock().tryEnter(); if (lockWasFree) processor.getStateLock().exit(); });
            other.join();
        }

        VantorelliAudioProcessor& processor;
        int programChanges = 0;
        bool lockWasFree = false;
    } listener (processor);

    processor.addListener (&listener);
    editor->loadPreset ("Factory/Kick Clip");
    processor.removeListener (&listener);

    // One load gives exactly one program change, sent once the lock is free.
    EXPECT_EQ (listener.programChanges, 1);
    EXPECT_TRUE (listener.lockWasFree);
}

TEST_F (EditorPresetTest, StateMenuClosesAnOpenBrowser)
{
    ASSERT_NE (openBrowser(), nullptr);
    // Opening the state menu closes the browser.
    editor->showStateMenu (0, Access::slotA (*editor));
    pumpMessages();

    EXPECT_EQ (Access::presetBrowser (*editor), nullptr);
    EXPECT_NE (Access::stateMenu (*editor), nullptr);
    editor->closeStateMenu();
    pumpMessages (300);
    EXPECT_EQ (Access::stateMenu (*editor), nullptr);
}

TEST_F (EditorPresetTest, LoadingAnotherPresetDuringTheDeleteQuestionKeepsIt)
{
    const auto asked = makeUserPreset ("Asked About", 20.0f);
    const auto other = makeUserPreset ("Loaded Meanwhile", 30.0f);
    editor->loadPreset (asked);

    editor->deleteCurrentPreset();
    pumpMessages();
    editor->loadPreset (other);
    pressKeyOnDialog (*editor, juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (userFolder().getChildFile ("Asked About.nvx").exists());
    EXPECT_TRUE (userFolder().getChildFile ("Loaded Meanwhile.nvx").existsAsFile());
    EXPECT_EQ (liveKey(), other);
    letDialogsClose();
}

TEST_F (EditorPresetTest, CopiedSlotWithoutAKeyPastesAsDefault)
{
    processor.setSlotPresetKey (0, {});
    ASSERT_TRUE (editor->copyStateToClipboard (0));
    {
        auto& clipboard = StateClipboard::get();
        const juce::ScopedLock sl (clipboard.lock);
        EXPECT_EQ (clipboard.presetKey, "Factory/Default");
    }

    processor.setSlotPresetKey (1, "Factory/Kick Clip");
    ASSERT_TRUE (editor->pasteStateFromClipboard (1));
    EXPECT_EQ (processor.getSlotPresetKey (1), "Factory/Default");
    EXPECT_EQ (Access::cachedKeys (*editor)[1], "Factory/Default");
}

TEST_F (EditorPresetTest, BrowserOpenedRightAfterALoadStaysOpen)
{
    // The editor's own load must not count as an outside state change that closes the browser
    // at the next timer tick, however soon after the load the browser is opened.
    pumpMessages (150);
    click (Access::nextButton (*editor));
    // The browser opens right after the editor's own load from the arrow.
    click (Access::presetDisplay (*editor));
    ASSERT_NE (Access::presetBrowser (*editor), nullptr);

    // 350 ms spans several ticks of the 100 ms timer.
    pumpMessages (350);
    EXPECT_NE (Access::presetBrowser (*editor), nullptr);

    // A change made elsewhere still closes it.
    processor.setSlotPresetKey (1 - liveSlot (processor), "Factory/Kick Clip");
    // A key set on the other slot from outside closes the browser within a few ticks and updates
    // the editor's cache.
    pumpMessages (250);
    EXPECT_EQ (Access::presetBrowser (*editor), nullptr);
    EXPECT_EQ (Access::cachedKeys (*editor)[(size_t) (1 - liveSlot (processor))], "Factory/Kick Clip");
}

TEST_F (EditorPresetTest, BrowserKeepsItsPlaceAndSizeOnceFadedIn)
{
    auto* content = openBrowser();
    ASSERT_NE (content, nullptr);
    auto* box = Access::presetBrowser (*editor);
    ASSERT_NE (box, nullptr);

    const auto bar = Access::prevButton (*editor).getBounds()
                         .getUnion (Access::presetDisplay (*editor).getBounds())
                         .getUnion (Access::nextButton (*editor).getBounds());
    // The browser sits 6 px below the bar made of "<", the display and ">", as wide as the bar and
    // as tall as its content.
    const juce::Rectangle<int> expected (bar.getX(), bar.getBottom() + 6, bar.getWidth(), content->getHeight());

    // After the fade-in the box has its place and size and is fully opaque.
    pumpMessages (400);
    EXPECT_EQ (box->getBounds(), expected);
    EXPECT_EQ (content->getBounds(), expected.withZeroOrigin());
    EXPECT_FLOAT_EQ (box->getAlpha(), 1.0f);

    // Collapsing a folder while the box is still fading in keeps its top edge and new height.
    editor->closePresetBrowser();
    // 260 ms lets the close finish before the browser reopens.
    pumpMessages (260);
    content = openBrowser();
    ASSERT_NE (content, nullptr);
    box = Access::presetBrowser (*editor);
    // Toggling the first visible row, a folder header, collapses it and shrinks the content; the
    // box keeps its top edge.
    content->toggleFolder (content->visibleRows.front());
    const auto shrunk = content->getHeight();
    pumpMessages (400);
    EXPECT_EQ (box->getBounds(), expected.withHeight (shrunk));
    // Toggled back so the folder is open again before closing.
    content->toggleFolder (content->visibleRows.front());
    editor->closePresetBrowser();
    pumpMessages();
}

TEST_F (EditorPresetTest, AClosedStateMenuStopsBlockingTheWindowAtOnce)
{
    editor->showStateMenu (1, Access::slotB (*editor));
    auto* menu = Access::openStateMenu (*editor);
    ASSERT_NE (menu, nullptr);
    // The open menu is modal, so slot A is blocked.
    ASSERT_TRUE (Access::slotA (*editor).isCurrentlyBlockedByAnotherModalComponent());

    // A row's action closes the menu; the next click on the window must reach it, not the box
    // that is still fading out.
    menu->copyButton.triggerClick();
    pumpMessages (20);

    EXPECT_EQ (Access::stateMenu (*editor), nullptr);
    EXPECT_FALSE (Access::slotA (*editor).isCurrentlyBlockedByAnotherModalComponent());
    pumpMessages (300);
}

//==============================================================================
namespace
{
// What a bar button draws: its text laid out in its text area as Graphics::drawText lays it out,
// with what does not fit cut off behind "...".
juce::String drawnText (BarButton& button)
{
    // Passing true lets addCurtailedLineOfText end text wider than the area with "...".
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (button.font, button.getButtonText(), 0.0f, 0.0f,
                                   static_cast<float> (button.getTextArea().getWidth()), true);

    juce::String text;
    // Reads the laid-out characters back, so the result is exactly what would be drawn.
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        text += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return text;
}
} // namespace

// A 64-character name, Cyrillic or Latin, is too long for the preset display at every interface
// size: its end gives way to "...", and the modified mark after it stays in view, both after a
// change in the open window and in a window opened on the slot. A shorter name whose cut falls
// just after a space loses the space with the rest: no space before the "...".
TEST (EditorPresetDisplay, ALongNameIsCutButNeverTheModifiedMarkAtEverySize)
{
    // Runs without the fixture: its own app data folder and processor, and editors opened through
    // the host wrapper.
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();

    // 49 characters, so it is the one name exempt from the 64-character check.
    const juce::String cutAfterASpace ("Tape Loud Bass Edge Vocal Punch Wide Stereo Image");
    const juce::String names[] = { juce::String::fromUTF8 ("Очень длинное имя пресета для проверки отметки изменённого слота"),
                                   "A Very Long Preset Name For Checking The Modified Mark Stays Put", cutAfterASpace };
    for (const auto& name : names)
    {
        ASSERT_TRUE (name.length() == 64 || name == cutAfterASpace);
        juce::String key;
        // Each name is saved as a user preset, under the key "User/" plus the name.
        ASSERT_EQ (saveUserPreset (*processor.presetLibrary, name, key).code, 0) << name;
    }

    // The window as a host shows it, at a size.
    struct Window
    {
        // The processor's editor comes wrapped in the rescaling editor; sizing the wrapper at a
        // percent of the base size, e.g. 150 for one and a half times, sets the scale.
        Window (VantorelliAudioProcessor& p, int percent)
            : outer (dynamic_cast<nvxRescale::Editor*> (p.createEditorIfNeeded())),
              editor (outer != nullptr ? dynamic_cast<VantorelliAudioProcessorEditor*> (outer->getProductEditor()) : nullptr)
        {
            if (editor != nullptr)
                outer->setSize (VantorelliAudioProcessorEditor::baseWidth * percent / 100,
                                VantorelliAudioProcessorEditor::baseHeight * percent / 100);
        }

        // The wrapper is owned here and closing the scope destroys it; editor points inside it.
        std::unique_ptr<nvxRescale::Editor> outer;
        VantorelliAudioProcessorEditor* editor;
    };

    const auto expectCutWithMark = [&cutAfterASpace] (BarButton& display, const juce::String& name, bool modified)
    {
        const auto shown = drawnText (display);
        const juce::String end = modified ? "... * " : "... ";
        EXPECT_TRUE (shown.endsWith (end)) << shown;
        // The drawn text equals the button text, so the button does all the cutting and drawing
        // cuts nothing more.
        EXPECT_EQ (shown, display.getButtonText()) << "drawn whole";

        // The name part: the start of the name, cut short, never ending in a space.
        const auto kept = shown.substring (1, shown.length() - end.length());
        // kept drops the leading space and the end: " Tape Loud Bass Edge Vocal Punch... " gives
        // "Tape Loud Bass Edge Vocal Punch".
        EXPECT_TRUE (kept.isNotEmpty() && name.startsWith (kept)) << shown;
        EXPECT_LT (kept.length(), name.length());
        EXPECT_FALSE (kept.endsWithChar (' ')) << shown;

        // This name is cut just after a space: with the space, the text would still fit.
        if (name == cutAfterASpace)
        {
            EXPECT_EQ (kept, juce::String ("Tape Loud Bass Edge Vocal Punch")) << shown;
            // Measured with the space put back, the text still fits, so the space was dropped by
            // choice rather than for lack of room.
            EXPECT_LE (BarButton::measureTextWidth (display.font, " " + kept + " " + end), display.getTextArea().getWidth());
        }
    };

    // Four sizes, three names and both modified states, each in an open window and in a reopened
    // one.
    for (const int percent : { 75, 100, 150, 200 })
    {
        for (const auto& name : names)
        {
            for (const bool modified : { false, true })
            {
                SCOPED_TRACE (juce::String (percent) + " %, " + (modified ? "modified, " : "") + name);
                {
                    Window window (processor, percent);
                    ASSERT_NE (window.editor, nullptr);
                    // The editor's scale must match the percent asked for.
                    ASSERT_FLOAT_EQ (window.editor->getTransform().mat00, (float) percent / 100.0f) << "the size shown";

                    window.editor->loadPreset ("User/" + name);
                    // Raising Drive by 7 makes the slot dirty.
                    if (modified)
                        setRealValue (processor.parameters, "Drive", realValue (processor.parameters, "Drive") + 7.0f);
                    // Flushing updates the display at once instead of at the next timer tick.
                    Access::flush (*window.editor);
                    ASSERT_EQ (processor.isSlotDirty (0), modified);
                    expectCutWithMark (Access::presetDisplay (*window.editor), name, modified);
                }

                // Opened after the first window is gone: a new editor built from the processor's
                // state shows the same cut and mark.
                Window reopened (processor, percent);
                ASSERT_NE (reopened.editor, nullptr);
                expectCutWithMark (Access::presetDisplay (*reopened.editor), name, modified);
            }
        }
    }

    // Lets messages left by the closed windows run before the processor is destroyed.
    pumpMessages();
}
