#include "tests/unit/StateTestSupport.h"

#include "EmbeddedResources.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace vantorelli::test;

// Seeded mutation runs against the two readers of outside data. Each run is bounded by its
// iteration count; a crash, a hang or an invalid parameter fails it.

namespace
{
class Mutator
{
public:
    explicit Mutator (std::uint32_t seed) : rng (seed) {}

    std::string mutate (std::string s)
    {
        const auto operations = 1 + pick (4);
        for (int i = 0; i < operations; ++i)
        {
            switch (pick (6))
            {
                case 0: if (! s.empty()) s[static_cast<size_t> (pick (static_cast<int> (s.size())))] = static_cast<char> (pick (256)); break;
                case 1: s.insert (position (s), tokens[static_cast<size_t> (pick (static_cast<int> (tokens.size())))]); break;
                case 2: if (! s.empty()) { const auto at = position (s); s.erase (at, static_cast<size_t> (pick (16))); } break;
                case 3: if (! s.empty()) { const auto at = position (s); s.insert (at, s.substr (at, static_cast<size_t> (pick (64)))); } break;
                case 4: if (! s.empty()) s.resize (position (s)); break;
                default: replaceNumber (s); break;
            }
        }
        return s;
    }

    int pick (int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int> (0, n - 1) (rng); }

private:
    size_t position (const std::string& s) { return static_cast<size_t> (pick (static_cast<int> (s.size()) + 1)); }

    // Swaps the first number after a random point for an extreme or malformed one.
    void replaceNumber (std::string& s)
    {
        const auto start = s.find_first_of ("0123456789", position (s));
        if (start == std::string::npos)
            return;
        const auto end = s.find_first_not_of ("0123456789.e-+", start);
        s.replace (start, (end == std::string::npos ? s.size() : end) - start, numbers[static_cast<size_t> (pick (static_cast<int> (numbers.size())))]);
    }

    std::mt19937 rng;
    const std::vector<std::string> tokens {
        "<", ">", "/>", "</", "\"", "'", "=", "&", "&amp;", "&#x41;", "&unknown;", "<!--", "-->", "<![CDATA[", "]]>",
        "<?xml version=\"1.0\"?>", "<!DOCTYPE a [<!ENTITY e \"&e;\">]>", "PARAM", "param", " id=\"Drive\"", " value=\"1\"",
        "Bypass", "Clipper", "SafeLimiterMode", "OutputLPF", "VANTORELLIParams", "VantorelliState", "STATE_A", "BASELINE_B",
        " isStateA=\"0\"", " dirtyMaskA=\"-1\"", " base64:x=\"99999.A\"", "<PARAM id=\"Drive\" value=\"11\"/>", std::string (1, '\0'),
        "\xf0", "\xc3\xa9", "\r\n",
        // Repeated attributes: readers that take the first and writers that keep the last must never disagree.
        " value=\"nan\"", " value=\"-5\"", " id=\"MSPostClip\"", " id=\"Drive\" value=\"3\"", " isStateA=\"1\"",
        // Swarms of character references and attributes.
        repeat ("&amp;", 400), repeat ("&#x41;", 64), repeat (" z=\"1\"", 1100)
    };
    const std::vector<std::string> numbers { "1e308", "-1e308", "nan", "inf", "1e-320", "99999999999", "-0", ".", "2000000000", "0.5",
                                             "1e4294967297", "-1e4294967297", "5e-4294967297", "1e309", "0.1e310" };

    static std::string repeat (const std::string& text, int times)
    {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }
};

std::string toStd (const juce::String& s) { return s.toStdString(); }

std::string binaryXmlString (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size() + 1));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock().toString().toStdString();
}

juce::MemoryBlock bytes (const std::string& s) { return { s.data(), s.size() }; }

std::string chunkText (VantorelliAudioProcessor& p)
{
    juce::MemoryBlock data;
    p.getStateInformation (data);
    return std::string (static_cast<const char*> (data.getData()) + 8, data.getSize() - 9);
}
} // namespace

TEST (StateFuzz, HostChunksNeverBreakTheParameters)
{
    ScopedAppDataFolder appData;

    VantorelliAudioProcessor source;
    setRealValue (source.parameters, "Drive", 25.0f);
    source.setSlotPresetKey (0, "Factory/Default");
    source.switchToStateB();
    setRealValue (source.parameters, "ClipMode", 3.0f);

    const auto currentSeed = chunkText (source);
    juce::MemoryBlock slotBlob;
    source.getSlotState (0, slotBlob);
    const auto slotSeed = std::string (static_cast<const char*> (slotBlob.getData()) + 8, slotBlob.getSize() - 9);
    const auto legacySeed = toStd (presetXml ({ { "Drive", "12" }, { "Bypass", "1" }, { "ClipMode", "4" } }));

    VantorelliAudioProcessor target, roundTrip;
    Mutator mutator (0x5eed1234);

    for (int iteration = 0; iteration < 20000; ++iteration)
    {
        juce::MemoryBlock data;
        switch (mutator.pick (4))
        {
            case 0: data = bytes (binaryXmlString (mutator.mutate (currentSeed))); break;
            case 1: data = bytes (binaryXmlString (mutator.mutate (legacySeed))); break;
            case 2: data = bytes (mutator.mutate (binaryXmlString (currentSeed))); break;
            default:
            {
                // A sound chunk around a damaged slot state and baseline.
                juce::XmlElement root ("VantorelliState");
                root.setAttribute ("isStateA", mutator.pick (2));
                root.setAttribute ("dirtyA", 1);
                root.createNewChildElement ("STATE_A")->addTextElement (bytes (binaryXmlString (mutator.mutate (slotSeed))).toBase64Encoding());
                if (mutator.pick (2) == 0)
                    root.createNewChildElement ("STATE_B")->addTextElement (slotBlob.toBase64Encoding());
                const auto baseline = source.getSlotBaselineBlob (0);
                root.createNewChildElement ("BASELINE_A")->addTextElement (
                    bytes (mutator.mutate (baseline.toString().toStdString())).toBase64Encoding());
                juce::AudioProcessor::copyXmlToBinary (root, data);
                break;
            }
        }

        target.setStateInformation (data.getData(), static_cast<int> (data.getSize()));

        ASSERT_TRUE (parametersAreValid (target.parameters)) << "iteration " << iteration;

        // Whatever the plug-in writes, it restores.
        if (iteration % 16 == 0)
        {
            juce::MemoryBlock written;
            target.getStateInformation (written);
            roundTrip.setStateInformation (written.getData(), static_cast<int> (written.getSize()));
            ASSERT_EQ (snapshot (roundTrip.parameters), snapshot (target.parameters)) << "iteration " << iteration;
        }
        ASSERT_EQ (target.isSlotDirty (0), target.getSlotDirtyMask (0) != 0) << "iteration " << iteration;
        juce::MemoryBlock a, b;
        ASSERT_TRUE (target.getSlotState (0, a) && target.getSlotState (1, b)) << "iteration " << iteration;
    }
}

TEST (StateFuzz, PresetFilesNeverBreakTheParameters)
{
    ScopedAppDataFolder appData;
    VantorelliAudioProcessor processor;
    auto& library = *processor.presetLibrary;

    int size = 0;
    const auto* data = EmbeddedResources::getNamedResource ("Master_Push_nvx", size);
    const std::string factorySeed (data, static_cast<size_t> (size));
    const auto legacySeed = toStd (presetXml ({ { "Clipper", "1" }, { "Drive", "30" }, { "Bypass", "1" } }, "vantorelliparams", "param"));

    const auto file = appData.presetsRoot().getChildFile ("User/fuzz.nvx");
    Mutator mutator (0xf00dcafe);

    for (int iteration = 0; iteration < 6000; ++iteration)
    {
        setRealValue (processor.parameters, "Drive", 33.0f);
        setRealValue (processor.parameters, "Bypass", static_cast<float> (iteration % 2));
        const auto before = snapshot (processor.parameters);

        const auto text = mutator.mutate (mutator.pick (3) == 0 ? legacySeed : factorySeed);
        file.replaceWithData (text.data(), text.size());

        const bool loaded = library.loadPresetFile (file);

        ASSERT_TRUE (parametersAreValid (processor.parameters)) << "iteration " << iteration;
        if (loaded)
            ASSERT_EQ (snapshot (processor.parameters)["Bypass"], before.at ("Bypass")) << "iteration " << iteration;
        else
            ASSERT_EQ (snapshot (processor.parameters), before) << "iteration " << iteration;
    }
}
