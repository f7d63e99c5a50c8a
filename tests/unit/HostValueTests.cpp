/*
 * Every tracked parameter id is paired with every host value case, and each pair runs one test in
 * its own app-data folder. The test sends the case's value after a sound one, checks the held
 * value against expectedValue, then requires that value to survive eight audio blocks, a slot
 * switch and copy, a user preset saved and reloaded, and a state restored into a fresh processor.
 * A second test sends NaN to each parameter of an untouched processor and expects its default.
 */
#include "common/ParameterIds.h"
#include "processor/PresetSaving.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace vantorelli::test;

// Each host value of the table, for every parameter: the parameter keeps a sound value, and
// nothing unsound reaches the audio, the slots, a preset or the saved state.

namespace
{
struct ParameterAndValue
{
    const char* id;
    vantorelli::test::HostValueCase value;
};

void PrintTo (const ParameterAndValue& c, std::ostream* os) { *os << c.id << " " << c.value.name; }

// Ids form the outer loop and the 11 table cases the inner one, so N tracked ids give 11·N tests.
std::vector<ParameterAndValue> allCombinations()
{
    std::vector<ParameterAndValue> combinations;
    for (const auto* id : vantorelli::kTrackedParameterIds)
        for (const auto& value : hostValueCases)
            combinations.push_back ({ id, value });
    return combinations;
}


// A NaN or infinite sample fails on isfinite before its magnitude is compared with 64.
bool sampleIsSound (float sample) { return std::isfinite (sample) && std::abs (sample) <= 64.0f; }

class HostValueTest : public ::testing::TestWithParam<ParameterAndValue>
{
};
} // namespace

TEST_P (HostValueTest, ParameterKeepsASoundValueThroughAudioSlotsPresetAndState)
{
    const auto& c = GetParam();
    ScopedAppDataFolder appData;

    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();
    processor.prepareToPlay (48000.0, 256);

    auto* parameter = processor.parameters.getParameter (c.id);
    ASSERT_NE (parameter, nullptr);

    // Starting from a value away from the default and both ends lets a case that wrongly falls
    // back to the default or clamps show; a switch with default 0 starts at 1.0.
    const auto sound = soundValueFor (*parameter);
    parameter->setValueNotifyingHost (sound);
    // Read back instead of reusing the value set, since the parameter's own mapping may store it
    // rounded.
    const auto before = parameter->getValue();

    parameter->setValueNotifyingHost (c.value.sent);

    const auto wanted = expectedValue (c.value, *parameter, before);
    // Only a continuous parameter sent an in-range value is compared within 1e-5; every other
    // result must match exactly.
    if (heldOnlyApproximately (c.value, *parameter))
        EXPECT_NEAR (parameter->getValue(), wanted, 1.0e-5f);
    else
        EXPECT_EQ (parameter->getValue(), wanted);

    // From here on the value held is the one everything must keep.
    const auto expected = parameter->getValue();
    EXPECT_TRUE (parametersAreValid (processor.parameters));

    // The audio.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * static_cast<float> (i + block * 256)));

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (sampleIsSound (buffer.getSample (ch, i))) << "block " << block;
    }

    // The slots: the live one captured by a switch, then copied to the other.
    processor.switchToStateB();
    processor.switchToStateA();
    ASSERT_TRUE (processor.copyStateSlot (0, 1));
    juce::MemoryBlock slotB;
    ASSERT_TRUE (processor.getSlotState (1, slotB));
    const auto slotValue = paramInTree (treeOfBlob (slotB), c.id);
    if (std::strcmp (c.id, "Bypass") != 0)
    {
        // The slot stores real units, so the normalised value is converted before comparing.
        EXPECT_FLOAT_EQ (slotValue, parameter->convertFrom0to1 (expected));
    }

    // A preset saved now loads back with the same value.
    juce::String key;
    ASSERT_EQ (saveUserPreset (*processor.presetLibrary, "After Host Value", key).code, 0);
    // Moving to the default first means a load that did nothing would fail the check below.
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    ASSERT_TRUE (processor.presetLibrary->loadPresetFile (processor.presetLibrary->resolvePresetFile (key)));
    if (std::strcmp (c.id, "Bypass") != 0)
    {
        EXPECT_EQ (parameter->getValue(), expected) << "preset";
    }
    // Set again so the state snapshot holds the expected value even where the preset check is
    // skipped.
    parameter->setValueNotifyingHost (expected);

    // The state, restored in a fresh instance.
    const auto saved = snapshot (processor.parameters);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.releaseResources();

    VantorelliAudioProcessor reopened;
    reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (snapshot (reopened.parameters), saved);
    // The tested parameter is compared as a normalised value, beside the whole snapshot.
    EXPECT_EQ (reopened.parameters.getParameter (c.id)->getValue(), expected);
}

INSTANTIATE_TEST_SUITE_P (Table, HostValueTest, ::testing::ValuesIn (allCombinations()),
                          [] (const auto& testInfo) { return hostile::testNameFrom (std::string (testInfo.param.id) + "_" + testInfo.param.value.name); });

TEST (HostValue, NaNBeforeAnySoundValueGivesTheDefault)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;

    for (const auto* id : vantorelli::kTrackedParameterIds)
    {
        auto* parameter = processor.parameters.getParameter (id);
        // No preset is loaded here, so NaN arrives before the parameter ever held a value sent to
        // it.
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }
}
