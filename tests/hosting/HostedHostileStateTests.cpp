#include "tests/hosting/HostingSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/unit/HostileStateCases.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

// The table of hostile chunks and preset folders, this time against the built VST3 as a host
// runs it: a new instance, the chunk through the host's state call, preparation at 48 kHz with
// 512-sample blocks and the editor (which load the default preset), and the state it then writes.

namespace vantorelli::test
{
namespace
{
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

    class HostedHostileStateTest : public ::testing::TestWithParam<hostile::Case>
    {
    };

    TEST_P (HostedHostileStateTest, NeitherHangsNorBreaksTheStateNorReachesOutside)
    {
        const auto& c = GetParam();
        const hostile::Sandbox sandbox { juce::File (juce::String (std::getenv ("XDG_CONFIG_HOME"))).getNonexistentChildFile ("case", "") };
        ASSERT_TRUE (sandbox.appData.createDirectory().wasOk());
        // The plug-in finds its folders through the environment, so each case points it at its own.
        const ScopedEnv config ("XDG_CONFIG_HOME", sandbox.appData.getFullPathName().toRawUTF8());

        if (c.arrange && c.phase == hostile::Phase::beforeInstance)
            c.arrange (sandbox);

        auto outsideBefore = hostile::describeTree (sandbox.outside());
        juce::MemoryBlock written;

        {
            const hostile::PipeReaderWatch pipes (sandbox.appData);
            {
                const auto loaded = loadBuiltPlugin();
                ASSERT_TRUE (loaded);
                auto& plugin = *loaded.instance;

                if (c.arrange && c.phase == hostile::Phase::afterInstance)
                {
                    c.arrange (sandbox);
                    outsideBefore = hostile::describeTree (sandbox.outside());
                }

                // The chunk arrives before playback is prepared, as when a project opens, so the
                // default preset's timer cannot interleave with it.
                if (c.chunk)
                {
                    // A sound project first, so that a chunk's effect can be seen.
                    const auto start = hostStateAround (hostile::chunkWithSlot (hostile::presetDocument (hostile::param ("Drive", "33"))));
                    plugin.setStateInformation (start.getData(), static_cast<int> (start.getSize()));
                    host::pumpMessagesFor (20);
                    const auto before = hostValues (plugin);
                    ASSERT_EQ (host::findParameterById (plugin, "Drive")->getCurrentValueAsText(), "33.00");

                    const auto state = hostStateAround (c.chunk());
                    plugin.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                    host::pumpMessagesFor (20);

                    if (c.drive.has_value())
                        EXPECT_EQ (host::findParameterById (plugin, "Drive")->getCurrentValueAsText(), juce::String (*c.drive, 2));
                    else
                        EXPECT_EQ (hostValues (plugin), before) << "a refused chunk changes nothing";
                }

                plugin.prepareToPlay (48000.0, 512);

                // Opening the editor makes the default preset's one attempt at once, if the
                // preparation's timer has not made it yet.
                if (auto editor = std::unique_ptr<juce::AudioProcessorEditor> (plugin.createEditorIfNeeded()))
                    host::pumpMessagesFor (20);
                else
                    ADD_FAILURE() << "no editor";

                plugin.getStateInformation (written);
                plugin.releaseResources();
            }
            EXPECT_FALSE (pipes.sawReader()) << "read a pipe";
        }

        // The host learns of parameter changes the plug-in makes itself (the default preset) only
        // later, but of a restored state at once: what was written is judged in a fresh instance.
        EXPECT_LT (componentStateIn (written).getSize(), hostile::maxWrittenChunkBytes);
        const auto restored = loadBuiltPlugin();
        ASSERT_TRUE (restored);
        restored.instance->setStateInformation (written.getData(), static_cast<int> (written.getSize()));
        EXPECT_TRUE (allValid (hostValues (*restored.instance)));

        if (! c.chunk && c.drive.has_value())
        {
            EXPECT_EQ (host::findParameterById (*restored.instance, "Drive")->getCurrentValueAsText(), juce::String (*c.drive, 2));
        }

        // Whatever the plug-in writes, it restores: writing again gives the same state.
        juce::MemoryBlock rewritten;
        restored.instance->getStateInformation (rewritten);
        EXPECT_EQ (componentStateIn (rewritten), componentStateIn (written));

        EXPECT_EQ (hostile::describeTree (sandbox.outside()), outsideBefore);
    }

    INSTANTIATE_TEST_SUITE_P (Table, HostedHostileStateTest, ::testing::ValuesIn (hostile::cases()),
                              [] (const auto& testInfo) { return hostile::testName (testInfo.param); });
} // namespace
} // namespace vantorelli::test
