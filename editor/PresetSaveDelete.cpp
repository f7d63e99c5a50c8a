// Saving the live state as a user preset and deleting the user preset the live slot came from.
// Each question is a dialog inside the editor; the entries post the dialogs, so the browser's
// call-out has closed before one opens.

#include "editor/PluginEditor.h"
#include "editor/PresetBarLogic.h"
#include "editor/presets/PresetOrdering.h"

#include "processor/PresetLibrary.h"
#include "processor/PresetSaving.h"
#include "ui/dialog/DialogContents.h"
#include "ui/dialog/DialogLaunchers.h"

namespace
{
using EditorPointer = juce::Component::SafePointer<VantorelliAudioProcessorEditor>;

const char* const invalidNameTitle = "Invalid Name";
const char* const invalidNameMessage = "This preset name can't be used. Please choose another name.";
const char* const deleteTitle = "Delete Preset";

// A notice with one button whose answer changes nothing.
void showNotice (juce::Component* editor, const juce::String& title, const juce::String& message)
{
    NvxDialog::showConfirm (editor, title, message, "OK", {}, [] (int) {});
}

// Posts the notice instead of showing it now, so it opens after the current message has been
// handled; nothing shows if the editor is deleted first.
void postNotice (VantorelliAudioProcessorEditor* editor, const juce::String& title, const juce::String& message)
{
    EditorPointer self (editor);
    juce::MessageManager::callAsync ([self, title, message]
    {
        if (self != nullptr)
            showNotice (self.getComponent(), title, message);
    });
}
} // namespace

//==============================================================================
void VantorelliAudioProcessorEditor::requestSavePreset()
{
    // The state menu is closed even during destruction, before the check.
    closeStateMenu();

    if (destroying)
        return;

    if (! presetListValid)
        rebuildPresetList();

    EditorPointer self (this);
    // A SafePointer guards the posted call, which may run after the editor has been deleted.
    juce::MessageManager::callAsync ([self] { if (self != nullptr) self->showSavePresetDialog(); });
}

void VantorelliAudioProcessorEditor::showSavePresetDialog()
{
    if (destroying)
        return;

    juce::String initialText ("My Preset");
    const auto key = cachedSlotPresetKeys[(size_t) PresetBar::liveSlotOf (vantorelliProcessor)].trim();

    // The dialog starts with the live preset's name part, or the whole key when it does not split;
    // a blank key or the default preset offers "My Preset".
    if (key.isNotEmpty() && key != PresetLibrary::defaultPresetKey)
    {
        juce::String folder, name;
        initialText = PresetOrdering::splitPresetKey (key, folder, name) ? name : key;
    }

    EditorPointer self (this);
    NvxDialog::askPresetName (this, "Save Preset", "Enter a name for the new preset", initialText,
                              [self] (int result, juce::String text)
                              {
                                  if (self != nullptr)
                                      self->onPresetNameEntered (result, text);
                              });
}

void VantorelliAudioProcessorEditor::onPresetNameEntered (int result, const juce::String& text)
{
    // Any answer other than 1 counts as cancel and saves nothing.
    if (result != 1)
    {
        repaint();
        return;
    }

    juce::String error;
    const auto name = text.trim();
    // A blank name skips the sanitiser; an empty result either way gets the invalid-name notice.
    const auto clean = name.isEmpty() ? juce::String() : sanitisePresetName (name, error);

    if (clean.isEmpty())
    {
        showNotice (this, invalidNameTitle, invalidNameMessage);
        repaint();
        return;
    }

    // New presets always go in User/. Without a library the empty File counts as missing, so no
    // overwrite question is asked and savePresetNamed reports the failure.
    const auto file = presetLibrary != nullptr ? presetLibrary->resolvePresetFile ("User/" + clean) : juce::File();

    if (! PresetBar::presetFileIsMissing (file))
    {
        EditorPointer self (this);
        // clean is captured by value, so the save uses the checked name whenever the answer
        // arrives.
        NvxDialog::showConfirm (this, "Overwrite Preset", "\"" + clean + "\" already exists. Overwrite it?", "OVERWRITE",
                                "CANCEL", [self, clean] (int answer)
                                {
                                    if (self != nullptr && answer == 1)
                                        self->savePresetNamed (clean);
                                });
        return;
    }

    savePresetNamed (clean);
}

void VantorelliAudioProcessorEditor::savePresetNamed (const juce::String& name)
{
    PresetSaveResult result;
    juce::String savedKey;

    if (presetLibrary != nullptr)
        result = saveUserPreset (*presetLibrary, name, savedKey);
    else
        result.code = 2;

    // The key cache is cleared before the rebuild so the new file is listed, then the saved key is
    // loaded and becomes the live slot's key.
    if (result.code == 0)
    {
        presetKeyCache.invalidate();
        rebuildPresetList();
        loadPreset (savedKey);
    }
    else if (result.code == 1)
    {
        showNotice (this, invalidNameTitle, invalidNameMessage);
    }
    else
    {
        // Code 7 only changes the title; every failure other than code 1 shows the same message.
        showNotice (this, result.code == 7 ? "Save Failed" : "Preset not saved",
                    "We couldn't save your preset. Please try again.");
    }

    repaint();
}

//==============================================================================
void VantorelliAudioProcessorEditor::deleteCurrentPreset()
{
    closeStateMenu();

    if (destroying)
        return;

    if (! presetListValid)
        rebuildPresetList();

    const auto key = cachedSlotPresetKeys[(size_t) PresetBar::liveSlotOf (vantorelliProcessor)].trim();

    // The notices for a blank or read-only key are posted too, so every outcome of this entry
    // opens after the current call has returned.
    if (key.isEmpty())
    {
        postNotice (this, deleteTitle, "No preset selected. Select a preset to delete.");
        return;
    }

    if (isReadOnlyPresetKey (key))
    {
        postNotice (this, deleteTitle, "Factory presets cannot be deleted.");
        return;
    }

    juce::String folder, name;
    if (! PresetOrdering::splitPresetKey (key, folder, name))
        name = key;

    EditorPointer self (this);
    // The key is captured now, so the question and the delete concern this key even if the live
    // slot changes before the dialog opens.
    juce::MessageManager::callAsync ([self, key, name]
    {
        if (self != nullptr)
            self->confirmDeletePreset (key, name);
    });
}

void VantorelliAudioProcessorEditor::confirmDeletePreset (const juce::String& key, const juce::String& name)
{
    if (destroying)
        return;

    // Cut as the name dialog cuts its text: a name of any length must not hold up the window
    // while the question is laid out.
    const auto shownName = name.substring (0, NvxDialog::PresetNameContent::maxNameLength);

    EditorPointer self (this);
    NvxDialog::showConfirm (this, deleteTitle, "Are you sure you want to permanently delete\n\"" + shownName + "\"?",
                            "Delete", "Cancel", [self, key] (int result)
                            {
                                if (self != nullptr)
                                    self->onDeleteConfirmed (result, key);
                            });
}

void VantorelliAudioProcessorEditor::onDeleteConfirmed (int result, const juce::String& key)
{
    // Any answer other than 1 cancels.
    if (result != 1)
    {
        repaint();
        return;
    }

    // The key is the one the user was asked about: slots may have switched or loaded other
    // presets while the question was open, and none of those files may go instead.
    const auto file = presetLibrary != nullptr ? presetLibrary->resolvePresetFile (key) : juce::File();
    // A file already gone counts as deleted, so the cache and list still refresh; the error shows
    // only without a library or when deleteUserPreset fails.
    const auto alreadyGone = presetLibrary != nullptr && PresetBar::presetFileIsMissing (file);

    if (! alreadyGone
        && (presetLibrary == nullptr || ! presetLibrary->deleteUserPreset (file)))
    {
        showNotice (this, deleteTitle, "We couldn't delete this preset. Please try again.");
        return;
    }

    presetKeyCache.invalidate();
    rebuildPresetList();

    // Only a live slot that still holds the deleted preset falls back to the default one.
    const auto live = PresetBar::liveSlotOf (vantorelliProcessor);
    const auto liveKey = vantorelliProcessor.getSlotPresetKey (live).trim();
    // Compared both as given and normalised, so either form of the deleted key in the live slot
    // matches.
    if (liveKey == key || liveKey == PresetLibrary::normalisePresetKey (key))
        loadPreset (PresetLibrary::defaultPresetKey);

    repaint();
}
