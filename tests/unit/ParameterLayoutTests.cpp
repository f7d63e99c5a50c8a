/*
 * Tests what a host sees of the processor's parameters: the knob-position curves of the ceiling,
 * mid/side, high-pass and low-pass ranges, and the IDs, names, defaults, groups, choice lists and
 * labels of the parameters. The mapping functions take (start, end, value) and are always called
 * here with 0 and 1. A parameterised suite checks named points of each curve in both directions.
 * Further tests check clamping beyond the ends and a 1001-point round trip, and a fixture gives
 * each layout test its own newly built processor.
 */
#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Mapping = float (*) (float, float, float);

// One point on a knob curve: the position x in 0..1, the value the range gives there, and the
// mappings for both directions.
struct MappingCase
{
    const char* name;
    Mapping from0To1;
    Mapping to0To1;
    float x;
    float value;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo (const MappingCase& c, std::ostream* os) { *os << c.name; }

class RangeMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P (RangeMappingTest, PositionAndValueCorrespond)
{
    const auto& c = GetParam();
    // The value tolerance is relative, 1e-5 of |value|, plus 1e-4 absolute so that points at 0 dB
    // still get a margin; positions are compared absolutely, within 1e-5.
    EXPECT_NEAR (c.from0To1 (0, 1, c.x), c.value, std::abs (c.value) * 1.0e-5f + 1.0e-4f) << c.name;
    EXPECT_NEAR (c.to0To1 (0, 1, c.value), c.x, 1.0e-5f) << c.name;
}

using namespace vantorelli;

// Below position 0.005, mid/side and high-pass have an off zone that the cases show as linear
// (0.0025 lies halfway: -60.5 dB, 2.5 Hz). The upper high-pass half is geometric: 0.75 gives 100 ×
// √5 ≈ 223.6 Hz, between 100 and 500.
INSTANTIATE_TEST_SUITE_P (
    KnobTravel, RangeMappingTest,
    ::testing::Values (
        MappingCase { "ceiling bottom", ceilingRangeFrom0To1, ceilingRangeTo0To1, 0.0f, -48.0f },
        MappingCase { "ceiling quarter", ceilingRangeFrom0To1, ceilingRangeTo0To1, 0.25f, -30.0f },
        MappingCase { "ceiling middle", ceilingRangeFrom0To1, ceilingRangeTo0To1, 0.5f, -12.0f },
        MappingCase { "ceiling three quarters", ceilingRangeFrom0To1, ceilingRangeTo0To1, 0.75f, -6.0f },
        MappingCase { "ceiling top", ceilingRangeFrom0To1, ceilingRangeTo0To1, 1.0f, 0.0f },
        MappingCase { "mid/side bottom", midSideRangeFrom0To1, midSideRangeTo0To1, 0.0f, -61.0f },
        MappingCase { "mid/side off zone edge", midSideRangeFrom0To1, midSideRangeTo0To1, 0.005f, -60.0f },
        MappingCase { "mid/side inside off zone", midSideRangeFrom0To1, midSideRangeTo0To1, 0.0025f, -60.5f },
        MappingCase { "mid/side middle", midSideRangeFrom0To1, midSideRangeTo0To1, 0.5f, 0.0f },
        MappingCase { "mid/side +6", midSideRangeFrom0To1, midSideRangeTo0To1, 0.75f, 6.0f },
        MappingCase { "mid/side top", midSideRangeFrom0To1, midSideRangeTo0To1, 1.0f, 12.0f },
        MappingCase { "hpf inside off zone", hpfRangeFrom0To1, hpfRangeTo0To1, 0.0025f, 2.5f },
        MappingCase { "hpf off zone edge", hpfRangeFrom0To1, hpfRangeTo0To1, 0.005f, 5.0f },
        MappingCase { "hpf middle", hpfRangeFrom0To1, hpfRangeTo0To1, 0.5f, 100.0f },
        MappingCase { "hpf three quarters", hpfRangeFrom0To1, hpfRangeTo0To1, 0.75f, 100.0f * std::sqrt (5.0f) },
        MappingCase { "hpf top", hpfRangeFrom0To1, hpfRangeTo0To1, 1.0f, 500.0f },
        MappingCase { "lpf bottom", lpfRangeFrom0To1, lpfRangeTo0To1, 0.0f, 5.0f },
        MappingCase { "lpf middle", lpfRangeFrom0To1, lpfRangeTo0To1, 0.5f, 5000.0f },
        MappingCase { "lpf 10 kHz", lpfRangeFrom0To1, lpfRangeTo0To1, 0.7475f, 10000.0f },
        MappingCase { "lpf off", lpfRangeFrom0To1, lpfRangeTo0To1, 1.0f, 20000.0f }));

// Out-of-range inputs clamp to the range ends. For the low-pass, positions from 0.995 up already
// give 20000 Hz (Off), and values from 19999 Hz up map back to position 1.
TEST (RangeMapping, ValuesBeyondTheRangeGiveTheRangeEnds)
{
    EXPECT_EQ (ceilingRangeFrom0To1 (0, 1, -1.0f), -48.0f);
    EXPECT_EQ (ceilingRangeFrom0To1 (0, 1, 2.0f), 0.0f);
    EXPECT_EQ (ceilingRangeTo0To1 (0, 1, 10.0f), 1.0f);
    EXPECT_EQ (midSideRangeFrom0To1 (0, 1, -0.1f), -61.0f);
    EXPECT_EQ (midSideRangeFrom0To1 (0, 1, 3.0f), 12.0f);
    EXPECT_EQ (midSideRangeTo0To1 (0, 1, -100.0f), 0.0f);
    EXPECT_EQ (hpfRangeFrom0To1 (0, 1, 1.5f), 500.0f);
    EXPECT_EQ (hpfRangeTo0To1 (0, 1, -3.0f), 0.0f);
    EXPECT_EQ (lpfRangeFrom0To1 (0, 1, 0.995f), 20000.0f);
    EXPECT_EQ (lpfRangeFrom0To1 (0, 1, 0.999f), 20000.0f);
    EXPECT_EQ (lpfRangeTo0To1 (0, 1, 19999.0f), 1.0f);
    EXPECT_EQ (lpfRangeTo0To1 (0, 1, 1.0f), 0.0f);
}

TEST (RangeMapping, EveryPositionSurvivesARoundTrip)
{
    const std::pair<Mapping, Mapping> mappings[] = {
        { ceilingRangeFrom0To1, ceilingRangeTo0To1 },
        { midSideRangeFrom0To1, midSideRangeTo0To1 },
        { hpfRangeFrom0To1, hpfRangeTo0To1 },
        { lpfRangeFrom0To1, lpfRangeTo0To1 },
    };

    // 1001 positions, 0, 0.001, ..., 1, go to a value and back, and must land within 2e-5 of where
    // they started.
    for (int i = 0; i <= 1000; ++i)
    {
        const auto x = static_cast<float> (i) / 1000.0f;
        for (size_t m = 0; m < std::size (mappings); ++m)
        {
            const auto back = mappings[m].second (0, 1, mappings[m].first (0, 1, x));
            // The low-pass "Off" zone pins 0.995 and everything above it to the top.
            const auto expected = (m == 3 && x >= 0.995f) ? 1.0f : x;
            EXPECT_NEAR (back, expected, 2.0e-5f) << "mapping " << m << " at x = " << x;
        }
    }
}

//==============================================================================
class ParameterLayoutTest : public ::testing::Test
{
protected:
    // gtest constructs the fixture anew for each test, so every parameter starts at its default.
    VantorelliAudioProcessor processor;
};

// getParameters() must list exactly these parameters in this order. Each must be ranged, carry its
// ID and name, and sit at its normalised default both as default and as current value. Each must
// be automatable except Oversampling and have version hint 0.
TEST_F (ParameterLayoutTest, HostSeesFourteenParametersInItsOrderWithTheirDefaults)
{
    struct Expected
    {
        const char* id;
        const char* name;
        float normalisedDefault;
    };

    const Expected expected[] = {
        { "Bypass", "Bypass", 0.0f },       { "Input", "In", 0.5f },
        { "Output", "Out", 0.5f },          { "MidVolume", "Mid", 0.5f },
        { "SideVolume", "Side", 0.5f },     { "MSPostClip", "M/S Positioning", 0.0f },
        { "SafeLimiterMode", "Limiter Mode", 0.5f },
        { "Oversampling", "Oversampling", 0.0f },
        { "Ceiling", "Ceiling", 1.0f },     { "Drive", "Drive", 0.0f },
        { "ClipMode", "Mode", 0.0f },       { "DualMono", "Channel Mode (ignored in mono)", 0.0f },
        { "OutputHPF", "HPF", 0.0f },       { "OutputLPF", "LPF", 1.0f },
    };

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), static_cast<int> (std::size (expected)));

    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expected[i].id);
        // 100 characters is more than the longest name, so no name is cut short.
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_NEAR (p->getDefaultValue(), expected[i].normalisedDefault, 1.0e-6f) << expected[i].id;
        EXPECT_NEAR (p->getValue(), expected[i].normalisedDefault, 1.0e-6f) << expected[i].id;
        EXPECT_EQ (p->isAutomatable(), std::string (expected[i].id) != "Oversampling") << expected[i].id;
        EXPECT_EQ (p->getVersionHint(), 0);
    }
}

TEST_F (ParameterLayoutTest, GroupsAndChoiceListsAreThoseTheHostShows)
{
    // Passing false lists only the top-level groups, in tree order.
    const auto groups = processor.getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 4);
    const char* ids[] = { "general", "advanced", "clipping", "eq" };
    const char* names[] = { "General", "Advanced", "Clipping", "EQ" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (groups[i]->getID(), ids[i]);
        EXPECT_EQ (groups[i]->getName(), names[i]);
    }

    // Joins a choice parameter's options with commas; each ID given must name an
    // AudioParameterChoice, since the cast result is used unchecked.
    const auto choices = [this] (const char* id) {
        return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter (id))->choices.joinIntoString (",");
    };
    // The order fixes the indices: normalised 0 is Hard, the ClipMode default, and index 2 is
    // Tube.
    EXPECT_EQ (choices ("ClipMode"), "Hard,Soft,Tube,Tape,Diode,FET,Iron,Console,Exciter,Crush");
    EXPECT_EQ (choices ("Oversampling"), "ZERO,HQ,ULTRA");
    EXPECT_EQ (choices ("SafeLimiterMode"), "Off,Safe,Aggro");
    EXPECT_EQ (choices ("MSPostClip"), "Pre Clipping,Post Clipping");
    EXPECT_EQ (choices ("DualMono"), "Stereo,Dual Mono");

    EXPECT_EQ (processor.parameters.getParameter ("Input")->getLabel(), "dB");
    EXPECT_EQ (processor.parameters.getParameter ("OutputHPF")->getLabel(), "Hz");
    // Drive carries no unit label.
    EXPECT_EQ (processor.parameters.getParameter ("Drive")->getLabel(), "");
}

TEST_F (ParameterLayoutTest, TrackedOrderPutsInputAtBitZeroAndBypassAtBitThirteen)
{
    // The first tracked ID is Input and the last is Bypass, the positions the test name reads as
    // bits 0 and 13; every tracked ID must exist in the tree.
    EXPECT_STREQ (vantorelli::kTrackedParameterIds.front(), "Input");
    EXPECT_STREQ (vantorelli::kTrackedParameterIds.back(), "Bypass");

    for (const auto* id : vantorelli::kTrackedParameterIds)
        EXPECT_NE (processor.parameters.getParameter (id), nullptr) << id;
}
} // namespace
