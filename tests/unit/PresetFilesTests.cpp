/*
 * Tests the strict reading of preset files. A number parser takes plain decimals only, and a table
 * of crafted files is each loaded into a fresh processor, which must take a file whole or refuse
 * it whole. The XML layer is checked for the base64 size prefix and for attributes named twice.
 * Each table case writes a file under a temporary application-data folder and loads it through the
 * processor's preset library. It then checks that the parameters stay valid, and either the values
 * the case expects or the starting values untouched.
 */
#include "processor/PresetFiles.h"
#include "platform/SafeXml.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantorelli;
using namespace vantorelli::test;

//==============================================================================
TEST (StrictNumber, AcceptsPlainDecimalsOnly)
{
    // Surrounding spaces, a sign, a lone leading or trailing dot and an exponent are accepted.
    // Hex, commas, units, nan, inf and a missing exponent are refused. An overflow such as "1e309"
    // is refused, while an underflow reads as zero. "1000e-326" stays in range because the
    // mantissa lifts the exponent to -323.
    const struct { const char* text; bool ok; double value; } cases[] = {
        { "0.5", true, 0.5 }, { ".5", true, 0.5 }, { "5.", true, 5.0 }, { "-1e3", true, -1000.0 },
        { " 2 ", true, 2.0 }, { "+7E-1", true, 0.7 },
        { "", false, 0 }, { ".", false, 0 }, { "1e", false, 0 }, { "0x10", false, 0 }, { "1,5", false, 0 },
        { "nan", false, 0 }, { "inf", false, 0 }, { "1.5dB", false, 0 }, { "1e999", false, 0 }, { "--1", false, 0 },
        // Exponents far beyond a double: too large is refused, too small is zero.
        { "1e4294967297", false, 0 }, { "1e308", true, 1e308 }, { "1e309", false, 0 }, { "0.1e310", false, 0 },
        { "5e-4294967297", true, 0.0 }, { "-1e-400", true, -0.0 }, { "1000e-326", true, 1e-323 },
    };

    for (const auto& c : cases)
    {
        // The sentinel is only looked at when parsing succeeds; after a refusal the value is not
        // checked.
        double value = -123.0;
        EXPECT_EQ (parseStrictNumber (c.text, value), c.ok) << "'" << c.text << "'";
        if (c.ok)
        {
            // Compares within four units in the last place, and so also treats -0.0 as equal to
            // 0.0.
            EXPECT_DOUBLE_EQ (value, c.value) << c.text;
        }
    }
}

//==============================================================================
namespace
{
// The name prints the case, write puts the file in place, and loads is the result expected. check
// is optional: without it, a refused load must leave the starting values standing.
struct PresetCase
{
    const char* name;
    std::function<void (const juce::File&)> write;
    bool loads;
    std::function<void (juce::AudioProcessorValueTreeState&)> check;
};

// gtest prints a parameter through PrintTo, so failure messages show the case's name and not its
// bytes.
void PrintTo (const PresetCase& c, std::ostream* os) { *os << c.name; }

// The content is captured by value, since the function runs after the call that made it has
// returned.
std::function<void (const juce::File&)> text (const juce::String& content)
{
    return [content] (const juce::File& f) { f.replaceWithText (content); };
}

// The tolerance of 1e-3 absorbs float rounding when plain values pass through normalised
// parameters.
void expectReal (juce::AudioProcessorValueTreeState& s, const char* id, float expected)
{
    EXPECT_NEAR (realValue (s, id), expected, 1.0e-3f) << id;
}

// The values every case starts from: distinct from the defaults and from the presets below.
void setStartingValues (juce::AudioProcessorValueTreeState& s)
{
    // Drive at 33 differs from every Drive that a case below writes, so any value taken from the
    // file shows.
    setRealValue (s, "Drive", 33.0f);
    // Bypass starts off so that a preset asking for 1 would show if it got through.
    setRealValue (s, "Bypass", 0.0f);
    setRealValue (s, "OutputLPF", 1000.0f);
    // Starting at 2 makes the legacy Clipper mapping to 0 or 1 visible.
    setRealValue (s, "SafeLimiterMode", 2.0f);
}

// Covers the starting values except Bypass, which is expected to stay where it is in every case.
const auto unchanged = [] (juce::AudioProcessorValueTreeState& s)
{
    expectReal (s, "Drive", 33.0f);
    expectReal (s, "OutputLPF", 1000.0f);
    expectReal (s, "SafeLimiterMode", 2.0f);
};

// Gives depth nested <a> pairs inside the root element, to try the parser's depth limit without
// any parameter in the file.
juce::String deeplyNested (int depth)
{
    return "<VANTORELLIParams>" + juce::String::repeatedString ("<a>", depth)
         + juce::String::repeatedString ("</a>", depth) + "</VANTORELLIParams>";
}

// appData is declared first so that it is built before the processor, and the processor's preset
// library then works inside the temporary folder.
class PresetLoadTest : public ::testing::TestWithParam<PresetCase>
{
protected:
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
};
} // namespace

TEST_P (PresetLoadTest, LoadsOrRejectsAsAWhole)
{
    const auto& c = GetParam();
    auto& state = processor.parameters;
    setStartingValues (state);

    // Goes under "User" in the presets root; some cases make a folder at this path instead of a
    // file.
    const auto file = appData.presetsRoot().getChildFile ("User/case.nvx");
    c.write (file);

    EXPECT_EQ (processor.presetLibrary->loadPresetFile (file), c.loads);
    // Whatever the result, the state stays valid and carries neither the isStateA flag nor a
    // legacy Clipper parameter, even when the file holds one.
    EXPECT_TRUE (parametersAreValid (state));
    EXPECT_FALSE (state.copyState().hasProperty ("isStateA"));
    EXPECT_FALSE (state.copyState().getChildWithProperty ("id", legacyClipperId).isValid());

    // Refused cases have no check, so they fall to the starting-values test.
    if (c.check)
        c.check (state);
    else if (! c.loads)
        unchanged (state);
}

// An accepted file replaces the whole state: OutputLPF, which the file does not name, returns to
// its default, and Drive 150 is clamped to 100. A legacy Clipper value maps to SafeLimiterMode, 1
// for one half and above and 0 below, and it wins over a SafeLimiterMode given beside it. One bad
// entry, repeat or structure refuses the whole file. A base64 attribute that declares a huge size
// does not stop the file from loading.
INSTANTIATE_TEST_SUITE_P (
    CraftedPresets, PresetLoadTest,
    ::testing::Values (
        PresetCase { "root tag in other letter case", text (presetXml ({ { "Drive", "42" } }, "vantorelliparams")), true,
                     [] (auto& s) { expectReal (s, "Drive", 42.0f); } },
        PresetCase { "root of another tag", text (presetXml ({ { "Drive", "42" } }, "OtherParams")), false, {} },
        PresetCase { "lower-case param tags", text (presetXml ({ { "Drive", "42" }, { "ClipMode", "3" } }, "VANTORELLIParams", "param")), true,
                     [] (auto& s) { expectReal (s, "Drive", 42.0f); expectReal (s, "ClipMode", 3.0f); } },
        PresetCase { "legacy Clipper on", text (presetXml ({ { "Clipper", "1" } })), true,
                     [] (auto& s) { expectReal (s, "SafeLimiterMode", 1.0f); } },
        PresetCase { "legacy Clipper below one half", text (presetXml ({ { "Clipper", "0.2" } })), true,
                     [] (auto& s) { expectReal (s, "SafeLimiterMode", 0.0f); } },
        PresetCase { "legacy Clipper overrides SafeLimiterMode", text (presetXml ({ { "Clipper", "0" }, { "SafeLimiterMode", "2" } })), true,
                     [] (auto& s) { expectReal (s, "SafeLimiterMode", 0.0f); } },
        PresetCase { "out of range is clamped, missing gets its default", text (presetXml ({ { "Drive", "150" } })), true,
                     [] (auto& s) { expectReal (s, "Drive", 100.0f); expectReal (s, "OutputLPF", 20000.0f); } },
        PresetCase { "Bypass never changes", text (presetXml ({ { "Bypass", "1" }, { "Drive", "5" } })), true,
                     [] (auto& s) { expectReal (s, "Bypass", 0.0f); expectReal (s, "Drive", 5.0f); } },
        PresetCase { "repeat with an equal value", text (presetXml ({ { "Drive", "10" }, { "Drive", "10.0" } })), true,
                     [] (auto& s) { expectReal (s, "Drive", 10.0f); } },
        PresetCase { "isStateA on the root is dropped", text ("<VANTORELLIParams isStateA=\"1\"><PARAM id=\"Drive\" value=\"7\"/></VANTORELLIParams>"), true,
                     [] (auto& s) { expectReal (s, "Drive", 7.0f); } },
        PresetCase { "UTF-8 byte order mark", text (juce::String::fromUTF8 ("\xef\xbb\xbf") + presetXml ({ { "Drive", "8" } })), true,
                     [] (auto& s) { expectReal (s, "Drive", 8.0f); } },
        PresetCase { "unknown id", text (presetXml ({ { "Foo", "1" }, { "Drive", "5" } })), false, {} },
        PresetCase { "repeat with another value", text (presetXml ({ { "Drive", "10" }, { "Drive", "11" } })), false, {} },
        // Whichever occurrence a reader took, it would find a sound value: the repeat alone refuses the file.
        PresetCase { "value attribute repeated last", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"12\" value=\"42\"/></VANTORELLIParams>"), false, {} },
        PresetCase { "id attribute repeated last", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"5\" id=\"Input\"/></VANTORELLIParams>"), false, {} },
        PresetCase { "decimal comma", text (presetXml ({ { "Drive", "1,5" } })), false, {} },
        PresetCase { "value with a unit", text (presetXml ({ { "Input", "12 dB" } })), false, {} },
        PresetCase { "not XML", text ("this is not a preset"), false, {} },
        PresetCase { "nested element", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"5\"><x/></PARAM></VANTORELLIParams>"), false, {} },
        PresetCase { "other child element", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"5\"/><Other/></VANTORELLIParams>"), false, {} },
        PresetCase { "missing value attribute", text ("<VANTORELLIParams><PARAM id=\"Drive\"/></VANTORELLIParams>"), false, {} },
        PresetCase { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false, {} },
        PresetCase { "recursive entities in an internal DTD",
                     text ("<?xml version=\"1.0\"?><!DOCTYPE VANTORELLIParams [<!ENTITY a \"&a;&a;\">]>"
                           "<VANTORELLIParams><PARAM id=\"Drive\" value=\"&a;\"/></VANTORELLIParams>"),
                     false, {} },
        PresetCase { "external DTD", text ("<?xml version=\"1.0\"?><!DOCTYPE VANTORELLIParams SYSTEM \"/etc/passwd\">"
                                           "<VANTORELLIParams><PARAM id=\"Drive\" value=\"5\"/></VANTORELLIParams>"),
                     false, {} },
        PresetCase { "processing instruction inside an element", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"6\"/<?x?>></VANTORELLIParams>"), false, {} },
        PresetCase { "broken UTF-8 at the end", [] (const juce::File& f) { f.replaceWithData ("<VANTORELLIParams>lippe\xca", 23); }, false, {} },
        PresetCase { "character reference running into the end", text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"&#x4"), false, {} },
        PresetCase { "nesting far deeper than any preset", text (deeplyNested (30000)), false, {} },
        PresetCase { "larger than any preset", text (presetXml ({ { "Drive", "5" } }) + juce::String::repeatedString (" ", 300 * 1024)), false, {} },
        PresetCase { "encoded attribute declaring a huge size",
                     text ("<VANTORELLIParams><PARAM id=\"Drive\" value=\"6\" base64:x=\"2000000000.AAAA\"/></VANTORELLIParams>"), true,
                     [] (auto& s) { expectReal (s, "Drive", 6.0f); } }));

//==============================================================================
TEST (SafeXml, Base64BlockMustFitItsText)
{
    // JUCE's toBase64Encoding writes the byte count, a dot, then the data, and the decoder must
    // give the bytes back unchanged.
    juce::MemoryBlock original ("abcdef", 6);
    juce::MemoryBlock decoded;
    EXPECT_TRUE (decodeBase64Block (original.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, original);

    // Refused: a count larger than the text can hold, a negative or enormous count, a count that
    // is not a number, a missing count, and no dot at all.
    for (const auto* bad : { "2000000000.AAAA", "-5.AAAA", "99999999999999.", "x.AAAA", ".AAAA", "AAAA" })
        EXPECT_FALSE (decodeBase64Block (bad, decoded)) << bad;
}

TEST (SafeXml, MissingPresetFileFails)
{
    // Both a path that does not exist and the default juce::File give false.
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    EXPECT_FALSE (processor.presetLibrary->loadPresetFile (appData.folder.getChildFile ("absent.nvx")));
    EXPECT_FALSE (processor.presetLibrary->loadPresetFile (juce::File()));
}

// JUCE's getters read an attribute's first occurrence and other readers may take its last, so
// an element that names one twice is refused wherever the repeat stands, the last place included.
TEST (SafeXml, ElementsThatRepeatAnAttributeAreRefused)
{
    // A repeat is refused whether it is next to its first occurrence or apart, with the same value
    // or not, and on a nested element too. The same name on different elements is fine.
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] {
        { "<a b=\"1\" c=\"2\" b=\"3\"/>", false },
        { "<a b=\"1\" b=\"1\"/>", false },
        { "<PARAM id=\"Drive\" value=\"-5\" value=\"nan\"/>", false },
        { "<a><b/><c x=\"1\" y='2' z=\"3\" x='4'/></a>", false },
        { "<a b=\"1\" c=\"2\" d=\"3\"/>", true },
        { "<a b=\"1\"><c b=\"2\"/><c b=\"3\"/></a>", true },
    };

    // parseXmlText signals a refusal with a null pointer.
    for (const auto& c : cases)
        EXPECT_EQ (parseXmlText (c.text) != nullptr, c.accepted) << c.text;
}
