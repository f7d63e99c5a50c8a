#include "tests/hosting/HostingSupport.h"
#include "tests/unit/HostileStateCases.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// The table of hostile chunks and preset folders, this time against the built VST3 as a host
// runs it: a new instance, preparation at 48 kHz with 512-sample blocks (which loads the
// default preset), the chunk through the host's state call, and the state it then writes.

namespace vantorelli::test
{
namespace
{
    // A component state as JUCE's VST3 host hands it over.
    juce::MemoryBlock hostStateAround (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        return block;
    }

    // The plug-in's own chunk inside a state the host wrote.
    juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock component;
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
            if (const auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
    {
        std::vector<float> values;
        for (const auto* parameter : plugin.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    bool allValid (const std::vector<float>& values)
    {
        for (const auto value : values)
            if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
                return false;

        return true;
    }

    // The plug-in finds its folders through the environment, so each case points it at its own.
    class ScopedConfigFolder
    {
    public:
        explicit ScopedConfigFolder (const juce::File& folder) : previous (std::getenv ("XDG_CONFIG_HOME"))
        {
            setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedConfigFolder() { setenv ("XDG_CONFIG_HOME", previous.toRawUTF8(), 1); }

    private:
        const juce::String previous;
    };

    class HostedHostileStateTest : public ::testing::TestWithParam<hostile::Case>
    {
    };

    TEST_P (HostedHostileStateTest, NeitherHangsNorBreaksTheStateNorReachesOutside)
    {
        const auto& c = GetParam();
        const hostile::Sandbox sandbox { juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME"))).getNonexistentChildFile ("case", "") };
        ASSERT_TRUE (sandbox.appData.createDirectory().wasOk());
        const ScopedConfigFolder config (sandbox.appData);

        if (c.arrange && c.phase == hostile::Phase::beforeInstance)
            c.arrange (sandbox);

        auto outsideBefore = hostile::describeTree (sandbox.outside());
        juce::MemoryBlock written;
        std::vector<float> saved;

        {
            const hostile::Deadline deadline (sandbox.appData, hostile::caseDeadline);
            {
                const auto loaded = loadBuiltPlugin();
                ASSERT_TRUE (loaded);
                auto& plugin = *loaded.instance;

                if (c.arrange && c.phase == hostile::Phase::afterInstance)
                {
                    c.arrange (sandbox);
                    outsideBefore = hostile::describeTree (sandbox.outside());
                }

                plugin.prepareToPlay (48000.0, 512);
                host::pumpMessagesFor (50);

                if (! c.chunk && c.drive.has_value())
                    EXPECT_EQ (host::findParameterById (plugin, "Drive")->getCurrentValueAsText(), juce::String (*c.drive, 2));

                if (c.chunk)
                {
                    ASSERT_TRUE (host::setParameterFromText (plugin, "Drive", "33").wasOk());
                    host::pumpMessagesFor (20);
                    const auto before = hostValues (plugin);

                    const auto state = hostStateAround (c.chunk());
                    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    host::pumpMessagesFor (20);

                    if (c.drive.has_value())
                        EXPECT_EQ (host::findParameterById (plugin, "Drive")->getCurrentValueAsText(), juce::String (*c.drive, 2));
                    else
                        EXPECT_EQ (hostValues (plugin), before) << "a refused chunk changes nothing";
                }

                EXPECT_TRUE (allValid (hostValues (plugin)));
                plugin.getStateInformation (written);
                saved = hostValues (plugin);
                plugin.releaseResources();
            }
            EXPECT_FALSE (deadline.expired()) << "hung";
        }

        // What the plug-in writes holds only what it defines, and restores as it was.
        EXPECT_LT (componentStateIn (written).getSize(), hostile::maxWrittenChunkBytes);
        const auto restored = loadBuiltPlugin();
        ASSERT_TRUE (restored);
        restored.instance->setStateInformation (written.getData(), static_cast<int> (written.getSize()));
        host::pumpMessagesFor (20);
        EXPECT_EQ (hostValues (*restored.instance), saved);

        EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
    }

    INSTANTIATE_TEST_SUITE_P (Table, HostedHostileStateTest, ::testing::ValuesIn (hostile::cases()),
                              [] (const auto& info) { return hostile::testName (info.param); });
} // namespace
} // namespace vantorelli::test
