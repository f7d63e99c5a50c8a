#include "editor/presets/PresetKeyCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// A presets tree whose folders all carry old time stamps, so the cache trusts them.
class PresetTree
{
public:
    PresetTree()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("nvx-key-cache-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        root.createDirectory();
    }

    ~PresetTree() { root.deleteRecursively (false); }

    juce::File add (const juce::String& key)
    {
        auto file = root.getChildFile (key + ".nvx");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<VANTORELLIParams/>");
        return file;
    }

    // Gives every folder the same time stamp, an hour old.
    void settle()
    {
        root.setLastModificationTime (juce::Time (stamp));
        for (const auto& dir : root.findChildFiles (juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            dir.setLastModificationTime (juce::Time (stamp));
    }

    // What a change in one folder does to it, dated back so the tree counts as settled.
    void touchOld (const juce::String& folder, juce::int64 ageMs)
    {
        root.getChildFile (folder).setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - ageMs));
    }

    // Lists keys the way the library does, counting the walks.
    juce::StringArray list()
    {
        juce::StringArray keys;
        for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.nvx", juce::File::FollowSymlinks::noCycles))
            keys.add (f.getRelativePathFrom (root).upToLastOccurrenceOf (".nvx", false, false));
        keys.sort (true);
        return keys;
    }

    juce::File root;
    const juce::int64 stamp = juce::Time::currentTimeMillis() - 3600000;
};
} // namespace

TEST (EditorPresetKeyCache, WalksAgainOnlyWhenAFolderChanged)
{
    PresetTree tree;
    tree.add ("Factory/Default");
    tree.add ("User/Mine");
    tree.settle();

    PresetKeyCache cache;
    const auto lister = [&] { return tree.list(); };

    EXPECT_EQ (cache.getKeys (tree.root, lister), juce::StringArray ({ "Factory/Default", "User/Mine" }));
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 2);
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 2);
    EXPECT_EQ (cache.getListingCount(), 1);

    // A preset added in a subfolder changes only that folder's time stamp.
    tree.add ("User/Second");
    tree.touchOld ("User", 10000);
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 3);
    EXPECT_EQ (cache.getListingCount(), 2);
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 3);
    EXPECT_EQ (cache.getListingCount(), 2);

    // A preset removed.
    tree.root.getChildFile ("User/Second.nvx").deleteFile();
    tree.touchOld ("User", 9000);
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 2);
    EXPECT_EQ (cache.getListingCount(), 3);

    // A new folder anywhere in the tree.
    tree.add ("User/Deep/Inner/Third");
    tree.settle();
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 3);
    EXPECT_EQ (cache.getListingCount(), 4);

    // The editor's own save or delete.
    cache.invalidate();
    EXPECT_EQ (cache.getKeys (tree.root, lister).size(), 3);
    EXPECT_EQ (cache.getListingCount(), 5);

    // Another root.
    PresetTree other;
    other.add ("Factory/Only");
    other.settle();
    EXPECT_EQ (cache.getKeys (other.root, [&] { return other.list(); }), juce::StringArray ({ "Factory/Only" }));
    EXPECT_EQ (cache.getListingCount(), 6);
}

TEST (EditorPresetKeyCache, AFreshlyChangedTreeIsNeverTrusted)
{
    PresetTree tree;
    tree.add ("User/Mine");

    PresetKeyCache cache;
    const auto lister = [&] { return tree.list(); };
    cache.getKeys (tree.root, lister);
    cache.getKeys (tree.root, lister);
    EXPECT_EQ (cache.getListingCount(), 2);

    bool unsettled = false;
    PresetKeyCache::makeFolderSignature (tree.root, {}, unsettled);
    EXPECT_TRUE (unsettled);
}

TEST (EditorPresetKeyCache, FolderWalkIsBoundedAndFollowsNoLoop)
{
    PresetTree tree;
    tree.add ("User/Mine");
    juce::String deep = "User";
    for (int i = 0; i < 12; ++i)
        deep << "/L" << i;
    tree.add (deep + "/Deep");

    // A link from inside the tree back to its root.
    const auto link = tree.root.getChildFile ("User/loop");
    ASSERT_EQ (symlink (tree.root.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    tree.settle();

    PresetKeyCache::Limits limits;
    limits.maxDepth = 4;
    bool unsettled = true;
    const auto signature = PresetKeyCache::makeFolderSignature (tree.root, limits, unsettled);
    EXPECT_FALSE (unsettled);

    // root, User, L0, L1, L2 (depth 4 reached); the link leads back to the root and is skipped.
    const auto folders = juce::StringArray::fromTokens (signature, juce::String::charToString ('\x1e'), {});
    EXPECT_EQ (folders.size() - 1, 5) << signature;
    EXPECT_FALSE (signature.contains ("loop"));

    limits.maxFolders = 2;
    EXPECT_EQ (juce::StringArray::fromTokens (PresetKeyCache::makeFolderSignature (tree.root, limits, unsettled),
                                              juce::String::charToString ('\x1e'), {}).size() - 1, 2);
}

TEST (EditorPresetKeyCache, KeysBeyondTheLimitsAreLeftOut)
{
    PresetTree tree;
    tree.settle();

    PresetKeyCache::Limits limits;
    limits.maxDepth = 2;
    limits.maxKeys = 3;
    PresetKeyCache cache (limits);

    const auto keys = cache.getKeys (tree.root, []
    {
        return juce::StringArray ({ "Factory/A", "Factory/Sub/B", "Factory/Sub/Deeper/C", "User/D", "User/E" });
    });
    EXPECT_EQ (keys, juce::StringArray ({ "Factory/A", "Factory/Sub/B", "User/D" }));

    // A root that does not exist gives what the library gives, cut the same way.
    PresetKeyCache missing;
    EXPECT_EQ (missing.getKeys (tree.root.getChildFile ("nope"), [] { return juce::StringArray(); }).size(), 0);
    EXPECT_EQ (missing.getKeys ({}, nullptr).size(), 0);
}
