// A host that inserts the plug-in and sets values on it without restoring a state, as a script
// that adds and sets up a plug-in does, or a host's automation or parameter snapshot: the new
// instance still starts from its default preset, and the host's values stand over it, in the
// plug-in and in what the host sees.

#include "common/ParameterIds.h"
#include "tests/hosting/BareVst3Host.h"
#include "tests/hosting/HostingSupport.h"
#include "tests/support/MessagePump.h"

#include "tools/render/host/ParameterAssignment.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace vantorelli::test
{
namespace
{
    int maskOf (std::initializer_list<const char*> ids)
    {
        int mask = 0;
        for (size_t i = 0; i < kTrackedParameterIds.size(); ++i)
            for (const auto* id : ids)
                if (juce::String (kTrackedParameterIds[i]) == id)
                    mask |= 1 << i;

        return mask;
    }

    const int driveAndCeiling = maskOf ({ "Drive", "Ceiling" });

    enum class When { beforePreparation, afterPreparation };

    std::string nameOf (const ::testing::TestParamInfo<When>& testInfo)
    {
        return testInfo.param == When::beforePreparation ? "BeforePreparation" : "AfterPreparation";
    }

    //==============================================================================
    // JUCE's own VST3 host: its parameter calls reach the plug-in's controller on its message loop.
    class HostedNewInstanceTest : public ::testing::TestWithParam<When>
    {
    };

    TEST_P (HostedNewInstanceTest, ValuesTheHostSetsStandOverTheDefaultPreset)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;
        auto* drive = host::findParameterById (plugin, "Drive");
        auto* ceiling = host::findParameterById (plugin, "Ceiling");
        ASSERT_TRUE (drive != nullptr && ceiling != nullptr);

        const auto setValues = [&]
        {
            drive->setValue (0.9f);
            ceiling->setValue (0.25f);
        };

        if (GetParam() == When::beforePreparation)
        {
            setValues();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return savedStateAttribute (plugin, "dirtyMaskA").getIntValue() == driveAndCeiling; }, 20000))
                << "the host's values reach the plug-in";
            EXPECT_EQ (savedStateAttribute (plugin, "presetKeyA"), "") << "no default preset before the preparation";
            plugin.prepareToPlay (48000.0, 512);
        }
        else
        {
            plugin.prepareToPlay (48000.0, 512);
            setValues();
        }

        // The plug-in loads its default preset on its own message thread, once the preparation
        // has armed it; the host's values reach it on the host's.
        ASSERT_TRUE (pumpMessagesUntil ([&]
        {
            return savedStateAttribute (plugin, "presetKeyA") == "Factory/Default"
                && savedStateAttribute (plugin, "dirtyMaskA").getIntValue() == driveAndCeiling;
        }, 20000)) << "the default preset under the host's values";

        EXPECT_FLOAT_EQ (drive->getValue(), 0.9f) << "what the host sees";
        EXPECT_FLOAT_EQ (ceiling->getValue(), 0.25f) << "what the host sees";

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        const auto component = componentStateIn (state);
        EXPECT_FLOAT_EQ (slotValueInComponentState (component, "A", "Drive"), 90.0f);
        EXPECT_EQ (attributeOfComponentState (component, "presetKeyB"), "Factory/Default");
        EXPECT_EQ (attributeOfComponentState (component, "dirtyA"), "1");
        plugin.releaseResources();
    }

    INSTANTIATE_TEST_SUITE_P (When, HostedNewInstanceTest, ::testing::Values (When::beforePreparation, When::afterPreparation), nameOf);

    //==============================================================================
    // A host written against the VST3 interfaces alone sets values on the controller and queues
    // them for the next block, as it does for a plug-in it has just inserted; the plug-in's message
    // thread runs beside it.
    class BareHostNewInstanceTest : public ::testing::TestWithParam<When>
    {
    };

    TEST_P (BareHostNewInstanceTest, ValuesTheHostSetsStandOverTheDefaultPresetAndTheHostIsSentNothingForThem)
    {
        BareVst3Host host (builtBundle());
        ASSERT_EQ (host.error, "");
        auto& controller = host.controller();

        std::vector<std::pair<Steinberg::Vst::ParamID, double>> values;
        for (const auto& parameter : host.parameters())
        {
            if (parameter.name == "Drive")
                values.emplace_back (parameter.id, 0.9);
            else if (parameter.name == "Ceiling")
                values.emplace_back (parameter.id, 0.25);
            else if (parameter.name == "Mode")
                values.emplace_back (parameter.id, 2.0 / 9.0);
        }
        ASSERT_EQ (values.size(), 3u);

        // Set on the controller before or after the activation, and queued for the first block.
        const auto whenBefore = GetParam() == When::beforePreparation;
        if (! whenBefore)
            host.activate (BareVst3Host::Restore::nothing);
        for (const auto& [id, value] : values)
            controller.setParamNormalized (id, value);
        if (whenBefore)
            host.activate (BareVst3Host::Restore::nothing);
        host.process ({ values[0], values[1], values[2] }, false);

        juce::MemoryBlock component;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (attributeOfComponentState (component = host.componentState(), "presetKeyA") != "Factory/Default"
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        ASSERT_EQ (attributeOfComponentState (component, "presetKeyA"), "Factory/Default") << "the default preset is loaded";
        EXPECT_EQ (attributeOfComponentState (component, "dirtyMaskA").getIntValue(), maskOf ({ "Drive", "Ceiling", "ClipMode" }));
        EXPECT_FLOAT_EQ (slotValueInComponentState (component, "A", "Drive"), 90.0f);
        EXPECT_FLOAT_EQ (slotValueInComponentState (component, "A", "ClipMode"), 2.0f);

        const auto edits = host.componentHandler().edits();
        for (const auto& [id, value] : values)
        {
            EXPECT_EQ (std::count (edits.begin(), edits.end(), id), 0) << "parameter " << id << " was edited by the plug-in";
            EXPECT_NEAR (controller.getParamNormalized (id), value, 1.0e-6) << "parameter " << id;
        }
    }

    INSTANTIATE_TEST_SUITE_P (When, BareHostNewInstanceTest, ::testing::Values (When::beforePreparation, When::afterPreparation), nameOf);
} // namespace
} // namespace vantorelli::test
