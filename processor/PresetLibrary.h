#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "platform/ContainedFolder.h"

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

// The presets folder under the user's application-data folder: the factory presets kept equal
// to the embedded ones, the user's own presets, keys and loading.
class PresetLibrary
{
public:
    struct ShippedPresetSyncResult
    {
        int missingResources = 0;
        int writeFailures = 0;
        int deleteFailures = 0;
        bool manifestWritten = false;
    };

    using ShippedPresetList = std::vector<std::pair<juce::String, juce::String>>; // file name, relative path

    static constexpr const char* manifestFileName = ".Norvix-shipped-presets-v1.txt";
    // Folder names under the root; keys start with them.
    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* userFolderName = "User";
    static constexpr const char* defaultPresetKey = "Factory/Default";

    // Prepares the folders, installs (first library in the process only) and syncs the factory
    // presets, and removes what writes that a crash or a kill interrupted left behind.
    PresetLibrary (juce::AudioProcessorValueTreeState* state, const juce::String& productName);

    juce::StringArray listPresetKeys() const;
    juce::File resolvePresetFile (const juce::String& key) const;
    static juce::String normalisePresetKey (const juce::String& key);

    // Puts a preset file into the live parameters, keeping the live Bypass. False leaves the
    // parameters exactly as they were.
    bool loadPresetFile (const juce::File& file);
    // The parameter state that loadPresetFile puts into the live parameters (the live Bypass in
    // it), or an invalid tree where it would fail.
    juce::ValueTree readPresetState (const juce::File& file) const;

    // The folder holding a file below the root, opened one folder at a time from the root without
    // following links (missing ones created with createMissing); the check and the action that
    // follows both happen in this one opened folder. nullptr for a file outside the root.
    std::unique_ptr<norvix::platform::ContainedFolder> openFolderOf (const juce::File& file, bool createMissing) const;

    // Deletes a user preset file (never a folder) below "User"; true when it is gone.
    bool deleteUserPreset (const juce::File& file) const;

    // Bounds of the key listing, far beyond any real presets folder.
    static constexpr int maxListingDepth = 8;
    static constexpr int maxListingEntries = 10000;

    // The root is an empty File when there is no usable application-data folder; nothing is
    // then read or written on disk.
    bool hasUsableRoot() const noexcept { return root != juce::File(); }
    const juce::File& getRootFolder() const noexcept { return root; }
    const juce::File& getFactoryFolder() const noexcept { return factoryDir; }
    const juce::File& getUserFolder() const noexcept { return userDir; }
    juce::AudioProcessorValueTreeState* getValueTreeState() const noexcept { return valueTreeState; }

    // Result of the last shipped-preset sync in this process; the preset menu warns when set.
    static std::atomic<bool> factoryPresetUpdateFailed;

    // Lets tests run the one-per-process factory install again.
    static void resetFactoryInstallForTesting() noexcept { factoryInstallDone.store (false); }

private:
    class OpenedFolders;
    using ContainedFolder = norvix::platform::ContainedFolder;

    bool installFactoryPreset (const ContainedFolder& factory, const juce::String& fileName, bool overwrite);
    static ShippedPresetList makeShippedPresetList();
    ShippedPresetSyncResult syncShippedPresets (OpenedFolders& folders, const ShippedPresetList& presets);

    static juce::String resourceNameForFile (const juce::String& fileName);
    static juce::String normaliseRelativePath (const juce::String& path);
    static bool fileMatchesData (const ContainedFolder& folder, const juce::String& name, const void* data, int size);
    static bool writeFileAtomically (const ContainedFolder& folder, const juce::String& name, const void* data, int size);

    static std::atomic<bool> factoryInstallDone;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::String productName;
    juce::File root, factoryDir, userDir;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};
