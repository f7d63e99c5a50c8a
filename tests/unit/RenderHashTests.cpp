#include "tests/unit/ChainTestSupport.h"

#include "dsp/CpuFeatures.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

// Every output bit of the chain, pinned: each configuration (rate, oversampling choice, layout, clip
// mode, block size) renders a fixed signal through a fixed script of parameter moves, and the
// FNV-1a hash of its output bits must match the table recorded from the reference arithmetic. Any
// reordering of an addition or a fused multiply-add shows up here.
//
// To record the table again (only when the arithmetic is meant to change):
//   VANTORELLI_RECORD_RENDER_HASHES=/path/RenderHashes.txt VantorelliTests --gtest_filter='*RenderHash*'
// Both kernel sets (SSE2 and, where the CPU has it, AVX2) must match the one table.
namespace
{
using namespace vantorelli::test;

constexpr int blockSizes[] = { 1, 37, 480, 4096, 0 }; // 0: random sizes 1..700

struct HashRun
{
    double rate;
    int choice;
};

// Without it gtest prints the struct's bytes, padding included, and the test names change per run.
void PrintTo (const HashRun& run, std::ostream* os) { *os << run.rate << " Hz, choice " << run.choice; }

class RenderHash : public ::testing::TestWithParam<HashRun>
{
};

std::uint64_t fnv1a (std::uint64_t h, std::uint32_t word)
{
    for (int b = 0; b < 4; ++b)
    {
        h ^= (word >> (8 * b)) & 0xffu;
        h *= 1099511628211ull;
    }
    return h;
}

std::string key (double rate, int choice, int channels, int mode, int blockSize)
{
    std::ostringstream s;
    s << static_cast<int> (rate) << ' ' << choice << ' ' << channels << ' ' << mode << ' ' << blockSize;
    return s.str();
}

std::map<std::string, std::string> loadTable()
{
    std::map<std::string, std::string> table;
    std::ifstream in (VANTORELLI_TEST_DATA_DIR "/RenderHashes.txt");
    std::string line;
    while (std::getline (in, line))
    {
        const auto split = line.rfind (' ');
        if (line.empty() || line[0] == '#' || split == std::string::npos)
            continue;
        table[line.substr (0, split)] = line.substr (split + 1);
    }
    return table;
}

// The input: noise whose level walks through loud, ordinary, tiny and exact silence, the channels
// decorrelated, plus a sine so the filters see a steady tone too.
float inputSample (int i, int ch, double rate, juce::Random& random)
{
    const double t = i / rate;
    const int phase = static_cast<int> (t * 40.0) % 8;
    static constexpr float levels[] = { 0.5f, 2.5f, 1.0e-3f, 0.0f, 1.0f, 1.0e-30f, 6.0f, 0.2f };
    const float noise = random.nextFloat() * 2.0f - 1.0f;
    const float tone = sine (i, ch == 0 ? 97.0 : 3203.0, rate, 0.6f);
    return levels[phase] * (ch == 0 ? noise + tone : 0.6f * noise - tone);
}

// The parameter script over one render: rest, control ramps, mid/side and filters, limiter and
// gain, a mode change and bypass, back again, and an oversampling switch near the end.
void applyScript (HostedProcessor& host, int segment, int mode, int choice)
{
    switch (segment)
    {
        case 0:
            host.set ("Drive", 60.0f);
            host.set ("ClipMode", static_cast<float> (mode));
            host.set ("Input", 6.0f);
            host.set ("Ceiling", -3.0f);
            host.set ("Output", 0.0f);
            host.set ("Bypass", 0.0f);
            host.set ("OutputHPF", 0.0f);
            host.set ("OutputLPF", 20000.0f);
            host.set ("SafeLimiterMode", 0.0f);
            host.set ("Oversampling", static_cast<float> (choice));
            break;
        case 1:
            host.set ("Drive", 100.0f);
            host.set ("Input", 14.0f);
            host.set ("Ceiling", -0.5f);
            break;
        case 2:
            host.set ("MidVolume", 3.0f);
            host.set ("SideVolume", -6.0f);
            host.set ("MSPostClip", 1.0f);
            host.set ("OutputHPF", 120.0f);
            host.set ("OutputLPF", 9000.0f);
            break;
        case 3:
            host.set ("DualMono", 1.0f);
            host.set ("SafeLimiterMode", 1.0f);
            host.set ("Output", -4.0f);
            host.set ("Drive", 25.0f);
            break;
        case 4:
            host.set ("ClipMode", static_cast<float> ((mode + 3) % 10));
            host.set ("Bypass", 1.0f);
            host.set ("MSPostClip", 0.0f);
            host.set ("SafeLimiterMode", 2.0f);
            break;
        case 5:
            host.set ("ClipMode", static_cast<float> (mode));
            host.set ("Bypass", 0.0f);
            host.set ("DualMono", 0.0f);
            host.set ("Drive", 80.0f);
            host.set ("OutputHPF", 0.0f);
            break;
        case 6:
            host.set ("Oversampling", static_cast<float> ((choice + 1) % 3));
            break;
        default:
            break;
    }
}

std::string render (const HashRun& run, int channels, int mode, int blockSize)
{
    HostedProcessor host (channels);
    applyScript (host, 0, mode, run.choice);
    host.prepare (run.rate, blockSize > 0 ? blockSize : 700);

    const int total = static_cast<int> (run.rate * 0.28);
    const int segmentLength = total / 8;
    juce::Random signal (static_cast<juce::int64> (mode * 7919 + channels));
    juce::Random sizes (static_cast<juce::int64> (blockSize + 17));
    juce::AudioBuffer<float> buffer (channels, blockSize > 0 ? blockSize : 700);
    juce::MidiBuffer midi;
    std::uint64_t hash = 14695981039346656037ull;
    int segment = 0;

    for (int start = 0; start < total;)
    {
        while (segment < 7 && start >= (segment + 1) * segmentLength)
            applyScript (host, ++segment, mode, run.choice);

        const int n = std::min (total - start, blockSize > 0 ? blockSize : 1 + sizes.nextInt (700));
        buffer.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, inputSample (start + i, ch, run.rate, signal));

        host->processBlock (buffer, midi);
        host->handleMessageThreadPoll();

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                std::uint32_t bits;
                const float y = buffer.getSample (ch, i);
                std::memcpy (&bits, &y, sizeof (bits));
                hash = fnv1a (hash, bits);
            }
        start += n;
    }

    hash = fnv1a (hash, static_cast<std::uint32_t> (host->getLatencySamples()));
    char text[17];
    std::snprintf (text, sizeof (text), "%016llx", static_cast<unsigned long long> (hash));
    return text;
}

void checkAgainstTable (const HashRun& run)
{
    const char* recordPath = std::getenv ("VANTORELLI_RECORD_RENDER_HASHES");
    const auto table = loadTable();
    std::ofstream record;
    if (recordPath != nullptr)
        record.open (recordPath, std::ios::app);

    for (int channels : { 1, 2 })
        for (int mode = 0; mode < 10; ++mode)
            for (int blockSize : blockSizes)
            {
                const auto name = key (run.rate, run.choice, channels, mode, blockSize);
                const auto hash = render (run, channels, mode, blockSize);
                if (recordPath != nullptr)
                {
                    record << name << ' ' << hash << '\n';
                    continue;
                }
                const auto found = table.find (name);
                ASSERT_NE (found, table.end()) << "no recorded hash for " << name;
                EXPECT_EQ (hash, found->second) << "rate choice channels mode block: " << name;
            }

    // Recording checks nothing, so it must never count as a pass.
    if (recordPath != nullptr)
    {
        record.flush();
        ASSERT_TRUE (record.good()) << "could not write " << recordPath;
        GTEST_SKIP() << "recorded the hashes into " << recordPath;
    }
}

// Kernels are chosen when the chain prepares; each test picks them for its processors.
struct ScopedWideKernels
{
    explicit ScopedWideKernels (bool allowed) { vantorelli::allowWideKernels (allowed); }
    ~ScopedWideKernels() { vantorelli::allowWideKernels (true); }
};

TEST_P (RenderHash, Sse2KernelsMatchTheRecordedTable)
{
    const ScopedWideKernels sse2Only (false);
    checkAgainstTable (GetParam());
}

TEST_P (RenderHash, Avx2KernelsMatchTheRecordedTable)
{
    if (! vantorelli::cpuHasAvx2())
        GTEST_SKIP() << "this CPU has no AVX2; the SSE2 kernels are checked on their own";
    if (std::getenv ("VANTORELLI_RECORD_RENDER_HASHES") != nullptr)
        GTEST_SKIP() << "recording from the SSE2 kernels";
    const ScopedWideKernels wide (true);
    checkAgainstTable (GetParam());
}

INSTANTIATE_TEST_SUITE_P (AllRatesAndChoices, RenderHash,
                          ::testing::Values (HashRun { 44100.0, 0 }, HashRun { 44100.0, 1 }, HashRun { 44100.0, 2 },
                                             HashRun { 48000.0, 0 }, HashRun { 48000.0, 1 }, HashRun { 48000.0, 2 },
                                             HashRun { 96000.0, 0 }, HashRun { 96000.0, 1 }, HashRun { 96000.0, 2 },
                                             HashRun { 192000.0, 0 }, HashRun { 192000.0, 1 }, HashRun { 192000.0, 2 }),
                          [] (const auto& param) {
                              return std::to_string (static_cast<int> (param.param.rate)) + "Hz_choice"
                                   + std::to_string (param.param.choice);
                          });
} // namespace
