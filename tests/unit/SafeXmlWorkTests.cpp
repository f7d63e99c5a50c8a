// The work of the outside-XML reader, counted rather than timed: JUCE's parser copies an
// attribute value once per character reference, so a document shaped for it makes the work grow
// with the square of its size. What the reader allocates while reading a document of twice the
// size may only be about twice as much, and never far beyond the document itself, under any load
// or sanitiser.

#include "platform/SafeXml.h"
#include "tests/unit/AllocationCounter.h"
#include "tests/unit/HostileStateCases.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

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
    EXPECT_LT (largeBytes, 16 * static_cast<long long> (large.getSize())) << largeBytes;
}

INSTANTIATE_TEST_SUITE_P (Table, SafeXmlWorkTest, ::testing::ValuesIn (workCases),
                          [] (const auto& testInfo) { return hostile::testNameFrom (testInfo.param.name); });

// The largest root the writer makes: four keys of the longest length, every byte written as the
// longest reference, '=' and single quotes left as they are. The reader takes it.
TEST (SafeXmlWork, LargestWrittenKeysAreAccepted)
{
    constexpr int longestKeyBytes = 2299;

    for (const auto* fill : { "\"", "&", "=", "='" })
    {
        juce::XmlElement root ("VantorelliState");
        const auto key = hostile::repeated (fill, longestKeyBytes / static_cast<int> (std::strlen (fill)));
        for (const auto* attribute : { "presetAPath", "presetBPath", "presetKeyA", "presetKeyB" })
            root.setAttribute (attribute, key);
        root.createNewChildElement ("STATE_A")->addTextElement ("AAAA");

        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (root, blob);
        const auto read = vantorelli::parseBinaryXml (blob);
        ASSERT_NE (read, nullptr) << fill;
        EXPECT_EQ (read->getStringAttribute ("presetKeyB"), key) << fill;
    }
}
