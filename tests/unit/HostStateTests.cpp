/*
 * Exercises how the processor restores host chunks. A table of crafted chunks starts each case
 * from one known state, applies the chunk, and checks what was restored and what was kept. The
 * chunks cover non-XML input, a foreign root, unreadable slots, letter-case variants, dirty flags
 * and masks, baselines, legacy one-slot state, shortcut preferences, oversized encodings and deep
 * nesting. Helpers build the inputs: `chunk` wraps attributes and text children into binary XML,
 * `encodedSlot` base64-encodes a slot preset, and `encodedBaseline` writes the baseline blob by
 * hand. Round-trip tests then save from one instance and load into a fresh one.
 */
#include "processor/BaselineBlob.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantorelli;
using namespace vantorelli::test;

namespace
{
using Attributes = std::vector<std::pair<const char*, juce::String>>;
using Children = std::vector<std::pair<const char*, juce::String>>;

// Attributes go on the root; each child gets one text node, which is where the base64 slot and
// baseline blobs travel.
juce::MemoryBlock chunk (const char* rootTag, const Attributes& attributes, const Children& children)
{
    // copyXmlToBinary below produces the binary form that setStateInformation reads.
    juce::XmlElement root (rootTag);
    for (const auto& [name, value] : attributes)
        root.setAttribute (name, value);
    for (const auto& [tag, text] : children)
        root.createNewChildElement (tag)->addTextElement (text);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// paramTag lets a case write lower-case "param" tags to test tolerant reading.
juce::String encodedSlot (Params params, const char* paramTag = "PARAM")
{
    return binaryXml (presetXml (params, "VANTORELLIParams", paramTag)).toBase64Encoding();
}

// Writes the baseline layout field by field: magic, version 1, entry count, then each entry as a
// length-prefixed id followed by its float. trailingByte appends one byte past the declared
// entries, making the blob inconsistent.
juce::String encodedBaseline (std::initializer_list<std::pair<const char*, float>> entries, bool trailingByte = false)
{
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (baseline::magic));
    out.writeShort (1);
    out.writeShort (static_cast<short> (entries.size()));
    for (const auto& [id, value] : entries)
    {
        out.writeShort (static_cast<short> (std::strlen (id)));
        out.write (id, std::strlen (id));
        out.writeFloat (value);
    }
    if (trailingByte)
        out.writeByte (0);
    return out.getMemoryBlock().toBase64Encoding();
}

// This reads the slot's saved blob rather than the live parameters, so slot 1 can be checked while
// slot 0 is live.
float storedValue (VantorelliAudioProcessor& p, int slot, const char* id)
{
    juce::MemoryBlock blob;
    p.getSlotState (slot, blob);
    return paramInTree (treeOfBlob (blob), id);
}

// Every case starts from this state, so "nothing changed" can be seen.
void setStartingState (VantorelliAudioProcessor& p)
{
    // Drive at 33 differs from every value the chunks carry, so any restore of it shows.
    setRealValue (p.parameters, "Drive", 33.0f);
    setRealValue (p.parameters, "Bypass", 0.0f);
    p.setSlotPresetKey (0, "Before");
    p.setAdvancedPanelOpen (true);
    p.shortcutsState.store (1);
}

// Checks the markers setStartingState left: Drive, slot A live, slot A's key and the open panel.
void expectUntouched (VantorelliAudioProcessor& p)
{
    EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 33.0f);
    EXPECT_TRUE (p.isStateALive());
    EXPECT_EQ (p.getSlotPresetKey (0), "Before");
    EXPECT_TRUE (p.isAdvancedPanelOpen());
}

// prepare, when set, runs after the starting state and before the chunk is applied.
struct ChunkCase
{
    const char* name;
    std::function<juce::MemoryBlock()> make;
    std::function<void (VantorelliAudioProcessor&)> check;
    std::function<void (VantorelliAudioProcessor&)> prepare = {};
};

// Makes gtest print a case by its name instead of dumping the bytes of its std::function members.
void PrintTo (const ChunkCase& c, std::ostream* os) { *os << c.name; }

// appData is declared first, so it exists before the processor is built and is destroyed after it.
class ChunkTest : public ::testing::TestWithParam<ChunkCase>
{
protected:
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
};

// Slot A carries Drive 5 and slot B Drive 9, so the live value shows which slot was chosen.
const auto drive5 = [] { return encodedSlot ({ { "Drive", "5" } }); };
const auto drive9 = [] { return encodedSlot ({ { "Drive", "9" } }); };
} // namespace

TEST_P (ChunkTest, RestoresWhatItCanAndNothingElse)
{
    const auto& c = GetParam();
    setStartingState (processor);
    if (c.prepare)
        c.prepare (processor);

    const auto data = c.make();
    processor.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

    EXPECT_TRUE (parametersAreValid (processor.parameters));
    // For both slots, after any restore, the dirty flag must equal "mask is non-zero".
    EXPECT_EQ (processor.isSlotDirty (0), processor.getSlotDirtyMask (0) != 0);
    EXPECT_EQ (processor.isSlotDirty (1), processor.getSlotDirtyMask (1) != 0);
    c.check (processor);
}

INSTANTIATE_TEST_SUITE_P (
    CraftedChunks, ChunkTest,
    ::testing::Values (
        ChunkCase { "not binary XML", [] { return juce::MemoryBlock ("hello there", 11); }, expectUntouched },
        ChunkCase { "root of another tag", [] { return binaryXml ("<Other isStateA=\"0\"/>"); }, expectUntouched },
        ChunkCase { "neither slot readable",
                    [] { return chunk ("VantorelliState", {}, { { "STATE_A", "garbage" }, { "STATE_B", encodedSlot ({ { "Foo", "1" } }) } }); },
                    expectUntouched },
        ChunkCase { "root tag in other letter case",
                    [] { return chunk ("vantorellistate", {}, { { "STATE_A", drive5() }, { "STATE_B", drive9() } }); },
                    [] (auto& p) { EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 5.0f); EXPECT_FLOAT_EQ (storedValue (p, 1, "Drive"), 9.0f); } },
        ChunkCase { "B preferred but missing",
                    [] { return chunk ("VantorelliState", { { "isStateA", "0" } }, { { "STATE_A", drive5() } }); },
                    [] (auto& p) { EXPECT_TRUE (p.isStateALive()); EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 5.0f); EXPECT_FLOAT_EQ (storedValue (p, 1, "Drive"), 5.0f); } },
        ChunkCase { "A unreadable",
                    [] { return chunk ("VantorelliState", { { "isStateA", "1" } }, { { "STATE_A", encodedSlot ({ { "Drive", "1,5" } }) }, { "STATE_B", drive9() } }); },
                    [] (auto& p) { EXPECT_FALSE (p.isStateALive()); EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 9.0f); EXPECT_FLOAT_EQ (storedValue (p, 0, "Drive"), 9.0f); } },
        ChunkCase { "dirty without a baseline is clean",
                    [] { return chunk ("VantorelliState", { { "dirtyA", "1" }, { "dirtyMaskA", "8" } }, { { "STATE_A", drive5() } }); },
                    [] (auto& p) { EXPECT_FALSE (p.isSlotDirty (0)); EXPECT_EQ (p.getSlotDirtyMask (0), 0u); } },
        ChunkCase { "dirty with a baseline and no mask",
                    [] { return chunk ("VantorelliState", { { "dirtyA", "1" } }, { { "STATE_A", drive5() }, { "BASELINE_A", encodedBaseline ({ { "Drive", 0.2f } }) } }); },
                    [] (auto& p) {
                        // A dirty flag with a baseline but no mask yields mask 1. values[3] is
                        // Drive's baseline, Drive's bit being 1 << 3 per the round-trip test.
                        EXPECT_EQ (p.getSlotDirtyMask (0), 1u);
                        std::vector<float> values;
                        p.getSlotBaselineValues (0, values);
                        EXPECT_FLOAT_EQ (values[3], 0.2f);
                    } },
        ChunkCase { "mask with blanks and a sign",
                    [] { return chunk ("VantorelliState", { { "dirtyMaskA", "  +9x" } }, { { "STATE_A", drive5() }, { "BASELINE_A", encodedBaseline ({ { "Drive", 0.2f } }) } }); },
                    [] (auto& p) { EXPECT_EQ (p.getSlotDirtyMask (0), 9u); } },
        ChunkCase { "inconsistent baseline falls back to the slot's own values",
                    [] { return chunk ("VantorelliState", { { "dirtyA", "1" } }, { { "STATE_A", drive5() }, { "BASELINE_A", encodedBaseline ({ { "Drive", 0.2f } }, true) } }); },
                    [] (auto& p) {
                        // The trailing byte makes the baseline rejected. The slot then takes its
                        // own values as baseline, normalised, and is clean.
                        EXPECT_FALSE (p.isSlotDirty (0));
                        std::vector<float> values;
                        p.getSlotBaselineValues (0, values);
                        EXPECT_FLOAT_EQ (values[3], p.parameters.getParameter ("Drive")->convertTo0to1 (5.0f));
                    } },
        ChunkCase { "legacy parameter state",
                    [] { return binaryXml (presetXml ({ { "Drive", "7" }, { "Bypass", "1" } })); },
                    [] (auto& p) {
                        // A bare parameter tree loads into slot A and is copied to B. Yet Bypass
                        // stays 0 though the tree says 1, the preset key is cleared, and the panel
                        // is left as it was.
                        EXPECT_TRUE (p.isStateALive());
                        EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 7.0f);
                        EXPECT_FLOAT_EQ (storedValue (p, 1, "Drive"), 7.0f);
                        EXPECT_FLOAT_EQ (realValue (p.parameters, "Bypass"), 0.0f);
                        EXPECT_TRUE (p.getSlotPresetKey (0).isEmpty());
                        EXPECT_TRUE (p.isAdvancedPanelOpen());
                    } },
        ChunkCase { "legacy Clipper in a slot is dropped, not migrated",
                    [] { return chunk ("VantorelliState", {}, { { "STATE_A", encodedSlot ({ { "Clipper", "0" }, { "SafeLimiterMode", "2" } }) } }); },
                    [] (auto& p) {
                        // SafeLimiterMode loads, while the old Clipper id is absent from the saved
                        // slot; storedValue then gives NaN.
                        EXPECT_FLOAT_EQ (realValue (p.parameters, "SafeLimiterMode"), 2.0f);
                        EXPECT_TRUE (std::isnan (storedValue (p, 1, "Clipper")));
                    } },
        ChunkCase { "known shortcut preference wins",
                    [] { return chunk ("VantorelliState", { { "uiShortcutsEnabled", "0" } }, { { "STATE_A", drive5() } }); },
                    [] (auto& p) { EXPECT_TRUE (p.areShortcutsEnabled()); },
                    [] (auto& p) { p.shortcutsState.store (3); } },
        ChunkCase { "project sets an unknown shortcut preference and the panel",
                    [] { return chunk ("VantorelliState", { { "uiShortcutsEnabled", "0" } }, { { "STATE_A", drive5() } }); },
                    [] (auto& p) { EXPECT_FALSE (p.areShortcutsEnabled()); EXPECT_FALSE (p.isAdvancedPanelOpen()); } },
        ChunkCase { "Bypass and keys from the attributes",
                    [] { return chunk ("VantorelliState", { { "globalBypassOn", "1" }, { "presetAPath", "User/A" }, { "presetKeyA", "User/Old" }, { "presetKeyB", "Factory/B" } },
                                       { { "STATE_A", drive5() }, { "STATE_B", drive9() } }); },
                    [] (auto& p) {
                        // presetAPath wins over presetKeyA for slot 0.
                        EXPECT_FLOAT_EQ (realValue (p.parameters, "Bypass"), 1.0f);
                        EXPECT_EQ (p.getSlotPresetKey (0), "User/A");
                        EXPECT_EQ (p.getSlotPresetKey (1), "Factory/B");
                    } },
        ChunkCase { "lower-case tags inside a slot",
                    [] { return chunk ("VantorelliState", {}, { { "state_a", encodedSlot ({ { "Drive", "6" } }, "param") } }); },
                    [] (auto& p) { EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 6.0f); } },
        ChunkCase { "encoded slot declaring a huge size",
                    [] { return chunk ("VantorelliState", {}, { { "STATE_A", "2000000000.AAAA" }, { "STATE_B", drive9() } }); },
                    [] (auto& p) { EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 9.0f); } },
        ChunkCase { "slot nested far too deep",
                    [] { return chunk ("VantorelliState", {}, { { "STATE_A", hostile::binaryXmlOf ("<VANTORELLIParams>" + juce::String::repeatedString ("<a>", 200000)).toBase64Encoding() },
                                                                { "STATE_B", drive9() } }); },
                    [] (auto& p) { EXPECT_FLOAT_EQ (realValue (p.parameters, "Drive"), 9.0f); } },
        ChunkCase { "chunk nested far too deep",
                    [] { return hostile::binaryXmlOf ("<VantorelliState>" + juce::String::repeatedString ("<a>", 2000000)); },
                    expectUntouched }));

//==============================================================================
TEST (HostStateRoundTrip, FreshInstanceGetsEverythingBack)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor source;
    auto& s = source.parameters;

    setRealValue (s, "Drive", 10.0f);
    source.setSlotPresetKey (0, "Factory/Kick Clip");
    // The baseline is taken at Drive 10, so the later Drive and Ceiling changes make slot A dirty
    // with bits 3 and 1 set, as checked below.
    source.captureSlotBaseline (0);
    setRealValue (s, "Drive", 12.0f);
    setRealValue (s, "Ceiling", -3.0f);

    // Everything after this switch lands in slot B, leaving A's edits stored in its slot.
    source.switchToStateB();
    setRealValue (s, "Drive", 30.0f);
    setRealValue (s, "ClipMode", 2.0f);
    source.setSlotPresetKey (1, "User/Mine");
    setRealValue (s, "Bypass", 1.0f);
    source.setAdvancedPanelOpen (true);
    source.shortcutsState.store (0);

    juce::MemoryBlock chunkData;
    source.getStateInformation (chunkData);

    VantorelliAudioProcessor restored;
    restored.setStateInformation (chunkData.getData(), static_cast<int> (chunkData.getSize()));

    EXPECT_EQ (restored.isStateALive(), source.isStateALive());
    // snapshot compares every parameter's value, not just the ones changed above.
    EXPECT_EQ (snapshot (restored.parameters), snapshot (s));
    for (int slot : { 0, 1 })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (source.getSlotState (slot, a));
        ASSERT_TRUE (restored.getSlotState (slot, b));
        EXPECT_TRUE (treeOfBlob (a).isEquivalentTo (treeOfBlob (b))) << "slot " << slot;
        EXPECT_EQ (restored.getSlotPresetKey (slot), source.getSlotPresetKey (slot));
        EXPECT_EQ (restored.getSlotBaselineBlob (slot), source.getSlotBaselineBlob (slot));
        EXPECT_EQ (restored.isSlotDirty (slot), source.isSlotDirty (slot));
        EXPECT_EQ (restored.getSlotDirtyMask (slot), source.getSlotDirtyMask (slot));
    }

    EXPECT_TRUE (source.isSlotDirty (0));
    EXPECT_EQ (restored.getSlotDirtyMask (0), (1u << 1) | (1u << 3));
    EXPECT_TRUE (restored.isAdvancedPanelOpen());
    EXPECT_FALSE (restored.areShortcutsEnabled());

    // A restore before the first preparation keeps the default preset away for good.
    restored.loadDefaultPresetIfNeeded();
    // Drive still at 30 shows the default preset was not loaded over the restored state.
    EXPECT_FLOAT_EQ (realValue (restored.parameters, "Drive"), 30.0f);
}

// The live mask in memory catches up with a change on the message thread's next poll (at once
// when no quiet window is open). A state saved before then carries the mask of the values it saves,
// and reads back to the same state.
TEST (HostStateRoundTrip, TheSavedMaskIsThatOfTheSavedValues)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor source;

    // A change inside a quiet window leaves the mask to the next poll, which this test never runs.
    source.startQuietWindow (60 * 60 * 1000);
    // With the hour-long quiet window open, this change leaves the live mask at 0.
    setRealValue (source.parameters, "Drive", 12.0f);
    ASSERT_EQ (source.getSlotDirtyMask (0), 0u);

    juce::MemoryBlock written;
    source.getStateInformation (written);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (written.getData(), static_cast<int> (written.getSize()));
    ASSERT_NE (xml, nullptr);
    // getStateInformation derives the saved mask from the values it writes, not from the stale
    // live mask.
    EXPECT_EQ (xml->getIntAttribute ("dirtyMaskA"), 1 << 3) << "the bit of Drive";
    EXPECT_EQ (xml->getIntAttribute ("dirtyA"), 1);
    EXPECT_EQ (xml->getIntAttribute ("dirtyMaskB"), 0);

    VantorelliAudioProcessor restored;
    restored.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    EXPECT_EQ (restored.getSlotDirtyMask (0), 1u << 3);
    juce::MemoryBlock rewritten;
    restored.getStateInformation (rewritten);
    // Restoring and saving again must reproduce the chunk byte for byte.
    EXPECT_EQ (rewritten, written);
}
