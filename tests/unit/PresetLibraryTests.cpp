#include "processor/PresetLibrary.h"
#include "processor/PresetSaving.h"
#include "tests/support/HangGuard.h"
#include "tests/support/ScopedEnv.h"
#include "tests/unit/HeldFolderSupport.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"
#include "ui/rescale/RescaleSettings.h"
#include "ui/shortcuts/Shortcuts.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <optional>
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

// A start-up whose factory writes fail deletes no retired preset and leaves the factory list as
// it was, so that the list still names what to delete; the next start-up whose writes go through
// does both.
TEST_F (PresetLibraryTest, AStartUpWhoseFactoryWritesFailLeavesRetiredPresetsAndTheManifestAlone)
{
    makeLibrary();
    const auto retired = factory().getChildFile ("Retired.nvx");
    const auto edited = factory().getChildFile ("Kick Clip.nvx");

    std::optional<FolderHeldByAnother> other;
    std::optional<CountedLockPauses> pauses;
    const struct
    {
        const char* cause;
        std::function<void()> make, remove;
    } causes[] = {
        { "another program holds the factory folder",
          [&]
          {
              other.emplace (factory());
              ASSERT_TRUE (other->isHeld());
              // A writer still waiting past the bound frees the folder, so an endless wait ends.
              pauses.emplace ([&] (int pause)
              {
                  if (pause > norvix::platform::folderLockWaits)
                      other->letGo();
              });
          },
          [&]
          {
              pauses.reset();
              other.reset();
          } },
        { "a folder in a shipped preset's place",
          [&]
          {
              edited.deleteFile();
              ASSERT_TRUE (edited.createDirectory().wasOk());
          },
          [&] { edited.deleteRecursively(); } },
    };

    for (const auto& c : causes)
    {
        SCOPED_TRACE (c.cause);
        hostile::writeText (retired, "retired");
        ASSERT_TRUE (manifest().appendText ("Factory/Retired.nvx\n"));
        edited.replaceWithText ("edited");
        const auto manifestBefore = manifest().loadFileAsString();

        c.make();
        {
            const HangGuard bounded (std::string ("a start-up whose factory writes fail: ") + c.cause);
            makeLibrary();
        }
        c.remove();

        EXPECT_TRUE (PresetLibrary::factoryPresetUpdateFailed.load());
        EXPECT_TRUE (retired.existsAsFile());
        EXPECT_EQ (manifest().loadFileAsString(), manifestBefore);

        makeLibrary();
        EXPECT_FALSE (PresetLibrary::factoryPresetUpdateFailed.load());
        EXPECT_FALSE (retired.exists());
        EXPECT_FALSE (manifest().loadFileAsString().contains ("Retired"));
        EXPECT_EQ (contents (edited), embedded ("Kick Clip.nvx"));
    }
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

namespace
{
// The temporary file that a write made first, caught as it was made: what the write leaves
// behind when it is killed midway.
juce::File temporaryFileOf (const std::function<void()>& write)
{
    juce::File caught;
    norvix::platform::setTemporaryFileCreatedHook ([&caught] (const juce::File& file)
    {
        if (caught == juce::File())
            caught = file;
    });
    write();
    norvix::platform::setTemporaryFileCreatedHook ({});
    return caught;
}

bool holdsTemporaryFiles (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*", juce::File::findFiles))
        if (norvix::platform::ContainedFolder::isTemporaryName (entry.getFile().getFileName()))
            return true;
    return false;
}
} // namespace

// Every writer of the plug-in killed midway: the next start-up removes what each left, and only
// that; the user's own files stay, however alike their names, and so does the writers' exact
// form in folders they never write in.
TEST_F (PresetLibraryTest, AStartUpRemovesWhatKilledWritesLeftAndNothingElse)
{
    const auto library = makeLibrary();
    const auto root = appData.presetsRoot();
    const auto maker = norvix::platform::getMakerFolder();
    std::atomic<int> shortcutsState { 0 };

    const struct
    {
        const char* writer;
        std::function<void()> write;
        juce::File folder;
    } writers[] = {
        { "user preset", [&] { saveUserPresetAtPath (*library, "User/Mine"); }, root.getChildFile ("User") },
        { "user preset in a subfolder", [&] { saveUserPresetAtPath (*library, "User/Drums/Snare"); }, root.getChildFile ("User/Drums") },
        { "factory preset sync", [&] { factory().getChildFile ("Kick Clip.nvx").replaceWithText ("edited"); makeLibrary(); }, factory() },
        { "manifest", [&] { manifest().replaceWithText ("Factory/Retired.nvx\n"); makeLibrary(); }, root },
        { "interface size", [] { nvxRescale::writeSavedPercent (nvxRescale::getSettingsFile ("Rescale-VANTORELLI"), 150); }, maker },
        { "shortcuts switch", [&] { nvxUiShortcuts::writePref (&shortcutsState, nvxUiShortcuts::getPrefFile ("VANTORELLI"), false); }, maker },
    };

    std::vector<juce::File> leftovers, kept;
    for (const auto& w : writers)
    {
        const auto temporary = temporaryFileOf (w.write);
        ASSERT_EQ (temporary.getParentDirectory(), w.folder) << w.writer;
        ASSERT_FALSE (temporary.exists()) << w.writer << ": the write itself left its temporary file";
        leftovers.push_back (temporary);

        // The same name where no writer of ours writes.
        kept.push_back (root.getChildFile ("Archive").getChildFile (temporary.getFileName()));
        kept.push_back (maker.getChildFile ("VANTORELLI").getChildFile (temporary.getFileName()));
        kept.push_back (maker.getChildFile ("Other").getChildFile (temporary.getFileName()));
        kept.push_back (appData.folder.getChildFile (temporary.getFileName()));
    }

    for (const auto& folder : { root.getChildFile ("User"), root.getChildFile ("User/Drums"), factory(), root, maker })
        for (const auto* name : { ".backup-2024.tmp", ".my notes-cafe.tmp", ".Mine.nvx-0123abcd.tmp" })
            kept.push_back (folder.getChildFile (name));
    kept.push_back (root.getChildFile ("Archive/.old set-1.tmp"));

    for (const auto& file : leftovers)
        hostile::writeText (file, "half written");
    for (const auto& file : kept)
        hostile::writeText (file, "the user's own");

    makeLibrary();

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
}

// Saves killed midway in a sub-folder of "User" that holds thousands of presets, nine tenths of
// the clean-up's bound: the next start-up removes every temporary file they left.
TEST_F (PresetLibraryTest, AStartUpRemovesWhatKilledWritesLeftAmongThousandsOfPresets)
{
    constexpr int presets = norvix::platform::maxCleanupEntries * 9 / 10;
    constexpr int killedSaves = 20;
    const auto library = makeLibrary();
    const auto drums = appData.presetsRoot().getChildFile ("User/Drums");

    std::vector<juce::File> leftovers;
    for (int i = 0; i < killedSaves; ++i)
        leftovers.push_back (temporaryFileOf ([&] { saveUserPresetAtPath (*library, "User/Drums/Snare " + juce::String (i)); }));
    for (int i = killedSaves; i < presets; ++i)
        ASSERT_TRUE (drums.getChildFile ("Snare " + juce::String (i) + ".nvx").create().wasOk());
    for (const auto& file : leftovers)
    {
        ASSERT_EQ (file.getParentDirectory(), drums);
        hostile::writeText (file, "half written");
    }

    makeLibrary();

    for (const auto& file : leftovers)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    EXPECT_EQ (drums.getNumberOfChildFiles (juce::File::findFiles, "*.nvx"), presets);
}

// Another instance starts while a save is between creating its temporary file and writing it:
// the save goes through.
TEST_F (PresetLibraryTest, AnInstanceStartingInTheMiddleOfASaveLeavesItWhole)
{
    const auto library = makeLibrary();
    const auto user = appData.presetsRoot().getChildFile ("User");

    int startUps = 0;
    norvix::platform::setTemporaryFileCreatedHook ([&] (const juce::File& temporary)
    {
        if (temporary.isAChildOf (user))
        {
            const PresetLibrary startingInstance (nullptr, "VANTORELLI");
            ++startUps;
        }
    });

    setRealValue (state(), "Drive", 21.0f);
    const auto saved = saveUserPresetAtPath (*library, "User/Mine");
    const auto savedInSubfolder = saveUserPresetAtPath (*library, "User/Drums/Snare");
    norvix::platform::setTemporaryFileCreatedHook ({});

    EXPECT_EQ (startUps, 2);
    EXPECT_EQ (saved.code, 0) << saved.message;
    EXPECT_EQ (savedInSubfolder.code, 0) << savedInSubfolder.message;

    setRealValue (state(), "Drive", 0.0f);
    EXPECT_TRUE (library->loadPresetFile (user.getChildFile ("Drums/Snare.nvx")));
    EXPECT_FLOAT_EQ (realValue (state(), "Drive"), 21.0f);
    EXPECT_FALSE (holdsTemporaryFiles (user));
}

// Saves, one after another as the editor makes them, while instances keep starting beside them
// (each cleaning up at its start): not one save fails.
TEST_F (PresetLibraryTest, SavesNeverFailWhileInstancesStartBesideThem)
{
    const auto library = makeLibrary();
    constexpr int saves = 600;
    constexpr int starters = 2;

    std::atomic<bool> saving { true };
    std::atomic<int> startUps { 0 };
    std::vector<std::thread> instances;
    for (int i = 0; i < starters; ++i)
        instances.emplace_back ([&]
        {
            while (saving.load())
            {
                const PresetLibrary startingInstance (nullptr, "VANTORELLI");
                ++startUps;
            }
        });

    juce::StringArray failures;
    for (int i = 0; i < saves; ++i)
    {
        const auto result = saveUserPresetAtPath (*library, i % 2 == 0 ? "User/Racing" : "User/Drums/Racing");
        if (result.code != 0)
            failures.add (juce::String (i) + ": " + result.message);
    }

    saving.store (false);
    for (auto& thread : instances)
        thread.join();

    EXPECT_GT (startUps.load(), 0);
    EXPECT_TRUE (failures.isEmpty()) << failures.size() << " saves failed, first " << failures[0];
    EXPECT_FALSE (holdsTemporaryFiles (appData.presetsRoot()));
}

// Another program holds a folder that a writer of the plug-in writes in, as `flock -x <folder>`
// does, for as long as it likes: each writer waits a bounded number of pauses, then fails as a
// refused write fails, changing nothing in that folder, and writes once the folder is free (a
// start-up's undone work at the next start-up). A start-up with several files to write in the
// held folder waits no longer than one write.
TEST_F (PresetLibraryTest, EveryWriterGivesUpOnAFolderAnotherHoldsAndWritesOnceItIsFree)
{
    const auto library = makeLibrary();
    const auto root = appData.presetsRoot();
    const auto settings = nvxRescale::getSettingsFile ("Rescale-VANTORELLI");
    std::atomic<int> shortcutsState { 0 };

    const auto outcome = [] (bool ok) { return juce::String (ok ? "ok" : "failed"); };
    const auto startUp = [&]
    {
        makeLibrary();
        return outcome (! PresetLibrary::factoryPresetUpdateFailed.load());
    };
    const auto restored = [&] (const char* name) { return contents (factory().getChildFile (name)) == embedded (name); };

    const struct
    {
        const char* writer;
        juce::File folder;
        std::function<void()> arrange;
        std::function<juce::String()> write; // its result as the writer's caller sees it
        juce::String refused;
        std::function<bool()> written;
    } writers[] = {
        { "user preset", root.getChildFile ("User"), [] {},
          [&]
          {
              const auto result = saveUserPresetAtPath (*library, "User/Mine");
              return result.code == 0 ? juce::String ("ok") : juce::String (result.code) + " " + result.message;
          },
          "4 Failed to open temporary preset file.",
          [&] { return library->loadPresetFile (root.getChildFile ("User/Mine.nvx")); } },
        { "factory presets", factory(),
          [&]
          {
              factory().getChildFile ("Kick Clip.nvx").replaceWithText ("edited");
              factory().getChildFile ("Snare Crack.nvx").deleteFile();
          },
          startUp, "failed", [&] { return restored ("Kick Clip.nvx") && restored ("Snare Crack.nvx"); } },
        { "factory install, first instance in the process", factory(),
          [&]
          {
              PresetLibrary::resetFactoryInstallForTesting();
              factory().getChildFile ("Default.nvx").replaceWithText ("edited");
              factory().getChildFile ("Master Push.nvx").deleteFile();
          },
          startUp, "failed", [&] { return restored ("Default.nvx") && restored ("Master Push.nvx"); } },
        { "manifest", root, [&] { manifest().replaceWithText ("Factory/Retired.nvx\n"); },
          startUp, "failed", [&] { return manifest().loadFileAsString().startsWith ("Factory/808"); } },
        { "interface size", norvix::platform::getMakerFolder(), [] {},
          [&] { return outcome (nvxRescale::writeSavedPercent (settings, 150)); },
          "failed", [&] { return nvxRescale::readSavedPercent (settings) == 150; } },
        { "shortcuts switch", norvix::platform::getMakerFolder(), [] {},
          [&] { return outcome (nvxUiShortcuts::writePref (&shortcutsState, nvxUiShortcuts::getPrefFile ("VANTORELLI"), false)); },
          "failed",
          [&]
          {
              std::atomic<int> read { 0 };
              return nvxUiShortcuts::readPref (&read, "VANTORELLI") && read.load() == nvxUiShortcuts::knownOff;
          } },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.writer);
        w.arrange();
        const auto before = hostile::describeTree (w.folder);
        {
            FolderHeldByAnother other (w.folder);
            ASSERT_TRUE (other.isHeld());

            // A writer still waiting past the bound frees the folder, so an endless wait ends in a write.
            CountedLockPauses pauses ([&] (int pause)
            {
                if (pause > norvix::platform::folderLockWaits)
                    other.letGo();
            });

            const HangGuard bounded (std::string ("a write to a folder another holds: ") + w.writer);
            EXPECT_EQ (w.write(), w.refused);
            EXPECT_EQ (pauses.take(), norvix::platform::folderLockWaits);
            EXPECT_FALSE (w.written());
            EXPECT_EQ (hostile::describeTree (w.folder), before) << "the refused write changed the folder";
        }

        EXPECT_EQ (w.write(), juce::String ("ok"));
        EXPECT_TRUE (w.written());
    }
}

namespace
{
// Trades the places of two entries in one step, as another process may at any moment.
bool exchangePlaces (const juce::File& a, const juce::File& b)
{
    return ::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(),
                        RENAME_EXCHANGE) == 0;
}

// Another process trading the places of two entries over and over, until it is finished.
class RepeatedExchange
{
public:
    RepeatedExchange (const juce::File& a, const juce::File& b)
        : thread ([this, a, b]
                  {
                      while (! stop.load())
                      {
                          if (exchangePlaces (a, b))
                              ++exchanges;
                          std::this_thread::sleep_for (std::chrono::microseconds (100));
                      }
                  })
    {
    }

    ~RepeatedExchange() { finish(); }

    // Stops; how many exchanges were made.
    int finish()
    {
        stop.store (true);
        if (thread.joinable())
            thread.join();
        return exchanges.load();
    }

private:
    std::atomic<bool> stop { false };
    std::atomic<int> exchanges { 0 };
    std::thread thread;
};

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

    bool exchange() const { return exchangePlaces (sub, link); }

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
    RepeatedExchange swapping (sub, link);

    constexpr int rounds = 500;
    int outsideReads = 0;
    for (int i = 0; i < rounds; ++i)
    {
        saveUserPresetAtPath (library, "User/sub/Doomed");
        library.deleteUserPreset (sub.getChildFile ("Doomed.nvx"));
        if (library.loadPresetFile (sub.getChildFile ("Loaded.nvx")) && drivesFromOutside())
            ++outsideReads;
    }

    EXPECT_GT (swapping.finish(), 0);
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

namespace
{
// A factory folder that the last start-up left behind edited (a preset changed, one deleted, a
// retired one still listed), and a link "Elsewhere" beside it leading to a folder outside the
// presets root that holds presets of the same names; the two can trade places in one step.
class FactoryFolderRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            const PresetLibrary installing (nullptr, "VANTORELLI");
        }
        realFactory = std::make_unique<norvix::platform::ContainedFolder> (sandbox.root(), "Factory", false);
        editRealFactory();

        for (const auto* name : { "Default.nvx", "Kick Clip.nvx", "Snare Crack.nvx", "Retired.nvx" })
            hostile::writeText (outsideFactory.getChildFile (name), hostile::outsidePreset());
        ASSERT_TRUE (outsideFactory.createSymbolicLink (elsewhere, true));
        outsideBefore = hostile::describeTree (sandbox.outside());

        // The next start-up is the process's first: it installs as well as syncs.
        PresetLibrary::resetFactoryInstallForTesting();
    }

    void TearDown() override { norvix::platform::setFolderOpenedHook ({}); }

    // Gives the next start-up work to do in the real factory folder, wherever it is named now.
    void editRealFactory() const
    {
        ASSERT_TRUE (realFactory->isOpen());
        ASSERT_EQ (realFactory->writeFile ("Kick Clip.nvx", "edited", 6), norvix::platform::WriteResult::ok);
        ASSERT_EQ (realFactory->writeFile ("Retired.nvx", "retired", 7), norvix::platform::WriteResult::ok);
        ASSERT_TRUE (realFactory->deleteFile ("Snare Crack.nvx"));

        if (! manifest.loadFileAsString().contains ("Retired"))
        {
            ASSERT_TRUE (manifest.appendText ("Factory/Retired.nvx\n"));
        }
    }

    bool exchange() const { return exchangePlaces (factory, elsewhere); }

    ScopedAppDataFolder appData;
    const hostile::Sandbox sandbox { appData.folder };
    const juce::File factory = sandbox.root().getChildFile ("Factory");
    const juce::File elsewhere = sandbox.root().getChildFile ("Elsewhere");
    const juce::File manifest = sandbox.root().getChildFile (PresetLibrary::manifestFileName);
    const juce::File outsideFactory = sandbox.outside().getChildFile ("factory");
    std::unique_ptr<norvix::platform::ContainedFolder> realFactory; // opened before any swap
    std::map<juce::String, juce::String> outsideBefore;
};
} // namespace

// The factory folder trades places with the link right after the start-up opened it: the
// install, the sync and the retired preset's deletion all act in the folder it opened.
TEST_F (FactoryFolderRace, AFactorySwappedRightAfterItWasOpenedLeadsNothingOutside)
{
    int exchanges = 0;
    norvix::platform::setFolderOpenedHook ([&] (const juce::File& folder)
    {
        if (folder == factory && exchanges == 0 && exchange())
            ++exchanges;
    });
    {
        const PresetLibrary startingInstance (nullptr, "VANTORELLI");
    }
    norvix::platform::setFolderOpenedHook ({});

    EXPECT_EQ (exchanges, 1);
    EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);

    // The opened folder, now named "Elsewhere", got the whole start-up's work.
    ASSERT_FALSE (elsewhere.isSymbolicLink());
    for (const auto* name : shippedNames)
        EXPECT_EQ (contents (elsewhere.getChildFile (name)), embedded (name)) << name;
    EXPECT_FALSE (elsewhere.getChildFile ("Retired.nvx").exists());
    EXPECT_FALSE (manifest.loadFileAsString().contains ("Retired"));
    EXPECT_FALSE (PresetLibrary::factoryPresetUpdateFailed.load());
}

// Another process swaps the factory folder for the link and back, over and over, while instances
// start, each with presets to restore and a retired one to delete: no start-up writes or deletes
// anything outside.
TEST_F (FactoryFolderRace, SwappingTheFactoryForALinkDuringStartUpsNeverReachesOutside)
{
    RepeatedExchange swapping (factory, elsewhere);

    constexpr int startUps = 500;
    for (int i = 0; i < startUps; ++i)
    {
        PresetLibrary::resetFactoryInstallForTesting();
        {
            const PresetLibrary startingInstance (nullptr, "VANTORELLI");
        }
        editRealFactory();
    }

    EXPECT_GT (swapping.finish(), 0);
    EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
}
