#include "processor/PresetLibrary.h"
#include "processor/PresetSaving.h"
#include "tests/support/ScopedEnv.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <thread>

using namespace vantorelli;
using namespace vantorelli::test;

namespace
{
const char* const shippedNames[] = {
    "808 & Bass Smasher.nvx", "808 Juice.nvx", "A Taste Of Diode.nvx", "A Taste Of Tube.nvx",
    "Default.nvx", "Dirty Sides.nvx", "Get That Loop Singing.nvx", "Kick Clip.nvx",
    "Master Push.nvx", "Mix Bus Centre Focus.nvx", "Sample Revitalised.nvx", "Smashed Rooms.nvx",
    "Snare Crack.nvx", "Subtle Tube Colour.nvx", "Tracking Drums.nvx", "Very Excited Bass.nvx"
};

// The embedded bytes of a shipped preset, found through the recorded source file names.
juce::MemoryBlock embedded (const juce::String& fileName)
{
    for (int i = 0; i < EmbeddedResources::namedResourceListSize; ++i)
    {
        if (fileName == EmbeddedResources::originalFilenames[i])
        {
            int size = 0;
            const auto* data = EmbeddedResources::getNamedResource (EmbeddedResources::namedResourceList[i], size);
            return { data, static_cast<size_t> (size) };
        }
    }
    return {};
}

juce::MemoryBlock contents (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

class PresetLibraryTest : public ::testing::Test
{
protected:
    juce::AudioProcessorValueTreeState& state() { return host.parameters; }

    std::unique_ptr<PresetLibrary> makeLibrary() { return std::make_unique<PresetLibrary> (&state(), "VANTORELLI"); }

    juce::File factory() const { return appData.presetsRoot().getChildFile ("Factory"); }
    juce::File manifest() const { return appData.presetsRoot().getChildFile (PresetLibrary::manifestFileName); }

    // A processor made before the fresh root, so its own library worked elsewhere.
    VantorelliAudioProcessor host;
    ScopedAppDataFolder appData;
};
} // namespace

TEST_F (PresetLibraryTest, FirstInstanceInstallsEveryShippedPresetAndWritesTheManifest)
{
    const auto library = makeLibrary();

    juce::StringArray expectedLines;
    for (const auto* name : shippedNames)
    {
        EXPECT_EQ (contents (factory().getChildFile (name)), embedded (name)) << name;
        expectedLines.add (juce::String ("Factory/") + name);
    }

    expectedLines.sortNatural();
    EXPECT_EQ (manifest().loadFileAsString(), expectedLines.joinIntoString ("\n") + "\n");
    EXPECT_FALSE (PresetLibrary::factoryPresetUpdateFailed.load());
}

TEST_F (PresetLibraryTest, LaterInstancesRestoreEditedAndDeletedShippedPresets)
{
    makeLibrary();

    const auto edited = factory().getChildFile ("Kick Clip.nvx");
    auto bytes = contents (edited);
    bytes[100] = static_cast<char> (bytes[100] ^ 1);
    edited.replaceWithData (bytes.getData(), bytes.getSize());
    factory().getChildFile ("Snare Crack.nvx").deleteFile();

    makeLibrary(); // the install flag is taken: only the sync runs now

    EXPECT_EQ (contents (edited), embedded ("Kick Clip.nvx"));
    EXPECT_EQ (contents (factory().getChildFile ("Snare Crack.nvx")), embedded ("Snare Crack.nvx"));
}

TEST_F (PresetLibraryTest, InstancesOnAnUnchangedFolderWriteNothing)
{
    makeLibrary();
    const auto before = hostile::describeTree (appData.presetsRoot());
    ASSERT_EQ (before.size(), 19u); // two folders, sixteen presets, the manifest

    // The first instance of a new process (the one that installs) included.
    PresetLibrary::resetFactoryInstallForTesting();
    for (int instance = 0; instance < 64; ++instance)
        makeLibrary();

    EXPECT_EQ (hostile::describeTree (appData.presetsRoot()), before) << "a file was rewritten, added or removed";
    EXPECT_FALSE (PresetLibrary::factoryPresetUpdateFailed.load());
}

TEST_F (PresetLibraryTest, ObsoleteManifestEntriesAreDeletedOnlyInsideFactory)
{
    makeLibrary();
    const auto root = appData.presetsRoot();

    const auto obsolete = factory().getChildFile ("Retired.nvx");
    const auto ownFactoryPreset = factory().getChildFile ("My Own.nvx");
    const auto userPreset = root.getChildFile ("User/Mine.nvx");
    const auto otherFolder = root.getChildFile ("Other/x.nvx");
    const auto outside = appData.folder.getChildFile ("x.nvx");
    const auto notAPreset = factory().getChildFile ("notes.txt");

    for (const auto& f : { obsolete, ownFactoryPreset, userPreset, otherFolder, outside, notAPreset })
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("keep");
    }

    manifest().replaceWithText (manifest().loadFileAsString()
                                + "Factory/Retired.nvx\nUser/Mine.nvx\n../x.nvx\nFactory/../../x.nvx\nOther/x.nvx\n"
                                  "Factory/notes.txt\n" + outside.getFullPathName() + "\n");
    makeLibrary();

    EXPECT_FALSE (obsolete.exists());
    for (const auto& kept : { ownFactoryPreset, userPreset, otherFolder, outside, notAPreset })
        EXPECT_TRUE (kept.existsAsFile()) << kept.getFullPathName();

    EXPECT_FALSE (manifest().loadFileAsString().contains ("Retired"));
}

TEST_F (PresetLibraryTest, ListsKeysBelowTheRootSortedIgnoringCase)
{
    const auto library = makeLibrary();
    const auto root = appData.presetsRoot();

    root.getChildFile ("User/Sub/A.nvx").create();
    root.getChildFile ("User/b.nvx").create();
    root.getChildFile ("Loose.nvx").create();

    // A temporary file that a crash left behind mid-save is not a preset.
    root.getChildFile ("User/.Half.nvx-0123abcd.tmp").replaceWithText ("<VANTORELLIParams/>");

    const auto keys = library->listPresetKeys();
    EXPECT_TRUE (keys.contains ("Factory/Default"));
    EXPECT_TRUE (keys.contains ("User/Sub/A"));
    EXPECT_TRUE (keys.contains ("User/b"));
    EXPECT_FALSE (keys.contains ("Loose"));
    EXPECT_FALSE (keys.joinIntoString ("|").contains ("Half"));

    auto sorted = keys;
    sorted.sort (true);
    EXPECT_EQ (keys, sorted);
}

TEST_F (PresetLibraryTest, ResolvesKeysOnlyInsideTheirFolders)
{
    const auto library = makeLibrary();
    const auto root = appData.presetsRoot();
    root.getChildFile ("User/Mine.nvx").create();

    EXPECT_EQ (library->resolvePresetFile ("Factory/Default"), factory().getChildFile ("Default.nvx"));
    EXPECT_EQ (library->resolvePresetFile ("\\Factory\\Default.NVX"), factory().getChildFile ("Default.nvx"));
    EXPECT_EQ (library->resolvePresetFile ("Factory/Missing"), factory().getChildFile ("Missing.nvx"));
    EXPECT_EQ (library->resolvePresetFile ("Mine"), root.getChildFile ("User/Mine.nvx"));

    for (const auto* escaping : { "Default", "User/../x", "../x", "C:/x", "~/x", "~x", "", "   " })
        EXPECT_EQ (library->resolvePresetFile (escaping), juce::File()) << escaping;

    EXPECT_EQ (PresetLibrary::normalisePresetKey ("\\Factory\\Default.NVX"), "Factory/Default");
    EXPECT_EQ (PresetLibrary::normalisePresetKey ("  //User//a///b.nvx "), "User/a/b");
}

TEST (PresetLibraryWithoutFolder, StaysOffTheDisk)
{
    // No override and no usable environment: there is no application-data folder at all.
    ScopedAppDataFolder restoreAfterwards;
    norvix::platform::setApplicationDataFolderOverride ({});
    const ScopedEnv home ("HOME", nullptr), xdg ("XDG_CONFIG_HOME", nullptr);

    const auto rootLevel = juce::File ("/Norvix");
    const bool existedBefore = rootLevel.exists();
    {
        VantorelliAudioProcessor processor;
        auto& library = *processor.presetLibrary;

        EXPECT_FALSE (library.hasUsableRoot());
        EXPECT_TRUE (library.listPresetKeys().isEmpty());
        EXPECT_EQ (library.resolvePresetFile ("Factory/Default"), juce::File());
        EXPECT_TRUE (PresetLibrary::factoryPresetUpdateFailed.load());
        EXPECT_FALSE (processor.resetSlotToDefault (0));
    }
    EXPECT_EQ (rootLevel.exists(), existedBefore);
}

TEST_F (PresetLibraryTest, TheNextInstanceRemovesTemporaryFilesThatAKilledSaveLeft)
{
    const auto root = appData.presetsRoot();
    const juce::File left[] = { root.getChildFile ("User/.Norvix-write-0123456789abcdef.tmp"), root.getChildFile ("User/sub/.Norvix-write-89abcdef01234567.tmp") };
    for (const auto& file : left)
        hostile::writeText (file, "<VANTORELLIParams/>");
    const auto ownFile = root.getChildFile ("User/.notes");
    hostile::writeText (ownFile, "the user's own");

    const auto library = makeLibrary();

    for (const auto& file : left)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    EXPECT_TRUE (ownFile.existsAsFile());
}

namespace
{
// A user preset folder "sub" with a link "link" beside it that leads to a folder outside the
// presets root; the two can trade places in one step, so "sub" always exists, as the folder or
// as the link.
class PresetFolderRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hostile::writeText (sub.getChildFile ("Loaded.nvx"), hostile::presetDocument (hostile::param ("Drive", "5")));
        hostile::writeText (sub.getChildFile ("Doomed.nvx"), hostile::presetDocument (hostile::param ("Drive", "6")));
        for (const auto* name : { "Loaded.nvx", "Doomed.nvx", "Saved.nvx" })
            hostile::writeText (sandbox.outside().getChildFile (name), hostile::outsidePreset());
        ASSERT_TRUE (sandbox.outside().createSymbolicLink (link, true));
        outsideBefore = hostile::describeTree (sandbox.outside());
    }

    void TearDown() override { norvix::platform::setFolderOpenedHook ({}); }

    bool exchange() const
    {
        return ::renameat2 (AT_FDCWD, sub.getFullPathName().toRawUTF8(), AT_FDCWD, link.getFullPathName().toRawUTF8(),
                            RENAME_EXCHANGE) == 0;
    }

    bool drivesFromOutside() { return realValue (processor.parameters, "Drive") == hostile::outsideDrive; }

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    PresetLibrary& library = *processor.presetLibrary;
    const hostile::Sandbox sandbox { appData.folder };
    const juce::File sub = sandbox.root().getChildFile ("User/sub");
    const juce::File link = sandbox.root().getChildFile ("User/link");
    std::map<juce::String, juce::String> outsideBefore;
};
} // namespace

// Another process swaps the folder for the link and back, over and over, while presets there are
// saved, deleted and loaded: nothing outside is ever read, written or removed.
TEST_F (PresetFolderRace, SwappingAFolderForALinkNeverLetsAnActionReachOutside)
{
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread swapper ([&]
    {
        while (! stop.load())
        {
            if (exchange())
                ++swaps;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    });

    constexpr int rounds = 500;
    int outsideReads = 0;
    for (int i = 0; i < rounds; ++i)
    {
        saveUserPresetAtPath (library, "User/sub/Doomed");
        library.deleteUserPreset (sub.getChildFile ("Doomed.nvx"));
        if (library.loadPresetFile (sub.getChildFile ("Loaded.nvx")) && drivesFromOutside())
            ++outsideReads;
    }

    stop.store (true);
    swapper.join();

    EXPECT_GT (swaps.load(), 0);
    EXPECT_EQ (outsideReads, 0);
    EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
}

// The same, made certain: the folder trades places with the link right after it was opened for
// each action, between the check and the action.
TEST_F (PresetFolderRace, AFolderSwappedRightAfterItWasOpenedLeadsNoActionOutside)
{
    int exchanges = 0;
    norvix::platform::setFolderOpenedHook ([&] (const juce::File& folder)
    {
        if (folder == sub && exchange())
            ++exchanges;
    });
    const auto swapBack = [&] { ASSERT_TRUE (exchange()); };

    EXPECT_EQ (saveUserPresetAtPath (library, "User/sub/Saved").code, 0);
    swapBack();
    EXPECT_TRUE (library.deleteUserPreset (sub.getChildFile ("Doomed.nvx")));
    swapBack();
    EXPECT_TRUE (library.loadPresetFile (sub.getChildFile ("Loaded.nvx")));
    swapBack();
    norvix::platform::setFolderOpenedHook ({});

    EXPECT_EQ (exchanges, 3);
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 5.0f);
    EXPECT_TRUE (sub.getChildFile ("Saved.nvx").existsAsFile());
    EXPECT_FALSE (sub.getChildFile ("Doomed.nvx").exists());
    EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
}
