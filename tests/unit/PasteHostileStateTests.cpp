// The host chunk table, applied to the A/B clipboard: whatever another instance (or anything
// else in the process) left there is pasted through the editor's paste, as the state menu does,
// and must meet the same checks as a host chunk.

#include "editor/PluginEditor.h"
#include "editor/StateClipboard.h"
#include "platform/SafeXml.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantorelli::test;

namespace
{
// The slot a chunk carries in STATE_A, or the chunk itself when it has none (a legacy chunk is
// one slot's document).
juce::MemoryBlock slotBlobOf (const juce::MemoryBlock& chunk)
{
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                              static_cast<int> (chunk.getSize()) - 8);
    const auto start = text.indexOf ("<STATE_A>");
    const auto end = text.indexOf ("</STATE_A>");
    if (start < 0 || end < start)
        return chunk;

    juce::MemoryBlock slot;
    if (! vantorelli::decodeBase64Block (text.substring (start + 9, end), slot))
        return chunk;
    return slot;
}

// The same slot alone in a host chunk, as a project would carry it.
juce::MemoryBlock chunkHolding (const juce::MemoryBlock& slot)
{
    return hostile::binaryXmlOf ("<VantorelliState isStateA=\"1\"><STATE_A>" + slot.toBase64Encoding()
                                 + "</STATE_A><STATE_B>" + slot.toBase64Encoding() + "</STATE_B></VantorelliState>");
}

void putOnClipboard (const juce::MemoryBlock& blob)
{
    auto& clipboard = StateClipboard::get();
    const juce::ScopedLock sl (clipboard.lock);
    clipboard.stateBlob = blob;
    clipboard.presetKey = "User/" + hostile::repeated ("k", 3000);
    clipboard.dirty = true;
    clipboard.hasBaseline = true;
    clipboard.baselineValues.assign (vantorelli::numTrackedParameters, std::numeric_limits<float>::quiet_NaN());
    clipboard.baselineValues[1] = std::numeric_limits<float>::infinity();
}

std::vector<hostile::Case> chunkCases()
{
    std::vector<hostile::Case> chunks;
    for (const auto& c : hostile::cases())
        if (c.chunk)
            chunks.push_back (c);
    return chunks;
}

class PasteHostileStateTest : public ::testing::TestWithParam<hostile::Case>
{
};
} // namespace

TEST_P (PasteHostileStateTest, PasteMeetsTheHostChunkChecks)
{
    const auto& c = GetParam();
    ScopedAppDataFolder appData;
    const auto slot = slotBlobOf (c.chunk());

    // What a host chunk holding this slot gives.
    std::optional<std::map<juce::String, float>> expected;
    {
        VantorelliAudioProcessor reference;
        reference.loadDefaultPresetIfNeeded();
        const auto chunk = chunkHolding (slot);
        reference.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
        // A restored chunk without keys leaves the default preset's key behind.
        if (reference.getSlotPresetKey (0).isEmpty())
            expected = snapshot (reference.parameters);
    }

    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();
    auto editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
    pumpMessages();

    const auto before = snapshot (processor.parameters);
    juce::MemoryBlock slotBBefore;
    ASSERT_TRUE (processor.getSlotState (1, slotBBefore));

    putOnClipboard (slot);
    const bool pastedA = editor->pasteStateFromClipboard (0);
    const bool pastedB = editor->pasteStateFromClipboard (1);

    // Checked before the editor reacts: a control holding NaN would keep its window busy for ever.
    ASSERT_TRUE (parametersAreValid (processor.parameters));
    EXPECT_EQ (pastedA, expected.has_value());
    EXPECT_EQ (pastedB, expected.has_value());
    pumpMessages (100);

    if (expected.has_value())
    {
        EXPECT_EQ (snapshot (processor.parameters), *expected);
        EXPECT_EQ (processor.getSlotPresetKey (0), "Factory/Default") << "an overlong key is a missing one";
        std::vector<float> baseline;
        processor.getSlotBaselineValues (0, baseline);
        for (const auto value : baseline)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    }
    else
    {
        EXPECT_EQ (snapshot (processor.parameters), before) << "a refused paste changes nothing";
        juce::MemoryBlock slotBAfter;
        ASSERT_TRUE (processor.getSlotState (1, slotBAfter));
        EXPECT_EQ (slotBAfter, slotBBefore);
    }

    // Whatever was pasted, the plug-in's own state restores as it was written.
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    EXPECT_LT (written.getSize(), hostile::maxWrittenChunkBytes);
    const auto saved = snapshot (processor.parameters);

    editor.reset();
    pumpMessages();

    VantorelliAudioProcessor reopened;
    reopened.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
    EXPECT_EQ (snapshot (reopened.parameters), saved);
    juce::MemoryBlock rewritten;
    reopened.getStateInformation (rewritten);
    EXPECT_EQ (rewritten, written);
}

INSTANTIATE_TEST_SUITE_P (Table, PasteHostileStateTest, ::testing::ValuesIn (chunkCases()),
                          [] (const auto& testInfo) { return hostile::testName (testInfo.param); });

// A slot that names an attribute twice is not pasted, even where either occurrence would be a
// sound value; the same slot without the repeat is.
TEST (PasteHostileState, SlotThatRepeatsAnAttributeIsNotPasted)
{
    const struct
    {
        const char* name;
        juce::String document;
        bool pasted;
    } cases[] {
        { "sound slot", hostile::presetDocument (hostile::param ("Drive", "12")), true },
        { "value repeated last", hostile::presetDocument (hostile::param ("Drive", "42", " value=\"12\"")), false },
        { "id repeated last", hostile::presetDocument (hostile::param ("Drive", "42", " id=\"Input\"")), false },
        { "root attribute repeated last", hostile::presetDocument (hostile::param ("Drive", "42"), " a=\"1\" a=\"2\""), false },
    };

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();
    auto editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
    pumpMessages();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = snapshot (processor.parameters);
        putOnClipboard (hostile::binaryXmlOf (c.document));

        EXPECT_EQ (editor->pasteStateFromClipboard (0), c.pasted);
        if (c.pasted)
            EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 12.0f);
        else
            EXPECT_EQ (snapshot (processor.parameters), before) << "a refused paste changes nothing";
        pumpMessages();
    }

    editor.reset();
    pumpMessages();
}
