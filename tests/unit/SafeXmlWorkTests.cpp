// The work of the outside-XML reader, counted rather than timed: JUCE's parser copies an
// attribute value once per character reference, so a document shaped for it makes the work grow
// with the square of its size. What the reader allocates while reading a document of twice the
// size may only be about twice as much, and never far beyond the document itself, under any load
// or sanitiser. Its checks of attribute names are counted in the steps JUCE's getters take along
// an element's attribute list.

#include "editor/PluginEditor.h"
#include "platform/SafeXml.h"
#include "tests/support/MessagePump.h"
#include "tests/unit/AllocationCounter.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>

using namespace vantorelli::test;

namespace
{
struct WorkCase
{
    const char* name;
    juce::String (*document) (int scale); // scale 1 or 2; both within the size and count caps
    bool accepted;
};

void PrintTo (const WorkCase& c, std::ostream* os) { *os << c.name; }

juce::String chunkWithRootAttribute (const juce::String& value)
{
    return "<VantorelliState presetAPath=\"" + value + "\"><STATE_A>AAAA</STATE_A></VantorelliState>";
}

const WorkCase workCases[] {
    { "references at the end of a long attribute",
      [] (int scale) { return chunkWithRootAttribute (hostile::repeated ("x", 450000 * scale) + hostile::repeated ("&amp;", 2000 * scale)); },
      false },
    { "references spread through a long attribute",
      [] (int scale) { return chunkWithRootAttribute (hostile::repeated (hostile::repeated ("y", 150) + "&#1078;", 4500 * scale)); },
      false },
    { "references in a single-quoted attribute",
      [] (int scale) { return "<a v='" + hostile::repeated (hostile::repeated ("z", 100) + "&lt;", 4500 * scale) + "'/>"; },
      false },
    { "references in text",
      [] (int scale) { return "<VantorelliState>" + hostile::repeated ("&amp;abc", 4500 * scale) + "</VantorelliState>"; },
      true },
    { "long attribute without references",
      [] (int scale) { return chunkWithRootAttribute (hostile::repeated ("x", 450000 * scale)); },
      true },
    // JUCE reads an unknown entity's name up to the next ';', past quotes, and adds it to the
    // value: each "&y\";" leaves the value open while a '"' stands just before the next reference.
    { "unknown entities that run past quotes",
      [] (int scale) { return chunkWithRootAttribute ("&" + hostile::repeated ("x", 250000 * scale) + "\";" + hostile::repeated ("&amp;&y\";", 2000 * scale)); },
      false },
    { "references in an apostrophe-quoted value full of double quotes",
      [] (int scale) { return "<a v='" + hostile::repeated ("\"" + hostile::repeated ("z", 100) + "&lt;", 4500 * scale) + "'/>"; },
      false },
};

long long bytesAllocatedReading (const juce::MemoryBlock& blob, bool& accepted)
{
    const ScopedAllocationCounter counter;
    accepted = vantorelli::parseBinaryXml (blob) != nullptr;
    return counter.getBytes();
}

class SafeXmlWorkTest : public ::testing::TestWithParam<WorkCase>
{
};
} // namespace

TEST_P (SafeXmlWorkTest, WorkGrowsWithTheDocumentNotItsSquare)
{
    const auto& c = GetParam();
    const auto small = hostile::binaryXmlOf (c.document (1));
    const auto large = hostile::binaryXmlOf (c.document (2));
    ASSERT_LE (large.getSize(), vantorelli::maxBinaryXmlBytes);

    bool smallAccepted = false, largeAccepted = false;
    const auto smallBytes = bytesAllocatedReading (small, smallAccepted);
    const auto largeBytes = bytesAllocatedReading (large, largeAccepted);

    EXPECT_EQ (smallAccepted, c.accepted);
    EXPECT_EQ (largeAccepted, c.accepted);
    EXPECT_LT (static_cast<double> (largeBytes), 2.5 * static_cast<double> (smallBytes)) << smallBytes << " then " << largeBytes;
    EXPECT_LT (smallBytes, 16 * static_cast<long long> (small.getSize())) << smallBytes;
    EXPECT_LT (largeBytes, 16 * static_cast<long long> (large.getSize())) << largeBytes;
}

INSTANTIATE_TEST_SUITE_P (Table, SafeXmlWorkTest, ::testing::ValuesIn (workCases),
                          [] (const auto& testInfo) { return hostile::testNameFrom (testInfo.param.name); });

namespace
{
// JUCE's reader takes a character outside ASCII as part of a name when the locale's character
// classes call it a letter, as a host reading UTF-8 has them; a program starts in the "C" locale,
// where the reader stops at such a name.
class ScopedUtf8CharacterClasses
{
public:
    ScopedUtf8CharacterClasses() : previous (std::setlocale (LC_CTYPE, nullptr))
    {
        set = std::setlocale (LC_CTYPE, "C.UTF-8") != nullptr;
    }

    ~ScopedUtf8CharacterClasses() { std::setlocale (LC_CTYPE, previous.c_str()); }

    ScopedUtf8CharacterClasses (const ScopedUtf8CharacterClasses&) = delete;
    ScopedUtf8CharacterClasses& operator= (const ScopedUtf8CharacterClasses&) = delete;

    bool isSet() const { return set; }

private:
    const std::string previous;
    bool set = false;
};

// Starts of a document up to an open attribute value: names the estimate follows, then names
// outside ASCII (of the element, going on past ASCII, of the attribute), where it stops following
// the reader and charges every later reference from that point.
const char* const headInAscii = "<r h=\"";
const char* const headsOutsideAscii[] { "<\xc3\xa9 h=\"", "<r\xc3\xa9 h=\"", "<r \xc3\xa9=\"" };
} // namespace

// A value of 1.8 MB, then ten thousand references, after a name outside ASCII: JUCE's reader
// would copy the value for each of them, so the estimate, though it no longer knows where the
// value opened, charges them enough to refuse the document.
TEST (SafeXmlWork, ReferencesAfterANameOutsideAsciiAreCharged)
{
    const ScopedUtf8CharacterClasses classes;
    ASSERT_TRUE (classes.isSet());

    for (const auto* head : headsOutsideAscii)
    {
        SCOPED_TRACE (head);
        const auto start = juce::String::fromUTF8 (head);
        ASSERT_NE (juce::XmlDocument (start + "x&amp;\"/>").getDocumentElement(), nullptr) << "JUCE's reader takes the name";

        const auto text = start + hostile::repeated ("x", 1800000) + hostile::repeated ("&amp;", 10000) + "\"/>";
        EXPECT_GT (vantorelli::referenceWorkOf (text), vantorelli::maxXmlReferenceWork);
        EXPECT_EQ (vantorelli::parseBinaryXml (hostile::binaryXmlOf (text)), nullptr);
    }
}

// Random documents from pieces that steer JUCE's reader (quotes of both kinds, references known
// and unknown, unknown ones running past quotes, numeric ones cut short, comments, CDATA, tags,
// text that JUCE parses as elements, names outside ASCII, runs of plain characters): what the
// reader allocates while parsing each stays within a few bytes per unit of the estimated reference
// work and per character. JUCE grows a value by exactly what it appends, so a reference the
// estimate charged too little for shows as allocation beyond it. Read with UTF-8 character
// classes, so that the reader goes on past names outside ASCII, and half the documents open
// their first value after one.
TEST (SafeXmlWork, ReferenceWorkCoversWhatTheReaderAllocates)
{
    const ScopedUtf8CharacterClasses classes;
    ASSERT_TRUE (classes.isSet());

    const char* const pieces[] { "<a", "<b", " c=\"", " d='", "\"", "'", "&amp;", "&lt;", "&y\";", "&y';", "&#x41", "&#x4g",
                                 "&#12", "&#1\"234", "&#", "&", ";", "<!--", "-->", ">", "/>", "</a>", "<![CDATA[", "]]>",
                                 "=", " ", "\n", "e=", "f=\"", "g='", "&<b c=\"", "\xc3\xa9" };
    std::mt19937 rng (2024);
    const auto pick = [&rng] (unsigned n) { return static_cast<unsigned> (rng() % n); };

    for (int i = 0; i < 800; ++i)
    {
        std::string document = pick (2) == 0 ? headInAscii : headsOutsideAscii[pick (3)];
        for (auto n = 5 + pick (60); n > 0; --n)
        {
            if (pick (4) == 0)
                document += std::string (1 + pick (20000), 'x');
            else if (pick (3) == 0)
                for (auto r = pick (60); r > 0; --r)
                    document += pick (2) == 0 ? "&amp;" : "&y\";";
            else
                document += pieces[pick (static_cast<unsigned> (std::size (pieces)))];
        }

        const auto text = juce::String::fromUTF8 (document.data(), static_cast<int> (document.size()));

        // JUCE's reader steps past the end of a text that ends inside a hexadecimal reference;
        // parseXmlText refuses such a text before JUCE sees it.
        if (const auto hex = text.lastIndexOfIgnoreCase ("&#x"); hex >= 0 && text.substring (hex + 3).containsOnly ("0123456789abcdefABCDEF"))
            continue;

        const auto estimate = vantorelli::referenceWorkOf (text);
        long long bytes = 0;
        {
            const ScopedAllocationCounter counter;
            juce::XmlDocument (text).getDocumentElement();
            bytes = counter.getBytes();
        }

        ASSERT_LE (bytes, 3 * estimate + 8 * text.length() + 20000) << "estimated " << estimate << " for " << document.substr (0, 300);
    }
}

//==============================================================================
// JUCE keeps an element's attributes in a list that its getters by position (and its removal by
// name) walk from the head. This program is linked with them wrapped (tests/CMakeLists.txt):
// while a counter is alive on the thread, each call adds the entries it passes.
namespace
{
thread_local long long* attributeSteps = nullptr;

class ScopedAttributeStepCounter
{
public:
    ScopedAttributeStepCounter() { attributeSteps = &steps; }
    ~ScopedAttributeStepCounter() { attributeSteps = nullptr; }
    ScopedAttributeStepCounter (const ScopedAttributeStepCounter&) = delete;
    ScopedAttributeStepCounter& operator= (const ScopedAttributeStepCounter&) = delete;

    long long getSteps() const { return steps; }

private:
    long long steps = 0;
};

void countAttributeSteps (long long steps)
{
    if (attributeSteps != nullptr)
        *attributeSteps += steps;
}
} // namespace

// The getters' own definitions, under the names the linker gives them, and the wrappers it puts
// in their place. A member function's object comes first, as the platform's calling convention has it.
extern "C"
{
int __real__ZNK4juce10XmlElement16getNumAttributesEv (const juce::XmlElement*);
const juce::String& __real__ZNK4juce10XmlElement16getAttributeNameEi (const juce::XmlElement*, int);
const juce::String& __real__ZNK4juce10XmlElement17getAttributeValueEi (const juce::XmlElement*, int);
void __real__ZN4juce10XmlElement15removeAttributeERKNS_10IdentifierE (juce::XmlElement*, const juce::Identifier&);

int __wrap__ZNK4juce10XmlElement16getNumAttributesEv (const juce::XmlElement* xml)
{
    const auto count = __real__ZNK4juce10XmlElement16getNumAttributesEv (xml);
    countAttributeSteps (count);
    return count;
}

const juce::String& __wrap__ZNK4juce10XmlElement16getAttributeNameEi (const juce::XmlElement* xml, int index)
{
    countAttributeSteps (index + 1);
    return __real__ZNK4juce10XmlElement16getAttributeNameEi (xml, index);
}

const juce::String& __wrap__ZNK4juce10XmlElement17getAttributeValueEi (const juce::XmlElement* xml, int index)
{
    countAttributeSteps (index + 1);
    return __real__ZNK4juce10XmlElement17getAttributeValueEi (xml, index);
}

// Passes the entries up to the first of that name, or all of them; counted on a copy taken off
// from its head unless the first is the one.
void __wrap__ZN4juce10XmlElement15removeAttributeERKNS_10IdentifierE (juce::XmlElement* xml, const juce::Identifier& name)
{
    if (attributeSteps != nullptr)
    {
        ++*attributeSteps;
        if (__real__ZNK4juce10XmlElement16getAttributeNameEi (xml, 0) != name.toString())
        {
            juce::XmlElement copy (*xml);
            for (;;)
            {
                const auto first = __real__ZNK4juce10XmlElement16getAttributeNameEi (&copy, 0);
                if (first.isEmpty() || first == name.toString())
                    break;
                __real__ZN4juce10XmlElement15removeAttributeERKNS_10IdentifierE (&copy, first);
                ++*attributeSteps;
            }
        }
    }

    __real__ZN4juce10XmlElement15removeAttributeERKNS_10IdentifierE (xml, name);
}
}

namespace
{
struct AttributeCase
{
    const char* name;
    juce::String (*document) (int scale); // scale 1 or 2; both within the caps
    bool accepted;
};

void PrintTo (const AttributeCase& c, std::ostream* os) { *os << c.name; }

juce::String chunkWithRootAttributes (int count, const juce::String& more = {})
{
    return "<VantorelliState" + hostile::numberedAttributes ("a", count) + more + "><STATE_A>AAAA</STATE_A></VantorelliState>";
}

const AttributeCase attributeCases[] {
    { "attributes on the root", [] (int scale) { return chunkWithRootAttributes (5000 * scale); }, true },
    { "attributes spread over elements",
      [] (int scale) { return "<VANTORELLIParams>" + hostile::repeated ("<PARAM" + hostile::numberedAttributes ("a", 100) + "/>", 50 * scale) + "</VANTORELLIParams>"; },
      true },
    { "an attribute repeated after many", [] (int scale) { return chunkWithRootAttributes (5000 * scale, " a0=\"y\""); }, false },
    { "encoded attributes after many",
      [] (int scale) { return chunkWithRootAttributes (5000 * scale, hostile::numberedAttributes ("base64:e", 4, "4.AAAAAA")); },
      true },
};

class SafeXmlAttributeWorkTest : public ::testing::TestWithParam<AttributeCase>
{
};

// Steps along attribute lists while the document is read and turned into a value tree.
long long attributeStepsReading (const juce::MemoryBlock& blob, bool& accepted)
{
    const ScopedAttributeStepCounter counter;
    const auto xml = vantorelli::parseBinaryXml (blob);
    accepted = xml != nullptr && vantorelli::treeFromXml (*xml).isValid();
    return counter.getSteps();
}
} // namespace

TEST_P (SafeXmlAttributeWorkTest, StepsGrowWithTheAttributesNotTheirSquare)
{
    const auto& c = GetParam();
    const auto small = hostile::binaryXmlOf (c.document (1));
    const auto large = hostile::binaryXmlOf (c.document (2));

    bool smallAccepted = false, largeAccepted = false;
    const auto smallSteps = attributeStepsReading (small, smallAccepted);
    const auto largeSteps = attributeStepsReading (large, largeAccepted);

    EXPECT_EQ (smallAccepted, c.accepted);
    EXPECT_EQ (largeAccepted, c.accepted);
    EXPECT_GT (smallSteps, 0) << "the getters are not wrapped";
    EXPECT_LT (static_cast<double> (largeSteps), 2.5 * static_cast<double> (smallSteps)) << smallSteps << " then " << largeSteps;
    // An attribute is at least ' a="x"': a few steps each.
    EXPECT_LT (largeSteps, static_cast<long long> (large.getSize())) << largeSteps;
}

INSTANTIATE_TEST_SUITE_P (Table, SafeXmlAttributeWorkTest, ::testing::ValuesIn (attributeCases),
                          [] (const auto& testInfo) { return hostile::testNameFrom (testInfo.param.name); });

// The largest root the writer makes: four keys of the longest length, every byte written as the
// longest reference, '=' and apostrophes left as they are, slot A's key and slot B's alike or not.
// The reader takes it.
TEST (SafeXmlWork, LargestWrittenKeysAreAccepted)
{
    constexpr int longestKeyBytes = 2299;

    const auto keyOf = [] (const char* head, const char* fill)
    {
        const auto headLength = static_cast<int> (std::strlen (head));
        return head + hostile::repeated (fill, (longestKeyBytes - headLength) / static_cast<int> (std::strlen (fill)));
    };

    const struct
    {
        juce::String a, b;
    } keys[] { { keyOf ("", "\""), keyOf ("", "\"") }, { keyOf ("", "&"), keyOf ("", "&") },
               { keyOf ("", "="), keyOf ("", "=") },     { keyOf ("", "='"), keyOf ("", "='") },
               { keyOf ("'", "&"), keyOf ("", "&") },    { keyOf ("", "&"), keyOf ("'", "&") },
               { keyOf ("'", "\""), keyOf ("", "\"") } };

    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.a.substring (0, 3) + " and " + k.b.substring (0, 3));

        juce::XmlElement root ("VantorelliState");
        root.setAttribute ("presetAPath", k.a);
        root.setAttribute ("presetBPath", k.b);
        root.setAttribute ("presetKeyA", k.a);
        root.setAttribute ("presetKeyB", k.b);
        root.createNewChildElement ("STATE_A")->addTextElement ("AAAA");

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (root, blob);
        const auto read = vantorelli::parseBinaryXml (blob);
        ASSERT_NE (read, nullptr);
        EXPECT_TRUE (read->getStringAttribute ("presetKeyA") == k.a);
        EXPECT_TRUE (read->getStringAttribute ("presetKeyB") == k.b);
    }
}

// The plug-in's own state at the largest it writes, its keys made in a file manager: eight
// folders and a file of names as long as the file system takes, of ampersands, which the writer
// writes as references, slot A's opening with an apostrophe, which it leaves as it is. A fresh
// instance takes the state and writes it back byte for byte.
TEST (SafeXmlWork, OwnStateWithApostrophesAndAmpersandsInItsKeysReadsBack)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    processor.loadDefaultPresetIfNeeded();
    auto editor = std::make_unique<VantorelliAudioProcessorEditor> (processor);
    pumpMessages();

    const auto longestKey = [] (const juce::String& head)
    {
        juce::String key = "User";
        for (int depth = 1; depth < PresetLibrary::maxListingDepth; ++depth)
            key += "/" + (depth == 1 ? head : juce::String()) + hostile::repeated ("&", 255 - (depth == 1 ? head.length() : 0));
        return key + "/" + hostile::repeated ("&", 255 - 4);
    };

    const juce::String keys[] { longestKey ("'"), longestKey ({}) };
    for (const auto& key : keys)
    {
        const auto file = appData.presetsRoot().getChildFile (key + ".nvx");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.appendText (presetXml ({ { "Drive", &key == keys ? "42" : "17" } })));
        ASSERT_TRUE (processor.presetLibrary->listPresetKeys().contains (key));
        ASSERT_LE (static_cast<int> (key.getNumBytesAsUTF8()), VantorelliAudioProcessor::maxPresetKeyBytes);
    }

    processor.switchToStateA();
    editor->loadPreset (keys[0]);
    processor.switchToStateB();
    editor->loadPreset (keys[1]);
    processor.switchToStateA();
    pumpMessages();
    ASSERT_TRUE (processor.getSlotPresetKey (0) == keys[0]) << "slot A's key";
    ASSERT_TRUE (processor.getSlotPresetKey (1) == keys[1]) << "slot B's key";

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_GT (state.getSize(), 40u * 1024u);
    EXPECT_NE (vantorelli::parseBinaryXml (state), nullptr);

    VantorelliAudioProcessor fresh;
    fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (fresh.getSlotPresetKey (0) == keys[0]) << "slot A's key is read back";
    EXPECT_TRUE (fresh.getSlotPresetKey (1) == keys[1]) << "slot B's key is read back";
    EXPECT_FLOAT_EQ (realValue (fresh.parameters, "Drive"), 42.0f);

    juce::MemoryBlock rewritten;
    fresh.getStateInformation (rewritten);
    EXPECT_TRUE (rewritten == state) << "the state read back differs from the state written";

    editor.reset();
    pumpMessages();
}
