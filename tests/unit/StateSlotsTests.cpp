/*
 * Exercises the processor's two A/B state slots. Each slot holds a binary XML parameter state, a
 * preset key, a baseline of 14 tracked normalised values and a dirty mask with one bit per tracked
 * parameter. The SlotsTest fixture builds a processor inside a temporary application-data folder
 * and reads slot contents back through getSlotState, parsed into a tree by the support helpers.
 * The tests cover switching, copying with clamped indices, storing and resetting slot states, and
 * dirty tracking that compares values in displayed steps. They also cover the quiet window settled
 * by the poller and the decoding of baseline blobs, both forgivingly per slot and strictly.
 */
#include "processor/BaselineBlob.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vantorelli;
using namespace vantorelli::test;

namespace
{
class SlotsTest : public ::testing::Test
{
protected:
    // Shorthand for the processor's parameter tree, which the support helpers take to set and read
    // real values.
    juce::AudioProcessorValueTreeState& params() { return processor.parameters; }

    // Serialises the slot, parses the binary XML and looks up the PARAM for one id. Gives NaN when
    // the slot has no element for that id, as for Bypass. The return of getSlotState is not
    // checked, so an unreadable slot also reads as NaN.
    float storedValue (int slot, const char* id)
    {
        juce::MemoryBlock blob;
        processor.getSlotState (slot, blob);
        return paramInTree (treeOfBlob (blob), id);
    }

    // Copies out a slot's baseline as normalised 0..1 values indexed by tracked parameter: Input
    // is 0, Drive is 3 and Bypass is 13 in these tests.
    std::vector<float> baselineValues (int slot)
    {
        std::vector<float> values;
        processor.getSlotBaselineValues (slot, values);
        return values;
    }

    // Maps a real value to the 0..1 form that baselines hold, through the parameter's own range,
    // so expected baselines follow any skew in that range.
    float normalised (const char* id, float real) { return params().getParameter (id)->convertTo0to1 (real); }

    // Declared before the processor so it is constructed first and destroyed last. The processor
    // therefore lives entirely inside the temporary application-data folder.
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
};

// A baseline blob with the given entries, header fields as given.
juce::MemoryBlock baselineBlob (std::initializer_list<std::pair<juce::String, float>> entries,
                                int count = -1, juce::uint32 magic = baseline::magic)
{
    // Writes a 32-bit magic, a 16-bit version of 1 and a 16-bit entry count, then for each entry a
    // 16-bit byte length, the UTF-8 id bytes and a 32-bit float.
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (magic));
    out.writeShort (1);
    // A count below zero means the real number of entries; any other count forges a header that
    // disagrees with the data.
    out.writeShort (static_cast<short> (count < 0 ? static_cast<int> (entries.size()) : count));
    for (const auto& [id, value] : entries)
    {
        // The length is in UTF-8 bytes, not characters, so it matches the bytes written next.
        out.writeShort (static_cast<short> (id.getNumBytesAsUTF8()));
        out.write (id.toRawUTF8(), id.getNumBytesAsUTF8());
        out.writeFloat (value);
    }
    return out.getMemoryBlock();
}
} // namespace

//==============================================================================
TEST_F (SlotsTest, FreshProcessorHasTwoCleanCapturedSlots)
{
    // A fresh processor starts on A with both slots already captured, so OutputLPF reads a stored
    // 20000 and each baseline blob already has its full encoded size.
    EXPECT_TRUE (processor.isStateALive());
    for (int slot : { 0, 1 })
    {
        juce::MemoryBlock blob;
        EXPECT_TRUE (processor.getSlotState (slot, blob));
        EXPECT_FLOAT_EQ (paramInTree (treeOfBlob (blob), "OutputLPF"), 20000.0f);
        EXPECT_TRUE (std::isnan (paramInTree (treeOfBlob (blob), "Bypass"))) << "Bypass never belongs to a slot";
        EXPECT_TRUE (processor.slotHasBaseline (slot));
        EXPECT_FALSE (processor.isSlotDirty (slot));
        EXPECT_TRUE (processor.getSlotPresetKey (slot).isEmpty());
        // The blob size is pinned exactly, so any change in the tracked set or in the blob layout
        // shows up here.
        EXPECT_EQ (processor.getSlotBaselineBlob (slot).getSize(), 211u);
    }
}

TEST_F (SlotsTest, SwitchingKeepsEachSlotsValuesAndNeverTouchesBypass)
{
    // Switching to the slot that is already live must not bump the change counter.
    const auto counter = processor.getStateChangeCounter();
    processor.switchToStateA();
    EXPECT_EQ (processor.getStateChangeCounter(), counter) << "switching to the live slot is a no-op";

    setRealValue (params(), "Drive", 10.0f);
    setRealValue (params(), "Bypass", 1.0f);
    // Leaving A stores the live values into A and loads B, which still holds its fresh Drive of 0.
    // Bypass keeps the live value instead of coming from B.
    processor.switchToStateB();
    EXPECT_FALSE (processor.isStateALive());
    EXPECT_FLOAT_EQ (realValue (params(), "Drive"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (params(), "Bypass"), 1.0f);

    setRealValue (params(), "Drive", 20.0f);
    setRealValue (params(), "Bypass", 0.0f);
    processor.switchToStateA();
    EXPECT_FLOAT_EQ (realValue (params(), "Drive"), 10.0f);
    EXPECT_FLOAT_EQ (realValue (params(), "Bypass"), 0.0f);
    // B, just left, holds the Drive of 20 that was live when A was switched to.
    EXPECT_FLOAT_EQ (storedValue (1, "Drive"), 20.0f);
}

TEST_F (SlotsTest, CopyClampsIndicesAndCarriesKeyBaselineAndDirtyState)
{
    // Copying a slot onto itself succeeds. The -3 is clamped to 0, so this is also a self-copy and
    // slot 1 keeps its fresh Drive of 0.
    EXPECT_TRUE (processor.copyStateSlot (0, 0));
    EXPECT_TRUE (processor.copyStateSlot (-3, 0));
    EXPECT_FLOAT_EQ (storedValue (1, "Drive"), 0.0f);

    processor.setSlotPresetKey (0, "Factory/Kick Clip");
    setRealValue (params(), "Drive", 30.0f);
    EXPECT_TRUE (processor.isSlotDirty (0));

    // The 7 is clamped to 1. A's live values (Drive 30), key, baseline and dirty state go into B,
    // and bit 3 of the mask is Drive.
    EXPECT_TRUE (processor.copyStateSlot (0, 7));
    EXPECT_FLOAT_EQ (storedValue (1, "Drive"), 30.0f);
    EXPECT_EQ (processor.getSlotPresetKey (1), "Factory/Kick Clip");
    EXPECT_TRUE (processor.isSlotDirty (1));
    EXPECT_EQ (processor.getSlotDirtyMask (1), 1u << 3);
    EXPECT_EQ (baselineValues (1), baselineValues (0));
}

TEST_F (SlotsTest, SetSlotStateAcceptsOnlyParameterStatesAndStoresThemNormalised)
{
    const auto before = storedValue (1, "Drive");
    // Empty bytes, bytes that are not binary XML, and binary XML whose root tag is not
    // VANTORELLIParams are each refused and leave the stored Drive as it was.
    for (const auto& bad : { juce::MemoryBlock(), juce::MemoryBlock ("garbage bytes", 13),
                             binaryXml (presetXml ({ { "Drive", "5" } }, "OtherParams")) })
    {
        EXPECT_FALSE (processor.setSlotState (1, bad));
        EXPECT_FLOAT_EQ (storedValue (1, "Drive"), before);
    }

    // This state carries an isStateA attribute and a Bypass element, and both are dropped when it
    // is stored.
    const auto blob = binaryXml ("<VANTORELLIParams isStateA=\"0\"><PARAM id=\"Drive\" value=\"12\"/>"
                                 "<PARAM id=\"Bypass\" value=\"1\"/></VANTORELLIParams>");
    ASSERT_TRUE (processor.setSlotState (1, blob));

    juce::MemoryBlock stored;
    ASSERT_TRUE (processor.getSlotState (1, stored));
    const auto tree = treeOfBlob (stored);
    EXPECT_FLOAT_EQ (paramInTree (tree, "Drive"), 12.0f);
    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_TRUE (std::isnan (paramInTree (tree, "Bypass")));
    EXPECT_FLOAT_EQ (realValue (params(), "Bypass"), 0.0f) << "storing into the other slot leaves the parameters alone";
}

TEST_F (SlotsTest, ResetPutsTheDefaultPresetIntoOneSlot)
{
    setRealValue (params(), "Drive", 40.0f);
    setRealValue (params(), "Bypass", 1.0f);
    // Puts Drive 55 into B first, so the reset has a value to overwrite.
    processor.setSlotState (1, binaryXml (presetXml ({ { "Drive", "55" } })));

    // Resetting B loads the Factory/Default preset into B only, giving its state, its key, a clean
    // mask and a baseline whose Drive entry is the normalised 0.
    ASSERT_TRUE (processor.resetSlotToDefault (1));
    EXPECT_FLOAT_EQ (realValue (params(), "Drive"), 40.0f) << "resetting the other slot keeps the live values";
    EXPECT_FLOAT_EQ (storedValue (1, "Drive"), 0.0f);
    EXPECT_EQ (processor.getSlotPresetKey (1), "Factory/Default");
    EXPECT_FALSE (processor.isSlotDirty (1));
    EXPECT_FLOAT_EQ (baselineValues (1)[3], normalised ("Drive", 0.0f));

    // Resetting the live slot also applies the preset to the parameters. Bypass stays at 1 because
    // no slot carries it.
    ASSERT_TRUE (processor.resetSlotToDefault (0));
    EXPECT_FLOAT_EQ (realValue (params(), "Drive"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (params(), "Bypass"), 1.0f);
}

TEST_F (SlotsTest, ResetFailsWithoutAUsableDefaultPreset)
{
    // The Default preset under the temporary presets root is first overwritten with a non-numeric
    // Drive and then deleted. Each failed reset must leave B's key at User/Old.
    const auto defaultFile = appData.presetsRoot().getChildFile ("Factory/Default.nvx");
    processor.setSlotPresetKey (1, "User/Old");

    defaultFile.replaceWithText ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"oops\"/></VANTORELLIParams>");
    EXPECT_FALSE (processor.resetSlotToDefault (1));
    EXPECT_EQ (processor.getSlotPresetKey (1), "User/Old");

    defaultFile.deleteFile();
    EXPECT_FALSE (processor.resetSlotToDefault (1));
    EXPECT_EQ (processor.getSlotPresetKey (1), "User/Old");
}

//==============================================================================
TEST_F (SlotsTest, DirtyTrackingComparesInDisplayedSteps)
{
    // Drive compares in whole units: against a baseline of 20, the value 20.4 still reads as 20
    // and stays clean, while 20.6 reads as 21 and sets bit 3.
    setRealValue (params(), "Drive", 20.0f);
    processor.captureSlotBaseline (0);

    setRealValue (params(), "Drive", 20.4f);
    EXPECT_FALSE (processor.isSlotDirty (0));
    setRealValue (params(), "Drive", 20.6f);
    EXPECT_EQ (processor.getSlotDirtyMask (0), 1u << 3);

    setRealValue (params(), "Drive", 20.0f);
    // Input compares in hundredths: 0.004 matches 0, 0.01 sets bit 0, and going back to 0 clears
    // it again. The mask is therefore recomputed from current values rather than latched.
    setRealValue (params(), "Input", 0.004f);
    EXPECT_FALSE (processor.isSlotDirty (0));
    setRealValue (params(), "Input", 0.01f);
    EXPECT_EQ (processor.getSlotDirtyMask (0), 1u << 0);
    setRealValue (params(), "Input", 0.0f);
    EXPECT_FALSE (processor.isSlotDirty (0));

    // Bypass is tracked as bit 13 of the live slot even though it is never stored in a slot.
    setRealValue (params(), "Bypass", 1.0f);
    EXPECT_EQ (processor.getSlotDirtyMask (0), 1u << 13);
    EXPECT_EQ (processor.getSlotDirtyMask (1), 0u) << "only the live slot tracks changes";

    // parameterValuesMatch takes normalised values. For Ceiling, -0.004 matches 0 while -0.006
    // does not, as rounding to hundredths would give.
    EXPECT_TRUE (processor.parameterValuesMatch ("Ceiling", normalised ("Ceiling", -0.004f), normalised ("Ceiling", 0.0f)));
    EXPECT_FALSE (processor.parameterValuesMatch ("Ceiling", normalised ("Ceiling", -0.006f), normalised ("Ceiling", 0.0f)));
    EXPECT_EQ (processor.indexOfTrackedParameter ("Drive"), 3);
    // Ids are matched case-sensitively, and an unknown id gives -1.
    EXPECT_EQ (processor.indexOfTrackedParameter ("drive"), -1);
}

TEST_F (SlotsTest, ChangesInsideAQuietWindowAreSettledByThePoller)
{
    // Changes made while the window is open are not marked at once.
    processor.startQuietWindow (300);
    setRealValue (params(), "Drive", 50.0f);
    EXPECT_EQ (processor.getSlotDirtyMask (0), 0u);

    // Once the window is cleared, a single poller tick compares the live values with the baseline
    // and marks Drive.
    processor.clearQuietWindow();
    processor.getPoller().timerCallback();
    EXPECT_EQ (processor.getSlotDirtyMask (0), 1u << 3);
    EXPECT_TRUE (processor.isSlotDirty (0));
}

TEST_F (SlotsTest, KeyAndBaselineSetTogether)
{
    // Creates the preset file so the key below resolves to an existing preset.
    appData.presetsRoot().getChildFile ("User/Foo.nvx").replaceWithText (presetXml ({}));

    auto values = baselineValues (1);
    values[3] = normalised ("Drive", 25.0f);
    // The key is normalised to forward slashes with the .nvx extension removed regardless of case.
    // The given baseline differs from B's Drive of 0 only at index 3, so only Drive is marked.
    processor.setSlotPresetAndBaseline (1, "User\\Foo.NVX", true, true, values);
    EXPECT_EQ (processor.getSlotPresetKey (1), "User/Foo");
    EXPECT_EQ (processor.getSlotDirtyMask (1), 1u << 3);
    EXPECT_TRUE (processor.isSlotDirty (1));
    EXPECT_EQ (baselineValues (1), values);

    // With the key's file missing and no baseline given, the slot falls back to Factory/Default,
    // is clean, reports no baseline and holds 14 zeros.
    processor.setSlotPresetAndBaseline (1, "User/Missing", true, false, values);
    EXPECT_EQ (processor.getSlotPresetKey (1), "Factory/Default");
    EXPECT_EQ (processor.getSlotDirtyMask (1), 0u);
    EXPECT_FALSE (processor.isSlotDirty (1));
    EXPECT_FALSE (processor.slotHasBaseline (1));
    EXPECT_EQ (baselineValues (1), std::vector<float> (14, 0.0f));
}

// A copy or a paste brings a baseline and the copied slot's flag, not which parameters differ:
// the slot is marked by what its own state and the new baseline say, in either slot, with the
// live Bypass (which it takes when live), whatever the flag claims.
TEST_F (SlotsTest, CopiedBaselinesMarkTheParametersThatDiffer)
{
    // A holds Drive 60 and Input 3 dB, B Drive 10; each slot's own values as its baseline.
    setRealValue (params(), "Drive", 60.0f);
    setRealValue (params(), "Input", 3.0f);
    processor.captureSlotBaseline (0);
    processor.switchToStateB();
    setRealValue (params(), "Drive", 10.0f);
    processor.captureSlotBaseline (1);
    processor.switchToStateA();
    // Each slot's captured baseline, used as the starting point for the cases below.
    const std::vector<float> own[] { baselineValues (0), baselineValues (1) };

    // Takes the vector by value and returns a copy with one entry changed, so the captured
    // baselines stay untouched.
    const auto withEntry = [] (std::vector<float> values, size_t index, float value)
    {
        values[index] = value;
        return values;
    };

    for (int slot : { 0, 1 })
    {
        SCOPED_TRACE (slot == 0 ? "the live slot" : "the other slot");
        const auto& values = own[slot];

        // The expected mask comes only from comparing the slot's values with the given baseline.
        // The first case is flagged modified yet expects 0, and the second is flagged clean yet
        // expects Drive. In the last case, 1.0 at index 13 is Bypass on, set against a live Bypass
        // that is off.
        const struct
        {
            const char* name;
            std::vector<float> baseline;
            bool copiedFlag;
            std::uint32_t mask;
        } cases[] {
            { "its own values, flagged modified", values, true, 0u },
            { "another Drive, flagged clean", withEntry (values, 3, normalised ("Drive", 35.0f)), false, 1u << 3 },
            { "another Drive and Input", withEntry (withEntry (values, 3, 0.9f), 0, 0.1f), true, (1u << 3) | 1u },
            { "Bypass on where the live one is off", withEntry (values, 13, 1.0f), false, 1u << 13 },
        };

        for (const auto& c : cases)
        {
            processor.setSlotPresetAndBaseline (slot, "Factory/Default", c.copiedFlag, true, c.baseline);
            EXPECT_EQ (processor.getSlotDirtyMask (slot), c.mask) << c.name;
            EXPECT_EQ (processor.isSlotDirty (slot), c.mask != 0) << c.name;
        }
    }
}

// Both slots hold the same state, so switching moves no parameter: a Bypass the host changed in
// the meantime must still mark (and unmark) the slot switched to, as a reopened project would.
TEST_F (SlotsTest, ASlotSwitchedToIsMarkedAgainstTheLiveBypass)
{
    setRealValue (params(), "Bypass", 1.0f);
    // Turning Bypass on marks bit 13 of A, the live slot.
    ASSERT_EQ (processor.getSlotDirtyMask (0), 1u << 13);

    processor.switchToStateB();
    // B holds the same values, so the switch moves no parameter. B is still marked because its
    // baseline has Bypass off while the live Bypass is on.
    EXPECT_EQ (processor.getSlotDirtyMask (1), 1u << 13);
    EXPECT_TRUE (processor.isSlotDirty (1));

    setRealValue (params(), "Bypass", 0.0f);
    ASSERT_EQ (processor.getSlotDirtyMask (1), 0u);
    // A is not re-evaluated while B is live, so it keeps the mark it had when it was left.
    ASSERT_EQ (processor.getSlotDirtyMask (0), 1u << 13) << "A was left with the Bypass on";

    processor.switchToStateA();
    // Switching back marks A again against the live Bypass, which is now off, so the mark clears.
    EXPECT_EQ (processor.getSlotDirtyMask (0), 0u);
    EXPECT_FALSE (processor.isSlotDirty (0));
}

// A value on a curved range, set by the host, is stored as a real value; a plain conversion back
// through the normalised range can land a float step away from it. Such values, found by that
// plain conversion, read back as stored whichever way the state comes back to the parameters.
TEST_F (SlotsTest, CurvedRangeValuesReadBackAsStored)
{
    std::vector<std::pair<juce::String, float>> moved;
    for (auto* parameter : processor.getParameters())
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        if (p == nullptr)
            continue;

        // Converts a normalised value to real, back to normalised and to real once more.
        const auto stored = [p] (float normalised) { return p->convertFrom0to1 (p->convertTo0to1 (p->convertFrom0to1 (normalised))); };
        int found = 0;
        // Steps through 65537 evenly spaced normalised values. It keeps at most two per parameter
        // whose stored real value moves when converted through the range again.
        for (int i = 0; i <= 65536 && found < 2; ++i)
        {
            const auto sent = static_cast<float> (i) / 65536.0f;
            const auto real = stored (sent);
            if (stored (p->convertTo0to1 (real)) != real)
            {
                moved.emplace_back (p->getParameterID(), sent);
                ++found;
            }
        }
    }

    // Keeps the test from passing vacuously: the low-pass range must contribute at least one such
    // value.
    ASSERT_TRUE (std::any_of (moved.begin(), moved.end(), [] (const auto& m) { return m.first == "OutputLPF"; }))
        << "no value of the low-pass range that a plain conversion moves";

    for (const auto& [id, sent] : moved)
    {
        SCOPED_TRACE (id + " sent " + juce::String (sent, 9));
        // The host sends the normalised value. The slot state read next is the reference that
        // every later read must equal byte for byte.
        params().getParameter (id)->setValueNotifyingHost (sent);

        juce::MemoryBlock before, after;
        ASSERT_TRUE (processor.getSlotState (0, before));

        // Switching away and back writes A out and reads it in again.
        processor.switchToStateB();
        processor.switchToStateA();
        processor.getSlotState (0, after);
        EXPECT_TRUE (after == before) << "switched away and back";

        // Resetting B must not rewrite A.
        ASSERT_TRUE (processor.resetSlotToDefault (1));
        processor.getSlotState (0, after);
        EXPECT_TRUE (after == before) << "the other slot reset";

        juce::MemoryBlock state, rewritten;
        processor.getStateInformation (state);
        // A second processor, created inside the same temporary folder, restores the host chunk.
        // Its slot A and its own chunk must match the originals exactly.
        VantorelliAudioProcessor fresh;
        fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        fresh.getSlotState (0, after);
        EXPECT_TRUE (after == before) << "read by a fresh instance";
        fresh.getStateInformation (rewritten);
        EXPECT_TRUE (rewritten == state) << "written again by a fresh instance";
    }
}

TEST_F (SlotsTest, StoredBaselinesAreReadForgivingly)
{
    const std::vector<float> zeros (14, 0.0f);
    // Each case decodes into B's baseline. The return tells whether the whole blob was read, not
    // whether every tracked id was present, so a blob with only Drive and an unknown id counts as
    // complete.
    const struct { const char* name; juce::MemoryBlock blob; bool complete; float drive; float input; } cases[] = {
        { "wrong magic", baselineBlob ({ { "Drive", 0.5f } }, -1, 0x12345678), false, 0.0f, 0.0f },
        { "shorter than a header and one entry", juce::MemoryBlock ("1BVQ\1\0\1\0", 8), false, 0.0f, 0.0f },
        { "count of zero", baselineBlob ({ { "Drive", 0.5f } }, 0), false, 0.0f, 0.0f },
        { "values kept up to an id of 64 bytes", baselineBlob ({ { "Input", 0.25f }, { juce::String::repeatedString ("x", 64), 0.1f }, { "Drive", 0.5f } }), false, 0.0f, 0.25f },
        { "unknown ids skipped, values clamped", baselineBlob ({ { "Other", 0.9f }, { "Drive", 1.5f } }), true, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A wrong magic, an 8-byte blob and a zero count all leave Drive and Input at 0. A 64-byte
        // id stops the read, keeping the Input read before it and losing the Drive after it, and
        // 1.5 is clamped to 1.0.
        EXPECT_EQ (processor.decodeSlotBaselineBlob (1, c.blob), c.complete) << c.name;
        const auto values = baselineValues (1);
        EXPECT_FLOAT_EQ (values[3], c.drive) << c.name;
        EXPECT_FLOAT_EQ (values[0], c.input) << c.name;
    }
}

// The strict decoder refuses a trailing byte, a blob with no known id, two different values for
// one id, a count beyond the data and a non-finite value. A repeated id with the same value is
// accepted.
TEST (BaselineBlobStrict, RejectsAnyDamage)
{
    const auto entry = [] (const char* id, float v) { return std::pair<juce::String, float> { id, v }; };
    auto withTrailingByte = baselineBlob ({ entry ("Drive", 0.5f) });
    withTrailingByte.append ("\0", 1);

    const struct { const char* name; juce::MemoryBlock blob; bool ok; } cases[] = {
        { "sound", baselineBlob ({ entry ("Drive", 0.5f), entry ("Input", 0.25f) }), true },
        { "same value twice", baselineBlob ({ entry ("Drive", 0.5f), entry ("Drive", 0.5f) }), true },
        { "trailing byte", withTrailingByte, false },
        { "only unknown ids", baselineBlob ({ entry ("Other", 0.5f) }), false },
        { "two values for one id", baselineBlob ({ entry ("Drive", 0.5f), entry ("Drive", 0.6f) }), false },
        { "count beyond the data", baselineBlob ({ entry ("Drive", 0.5f) }, 9), false },
        { "not finite", baselineBlob ({ entry ("Drive", std::numeric_limits<float>::infinity()) }), false },
    };

    for (const auto& c : cases)
    {
        // Room for the 14 tracked values.
        float values[14] = {};
        EXPECT_EQ (VantorelliAudioProcessor::decodeBaselineBlobStrict (c.blob, values), c.ok) << c.name;
    }
}
