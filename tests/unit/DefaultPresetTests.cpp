/*
 * Tests the processor's one-time load of the factory default preset into both A/B slots. When
 * Default.nvx is there, the slots take its key and stay clean. Without it, the load falls back to
 * a preset in the Factory folder. An empty folder or a file without values loads nothing and is
 * never retried. The parameterised suite shows that values a host set before the load stand. The
 * slots then record them as dirty changes against the preset's baseline, and the host is not told
 * about them again.
 */
#include "common/ParameterIds.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

using namespace vantorelli::test;

namespace
{
// Gives each test its own app-data folder and a fresh processor. appData is declared first, so the
// folder exists before the processor is built and is torn down after it.
class DefaultPresetTest : public ::testing::Test
{
protected:
    // The Factory folder inside the test's app-data root, where the tests write or delete
    // Default.nvx.
    juce::File factory() const { return appData.presetsRoot().getChildFile ("Factory"); }

    // Reads Drive back from the slot's serialised state, not from the live parameters. This checks
    // what the slot actually stored.
    float driveIn (int slot)
    {
        juce::MemoryBlock blob;
        processor.getSlotState (slot, blob);
        return paramInTree (treeOfBlob (blob), "Drive");
    }

    // Checks the live Drive, then each slot's stored Drive, preset key and clean flag. The
    // unreadable-file test passes an empty key here.
    void expectBothSlots (const juce::String& key, float drive)
    {
        // Slot A must be the live one after the load, even in the first test, which switched to B
        // before it.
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

// The preset names only Drive, so Bypass, set to 1 before the load, keeps its value. Drive
// reaching 42 shows the preset went in.
TEST_F (DefaultPresetTest, LoadsTheDefaultPresetIntoBothSlotsOnce)
{
    // A distinctive default, so the load can be seen.
    factory().getChildFile ("Default.nvx").replaceWithText (presetXml ({ { "Drive", "42" } }));
    processor.switchToStateB();
    setRealValue (processor.parameters, "Bypass", 1.0f);

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ("Factory/Default", 42.0f);
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Bypass"), 1.0f);

    // After the first call, a changed Drive survives a second call, because the load is attempted
    // only once.
    setRealValue (processor.parameters, "Drive", 7.0f);
    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 7.0f) << "the attempt happens once";
}

// With Default.nvx gone, the load takes the named Factory preset instead. Its Drive is 49.96.
TEST_F (DefaultPresetTest, FallsBackToTheFirstFactoryPreset)
{
    factory().getChildFile ("Default.nvx").deleteFile();
    // A User preset is written so the test shows the fallback does not take it.
    appData.presetsRoot().getChildFile ("User/000 First.nvx").replaceWithText (presetXml ({ { "Drive", "1" } }));

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ("Factory/808 & Bass Smasher", 49.96f);
}

// Drive is set to 3 first, so an accidental load would show up as a changed value.
TEST_F (DefaultPresetTest, EmptyFolderLoadsNothingAndNeverRetries)
{
    setRealValue (processor.parameters, "Drive", 3.0f);
    factory().deleteRecursively();

    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 3.0f);
    EXPECT_TRUE (processor.getSlotPresetKey (0).isEmpty());

    // A default added after the failed attempt is still ignored, because the one attempt is
    // already spent.
    factory().getChildFile ("Default.nvx").replaceWithText (presetXml ({ { "Drive", "42" } }));
    processor.loadDefaultPresetIfNeeded();
    EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 3.0f);
}

TEST_F (DefaultPresetTest, UnreadableDefaultLeavesTheSlotsUnlabelled)
{
    setRealValue (processor.parameters, "Drive", 3.0f);
    // The Drive entry has no value. The load leaves Drive at 3 and both slots without a key, but
    // clean and with A live.
    factory().getChildFile ("Default.nvx").replaceWithText ("<VANTORELLIParams><PARAM id=\"Drive\"/></VANTORELLIParams>");

    processor.loadDefaultPresetIfNeeded();
    expectBothSlots ({}, 3.0f);
}

//==============================================================================
// A host that inserts the plug-in and sets values on it without restoring a state (a script, its
// automation, its own parameter snapshot), before the default preset goes in.
namespace
{
// Maps a tracked id to one bit by its index in kTrackedParameterIds, the same layout
// getSlotDirtyMask is compared against. An id at index 2 gives 1 << 2 = 4. An untracked id gives
// 0, so it never matches.
std::uint32_t bitOf (const char* id)
{
    for (size_t i = 0; i < vantorelli::kTrackedParameterIds.size(); ++i)
        if (juce::String (vantorelli::kTrackedParameterIds[i]) == id)
            return std::uint32_t { 1 } << i;

    return 0;
}

// The parameters the processor tells its host about, as the VST3 wrapper hears them.
class HostNotifications final : public juce::AudioProcessorListener
{
public:
    // Registers on construction and unregisters in the destructor, so it hears only what happens
    // while it lives.
    explicit HostNotifications (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostNotifications() override { processor.removeListener (this); }

    bool includes (const char* id) const { return (sent.load() & bitOf (id)) != 0; }

private:
    // Looks up the changed parameter by index and ignores any that is not ranged. The call may
    // come from whichever thread set the value, so the bit is merged with an atomic fetch_or.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            sent.fetch_or (bitOf (p->getParameterID().toRawUTF8()));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    // One bit per tracked id that the processor has reported to its host.
    std::atomic<std::uint32_t> sent { 0 };
};

// The bool parameter chooses whether the host's values are set before or after prepareToPlay.
class DefaultPresetUnderHostValuesTest : public DefaultPresetTest,
                                         public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        // Output appears only in the preset, and Drive is one the host will override. This lets
        // one run check both outcomes.
        factory().getChildFile ("Default.nvx").replaceWithText (presetXml ({ { "Output", "2" }, { "Drive", "42" } }));
    }

    // The host's timer tick that the preparation arms, run by the message loop.
    void letTheMessageLoopRun()
    {
        // Waiting for slot B's key confirms the load reached both slots. The test fails if the
        // pump gives up first.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return processor.getSlotPresetKey (vantorelli::slotB).isNotEmpty(); }, 20000));
    }

    // Baseline values are stored normalised, one per tracked index. This converts the one for id
    // back to its real range and returns NaN for an id that is not tracked.
    float baselineOf (int slot, const char* id)
    {
        std::vector<float> values;
        processor.getSlotBaselineValues (slot, values);
        auto* p = processor.parameters.getParameter (id);
        for (size_t i = 0; i < vantorelli::kTrackedParameterIds.size(); ++i)
            if (juce::String (vantorelli::kTrackedParameterIds[i]) == id)
                return p->convertFrom0to1 (values[i]);

        return std::nanf ("");
    }

    // The live values keep the host's Drive 90 and Ceiling -6 and take Output 2 from the preset.
    // Each slot's baseline holds the preset's values: Drive 42, Ceiling 0 because the preset names
    // none, and Output 2. Each slot's dirty mask has exactly the Drive and Ceiling bits.
    void expectTheDefaultUnderDrive90AndCeilingMinus6()
    {
        EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 90.0f);
        EXPECT_NEAR (realValue (processor.parameters, "Ceiling"), -6.0f, 1.0e-4f);
        EXPECT_FLOAT_EQ (realValue (processor.parameters, "Output"), 2.0f) << "the rest comes from the preset";

        EXPECT_TRUE (processor.isStateALive());
        for (int slot : { 0, 1 })
        {
            EXPECT_EQ (processor.getSlotPresetKey (slot), "Factory/Default") << "slot " << slot;
            EXPECT_FLOAT_EQ (driveIn (slot), 90.0f) << "slot " << slot;
            EXPECT_FLOAT_EQ (baselineOf (slot, "Drive"), 42.0f) << "slot " << slot;
            EXPECT_NEAR (baselineOf (slot, "Ceiling"), 0.0f, 1.0e-4f) << "slot " << slot;
            EXPECT_FLOAT_EQ (baselineOf (slot, "Output"), 2.0f) << "slot " << slot;
            EXPECT_TRUE (processor.isSlotDirty (slot)) << "slot " << slot;
            EXPECT_EQ (processor.getSlotDirtyMask (slot), bitOf ("Drive") | bitOf ("Ceiling")) << "slot " << slot;
        }
    }
};
} // namespace

// Set before the preparation, or after it and before its timer ticks.
TEST_P (DefaultPresetUnderHostValuesTest, TheHostsValuesStandAndTheSlotsShowThemAsChangesToThePreset)
{
    const bool beforePreparation = GetParam();

    // In the AfterPreparation case, the host's values arrive after prepareToPlay but before its
    // timer runs the load.
    if (! beforePreparation)
        processor.prepareToPlay (48000.0, 512);

    setRealValue (processor.parameters, "Drive", 90.0f);
    setRealValue (processor.parameters, "Ceiling", -6.0f);

    if (beforePreparation)
        processor.prepareToPlay (48000.0, 512);

    // Attached only after the host's values are set, so it records only what the load itself
    // reports.
    const HostNotifications sentByTheLoad (processor);
    letTheMessageLoopRun();
    expectTheDefaultUnderDrive90AndCeilingMinus6();

    // The host's own values are not echoed back to it, while the preset's Output change is
    // reported.
    EXPECT_FALSE (sentByTheLoad.includes ("Drive"));
    EXPECT_FALSE (sentByTheLoad.includes ("Ceiling"));
    EXPECT_TRUE (sentByTheLoad.includes ("Output")) << "the host hears what the preset changed";
    processor.releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Timing, DefaultPresetUnderHostValuesTest, ::testing::Bool(),
                          [] (const auto& testInfo) { return testInfo.param ? "BeforePreparation" : "AfterPreparation"; });

// The host sets a value on its own thread while the preset's values go in, after the preset's
// Output and before its Drive: the host's value is the newer one.
TEST_F (DefaultPresetUnderHostValuesTest, AValueTheHostSetsWhileThePresetGoesInStands)
{
    // Ceiling is set before the load on the test's own thread. Drive is set during the load by
    // MidLoad.
    setRealValue (processor.parameters, "Ceiling", -6.0f);

    // On the first Output change it runs hostSets on a new thread and joins it. The host's Drive
    // write therefore lands mid-load, after Output and before Drive.
    struct MidLoad final : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            // std::exchange disarms the listener on its first call, so later notifications don't
            // start more threads.
            if (std::exchange (armed, false))
                std::thread (hostSets).join();
        }
        void parameterGestureChanged (int, bool) override {}

        bool armed = true;
        std::function<void()> hostSets;
    } midLoad;
    midLoad.hostSets = [this] { setRealValue (processor.parameters, "Drive", 90.0f); };

    auto* output = processor.parameters.getParameter ("Output");
    // The listener is attached to Output only, so it fires when the preset writes Output.
    output->addListener (&midLoad);
    processor.loadDefaultPresetIfNeeded();
    output->removeListener (&midLoad);

    // A still-armed listener would mean Drive was never set mid-load, and the checks below would
    // prove nothing.
    ASSERT_FALSE (midLoad.armed) << "the preset set no Output";
    expectTheDefaultUnderDrive90AndCeilingMinus6();
}
