// Component states whose trailer, the private data JUCE's VST3 wrapper appends to the plug-in's
// own chunk (int64 0, a value tree holding the host's bypass, its size as int64, then
// "JUCEPrivateData"), is damaged or hostile, handed to the built VST3 as a host hands a project's
// bytes to IComponent::setState, and inside a .vstpreset file as a host loads one. The call
// returns without asking for gigabytes (the sanitized build also sees every read past the
// bytes), the plug-in's chunk in front is still restored and the plug-in keeps working, and only
// a trailer that fits the state and reads as a tree no larger than the wrapper's own private data
// with room, without a negative count or size, restores the host's bypass. A larger tree would
// take JUCE's reader long (seconds to minutes for the hundreds of thousands of properties or
// children a few megabytes hold); the hang guard stops a test that takes that long.

#include "tests/hosting/HostingSupport.h"
#include "tests/support/CaseTable.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/AllocationCounter.h"
#include "tests/unit/HostileStateCases.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace vantorelli::test
{
namespace
{
    constexpr const char* marker = "JUCEPrivateData";

    juce::MemoryBlock join (std::initializer_list<juce::MemoryBlock> parts)
    {
        juce::MemoryBlock joined;
        for (const auto& part : parts)
            joined.append (part.getData(), part.getSize());
        return joined;
    }

    juce::MemoryBlock int64Of (juce::int64 value)
    {
        juce::MemoryOutputStream out;
        out.writeInt64 (value);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock markerBytes() { return { marker, std::strlen (marker) }; }

    // The trailer as JUCE writes it, with the size it declares for the private data.
    juce::MemoryBlock withTrailer (const juce::MemoryBlock& chunk, const juce::MemoryBlock& privateData, juce::int64 declaredSize)
    {
        return join ({ chunk, int64Of (0), privateData, int64Of (declaredSize), markerBytes() });
    }

    juce::MemoryBlock withTrailer (const juce::MemoryBlock& chunk, const juce::MemoryBlock& privateData)
    {
        return withTrailer (chunk, privateData, static_cast<juce::int64> (privateData.getSize()));
    }

    // The private data JUCE writes.
    juce::MemoryBlock bypassTree (bool bypassOn)
    {
        juce::ValueTree tree (marker);
        tree.setProperty ("Bypass", bypassOn, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    // A tree written by hand, in the layout ValueTree::readFromStream reads.
    juce::MemoryBlock treeBytes (const std::function<void (juce::MemoryOutputStream&)>& afterType)
    {
        juce::MemoryOutputStream out;
        out.writeString (marker);
        afterType (out);
        return out.getMemoryBlock();
    }

    // The bypass property, off.
    void bypassOff (juce::MemoryOutputStream& out)
    {
        out.writeString ("Bypass");
        out.writeCompressedInt (1);
        out.writeByte (3); // false
    }

    // A tree's properties: the bypass alone.
    void bypassProperty (juce::MemoryOutputStream& out)
    {
        out.writeCompressedInt (1);
        bypassOff (out);
    }

    constexpr int announced = std::numeric_limits<int>::max(); // 2^31 - 1

    // Children nested `depth` deep, each one the only child of the one before.
    juce::MemoryBlock nestedTree (int depth)
    {
        return treeBytes ([depth] (juce::MemoryOutputStream& out)
                          {
                              bypassProperty (out);
                              for (int i = 0; i < depth; ++i)
                              {
                                  out.writeCompressedInt (1);
                                  out.writeString ("a");
                                  out.writeCompressedInt (0);
                              }
                              out.writeCompressedInt (0);
                          });
    }

    // The most the wrapper's own private data may hold, with room: it writes one tree holding one
    // property, the bypass. Items are trees, properties and array elements together.
    constexpr int mostPropertiesPerTree = 64;
    constexpr int mostChildrenPerTree = 64;
    constexpr int mostItems = 1024;

    void intProperty (juce::MemoryOutputStream& out, const juce::String& name)
    {
        out.writeString (name);
        out.writeCompressedInt (5);
        out.writeByte (1); // int
        out.writeInt (7);
    }

    // The i-th of 94^3 distinct names of three printable characters.
    juce::String shortName (int i)
    {
        juce::String name;
        for (int digit = 0; digit < 3; ++digit, i /= 94)
            name += juce::String::charToString (static_cast<juce::juce_wchar> ('!' + i % 94));
        return name;
    }

    // The bypass (off) among `count` properties of distinct names, the others empty: five bytes
    // each.
    juce::MemoryBlock treeWithProperties (int count)
    {
        return treeBytes ([count] (juce::MemoryOutputStream& out)
                          {
                              out.writeCompressedInt (count);
                              bypassOff (out);
                              for (int i = 1; i < count; ++i)
                              {
                                  out.writeString (shortName (i));
                                  out.writeCompressedInt (0); // no value
                              }
                              out.writeCompressedInt (0);
                          });
    }

    // The bypass (off), then `count` children, each of a type of its own: six bytes each.
    juce::MemoryBlock treeWithChildren (int count)
    {
        return treeBytes ([count] (juce::MemoryOutputStream& out)
                          {
                              bypassProperty (out);
                              out.writeCompressedInt (count);
                              for (int i = 0; i < count; ++i)
                              {
                                  out.writeString (shortName (i));
                                  out.writeCompressedInt (0);
                                  out.writeCompressedInt (0);
                              }
                          });
    }

    // The bypass (off), then children holding as many properties as a tree may, until the tree,
    // its children and all their properties are `count` items.
    juce::MemoryBlock treeWithItems (int count)
    {
        return treeBytes ([count] (juce::MemoryOutputStream& out)
                          {
                              bypassProperty (out);
                              auto left = count - 2;
                              const auto children = (left + mostPropertiesPerTree) / (mostPropertiesPerTree + 1);
                              out.writeCompressedInt (children);
                              for (int child = 0; child < children; ++child)
                              {
                                  const auto properties = juce::jmin (mostPropertiesPerTree, left - 1);
                                  left -= properties + 1;
                                  out.writeString ("child");
                                  out.writeCompressedInt (properties);
                                  for (int i = 0; i < properties; ++i)
                                      intProperty (out, "p" + juce::String (i));
                                  out.writeCompressedInt (0);
                              }
                          });
    }

    // The bypass (off), then `elements` ints in an array.
    juce::MemoryBlock treeWithArray (int elements)
    {
        return treeBytes ([elements] (juce::MemoryOutputStream& out)
                          {
                              out.writeCompressedInt (2);
                              bypassOff (out);
                              out.writeString ("list");
                              out.writeCompressedInt (1 + 5 + 5 * elements);
                              out.writeByte (7); // array
                              out.writeCompressedInt (elements);
                              for (int i = 0; i < elements; ++i)
                              {
                                  out.writeCompressedInt (5);
                                  out.writeByte (1); // int
                                  out.writeInt (i);
                              }
                              out.writeCompressedInt (0);
                          });
    }

    // A compressed int as InputStream::readCompressedInt reads it: a size byte (the count of
    // bytes, the top bit for a negative value), then the magnitude, lowest byte first.
    void rawCompressedInt (juce::MemoryOutputStream& out, std::initializer_list<juce::uint8> bytes)
    {
        for (const auto byte : bytes)
            out.writeByte (static_cast<char> (byte));
    }

    using StateAround = std::function<juce::MemoryBlock (const juce::MemoryBlock& chunk)>;

    // A state whose trailer holds a tree written by hand.
    StateAround withTree (std::function<void (juce::MemoryOutputStream&)> afterType)
    {
        return [afterType] (const juce::MemoryBlock& chunk) { return withTrailer (chunk, treeBytes (afterType)); };
    }

    // A state whose trailer holds the tree `make` builds for `n`.
    StateAround withTree (juce::MemoryBlock (*make) (int), int n)
    {
        return [make, n] (const juce::MemoryBlock& chunk) { return withTrailer (chunk, make (n)); };
    }

    const std::initializer_list<juce::uint8> minus2To31 { 0x84, 0x00, 0x00, 0x00, 0x80 };
    const std::initializer_list<juce::uint8> minus1 { 0x81, 0x01 };

    enum class Restores
    {
        chunkAndBypass, // the chunk, and the bypass from the trailer (off)
        chunkOnly,      // the chunk; the bypass stays as it was (on)
        nothing         // nothing of the plug-in's; the bypass stays on
    };

    struct TrailerCase
    {
        const char* name;
        StateAround state;
        Restores restores;
    };

    const TrailerCase trailerCases[] {
        { "valid trailer", [] (const auto& chunk) { return withTrailer (chunk, bypassTree (false)); }, Restores::chunkAndBypass },
        { "no private data", [] (const auto& chunk) { return withTrailer (chunk, {}); }, Restores::chunkOnly },
        { "size larger than the state",
          [] (const auto& chunk) { return withTrailer (chunk, bypassTree (false), static_cast<juce::int64> (chunk.getSize()) + 100); },
          Restores::chunkOnly },
        { "size one byte more than fits",
          [] (const auto& chunk)
          {
              const auto tree = bypassTree (false);
              return withTrailer (chunk, tree, static_cast<juce::int64> (chunk.getSize() + tree.getSize()) + 1);
          },
          Restores::chunkOnly },
        { "size that wraps the state's length to zero",
          [] (const auto& chunk) { return withTrailer (chunk, bypassTree (false), -static_cast<juce::int64> (std::strlen (marker) + 8)); },
          Restores::chunkOnly },
        { "negative size", [] (const auto& chunk) { return withTrailer (chunk, bypassTree (false), -1000); }, Restores::chunkOnly },
        { "the 39 bytes of a damaged project",
          [] (const auto&) { return join ({ int64Of (0), int64Of (0), int64Of (0x7fffffffffff0000), markerBytes() }); },
          Restores::nothing },
        { "a tree announcing 2^31 children",
          [] (const auto& chunk)
          { return withTrailer (chunk, treeBytes ([] (auto& out) { bypassProperty (out); out.writeCompressedInt (announced); })); },
          Restores::chunkOnly },
        { "a tree announcing 2^31 properties",
          [] (const auto& chunk) { return withTrailer (chunk, treeBytes ([] (auto& out) { out.writeCompressedInt (announced); })); },
          Restores::chunkOnly },
        { "an array announcing 2^31 elements",
          [] (const auto& chunk)
          {
              return withTrailer (chunk, treeBytes ([] (auto& out)
                                                    {
                                                        out.writeCompressedInt (1);
                                                        out.writeString ("Bypass");
                                                        out.writeCompressedInt (6);
                                                        out.writeByte (7); // array
                                                        out.writeCompressedInt (announced);
                                                        out.writeCompressedInt (0);
                                                    }));
          },
          Restores::chunkOnly },
        { "binary data announcing 2 GB",
          [] (const auto& chunk)
          {
              return withTrailer (chunk, treeBytes ([] (auto& out)
                                                    {
                                                        out.writeCompressedInt (1);
                                                        out.writeString ("Bypass");
                                                        out.writeCompressedInt (announced);
                                                        out.writeByte (8); // binary
                                                        out.writeCompressedInt (0);
                                                    }));
          },
          Restores::chunkOnly },
        { "children nested 200000 deep", [] (const auto& chunk) { return withTrailer (chunk, nestedTree (200000)); }, Restores::chunkOnly },
        { "the most properties a tree may hold", withTree (treeWithProperties, mostPropertiesPerTree), Restores::chunkAndBypass },
        { "one property more than a tree may hold", withTree (treeWithProperties, mostPropertiesPerTree + 1), Restores::chunkOnly },
        { "300000 properties", withTree (treeWithProperties, 300000), Restores::chunkOnly },
        { "the most children a tree may hold", withTree (treeWithChildren, mostChildrenPerTree), Restores::chunkAndBypass },
        { "one child more than a tree may hold", withTree (treeWithChildren, mostChildrenPerTree + 1), Restores::chunkOnly },
        { "300000 children of distinct types", withTree (treeWithChildren, 300000), Restores::chunkOnly },
        { "the most items in all", withTree (treeWithItems, mostItems), Restores::chunkAndBypass },
        { "one item more than in all", withTree (treeWithItems, mostItems + 1), Restores::chunkOnly },
        { "an array of more elements than items in all", withTree (treeWithArray, mostItems), Restores::chunkOnly },
        { "a property count of -2^31",
          withTree ([] (auto& out)
                    {
                        rawCompressedInt (out, minus2To31);
                        out.writeCompressedInt (0);
                    }),
          Restores::chunkOnly },
        { "a child count of -1",
          withTree ([] (auto& out)
                    {
                        bypassProperty (out);
                        rawCompressedInt (out, minus1);
                    }),
          Restores::chunkOnly },
        { "a value size of -2^31",
          withTree ([] (auto& out)
                    {
                        out.writeCompressedInt (1);
                        out.writeString ("Bypass");
                        rawCompressedInt (out, minus2To31);
                        out.writeCompressedInt (0);
                    }),
          Restores::chunkOnly },
        { "an array count of -1",
          withTree ([] (auto& out)
                    {
                        out.writeCompressedInt (2);
                        bypassOff (out);
                        out.writeString ("list");
                        out.writeCompressedInt (3);
                        out.writeByte (7); // array
                        rawCompressedInt (out, minus1);
                        out.writeCompressedInt (0);
                    }),
          Restores::chunkOnly },
        { "a tree cut short",
          [] (const auto& chunk)
          {
              return withTrailer (chunk, treeBytes ([] (auto& out)
                                                    {
                                                        out.writeCompressedInt (1);
                                                        out.writeString ("Bypass");
                                                    }));
          },
          Restores::chunkOnly },
    };

    enum class Route
    {
        componentState, // IComponent::setState, as a project opens
        vstPreset       // a .vstpreset file, as a host loads a preset
    };

    std::string wayName (Route route)
    {
        return route == Route::componentState ? "in a project" : "in a .vstpreset";
    }

    using StateCase = RowByWay<TrailerCase, Route>;

    // A .vstpreset file around a component state: the header of one the plug-in wrote (it names
    // the plug-in's class), the state as its "Comp" chunk, and the chunk list. The host reads it
    // with the VST3 SDK's preset loader, which hands the chunk to IComponent::setState.
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& s) : state (s) {}

        void visitVST3Client (const VST3Client& client) override
        {
            const auto own = client.getPreset();
            ASSERT_GE (own.getSize(), 48u);

            constexpr juce::int64 headerSize = 48;
            juce::MemoryOutputStream file;
            file.write (own.getData(), 40); // "VST3", version, class ID
            file.writeInt64 (headerSize + static_cast<juce::int64> (state.getSize()));
            file << state;
            file.write ("List", 4);
            file.writeInt (1);
            file.write ("Comp", 4);
            file.writeInt64 (headerSize);
            file.writeInt64 (static_cast<juce::int64> (state.getSize()));
            loaded = client.setPreset (file.getMemoryBlock());
        }

        const juce::MemoryBlock& state;
        bool loaded = false;
    };

    class HostedStateTrailerTest : public ::testing::TestWithParam<StateCase>
    {
    };

    TEST_P (HostedStateTrailerTest, TheCallReturnsAndOnlyATrailerThatFitsRestoresTheHostsBypass)
    {
        const auto& c = GetParam();
        const auto loaded = loadBuiltPlugin();
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        auto* hostBypass = plugin.getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        auto* drive = host::findParameterById (plugin, "Drive");
        ASSERT_NE (drive, nullptr);

        hostBypass->setValue (1.0f);
        host::pumpMessagesFor (20);
        ASSERT_EQ (hostBypass->getValue(), 1.0f);
        const auto driveBefore = drive->getCurrentValueAsText();

        const auto chunk = hostile::chunkWithSlot (hostile::presetDocument (hostile::param ("Drive", "33")));
        const auto state = c.row.state (chunk);

        {
            const HangGuard guard (std::string (c.row.name));
            ScopedAllocationCounter allocations;

            if (c.way == Route::componentState)
            {
                const auto hostState = hostStateAround (state);
                plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
            }
            else
            {
                PresetLoader loader (state);
                plugin.getExtensions (loader);
                EXPECT_TRUE (loader.loaded);
            }

            EXPECT_LT (allocations.getBytes(), 64ll << 20) << "bytes asked for while reading the state";
        }
        host::pumpMessagesFor (20);

        const auto chunkRead = c.row.restores != Restores::nothing;
        EXPECT_EQ (drive->getCurrentValueAsText(), chunkRead ? juce::String ("33.00") : driveBefore);
        EXPECT_EQ (hostBypass->getValue(), c.row.restores == Restores::chunkAndBypass ? 0.0f : 1.0f);

        // The plug-in keeps working: it plays, and what it then saves opens again as it was.
        plugin.prepareToPlay (48000.0, 512);
        auto audio = makeSine (2, 512, 48000.0, 997.0, 0.5f);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
            plugin.processBlock (audio, midi);
        EXPECT_TRUE (host::allSamplesFinite (audio));

        juce::MemoryBlock written;
        plugin.getStateInformation (written);
        plugin.releaseResources();

        const auto reopened = loadBuiltPlugin();
        ASSERT_TRUE (reopened);
        reopened.instance->setStateInformation (written.getData(), static_cast<int> (written.getSize()));
        EXPECT_EQ (host::findParameterById (*reopened.instance, "Drive")->getCurrentValueAsText(), drive->getCurrentValueAsText());
        EXPECT_EQ (reopened.instance->getBypassParameter()->getValue(), hostBypass->getValue());
    }

    INSTANTIATE_TEST_SUITE_P (Table, HostedStateTrailerTest,
                              ::testing::ValuesIn (everyRowByEveryWay (trailerCases, { Route::componentState, Route::vstPreset })),
                              [] (const auto& testInfo) { return hostile::testNameFrom (describe (testInfo.param)); });
} // namespace
} // namespace vantorelli::test
