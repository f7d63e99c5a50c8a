#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Keeps the last list of preset keys and asks the library for a new one only when a folder
// under the presets folder changed. Editors rebuild their preset list after every state change
// (a switch, a load, a paste); walking the whole presets tree each time is wasted work while
// nothing on disk moved. The folders are compared by path and modification time, which changes
// whenever a file is added, removed or renamed in them. Folders are visited to a bounded depth
// and count, and a folder reached twice through symbolic links is visited once.
class PresetKeyCache
{
public:
    using KeyLister = std::function<juce::StringArray()>;

    struct Limits
    {
        int maxDepth = 8;       // folder levels below the presets folder
        int maxFolders = 1024;  // folders compared
        int maxKeys = 4096;     // keys handed out
    };

    PresetKeyCache() = default;
    explicit PresetKeyCache (Limits limitsToUse) : limits (limitsToUse) {}

    // The keys under `root`, from `listKeys` when the folders changed since the last call (or
    // the cache was invalidated), else the kept list. Keys deeper than the depth limit are left
    // out and the list is cut at the key limit.
    juce::StringArray getKeys (const juce::File& root, const KeyLister& listKeys);

    // Forces the next getKeys to ask the library, e.g. after the editor saved or deleted a preset.
    void invalidate() noexcept { valid = false; }

    // How often the library was asked; lets tests see that nothing was walked again.
    int getListingCount() const noexcept { return listings; }

    // A folder changed this recently may change again within the file system's time resolution
    // without a new time stamp, so such a tree is never trusted.
    static constexpr juce::int64 settleMs = 2000;

    // Path and modification time of every folder under `root` within the limits; `unsettled`
    // is set when one of them changed less than settleMs ago.
    static juce::String makeFolderSignature (const juce::File& root, const Limits& limits, bool& unsettled);

private:
    Limits limits;
    juce::File cachedRoot;
    juce::String cachedSignature;
    juce::StringArray cachedKeys;
    bool valid = false;
    int listings = 0;
};
