#include "platform/Platform.h"
#include "processor/PresetSaving.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace vantorelli::test;

namespace
{
class HostileStateTest : public ::testing::TestWithParam<hostile::Case>
{
};

// Everything the processor does with its presets folder: the default preset, saving and loading
// back, a slot reset, switching, listing, and loading every preset file found in the root.
// With the folders as the plug-in made them, no hostile chunk may keep a save from working.
void exercisePresets (VantorelliAudioProcessor& processor, const hostile::Sandbox& sandbox, bool foldersUntouched)
{
    auto& library = *processor.presetLibrary;
    processor.loadDefaultPresetIfNeeded();

    // Whatever the plug-in saves, it loads.
    juce::String key;
    const auto saved = saveUserPreset (library, "Saved", key);
    if (foldersUntouched)
    {
        EXPECT_EQ (saved.code, 0) << saved.message;
    }
    if (saved.code == 0)
    {
        EXPECT_TRUE (library.loadPresetFile (library.resolvePresetFile (key)));
    }
    const auto savedInSubfolder = saveUserPresetAtPath (library, "User/sub/Saved");
    if (foldersUntouched)
    {
        EXPECT_EQ (savedInSubfolder.code, 0) << savedInSubfolder.message;
    }
    if (savedInSubfolder.code == 0)
    {
        EXPECT_TRUE (library.loadPresetFile (library.resolvePresetFile ("User/sub/Saved")));
    }

    processor.resetSlotToDefault (1);
    processor.switchToStateB();
    processor.switchToStateA();

    // A listed key leads back to a file that can be read.
    for (const auto& listed : library.listPresetKeys())
        EXPECT_TRUE (norvix::platform::isRegularFile (library.resolvePresetFile (listed))) << listed;

    for (const auto& entry : juce::RangedDirectoryIterator (sandbox.root(), true, "*.nvx", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        library.loadPresetFile (entry.getFile());
        EXPECT_NE (realValue (processor.parameters, "Drive"), hostile::outsideDrive) << entry.getFile().getFullPathName();
    }
}
} // namespace

TEST_P (HostileStateTest, NeitherHangsNorBreaksTheStateNorReachesOutside)
{
    const auto& c = GetParam();
    ScopedAppDataFolder appData;
    const hostile::Sandbox sandbox { appData.folder };

    if (c.arrange && c.phase == hostile::Phase::beforeInstance)
        c.arrange (sandbox);

    auto outsideBefore = hostile::describeTree (sandbox.outside());
    juce::MemoryBlock written;
    std::map<juce::String, float> saved;

    {
        const hostile::PipeReaderWatch pipes (sandbox.appData);
        {
            VantorelliAudioProcessor processor;

            if (c.arrange && c.phase == hostile::Phase::afterInstance)
            {
                c.arrange (sandbox);
                outsideBefore = hostile::describeTree (sandbox.outside());
            }

            if (c.chunk)
            {
                setRealValue (processor.parameters, "Drive", 33.0f);
                const auto before = snapshot (processor.parameters);
                const auto data = c.chunk();
                processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

                if (c.drive.has_value())
                    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), *c.drive);
                else
                    EXPECT_EQ (snapshot (processor.parameters), before) << "a refused chunk changes nothing";
            }

            // Nothing the plug-in does not define stays in its state, whether it came from the chunk
            // or from the default preset.
            processor.loadDefaultPresetIfNeeded();
            if (! c.chunk && c.drive.has_value())
            {
                EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), *c.drive);
            }

            juce::MemoryBlock current;
            processor.getStateInformation (current);
            EXPECT_LT (current.getSize(), hostile::maxWrittenChunkBytes);

            exercisePresets (processor, sandbox, ! c.arrange);

            EXPECT_TRUE (parametersAreValid (processor.parameters));
            processor.getStateInformation (written);
            saved = snapshot (processor.parameters);
        }
        EXPECT_FALSE (pipes.sawReader()) << "read a pipe";
    }

    // What the plug-in writes holds only what it defines, and restores as it was.
    EXPECT_LT (written.getSize(), hostile::maxWrittenChunkBytes);
    VantorelliAudioProcessor restored;
    restored.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    EXPECT_EQ (snapshot (restored.parameters), saved);

    EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P (Table, HostileStateTest, ::testing::ValuesIn (hostile::cases()),
                         [] (const auto& testInfo) { return hostile::testName (testInfo.param); });
