/*
 * Decides whether a kept preset key list can be reused. It walks the folders under the presets
 * root and builds a signature from each folder's relative path and modification time. getKeys
 * calls the lister only when that signature or the root differs from the kept ones, when a folder
 * changed recently, or after invalidate.
 */
#include "editor/presets/PresetKeyCache.h"

#include <filesystem>
#include <set>

namespace
{
struct FolderWalk
{
    const PresetKeyCache::Limits& limits;
    const juce::File& root;
    juce::int64 now = juce::Time::currentTimeMillis();
    std::set<std::string> visited;
    juce::String signature;
    int folders = 0;
    bool unsettled = false;

    void visit (const juce::File& folder, int depth)
    {
        // The count is checked before the folder is resolved, so at most maxFolders folders enter
        // the signature; a folder whose canonical path fails is skipped and not counted.
        if (folders >= limits.maxFolders)
            return;

        // A link that leads back to a folder already seen would repeat the tree.
        std::error_code error;
        const auto real = std::filesystem::canonical (std::filesystem::path (folder.getFullPathName().toStdString()), error);
        if (error || ! visited.insert (real.string()).second)
            return;

        ++folders;
        const auto modified = folder.getLastModificationTime().toMilliseconds();
        if (now - modified < PresetKeyCache::settleMs)
            unsettled = true;

        signature << folder.getRelativePathFrom (root) << '\x1f' << juce::String (modified) << '\x1e';

        // A folder at maxDepth is still recorded, but its children are not listed.
        if (depth >= limits.maxDepth)
            return;

        juce::Array<juce::File> children;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
            children.add (entry.getFile());

        // The directory's own order is not stable across listings.
        children.sort();

        for (const auto& child : children)
            visit (child, depth + 1);
    }
};
} // namespace

juce::String PresetKeyCache::makeFolderSignature (const juce::File& root, const Limits& limits, bool& unsettled)
{
    FolderWalk walk { limits, root };
    if (root.isDirectory())
        walk.visit (root, 0);

    unsettled = walk.unsettled;
    return walk.signature;
}

juce::StringArray PresetKeyCache::getKeys (const juce::File& root, const KeyLister& listKeys)
{
    bool unsettled = false;
    auto signature = makeFolderSignature (root, limits, unsettled);

    if (valid && ! unsettled && root == cachedRoot && signature == cachedSignature)
        return cachedKeys;

    juce::StringArray keys;
    if (listKeys)
    {
        ++listings;
        for (const auto& key : listKeys())
        {
            if (keys.size() >= limits.maxKeys)
                break;

            // The slash count stands for the key's depth. With maxDepth 8, "Factory/Pads/Warm" has
            // two slashes and is kept.
            if (key.retainCharacters ("/").length() <= limits.maxDepth)
                keys.add (key);
        }
    }

    cachedRoot = root;
    cachedSignature = std::move (signature);
    cachedKeys = keys;
    // A tree that was unsettled is listed again on the next call, even when its signature has not
    // changed.
    valid = ! unsettled;
    return keys;
}
