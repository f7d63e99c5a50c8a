#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

using namespace vantorelli::test;

namespace
{
class DefaultPresetTest : public ::testing::Test
{
protected:
    juce::File factory() const { return appData.presetsRoot().getChildFile ("Factory"); }

    float driveIn (int slot)
    {
        juce::MemoryBlock blob;
        processor.getSlotState (slot, blob);
        return paramInTree (treeOfBlob (blob), "Drive");
    }

    void expectBothSlots (const juce::String& key, float drive)
    {
        EXPECT_TRUE (processor.isStateALive());
        EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), drive);
        for (int slot : { 0, 1 })
        {
            EXPECT_FLOAT_EQ (driveIn (slot), drive) << "slot " << slot;
            EXPECT_EQ (processor.getSlotPresetKey (slot), key) << "slot " << slot;
            EXPECT_FALSE (processor.isSlotDirty (slot)) << "slot " << slot;
        }
    }

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
};
} // namespace

TEST_F (DefaultPresetTest, LoadsTheDefaultPresetIntoBothSlotsOnce)
{
    // A distinctive default, so the load can be seen.
    factory().getChildFile ("Default.nvx").replaceWithText (presetXml ({ { "Drive", "42" } }));
    processor.switchToStateB();
    setRealValue (processor.parameters, "Bypass", 1.0f);

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ("Factory/Default", 42.0f);
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Bypass"), 1.0f);

    setRealValue (processor.parameters, "Drive", 7.0f);
    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 7.0f) << "the attempt happens once";
}

TEST_F (DefaultPresetTest, FallsBackToTheFirstFactoryPreset)
{
    factory().getChildFile ("Default.nvx").deleteFile();
    appData.presetsRoot().getChildFile ("User/000 First.nvx").replaceWithText (presetXml ({ { "Drive", "1" } }));

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ("Factory/808 & Bass Smasher", 49.96f);
}

TEST_F (DefaultPresetTest, EmptyFolderLoadsNothingAndNeverRetries)
{
    setRealValue (processor.parameters, "Drive", 3.0f);
    factory().deleteRecursively();

    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 3.0f);
    EXPECT_TRUE (processor.getSlotPresetKey (0).isEmpty());

    factory().getChildFile ("Default.nvx").replaceWithText (presetXml ({ { "Drive", "42" } }));
    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 3.0f);
}

TEST_F (DefaultPresetTest, UnreadableDefaultLeavesTheSlotsUnlabelled)
{
    setRealValue (processor.parameters, "Drive", 3.0f);
    factory().getChildFile ("Default.nvx").replaceWithText ("<VANTORELLIParams><PARAM id=\"Drive\"/></VANTORELLIParams>");

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ({}, 3.0f);
}
