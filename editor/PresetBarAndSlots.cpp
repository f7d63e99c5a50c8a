// Preset bar, A/B state menu and clipboard, developer page, preset save and delete.
// Minimal working forms until the full preset bar arrives: the flat list, the display text,
// stepping and loading work; the browser, the state menu and the developer page do nothing yet.

#include "editor/PluginEditor.h"

#include "processor/PresetLibrary.h"

//==============================================================================
void VantorelliAudioProcessorEditor::componentVisibilityChanged (juce::Component&) {}

// Only drops the pointer to a call-out being deleted; no hover lock is released in this form.
void VantorelliAudioProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    if (presetBrowserCallout.getComponent() == &component)
        presetBrowserCallout = nullptr;
    if (stateMenuCallout.getComponent() == &component)
        stateMenuCallout = nullptr;
}

//==============================================================================
void VantorelliAudioProcessorEditor::showStateMenu (int, juce::Component&) {}
void VantorelliAudioProcessorEditor::closeStateMenu() {}
bool VantorelliAudioProcessorEditor::copyStateToClipboard (int) { return false; }
bool VantorelliAudioProcessorEditor::pasteStateFromClipboard (int) { return false; }

//==============================================================================
void VantorelliAudioProcessorEditor::buildDeveloperPage() {}
void VantorelliAudioProcessorEditor::updateDeveloperPage() {}

//==============================================================================
void VantorelliAudioProcessorEditor::updatePresetDisplay()
{
    if (! presetListValid && presetLibrary != nullptr)
        rebuildPresetList();

    // Slot 0 is A and slot 1 is B.
    const int live = vantorelliProcessor.isStateALive() ? 0 : 1;
    const auto key = cachedSlotPresetKeys[(size_t) live].trim();
    juce::String folder, name { "Default" };

    if (key.isNotEmpty())
    {
        // A key that splits shows its last part, one that does not (no slash, or a slash at either
        // end) shows whole: "User/Pads/Warm" shows "Warm", "Warm/" shows "Warm/".
        name = splitPresetKey (key, folder, name) ? name : key;
        if (name.isEmpty())
            name = "Default";
    }

    // The mark follows the name and the spaces wrap both: a dirty slot named Warm shows " Warm *
    // ".
    if (vantorelliProcessor.isSlotDirty (live))
        name << " *";

    presetDisplay.setText (" " + name + " ");
}

void VantorelliAudioProcessorEditor::rebuildPresetList()
{
    presetList.clear();

    if (presetLibrary != nullptr)
    {
        // Duplicates are removed case-sensitively (false means case is not ignored), then sorted
        // naturally so "Pad 2" comes before "Pad 10"; each item's name is its key.
        auto keys = presetLibrary->listPresetKeys();
        keys.removeDuplicates (false);
        keys.sortNatural();
        for (auto& k : keys)
            presetList.push_back ({ k, k });
    }

    presetListValid = true;
}

void VantorelliAudioProcessorEditor::loadPreset (const juce::String& keyToLoad)
{
    // exchange both tests and sets the flag, so a second call during a load returns at once.
    if (presetLibrary == nullptr || loadingPreset.exchange (true))
        return;

    const juce::ScopedLock sl (vantorelliProcessor.getStateLock());
    auto key = keyToLoad.trim();
    // A blank key falls back to "Factory/Default".
    if (key.isEmpty())
        key = "Factory/Default";

    // A failed load changes nothing and shows no message.
    if (presetLibrary->loadPresetFile (presetLibrary->resolvePresetFile (key)))
    {
        const int live = vantorelliProcessor.isStateALive() ? 0 : 1;
        cachedSlotPresetKeys[(size_t) live] = key;
        vantorelliProcessor.setSlotPresetKey (live, key);
        vantorelliProcessor.captureSlotBaseline (live);
        presetDisplayDirty.store (true, std::memory_order_release);
        poller.setPending();
        updateChannelModeButton();
        refreshControlStates();
    }

    // Cleared on both paths; the state lock is still held here and is released at the end of the
    // function.
    loadingPreset.store (false);
}

void VantorelliAudioProcessorEditor::showPresetMenu() {}
void VantorelliAudioProcessorEditor::closePresetBrowser() { presetBrowserCallout = nullptr; }

void VantorelliAudioProcessorEditor::stepPreset (int direction)
{
    if (! presetListValid)
        rebuildPresetList();
    // The empty case returns before the modulo below, which would divide by a count of zero.
    if (presetList.empty())
        return;

    const int count = (int) presetList.size();
    auto key = cachedSlotPresetKeys[vantorelliProcessor.isStateALive() ? 0 : 1].trim();
    if (key.isEmpty())
        key = presetList.front().key;

    int i = 0;
    for (int n = 0; n < count; ++n)
        if (presetList[(size_t) n].key == key) { i = n; break; }

    // Example: count 4, i 0 and direction -1 give (0+3)%4 = 3, the last item.
    const int target = direction < 0 ? (i + count - 1) % count : (i + 1) % count;
    loadPreset (presetList[(size_t) target].key);
}

void VantorelliAudioProcessorEditor::presetDisplayClicked() {}
void VantorelliAudioProcessorEditor::releaseMenuHoverLock() {}

bool VantorelliAudioProcessorEditor::splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name)
{
    // Returns false with folder and name untouched for a key with no slash or a slash at either
    // end.
    if (! key.containsChar ('/') || key.startsWithChar ('/') || key.endsWithChar ('/'))
        return false;

    // Folder is the part before the first slash and name the part after the last, so a middle part
    // is in neither: "A/B/C" gives "A" and "C".
    folder = key.upToFirstOccurrenceOf ("/", false, false);
    name = key.fromLastOccurrenceOf ("/", false, false);
    return true;
}

bool VantorelliAudioProcessorEditor::isReadOnlyPresetKey (const juce::String& key)
{
    // Backslashes count as slashes; a key inside any folder other than User/ (in any case) is
    // read-only, and a key with no slash is not.
    const auto k = key.trim().replaceCharacter ('\\', '/');
    return k.containsChar ('/') && ! k.startsWithIgnoreCase ("User/");
}

//==============================================================================
void VantorelliAudioProcessorEditor::requestSavePreset() {}
void VantorelliAudioProcessorEditor::showSavePresetDialog() {}
void VantorelliAudioProcessorEditor::onPresetNameEntered (int, const juce::String&) {}
void VantorelliAudioProcessorEditor::savePresetNamed (const juce::String&) {}
void VantorelliAudioProcessorEditor::deleteCurrentPreset() {}
void VantorelliAudioProcessorEditor::confirmDeletePreset (const juce::String&) {}
void VantorelliAudioProcessorEditor::onDeleteConfirmed (int) {}
