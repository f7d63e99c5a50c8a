/*
 * Loads the built VST3 bundle into the host and checks what it reports about itself: the
 * description's format, name, maker, version, effect category and two-channel buses, the
 * instance's name, and its default stereo-in, stereo-out layout. The layout test is parameterised
 * over a table of cases, each naming an input and an output channel set and whether the plug-in
 * accepts that pair. Each case loads a fresh instance.
 */
#include "tests/hosting/HostingSupport.h"

namespace vantorelli::test
{
namespace
{
    TEST (HostedIdentity, DescriptionNamesTheProductAndItsMaker)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        const auto& description = loaded.description;

        EXPECT_EQ (description.pluginFormatName, "VST3");
        EXPECT_EQ (description.name, "VANTORELLI");
        EXPECT_EQ (description.manufacturerName, "Norvix");
        EXPECT_EQ (description.version, "1.5.4");
        EXPECT_FALSE (description.isInstrument);
        EXPECT_EQ (description.numInputChannels, 2);
        EXPECT_EQ (description.numOutputChannels, 2);

        // The category is a '|'-separated list such as "Fx|Distortion". Each part is checked on
        // its own, so extra or reordered parts still pass.
        const auto categories = juce::StringArray::fromTokens (description.category, "|", "");
        EXPECT_TRUE (categories.contains ("Fx")) << description.category;
        EXPECT_TRUE (categories.contains ("Distortion")) << description.category;

        EXPECT_EQ (loaded.instance->getName(), "VANTORELLI");
    }

    TEST (HostedIdentity, StartsWithStereoInAndOut)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);

        EXPECT_EQ (loaded.instance->getBusesLayout(), host::makeSymmetricLayout (juce::AudioChannelSet::stereo()));
    }

    struct LayoutCase
    {
        const char* label;
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
        bool accepted;
    };

    // Gives googletest the case's label when it prints a parameter, instead of the struct's raw
    // bytes.
    void PrintTo (const LayoutCase& layoutCase, std::ostream* stream) { *stream << layoutCase.label; }

    class HostedBusLayouts : public ::testing::TestWithParam<LayoutCase>
    {
    };

    TEST_P (HostedBusLayouts, AcceptsOnlyMatchingMonoOrStereo)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (GetParam().input);
        layout.outputBuses.add (GetParam().output);

        EXPECT_EQ (loaded.instance->checkBusesLayoutSupported (layout), GetParam().accepted);
    }

    // The label also names each instantiated test, as in
    // Layouts/HostedBusLayouts.AcceptsOnlyMatchingMonoOrStereo/MonoToStereo. Labels must stay
    // unique and use only letters, digits and underscores.
    INSTANTIATE_TEST_SUITE_P (
        Layouts,
        HostedBusLayouts,
        ::testing::Values (LayoutCase { "MonoToMono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true },
                           LayoutCase { "StereoToStereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
                           LayoutCase { "MonoToStereo", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
                           LayoutCase { "StereoToMono", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false },
                           LayoutCase { "SurroundToSurround", juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false }),
        [] (const auto& testInfo) { return std::string (testInfo.param.label); });
} // namespace
} // namespace vantorelli::test
