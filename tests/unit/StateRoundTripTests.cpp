// Whatever the plug-in writes, it reads back identically. Random runs of what a user does
// (saving presets with names of any script and length the save dialog takes, in User
// sub-folders, loading them, A/B switches and copies, copy and paste, knob moves) while the host
// sends values to the open window, then the host state into a fresh instance and out again: the
// same bytes, and each slot marked modified as before. Beside them, a table of the keys that
// stress the chunk reader most.

#include "editor/PluginEditor.h"
#include "processor/PresetSaving.h"
#include "platform/SafeXml.h"
#include "tests/support/HangGuard.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/HostValueCases.h"
#include "tests/unit/StateTestSupport.h"
#include "ui/dialog/DialogContents.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vantorelli::test;

namespace
{
// Character ranges a name may be typed in: Latin with the punctuation the dialog keeps, then
// other scripts, two-, three- and four-byte in UTF-8.
struct Script
{
    const char* name;
    juce::juce_wchar first, last;
};

constexpr Script scripts[] {
    { "Latin", 0x20, 0x7e },     { "Cyrillic", 0x410, 0x44f }, { "Greek", 0x391, 0x3c9 },
    { "Arabic", 0x627, 0x64a },  { "Devanagari", 0x905, 0x939 }, { "CJK", 0x4e00, 0x9fa5 },
    { "Hangul", 0xac00, 0xd7a3 }, { "Emoji", 0x1f600, 0x1f64f },
};

// Made in one allocation: appended a character at a time, JUCE grows a string by four bytes a
// step, so a key of 600,000 characters would be copied over 100,000 times.
juce::String repeatedChar (juce::juce_wchar c, int count)
{
    return juce::String::repeatedString (juce::String::charToString (c), count);
}

// The state a fresh instance writes after restoring the given one.
juce::MemoryBlock rewrittenByFreshInstance (const juce::MemoryBlock& state)
{
    VantorelliAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    juce::MemoryBlock rewritten;
    fresh.getStateInformation (rewritten);
    return rewritten;
}

// Runs the message loop until the processor's poller has nothing left to do: the dirty masks
// it recomputes are then the ones a window shows.
void settle (VantorelliAudioProcessor& p)
{
    const HangGuard guard ("settling the processor's poller", std::chrono::seconds (120));
    pumpMessagesUntil ([&p] { return ! p.getPoller().isPending(); }, 600000);
}

std::array<std::uint32_t, 2> dirtyMasks (const VantorelliAudioProcessor& p)
{
    return { p.getSlotDirtyMask (0), p.getSlotDirtyMask (1) };
}

// The project saved with the window open, once the window shows what was done, then reopened in
// a fresh instance: the state it writes at once and once it has settled is the state saved, byte
// for byte, and each slot is marked modified exactly as before.
void expectSavedStateReopensAsShown (VantorelliAudioProcessor& processor)
{
    settle (processor);
    const auto shown = dirtyMasks (processor);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    VantorelliAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    juce::MemoryBlock rewritten;
    fresh.getStateInformation (rewritten);
    EXPECT_TRUE (rewritten == state) << "the state read back differs from the state written";

    settle (fresh);

    const auto reshown = dirtyMasks (fresh);
    for (size_t slot = 0; slot < 2; ++slot)
        EXPECT_EQ (reshown[slot], shown[slot]) << "modified mask of slot " << slot << " after reopening";

    juce::MemoryBlock settled;
    fresh.getStateInformation (settled);
    EXPECT_TRUE (settled == state) << "the reopened state, once settled, differs from the state written";
}

class StateRoundTripTest : public ::testing::Test
{
protected:
    StateRoundTripTest()
    {
        processor.loadDefaultPresetIfNeeded();
        editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
        pumpMessages();
    }

    ~StateRoundTripTest() override
    {
        editor.reset();
        pumpMessages();
    }

    PresetLibrary& library() { return *processor.presetLibrary; }

    // The state written, a fresh instance's rewrite of it, and that both carry the live keys.
    void expectRoundTrip (const std::string& context)
    {
        SCOPED_TRACE (context);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto rewritten = rewrittenByFreshInstance (state);
        EXPECT_EQ (rewritten.getSize(), state.getSize());
        EXPECT_TRUE (rewritten == state) << "the state read back differs from the state written";

        VantorelliAudioProcessor fresh;
        fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ (fresh.getSlotPresetKey (slot), processor.getSlotPresetKey (slot)) << "slot " << slot;
    }

    // Loads a preset into the live slot as a click in the browser does, then copies it into the
    // other slot, so both slots carry the key.
    void loadIntoBothSlots (const juce::String& key)
    {
        editor->loadPreset (key);
        const auto live = processor.isStateALive() ? 0 : 1;
        ASSERT_TRUE (processor.copyStateSlot (live, 1 - live));
        ASSERT_EQ (processor.getSlotPresetKey (0), key);
        ASSERT_EQ (processor.getSlotPresetKey (1), key);
    }

    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    std::unique_ptr<VantorelliAudioProcessorEditor> editor;
};

//==============================================================================
class UserActions
{
public:
    UserActions (std::uint32_t seed, VantorelliAudioProcessor& p, VantorelliAudioProcessorEditor& e)
        : rng (seed), processor (p), editor (e)
    {
    }

    // A name as typed into the save dialog: up to its field's length, in one script with some Latin.
    juce::String typedName()
    {
        const auto& script = scripts[pick (static_cast<int> (std::size (scripts)))];
        const auto length = 1 + pick (NvxDialog::PresetNameContent::maxNameLength);
        juce::String name;
        for (int i = 0; i < length; ++i)
        {
            const auto& s = pick (4) == 0 ? scripts[0] : script;
            name += juce::String::charToString (s.first + static_cast<juce::juce_wchar> (pick (static_cast<int> (s.last - s.first) + 1)));
        }
        return name;
    }

    // One action; returns a description for the failure message.
    juce::String step()
    {
        switch (pick (12))
        {
            case 0:
            case 1: return save();
            case 2: return loadListed();
            case 3: return switchSlots();
            case 4:
            {
                const auto from = pick (2);
                processor.copyStateSlot (from, 1 - from);
                return "copy slot " + juce::String (from);
            }
            case 5:
            {
                const auto slot = pick (2);
                editor.copyStateToClipboard (slot);
                return "copy to clipboard from " + juce::String (slot);
            }
            case 6:
            {
                const auto slot = pick (2);
                editor.pasteStateFromClipboard (slot);
                return "paste into " + juce::String (slot);
            }
            case 7:
            {
                auto* parameter = processor.getParameters()[pick (processor.getParameters().size())];
                const auto value = std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
                parameter->setValueNotifyingHost (value);
                return "move " + parameter->getName (64) + " to " + juce::String (value);
            }
            case 8:
            case 9: return sendHostValue (*processor.getParameters()[pick (processor.getParameters().size())]);
            case 10:
            {
                const auto from = pick (2), to = pick (2);
                editor.copyStateToClipboard (from);
                editor.pasteStateFromClipboard (to);
                return "copy " + juce::String (from) + " to the clipboard, paste into " + juce::String (to);
            }
            default:
            {
                // The host moves Bypass, the window shows it, then the user switches slots.
                const auto sent = sendHostValue (*processor.parameters.getParameter ("Bypass"));
                settle (processor);
                return sent + ", " + switchSlots();
            }
        }
    }

private:
    juce::String switchSlots()
    {
        processor.isStateALive() ? processor.switchToStateB() : processor.switchToStateA();
        return "switch";
    }

    // A value as a host sends it to a parameter while the window is open: anywhere in the range,
    // at its ends, between the steps of a switch or a choice, or one of the table's values from
    // outside the range; through the edit controller (clamped, and only when it differs from
    // the parameter's value) or as automation (as it comes).
    juce::String sendHostValue (juce::AudioProcessorParameter& parameter)
    {
        const auto steps = parameter.getNumSteps();
        const bool stepped = dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr
                             || dynamic_cast<juce::AudioParameterChoice*> (&parameter) != nullptr;

        float value = 0.0f;
        switch (pick (4))
        {
            case 0: value = uniform (0.0f, 1.0f); break;
            case 1: value = static_cast<float> (pick (2)); break;
            case 2:
                value = stepped ? (static_cast<float> (pick (steps - 1)) + uniform (0.01f, 0.99f)) / static_cast<float> (steps - 1)
                                : uniform (0.0f, 1.0f);
                break;
            default:
            {
                // The host value table whole, NaN and the infinities included.
                value = hostValueCases[static_cast<size_t> (pick (static_cast<int> (std::size (hostValueCases))))].sent;
                break;
            }
        }

        const auto what = parameter.getName (64) + " " + juce::String (value, 9);
        if (pick (2) == 0)
        {
            parameter.setValueNotifyingHost (value);
            return "automate " + what;
        }

        const auto clamped = juce::jlimit (0.0f, 1.0f, value);
        if (parameter.getValue() != clamped)
            parameter.setValueNotifyingHost (clamped);
        return "host sets " + what;
    }

    float uniform (float low, float high) { return std::uniform_real_distribution<float> (low, high) (rng); }

    juce::String save()
    {
        // The dialog refuses what the sanitiser refuses; such a name saves nothing.
        juce::String error;
        const auto name = sanitisePresetName (typedName(), error);
        if (name.isEmpty())
            return "name refused";

        // A sub-folder the user made inside User, up to the depth the listing reaches.
        juce::String folder;
        for (int depth = pick (8); depth > 0; --depth)
        {
            const auto part = sanitisePresetName (typedName(), error);
            if (part.isNotEmpty())
                folder += part + "/";
        }

        juce::String key;
        if (folder.isEmpty())
        {
            if (saveUserPreset (*processor.presetLibrary, name, key).code != 0)
                return "save failed";
        }
        else
        {
            key = "User/" + folder + name;
            if (saveUserPresetAtPath (*processor.presetLibrary, key).code != 0)
                return "save failed";
        }

        editor.loadPreset (key);
        return "save " + key;
    }

    juce::String loadListed()
    {
        const auto keys = processor.presetLibrary->listPresetKeys();
        if (keys.isEmpty())
            return "nothing listed";
        const auto key = keys[pick (keys.size())];
        editor.loadPreset (key);
        return "load " + key;
    }

    int pick (int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int> (0, n - 1) (rng); }

    std::mt19937 rng;
    VantorelliAudioProcessor& processor;
    VantorelliAudioProcessorEditor& editor;
};
} // namespace

// Each sequence starts from a fresh instance with its window open, the factory presets alone and
// the slot clipboard holding its first slot, so any one can be run again alone. After each
// action the project is saved and reopened. Seeds 1 to 40 run here;
// VANTORELLI_ROUND_TRIP_SEEDS=<first>:<count> runs others.
TEST_F (StateRoundTripTest, RandomUserActionsGiveAStateThatReadsBackByteForByte)
{
    std::uint32_t firstSeed = 1, runs = 40;
    if (const char* seeds = std::getenv ("VANTORELLI_ROUND_TRIP_SEEDS"))
    {
        const juce::String text (seeds);
        firstSeed = static_cast<std::uint32_t> (text.upToFirstOccurrenceOf (":", false, false).getLargeIntValue());
        runs = static_cast<std::uint32_t> (text.fromFirstOccurrenceOf (":", false, false).getLargeIntValue());
        ASSERT_GT (runs, 0u) << "VANTORELLI_ROUND_TRIP_SEEDS takes <first>:<count>, not " << seeds;
    }

    constexpr int actionsPerRun = 16;
    const auto& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    juce::StringArray failedSeeds;

    for (auto seed = firstSeed; seed < firstSeed + runs; ++seed)
    {
        const HangGuard guard ("round-trip sequence " + std::to_string (seed), std::chrono::seconds (300));
        appData.presetsRoot().getChildFile ("User").deleteRecursively();

        VantorelliAudioProcessor instance;
        instance.loadDefaultPresetIfNeeded();
        auto window = std::make_unique<VantorelliAudioProcessorEditor> (instance);
        ASSERT_TRUE (window->copyStateToClipboard (0));

        const auto failuresBefore = result.total_part_count();
        UserActions actions (seed * 7919u, instance, *window);
        juce::StringArray done;

        for (int i = 0; i < actionsPerRun && result.total_part_count() == failuresBefore; ++i)
        {
            done.add (actions.step());
            SCOPED_TRACE ("seed " + std::to_string (seed) + ": " + done.joinIntoString (" | ").toStdString());
            expectSavedStateReopensAsShown (instance);
        }

        if (result.total_part_count() != failuresBefore)
            failedSeeds.add (juce::String (seed));

        window.reset();
        pumpMessages (1);
    }

    EXPECT_TRUE (failedSeeds.isEmpty()) << failedSeeds.size() << " of " << runs << " sequences failed, seeds "
                                        << failedSeeds.joinIntoString (" ");
}

// Every length the save dialog takes, in each script, in User and in a sub-folder of names as
// long, loaded into both slots: the longest keys in the longest non-ASCII names, written twice.
TEST_F (StateRoundTripTest, KeysOfEveryNameLengthInEveryScriptReadBack)
{
    for (const auto& script : scripts)
    {
        const auto c = script.first == 0x20 ? static_cast<juce::juce_wchar> ('&') : script.last;
        for (int length = 1; length <= NvxDialog::PresetNameContent::maxNameLength; ++length)
        {
            juce::String error;
            const auto name = sanitisePresetName (repeatedChar (c, length), error);
            if (name.isEmpty() || name.length() < length)
                break; // the dialog takes no longer name in this script

            const auto key = "User/" + name + "/" + name + "/" + name;
            ASSERT_EQ (saveUserPresetAtPath (library(), key).code, 0) << script.name << " " << length;
            loadIntoBothSlots (key);
            expectRoundTrip (std::string (script.name) + " " + std::to_string (length));
            if (HasFailure())
                return;
        }
    }
}

// The longest keys a presets folder can list, made in a file manager: eight folders and a file
// of names as long as the file system takes, each character one the writer escapes at the
// greatest length. Both slots hold such a key; the state is written, read and written again.
TEST_F (StateRoundTripTest, LongestListedKeysReadBack)
{
    struct LongKey
    {
        const char* name;
        juce::juce_wchar c;
    };

    const LongKey table[] { { "quotes", '"' }, { "ampersands", '&' }, { "two-byte", 0x416 }, { "four-byte", 0x1f600 } };

    for (const auto& entry : table)
    {
        const auto bytesPerChar = static_cast<int> (juce::String::charToString (entry.c).getNumBytesAsUTF8());
        const auto folderName = repeatedChar (entry.c, 255 / bytesPerChar);

        juce::String key = "User";
        for (int depth = 1; depth < PresetLibrary::maxListingDepth; ++depth)
            key += "/" + folderName;
        key += "/" + repeatedChar (entry.c, (255 - 4) / bytesPerChar);

        const auto file = appData.presetsRoot().getChildFile (key + ".nvx");
        ASSERT_TRUE (file.getParentDirectory().createDirectory()) << entry.name;
        // Written in place: JUCE's temporary sibling's name would be longer than the file system takes.
        ASSERT_TRUE (file.appendText (presetXml ({ { "Drive", "42" } }))) << entry.name;
        ASSERT_TRUE (library().listPresetKeys().contains (key)) << entry.name;
        ASSERT_LE (static_cast<int> (key.getNumBytesAsUTF8()), VantorelliAudioProcessor::maxPresetKeyBytes);

        loadIntoBothSlots (key);
        EXPECT_FLOAT_EQ (realValue (processor.parameters, "Drive"), 42.0f);
        expectRoundTrip (entry.name);
    }
}

// Keys from a host chunk: kept up to the longest the plug-in makes, missing beyond it.
TEST_F (StateRoundTripTest, ChunkKeysAreKeptUpToTheLongestThePluginMakes)
{
    const auto longest = "User/" + repeatedChar ('k', VantorelliAudioProcessor::maxPresetKeyBytes - 5);
    const auto tooLong = longest + "k";
    const auto longestNonAscii = "User/" + repeatedChar (0x416, (VantorelliAudioProcessor::maxPresetKeyBytes - 5) / 2);

    const struct
    {
        juce::String key;
        bool kept;
    } cases[] { { longest, true }, { tooLong, false }, { longestNonAscii, true }, { longestNonAscii + "k", false },
                { "User/" + repeatedChar ('k', 600000), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.substring (0, 40) + "... " + juce::String (c.key.getNumBytesAsUTF8()) + " bytes");

        juce::XmlElement chunk ("VantorelliState");
        chunk.setAttribute ("PluginStateVersion", 3);
        chunk.setAttribute ("isStateA", 1);
        chunk.setAttribute ("presetAPath", c.key);
        chunk.setAttribute ("presetBPath", c.key);
        chunk.createNewChildElement ("STATE_A")->addTextElement (binaryXml (presetXml ({ { "Drive", "21" } })).toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (chunk, state);

        VantorelliAudioProcessor restored;
        restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_FLOAT_EQ (realValue (restored.parameters, "Drive"), 21.0f);
        EXPECT_EQ (restored.getSlotPresetKey (0), c.kept ? c.key : juce::String());
        EXPECT_EQ (restored.getSlotPresetKey (1), c.kept ? c.key : juce::String());

        juce::MemoryBlock written;
        restored.getStateInformation (written);
        EXPECT_TRUE (rewrittenByFreshInstance (written) == written);
    }
}
