// The host value table against the built VST3 in a host written against the VST3 interfaces
// alone, which does only what a host must: a host that answers the plug-in's request to read the
// values again by setting the value it sent once more, and a host that, while it plays, sets a
// value on the controller and queues it for the next block, and hands the plug-in's output
// changes on to nobody. Every parameter the host sees is sent each value of the table, the
// wrapper's own bypass included.

#include "tests/hosting/BareVst3Host.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/HostileStateCases.h"

#include <map>
#include <string>

namespace vantorelli::test
{
namespace
{
    ParameterShape shapeOf (const BareVst3Host::Parameter& parameter)
    {
        return { parameter.stepCount > 0 ? parameter.stepCount + 1 : 0, parameter.defaultValue };
    }

    double tolerance (const HostValueCase& c, const ParameterShape& shape)
    {
        return heldOnlyApproximately (c, shape) ? 1.0e-4 : 1.0e-6;
    }

    class BareHostValueTest : public ::testing::TestWithParam<HostValueCase>
    {
    };

    // A host that does not play hands each parameter it sees a sound value and runs `check` on it.
    template <typename Check>
    void forEachParameter (BareVst3Host& host, const HostValueCase& c, Check&& check)
    {
        ASSERT_EQ (host.error, "");
        ASSERT_EQ (host.parameters().size(), 15u);
        auto& controller = host.controller();

        for (const auto& parameter : host.parameters())
        {
            const auto shape = shapeOf (parameter);
            const HangGuard guard (std::string (c.name) + " sent to " + parameter.name);

            const auto sound = soundValueFor (shape);
            controller.setParamNormalized (parameter.id, sound);
            ASSERT_NEAR (controller.getParamNormalized (parameter.id), sound, 1.0e-6) << parameter.name;

            check (parameter, shape, sound);
        }
    }

    // The host sets a value, handling each request to read the values again that the plug-in
    // makes with `onRequest` (given the request's number, from 1); how many requests came.
    template <typename OnRequest>
    int setAnsweringRequests (BareVst3Host& host, Steinberg::Vst::ParamID id, double value, OnRequest&& onRequest)
    {
        auto& handler = host.componentHandler();
        int requests = 0;
        handler.deepest = 0;
        handler.onRestart = [&] (Steinberg::int32) { onRequest (++requests); };
        host.controller().setParamNormalized (id, value);
        handler.onRestart = nullptr;
        return requests;
    }

    // The plug-in asks for the values to be read again when the controller held another value than
    // the host sent, never from inside the host's handling of such a request, where this host sets
    // the same value again (set, refuse, ask, set, and so on until the stack runs out), and a few
    // times in all, not forever, however often the host sets it again.
    TEST_P (BareHostValueTest, AHostSettingTheValueAgainOnEachRestartIsAskedAFewTimesInTurnAndReadsTheValueHeld)
    {
        const auto& c = GetParam();
        BareVst3Host host (builtBundle());
        auto& controller = host.controller();

        forEachParameter (host, c, [&] (const BareVst3Host::Parameter& parameter, const ParameterShape& shape, float sound)
        {
            const auto requests = setAnsweringRequests (host, parameter.id, c.sent,
                                                        [&] (int) { controller.setParamNormalized (parameter.id, c.sent); });

            EXPECT_EQ (host.componentHandler().deepest, isRefused (c, shape) ? 1 : 0) << parameter.name << ": requests nested";
            EXPECT_EQ (requests, isRefused (c, shape) ? 4 : 0) << parameter.name << ": requests";
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), expectedValue (c, shape, sound), tolerance (c, shape)) << parameter.name;
        });
    }

    // A host that, asked to read the values again, reads every value into its own view and then,
    // the first time, sets its value once more: the refusal it makes inside its handler is
    // answered after the handler has returned, never from inside it, so that its view ends on
    // the value the controller holds.
    TEST_P (BareHostValueTest, AHostSettingItsValueAgainWhileItReadsTheValuesBackEndsSeeingTheValueHeld)
    {
        const auto& c = GetParam();
        BareVst3Host host (builtBundle());
        auto& controller = host.controller();

        forEachParameter (host, c, [&] (const BareVst3Host::Parameter& parameter, const ParameterShape& shape, float sound)
        {
            std::map<Steinberg::Vst::ParamID, double> view;
            view[parameter.id] = c.sent;
            const auto requests = setAnsweringRequests (host, parameter.id, c.sent, [&] (int request)
            {
                for (const auto& each : host.parameters())
                    view[each.id] = controller.getParamNormalized (each.id);

                if (request == 1)
                {
                    view[parameter.id] = c.sent;
                    controller.setParamNormalized (parameter.id, c.sent);
                }
            });

            const auto held = expectedValue (c, shape, sound);
            EXPECT_EQ (host.componentHandler().deepest, isRefused (c, shape) ? 1 : 0) << parameter.name << ": requests nested";
            EXPECT_EQ (requests, isRefused (c, shape) ? 2 : 0) << parameter.name << ": requests";
            EXPECT_NEAR (view[parameter.id], held, tolerance (c, shape)) << parameter.name << ": the host's view";
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), held, tolerance (c, shape)) << parameter.name;
        });
    }

    constexpr auto playing = true;

    // A host that plays hands each parameter it sees a sound value, through the controller and a
    // block, and then runs `check` on it.
    template <typename Check>
    void forEachParameterWhilePlaying (const HostValueCase& c, Check&& check)
    {
        BareVst3Host host (builtBundle());
        ASSERT_EQ (host.error, "");
        ASSERT_EQ (host.parameters().size(), 15u);
        host.activate();
        host.process ({}, playing);
        auto& controller = host.controller();

        for (const auto& parameter : host.parameters())
        {
            const auto shape = shapeOf (parameter);
            const HangGuard guard (std::string (c.name) + " sent to " + parameter.name);

            const auto sound = soundValueFor (shape);
            controller.setParamNormalized (parameter.id, sound);
            host.process ({ { parameter.id, sound } }, playing);
            ASSERT_NEAR (controller.getParamNormalized (parameter.id), sound, 1.0e-6) << parameter.name;

            check (host, parameter, shape, sound);

            controller.setParamNormalized (parameter.id, sound);
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), sound, 1.0e-6) << parameter.name << " set again";
            host.process ({ { parameter.id, sound } }, playing);
        }
    }

    // A block reports a refused value as the output change of the value held, and no value the
    // host set as sent.
    void expectTheBlockReports (const std::map<Steinberg::Vst::ParamID, double>& reported, const BareVst3Host::Parameter& parameter,
                                bool refused, double held)
    {
        const auto change = reported.find (parameter.id);
        if (refused)
        {
            ASSERT_NE (change, reported.end()) << parameter.name << ": the block reports no change";
            EXPECT_NEAR (change->second, held, 1.0e-6) << parameter.name << ": the block reports";
        }
        else
        {
            EXPECT_EQ (change, reported.end()) << parameter.name << ": the block reports a value the host set";
        }
    }

    // While the host plays, the audio thread sets the parameter from the block's queue, so the
    // controller holds at once what the parameter will hold, and the block reports a refused value
    // as the output change of the value held. The host's next value is newer than that report.
    TEST_P (BareHostValueTest, WhileTheHostPlaysTheControllerHoldsWhatTheParameterWillHoldAndTheBlockReportsARefusal)
    {
        const auto& c = GetParam();
        forEachParameterWhilePlaying (c, [&] (BareVst3Host& host, const BareVst3Host::Parameter& parameter, const ParameterShape& shape, float sound)
        {
            auto& controller = host.controller();
            const auto held = expectedValue (c, shape, sound);

            controller.setParamNormalized (parameter.id, c.sent);
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), held, tolerance (c, shape)) << parameter.name << " before the block";

            expectTheBlockReports (host.process ({ { parameter.id, c.sent } }, playing), parameter, isRefused (c, shape), held);
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), held, tolerance (c, shape)) << parameter.name << " after the block";
        });
    }

    // While the host plays, it sets another sound value and then the table's value on the
    // controller, and queues both for the next block: the controller and the processor end on
    // one value, the one the block reports for a refusal.
    TEST_P (BareHostValueTest, WhileTheHostPlaysAValueAndThenTheTablesValueInOneBlockLeaveTheControllerAndTheProcessorOnOneValue)
    {
        const auto& c = GetParam();
        forEachParameterWhilePlaying (c, [&] (BareVst3Host& host, const BareVst3Host::Parameter& parameter, const ParameterShape& shape, float sound)
        {
            auto& controller = host.controller();
            const auto other = shape.steps >= 2 ? parameter.defaultValue : 0.2f;
            ASSERT_NE (other, sound) << parameter.name;
            const auto held = expectedValue (c, shape, other);

            controller.setParamNormalized (parameter.id, other);
            controller.setParamNormalized (parameter.id, c.sent);
            EXPECT_NEAR (controller.getParamNormalized (parameter.id), held, tolerance (c, shape)) << parameter.name;

            const auto reported = host.process ({ { parameter.id, other }, { parameter.id, c.sent } }, playing);
            expectTheBlockReports (reported, parameter, isRefused (c, shape), controller.getParamNormalized (parameter.id));
        });
    }

    INSTANTIATE_TEST_SUITE_P (Table, BareHostValueTest, ::testing::ValuesIn (hostValueCases),
                              [] (const auto& testInfo) { return hostile::testNameFrom (testInfo.param.name); });
} // namespace
} // namespace vantorelli::test
