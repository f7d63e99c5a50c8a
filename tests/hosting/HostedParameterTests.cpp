/*
 * Checks the built VST3 as JUCE's host presents it: the fourteen parameters in host order with
 * their names, labels and texts, which ones are stepped, the wrapper's extra bypass, lookup by ID,
 * typed texts accepted or refused, and a written state carried into a fresh instance. Each test
 * loads its own instance with loadBuiltPlugin and none prepares it for playback. The hostOrder
 * table is shared by the tests that walk parameters by index, so its order must match the order
 * the host receives.
 */
#include "tests/hosting/HostingSupport.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <array>
#include <vector>

namespace vantorelli::test
{
namespace
{
    // Length limit passed to every getName and getText call; it is far above the longest expected
    // text ("Channel Mode (ignored in mono)" is 30 characters), so no comparison sees a cut
    // string.
    constexpr int textLength = 1024;

    // What a host shows for each parameter, in the host's order.
    struct ExpectedParameter
    {
        const char* id;
        const char* name;
        const char* label;
        const char* defaultText;
        // Texts at the ends can be "Off": OutputLPF reads "Off" at 1 and "5 Hz" at 0, the reverse
        // of OutputHPF.
        const char* lowestText;  // at normalised 0
        const char* highestText; // at normalised 1
        bool automatable;
    };

    // Entry i is expected at getParameters()[i]. The wrapper's own bypass comes after these
    // fourteen and is not listed, so adding or moving a parameter means changing this table.
    constexpr std::array<ExpectedParameter, 14> hostOrder { {
        { "Bypass", "Bypass", "", "Off", "Off", "On", true },
        { "Input", "In", "dB", "0.00 dB", "-24.00 dB", "24.00 dB", true },
        { "Output", "Out", "dB", "0.00 dB", "-24.00 dB", "24.00 dB", true },
        { "MidVolume", "Mid", "dB", "0.00 dB", "Off", "12.00 dB", true },
        { "SideVolume", "Side", "dB", "0.00 dB", "Off", "12.00 dB", true },
        { "MSPostClip", "M/S Positioning", "", "Pre Clipping", "Pre Clipping", "Post Clipping", true },
        { "SafeLimiterMode", "Limiter Mode", "", "Safe", "Off", "Aggro", true },
        { "Oversampling", "Oversampling", "", "ZERO", "ZERO", "ULTRA", false },
        { "Ceiling", "Ceiling", "dB", "0.00 dB", "-48.00 dB", "0.00 dB", true },
        { "Drive", "Drive", "", "0.00", "0.00", "100.00", true },
        { "ClipMode", "Mode", "", "Hard", "Hard", "Crush", true },
        { "DualMono", "Channel Mode (ignored in mono)", "", "Stereo", "Stereo", "Dual Mono", true },
        { "OutputHPF", "HPF", "Hz", "Off", "Off", "500 Hz", true },
        { "OutputLPF", "LPF", "Hz", "Off", "5 Hz", "Off", true },
    } };

    // Step k of n maps to k / (n - 1), so both ends are included: SafeLimiterMode's three steps
    // are read at 0, 0.5 and 1. It is only called for parameters already checked to be discrete.
    std::vector<juce::String> stepTexts (const juce::AudioProcessorParameter& parameter)
    {
        std::vector<juce::String> texts;
        const auto numSteps = parameter.getNumSteps();

        for (int step = 0; step < numSteps; ++step)
            texts.push_back (parameter.getText (static_cast<float> (step) / static_cast<float> (numSteps - 1), textLength));

        return texts;
    }

    // Turns literals into juce::String values so EXPECT_EQ can compare whole vectors with what
    // stepTexts returns.
    std::vector<juce::String> strings (std::initializer_list<const char*> texts)
    {
        return { texts.begin(), texts.end() };
    }

    TEST (HostedParameters, HostSeesTheFourteenInOrderWithNamesDefaultsAndTexts)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        const auto& parameters = loaded.instance->getParameters();
        // At least, not exactly, fourteen, because the wrapper's bypass follows them; the exact
        // count is checked in WrapperAddsTheHostBypassAfterTheFourteen.
        ASSERT_GE (parameters.size(), static_cast<int> (hostOrder.size()));

        for (size_t i = 0; i < hostOrder.size(); ++i)
        {
            const auto& expected = hostOrder[i];
            const auto& parameter = *parameters[static_cast<int> (i)];
            SCOPED_TRACE (expected.id);

            EXPECT_EQ (parameter.getName (textLength), expected.name);
            EXPECT_EQ (parameter.getLabel(), expected.label);
            EXPECT_EQ (parameter.getText (parameter.getDefaultValue(), textLength), expected.defaultText);
            EXPECT_EQ (parameter.getText (0.0f, textLength), expected.lowestText);
            EXPECT_EQ (parameter.getText (1.0f, textLength), expected.highestText);
            EXPECT_EQ (parameter.isAutomatable(), expected.automatable);
            // Exact equality: an unprepared new instance must hold each default with no rounding.
            EXPECT_EQ (parameter.getValue(), parameter.getDefaultValue());
        }
    }

    TEST (HostedParameters, SwitchesAndChoicesShowEveryStep)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        const std::vector<std::pair<const char*, std::vector<juce::String>>> expectedSteps {
            { "Bypass", strings ({ "Off", "On" }) },
            { "MSPostClip", strings ({ "Pre Clipping", "Post Clipping" }) },
            { "SafeLimiterMode", strings ({ "Off", "Safe", "Aggro" }) },
            { "Oversampling", strings ({ "ZERO", "HQ", "ULTRA" }) },
            { "ClipMode", strings ({ "Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush" }) },
            { "DualMono", strings ({ "Stereo", "Dual Mono" }) },
        };

        for (const auto& [id, texts] : expectedSteps)
        {
            SCOPED_TRACE (id);
            const auto* parameter = host::findParameterById (plugin, id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_TRUE (parameter->isDiscrete());
            // ClipMode has ten steps, so step k sits at k / 9; "Tube" at 2 / 9 is the same
            // position acceptedTexts expects for it.
            EXPECT_EQ (stepTexts (*parameter), texts);
        }

        // The continuous parameters must not be reported as discrete.
        for (const auto* id : { "Input", "Output", "MidVolume", "SideVolume", "Ceiling", "Drive", "OutputHPF", "OutputLPF" })
        {
            SCOPED_TRACE (id);
            const auto* parameter = host::findParameterById (plugin, id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_FALSE (parameter->isDiscrete());
        }
    }

    // The plug-in's Bypass is an ordinary parameter, so JUCE's VST3 wrapper publishes a host bypass
    // of its own after the fourteen; a host wires that one to its bypass button.
    TEST (HostedParameters, WrapperAddsTheHostBypassAfterTheFourteen)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;
        const auto& parameters = plugin.getParameters();

        // Exactly one parameter beyond the fourteen, and it is the last.
        ASSERT_EQ (parameters.size(), static_cast<int> (hostOrder.size()) + 1);
        auto* hostBypass = parameters.getLast();
        EXPECT_EQ (plugin.getBypassParameter(), hostBypass);
        EXPECT_EQ (hostBypass->getName (textLength), "Bypass");
        // Both parameters are named "Bypass", so only the ID can tell them apart; the ID must lead
        // to the plug-in's own parameter, never the wrapper's.
        EXPECT_NE (host::findParameterById (plugin, "Bypass"), hostBypass);
    }

    TEST (HostedParameters, EveryIdFindsItsParameter)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        // Lookup by ID must land on the same object as the host's index from hostOrder.
        for (size_t i = 0; i < hostOrder.size(); ++i)
            EXPECT_EQ (host::findParameterById (plugin, hostOrder[i].id), plugin.getParameters()[static_cast<int> (i)])
                << hostOrder[i].id;

        // IDs match case-sensitively, so "drive" finds nothing; "Clipper" is not an ID at all.
        EXPECT_EQ (host::findParameterById (plugin, "drive"), nullptr);
        EXPECT_EQ (host::findParameterById (plugin, "Clipper"), nullptr);
    }

    struct TextCase
    {
        const char* id;
        const char* text;
        // The getValue expected after the text is set; Input's -24 to 24 dB is linear, so "-6 dB"
        // gives (-6 + 24) / 48 = 0.375. Values past a range's end, such as Drive 150 or Output
        // "2k", are expected at 1.0.
        float normalised;
    };

    // Expected positions come from each parameter's range: linear ones by proportion, the custom
    // ranges at their documented break points.
    constexpr std::array<TextCase, 20> acceptedTexts { {
        { "Drive", "50", 0.5f },
        { "Drive", "150", 1.0f },
        { "Input", "-6 dB", 0.375f },
        { "Input", "-6", 0.375f },
        { "Output", "2k", 1.0f },
        { "Ceiling", "-12", 0.5f },
        { "Ceiling", "-6 dB", 0.75f },
        { "MidVolume", "6", 0.75f },
        { "SideVolume", " off ", 0.0f },
        { "OutputHPF", "100 Hz", 0.5f },
        { "OutputHPF", "Off", 0.0f },
        { "OutputLPF", "10k", 0.7475f },
        { "OutputLPF", "OFF", 1.0f },
        { "ClipMode", "Tube", 2.0f / 9.0f },
        { "ClipMode", "exciter", 8.0f / 9.0f },
        { "ClipMode", "9", 1.0f },
        { "Oversampling", "hq", 0.5f },
        { "SafeLimiterMode", "0", 0.0f },
        { "Bypass", "On", 1.0f },
        { "Bypass", "1", 1.0f },
    } };

    // All entries are set on one instance in sequence, so later entries for the same ID overwrite
    // earlier ones; each value is checked right after it is set, with a 1e-5 tolerance.
    TEST (HostedParameters, TypedValuesReachThePluginThroughItsOwnTexts)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        for (const auto& entry : acceptedTexts)
        {
            SCOPED_TRACE (juce::String (entry.id) + "=" + entry.text);
            const auto set = host::setParameterFromText (plugin, entry.id, entry.text);
            ASSERT_TRUE (set.wasOk()) << set.getErrorMessage();
            EXPECT_NEAR (host::findParameterById (plugin, entry.id)->getValue(), entry.normalised, 1.0e-5f);
        }
    }

    // Each text must fail and leave the parameter exactly where it was.
    TEST (HostedParameters, RefusesWhatTheParameterCannotMean)
    {
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        const std::vector<std::pair<const char*, const char*>> refused {
            { "Sparkle", "1" },      // no such parameter
            { "Drive", "fifty" },    // would parse as zero
            { "Input", "Off" },      // Input has no off position
            { "ClipMode", "Fuzz" },  // not one of the modes
            { "ClipMode", "10" },    // one past the last mode
            { "Bypass", "-1" },      // neither a text nor an index
        };

        for (const auto& [id, text] : refused)
        {
            SCOPED_TRACE (juce::String (id) + "=" + text);
            const auto* parameter = host::findParameterById (plugin, id);
            // "Sparkle" finds no parameter, so for it only the failure is checked.
            const auto before = parameter != nullptr ? parameter->getValue() : 0.0f;

            EXPECT_TRUE (host::setParameterFromText (plugin, id, text).failed());

            if (parameter != nullptr)
            {
                // Exact equality, so a refused text must not even nudge the value.
                EXPECT_EQ (parameter->getValue(), before);
            }
        }
    }

    // Moves all fourteen off their defaults, writes the state, and restores it into a second
    // instance, which must match value and text.
    TEST (HostedParameters, HostStateRestoresEveryParameterInAFreshInstance)
    {
        const auto source = loadBuiltPlugin();
        ASSERT_TRUE (source);

        const std::vector<std::pair<const char*, const char*>> changes {
            { "Bypass", "On" },           { "Input", "-3.5" },         { "Output", "2" },
            { "MidVolume", "-12" },       { "SideVolume", "Off" },     { "MSPostClip", "Post Clipping" },
            { "SafeLimiterMode", "Aggro" }, { "Oversampling", "HQ" },  { "Ceiling", "-6" },
            { "Drive", "37.5" },          { "ClipMode", "Tape" },      { "DualMono", "Dual Mono" },
            { "OutputHPF", "120" },       { "OutputLPF", "8000" },
        };

        for (const auto& [id, text] : changes)
            ASSERT_TRUE (host::setParameterFromText (*source.instance, id, text).wasOk()) << id;

        // Pumps the message loop before the state is read, giving the changes time to be carried
        // over first.
        host::pumpMessagesFor (50);
        juce::MemoryBlock state;
        source.instance->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        const auto restored = loadBuiltPlugin();
        ASSERT_TRUE (restored);
        restored.instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        // The same pump after restoring, before the copy's values are read.
        host::pumpMessagesFor (50);

        for (size_t i = 0; i < hostOrder.size(); ++i)
        {
            SCOPED_TRACE (hostOrder[i].id);
            const auto* original = source.instance->getParameters()[static_cast<int> (i)];
            const auto* copy = restored.instance->getParameters()[static_cast<int> (i)];

            // Guards the comparison below: if a change had left a parameter at its default, both
            // instances could agree without the state carrying anything.
            EXPECT_NE (original->getValue(), original->getDefaultValue());
            EXPECT_NEAR (copy->getValue(), original->getValue(), 1.0e-6f);
            // Texts are compared as well, so a difference below the 1e-6 tolerance that shows in
            // the displayed text is still caught.
            EXPECT_EQ (copy->getCurrentValueAsText(), original->getCurrentValueAsText());
        }

        // Spot checks of the shown text: "37.5" set by text reads back as "37.50", and the choice
        // "Tape" keeps its name.
        EXPECT_EQ (host::findParameterById (*restored.instance, "Drive")->getCurrentValueAsText(), "37.50");
        EXPECT_EQ (host::findParameterById (*restored.instance, "ClipMode")->getCurrentValueAsText(), "Tape");
    }
} // namespace
} // namespace vantorelli::test
