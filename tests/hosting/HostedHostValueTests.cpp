#include "common/ParameterIds.h"
#include "tests/hosting/HostingSupport.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/HostileStateCases.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <cmath>
#include <map>
#include <string>

// The host value table against the built VST3 as a host runs it: every parameter set to a sound
// value, then to the table's value through the host's parameter call, audio processed, the state
// saved and reopened in a fresh instance.

namespace vantorelli::test
{
namespace
{
    class HostedHostValueTest : public ::testing::TestWithParam<HostValueCase>
    {
    };

    void process (juce::AudioPluginInstance& plugin, int blocks)
    {
        auto audio = makeSine (2, 512, 48000.0, 997.0, 0.5f);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocks; ++block)
        {
            auto buffer = audio;
            plugin.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) <= 64.0f);
        }
    }

    TEST_P (HostedHostValueTest, EveryParameterKeepsASoundValueIntoTheReopenedProject)
    {
        const auto& c = GetParam();

        juce::MemoryBlock written;
        std::map<std::string, float> expected;
        {
            const auto loaded = loadBuiltPlugin();
            ASSERT_TRUE (loaded);
            auto& plugin = *loaded.instance;
            // Preparation arms the default preset's one attempt, which the plug-in makes on its own
            // message thread while no window gives it the host's: it is made before the host's values.
            plugin.prepareToPlay (48000.0, 512);
            ASSERT_TRUE (pumpMessagesUntil ([&] { return savedStateAttribute (plugin, "presetKeyA") == "Factory/Default"; }, 60000));
            process (plugin, 2);

            for (const auto* id : kTrackedParameterIds)
            {
                auto* parameter = host::findParameterById (plugin, id);
                ASSERT_NE (parameter, nullptr) << id;
                const auto sound = soundValueFor (*parameter);
                parameter->setValue (sound);
                expected[id] = expectedValue (c, *parameter, sound);
            }
            process (plugin, 2);

            // The table's value on every parameter the host sees, the wrapper's own included.
            for (auto* parameter : plugin.getParameters())
                parameter->setValue (c.sent);
            process (plugin, 8);

            plugin.getStateInformation (written);
            plugin.releaseResources();
        }

        const auto reopened = loadBuiltPlugin();
        ASSERT_TRUE (reopened);
        auto& plugin = *reopened.instance;
        plugin.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
        host::pumpMessagesFor (20);

        for (const auto& [id, value] : expected)
        {
            EXPECT_NEAR (host::findParameterById (plugin, id)->getValue(), value, 1.0e-4f) << id;
        }
        for (auto* parameter : plugin.getParameters())
        {
            const auto value = parameter->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (64);
        }

        // The reopened project saves the same state again.
        plugin.prepareToPlay (48000.0, 512);
        process (plugin, 2);
        juce::MemoryBlock rewritten;
        plugin.getStateInformation (rewritten);
        plugin.releaseResources();
        EXPECT_EQ (componentStateIn (rewritten), componentStateIn (written));
    }

    INSTANTIATE_TEST_SUITE_P (Table, HostedHostValueTest, ::testing::ValuesIn (hostValueCases),
                              [] (const auto& testInfo) { return hostile::testNameFrom (testInfo.param.name); });
} // namespace
} // namespace vantorelli::test
