// The host value table against the built VST3 with the plug-in's window open, as when a user
// watches the window while a broken automation lane or controller script plays: each value comes
// in through the host's parameter call with the transport stopped (the edit controller, then the
// next block's parameter queue), or with the transport playing through a block's parameter queue
// on the audio thread, which is then the only way into the plug-in (JUCE's wrapper leaves the
// parameters to the audio thread while the host plays). Every call returns, the
// host's view reads back the value the parameter holds (JUCE's host reads the edit controller's
// values when the plug-in asks it to), and each control shows that value: a turn of the mouse
// wheel on a knob lands where the same turn lands from that value set the ordinary way, and a
// click on the bypass button switches it away from it.

#include "common/ParameterIds.h"
#include "tests/hosting/HostedWindow.h"
#include "tests/hosting/HostingSupport.h"
#include "tests/support/BareXServer.h"
#include "tests/support/CaseTable.h"
#include "tests/support/HangGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/HostileStateCases.h"

#include "tools/render/host/ParameterAssignment.h"

#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorelli::test
{
namespace
{
    // Before JUCE opens its display: it reads these atoms once, then.
    const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

    enum class Route
    {
        hostCall,          // the host's parameter call on its message thread, a block after it
        audioThreadPlaying // the host's parameter call and a block on the audio thread, playing
    };

    struct PlayingTransport : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo position;
            position.setIsPlaying (true);
            return position;
        }
    };

    std::string wayName (Route route)
    {
        return route == Route::hostCall ? "by the host's call" : "by the audio thread while playing";
    }

    using WindowCase = RowByWay<HostValueCase, Route>;

    // Centres of the controls in the editor's 752 x 480 base layout, shown at 100 %.
    std::optional<juce::Point<int>> knobCentre (const juce::String& id)
    {
        if (id == "Input") return juce::Point<int> { 156 + 20, 96 + 100 };
        if (id == "Output") return juce::Point<int> { 556 + 20, 96 + 100 };
        if (id == "MidVolume") return juce::Point<int> { 240 + 32, 336 + 32 };
        if (id == "SideVolume") return juce::Point<int> { 448 + 32, 336 + 32 };
        if (id == "Ceiling") return juce::Point<int> { 384 + 64, 112 + 64 };
        if (id == "Drive") return juce::Point<int> { 240 + 64, 112 + 64 };
        if (id == "ClipMode") return juce::Point<int> { 224 + 154, 280 + 12 };
        if (id == "OutputHPF") return juce::Point<int> { 144 + 32, 336 + 32 };
        if (id == "OutputLPF") return juce::Point<int> { 544 + 32, 336 + 32 };
        return std::nullopt;
    }

    const juce::Point<int> bypassButtonCentre { 752 - 98 + 25, 15 + 17 };

    // The plug-in's ID of a parameter the host sees; the wrapper adds one of its own.
    juce::String idOf (juce::AudioPluginInstance& plugin, juce::AudioProcessorParameter& parameter)
    {
        for (const auto* id : kTrackedParameterIds)
            if (host::findParameterById (plugin, id) == &parameter)
                return id;

        return "the host's bypass";
    }

    void processBlock (juce::AudioPluginInstance& plugin)
    {
        auto audio = makeSine (2, 512, 48000.0, 997.0, 0.5f);
        juce::MidiBuffer midi;
        plugin.processBlock (audio, midi);
    }

    bool near (float a, float b, float tolerance) { return std::abs (a - b) <= tolerance; }

    class HostedHostValueWindowTest : public ::testing::TestWithParam<WindowCase>
    {
    protected:
        void SetUp() override
        {
            if (! fakeInputAvailable())
                GTEST_SKIP() << "no X display";

            // Other tests' windows come and go on the same display while JUCE walks the window tree.
            ignoreXErrors();

            loaded = loadBuiltPlugin();
            ASSERT_TRUE (loaded);
            loaded.instance->prepareToPlay (48000.0, 512);
            if (GetParam().way == Route::audioThreadPlaying)
                loaded.instance->setPlayHead (&transport);
            window = std::make_unique<OpenEditor> (*loaded.instance);
            ASSERT_NE (window->editor, nullptr);
        }

        void TearDown() override
        {
            window.reset();
            if (loaded)
                loaded.instance->releaseResources();
        }

        juce::AudioPluginInstance& plugin() { return *loaded.instance; }

        // The ordinary way: the host's call on its message thread, then a block (which brings the
        // value to the plug-in while the transport plays).
        void setByHost (juce::AudioProcessorParameter& parameter, float value)
        {
            parameter.setValue (value);
            processBlock (plugin());
        }

        // The host's call alone, or the host's call and a block on the audio thread.
        void send (juce::AudioProcessorParameter& parameter, float value, Route route)
        {
            if (route == Route::hostCall)
                parameter.setValue (value);
            else
                std::thread ([&] { parameter.setValue (value); processBlock (plugin()); }).join();
        }

        // The host's loop runs until its view of the parameter reads `value`.
        bool hostReads (juce::AudioProcessorParameter& parameter, float value, float tolerance)
        {
            return pumpMessagesUntil ([&] { return near (parameter.getValue(), value, tolerance); }, 5000);
        }

        // One turn of the wheel on a knob, towards the middle of its travel from `from`; the
        // value the host then hears.
        float turnOnce (juce::AudioProcessorParameter& parameter, juce::Point<int> knob, float from)
        {
            fakeWheel (window->editor->getWindowHandle(), knob.x, knob.y, from >= 0.5f ? 1 : -1);
            pumpMessagesUntil ([&] { return parameter.getValue() != from; }, 5000);
            return parameter.getValue();
        }

        PlayingTransport transport;
        host::LoadedPlugin loaded;
        std::unique_ptr<OpenEditor> window;
    };

    TEST_P (HostedHostValueWindowTest, EveryCallReturnsAndTheWindowAndTheHostShowTheValueHeld)
    {
        const auto& c = GetParam();

        // The plug-in's Bypass last: switched on, its veil lies over the knobs.
        auto* bypass = host::findParameterById (plugin(), "Bypass");
        ASSERT_NE (bypass, nullptr);
        std::vector<juce::AudioProcessorParameter*> parameters;
        for (auto* parameter : plugin().getParameters())
            if (parameter != bypass)
                parameters.push_back (parameter);
        parameters.push_back (bypass);
        ASSERT_EQ (parameters.size(), 15u);

        for (auto* parameter : parameters)
        {
            const auto id = idOf (plugin(), *parameter);
            const auto tolerance = heldOnlyApproximately (c.row, *parameter) ? 1.0e-4f : 1.0e-6f;
            const HangGuard guard (std::string (c.row.name) + " sent to " + id.toStdString());

            const auto sound = soundValueFor (*parameter);
            setByHost (*parameter, sound);
            ASSERT_TRUE (hostReads (*parameter, sound, 1.0e-6f)) << id;
            const auto held = expectedValue (c.row, *parameter, parameter->getValue());

            // The host's call is answered before any block brings the value to the audio thread.
            send (*parameter, c.row.sent, c.way);
            EXPECT_TRUE (hostReads (*parameter, held, tolerance)) << id << " reads " << parameter->getValue() << ", not " << held;
            if (c.way == Route::hostCall)
            {
                processBlock (plugin());
                EXPECT_TRUE (hostReads (*parameter, held, tolerance)) << id << " after a block";
            }
            host::dispatchPendingMessages();

            if (const auto knob = knobCentre (id))
            {
                const auto turnedFromSent = turnOnce (*parameter, *knob, held);
                ASSERT_NE (turnedFromSent, held) << "the wheel did not reach " << id;
                setByHost (*parameter, held);
                ASSERT_TRUE (hostReads (*parameter, held, tolerance)) << id;
                EXPECT_EQ (turnedFromSent, turnOnce (*parameter, *knob, held)) << id;
            }
            else if (parameter == bypass)
            {
                window->click (bypassButtonCentre, 0);
                EXPECT_TRUE (hostReads (*parameter, 1.0f - held, 0.0f)) << "the bypass button showed " << (held < 0.5f ? "on" : "off");
            }
        }
    }

    INSTANTIATE_TEST_SUITE_P (Table, HostedHostValueWindowTest,
                              ::testing::ValuesIn (everyRowByEveryWay (hostValueCases, { Route::hostCall, Route::audioThreadPlaying })),
                              [] (const auto& testInfo) { return hostile::testNameFrom (describe (testInfo.param)); });
} // namespace
} // namespace vantorelli::test
