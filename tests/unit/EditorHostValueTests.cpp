#include "common/ParameterIds.h"
#include "tests/support/BareXServer.h"
#include "tests/support/CaseTable.h"
#include "tests/support/HangGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/EditorTestAccess.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

// The host value table with the editor open, each value set in-process through the parameter's
// setValueNotifyingHost from the message thread or from another one: every call returns, the
// message loop runs dry again, and each control shows the value its parameter holds.

using namespace vantorelli::test;

namespace
{
const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

using Access = EditorTestAccess;
using Editor = VantorelliAudioProcessorEditor;

enum class Sender
{
    messageThread,
    otherThread
};

std::string wayName (Sender sender)
{
    return sender == Sender::messageThread ? "from the message thread" : "from another thread";
}

using EditorHostValueCase = RowByWay<HostValueCase, Sender>;

// The control that shows a parameter through an attachment; null for the buttons that read
// their choice from the parameter themselves.
juce::Component* controlOf (Editor& e, const juce::String& id)
{
    if (id == "Input") return &Access::input (e);
    if (id == "Output") return &Access::output (e);
    if (id == "MidVolume") return &Access::mid (e);
    if (id == "SideVolume") return &Access::side (e);
    if (id == "Ceiling") return &Access::ceiling (e);
    if (id == "Drive") return &Access::drive (e);
    if (id == "ClipMode") return &Access::clipModeSelector (e);
    if (id == "OutputHPF") return &Access::hpf (e);
    if (id == "OutputLPF") return &Access::lpf (e);
    if (id == "Bypass") return &Access::bypass (e);
    return nullptr;
}

// The normalised value a slider or the bypass button shows.
float shownValue (juce::Component& control, const juce::RangedAudioParameter& parameter)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        return parameter.convertTo0to1 (static_cast<float> (slider->getValue()));

    return dynamic_cast<juce::Button&> (control).getToggleState() ? 1.0f : 0.0f;
}

// Runs every message that is due now, as a host's loop does before it returns to its own work.
void runLoopDry()
{
    while (vantorelli::test::dispatchNextMessage (true))
    {
    }
}

class EditorHostValueTest : public ::testing::TestWithParam<EditorHostValueCase>
{
};
} // namespace

TEST_P (EditorHostValueTest, EveryControlShowsWhatItsParameterHolds)
{
    const auto& c = GetParam();
    ScopedAppDataFolder appData;

    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();
    Editor editor (processor);
    runLoopDry();

    for (const auto* id : vantorelli::kTrackedParameterIds)
    {
        auto& parameter = *processor.parameters.getParameter (id);
        auto* control = controlOf (editor, id);

        parameter.setValueNotifyingHost (soundValueFor (parameter));
        const auto before = parameter.getValue();

        {
            const HangGuard guard (std::string (c.row.name) + " sent to " + id);

            if (c.way == Sender::messageThread)
                parameter.setValueNotifyingHost (c.row.sent);
            else
                std::thread ([&] { parameter.setValueNotifyingHost (c.row.sent); }).join();

            runLoopDry();
        }

        const auto held = parameter.getValue();
        EXPECT_NEAR (held, expectedValue (c.row, parameter, before), 1.0e-5f) << id;

        if (control != nullptr)
        {
            EXPECT_NEAR (shownValue (*control, parameter), held, 1.0e-6f) << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, EditorHostValueTest,
                          ::testing::ValuesIn (everyRowByEveryWay (hostValueCases, { Sender::messageThread, Sender::otherThread })),
                          [] (const auto& testInfo) { return hostile::testNameFrom (describe (testInfo.param)); });
