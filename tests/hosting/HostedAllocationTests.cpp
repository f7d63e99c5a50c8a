#include "tests/hosting/HostingSupport.h"
#include "tests/unit/AllocationCounter.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <dlfcn.h>
#include <string>
#include <tuple>

// The built VST3, loaded the way a host loads it, must not allocate while processing: not in the
// chain and not in JUCE's VST3 wrapper around it (whose channel-mapping copy the build patches out). This executable exports counting replacements of
// operator new/delete and the malloc family, so the plug-in's allocations go through them too.
namespace vantorelli::test
{
namespace
{
// A string rather than a char pointer, so gtest prints the choice and not an address.
using AllocationCase = std::tuple<std::string, int>; // oversampling choice, channels

class HostedAllocation : public ::testing::TestWithParam<AllocationCase>
{
};

const void* libraryBase (const void* address)
{
    Dl_info info {};
    return dladdr (address, &info) != 0 ? info.dli_fbase : nullptr;
}

// Allocations by this host's own JUCE (its side of the VST3 calls, linked into this executable) are
// the host's business; every other one, from the plug-in or a library it calls, counts.
bool isOutsideTheHost (const void* address)
{
    return libraryBase (address) != libraryBase (reinterpret_cast<const void*> (&libraryBase));
}

bool isInsideThePlugin (const void* address)
{
    Dl_info info {};
    return dladdr (address, &info) != 0 && info.dli_fname != nullptr
        && juce::String (info.dli_fname).contains (builtBundle().getFileName());
}

TEST_P (HostedAllocation, ProcessCallsAllocateNothing)
{
    const auto& [oversampling, numChannels] = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    const auto loaded = loadBuiltPlugin (sampleRate, blockSize);
    ASSERT_TRUE (loaded);
    auto& plugin = *loaded.instance;
    ASSERT_TRUE (plugin.setBusesLayout (host::makeSymmetricLayout (juce::AudioChannelSet::canonicalChannelSet (numChannels))));
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    host::pumpMessagesFor (100);
    ASSERT_TRUE (host::setParameterFromText (plugin, "Oversampling", oversampling).wasOk());

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    long allocations = 0;

    // Parameter moves between blocks (as a host's automation delivers them) and, midway, a switch
    // of the oversampling with its latency hand-off; the message loop runs between blocks.
    static constexpr const char* moves[][2] = { { "Drive", "80" },       { "ClipMode", "Tube" },     { "Input", "6" },
                                                { "Ceiling", "-3" },     { "MidVolume", "2" },       { "MSPostClip", "1" },
                                                { "OutputHPF", "100" },  { "ClipMode", "Crush" },    { "DualMono", "1" },
                                                { "SafeLimiterMode", "2" }, { "Bypass", "1" },      { "Bypass", "0" } };
    constexpr int numBlocks = 240;
    for (int block = 0; block < numBlocks; ++block)
    {
        if (block % 16 == 8)
        {
            const auto& move = moves[(block / 16) % std::size (moves)];
            ASSERT_TRUE (host::setParameterFromText (plugin, move[0], move[1]).wasOk()) << move[0];
        }
        if (block == numBlocks / 2)
        {
            ASSERT_TRUE (host::setParameterFromText (plugin, "Oversampling", oversampling == "ZERO" ? "ULTRA" : "ZERO").wasOk());
        }

        // Host blocks vary in length; some are shorter than the prepared size.
        const int n = block % 5 == 0 ? 1 + random.nextInt (blockSize) : blockSize;
        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.8f * (random.nextFloat() * 2.0f - 1.0f));

        {
            ScopedAllocationCounter counter;
            plugin.processBlock (buffer, midi);
            allocations += counter.countCallers (isOutsideTheHost);
        }
        host::dispatchPendingMessages();
    }

    EXPECT_TRUE (host::allSamplesFinite (buffer));
    EXPECT_EQ (allocations, 0) << "allocations in " << numBlocks << " process calls";
    plugin.releaseResources();
}

// The counter must see the plug-in's own allocations, or the test above proves nothing: asking
// for the state makes the plug-in's code allocate, and some of the calls come from its library.
TEST (HostedAllocation, CounterSeesThePluginsAllocations)
{
    const auto loaded = loadBuiltPlugin();
    ASSERT_TRUE (loaded);
    juce::MemoryBlock state;
    ScopedAllocationCounter counter;
    loaded.instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 0u);
    EXPECT_GT (counter.countCallers (isInsideThePlugin), 0);
    EXPECT_GT (counter.countCallers (isOutsideTheHost), 0);
}

INSTANTIATE_TEST_SUITE_P (ChoicesAndLayouts, HostedAllocation,
                          ::testing::Combine (::testing::Values ("ZERO", "HQ", "ULTRA"), ::testing::Values (1, 2)),
                          [] (const auto& param) {
                              return std::string (std::get<0> (param.param))
                                   + (std::get<1> (param.param) == 1 ? "_Mono" : "_Stereo");
                          });
} // namespace
} // namespace vantorelli::test
