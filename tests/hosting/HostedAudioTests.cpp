/*
 * Runs the built VST3 through a host render pass and checks two things. A sine 6 dB below full
 * scale leaves the default chain at its own level, in mono and in stereo. With the plug-in
 * bypassed, either by its own parameter or by the host's bypass call, an impulse comes out delayed
 * by exactly the latency the pass returns, for every oversampling choice at three sample rates.
 */
#include "tests/hosting/HostingSupport.h"

#include "tools/render/host/ParameterAssignment.h"

#include <cmath>
#include <string>
#include <tuple>

namespace vantorelli::test
{
namespace
{
    double rmsDecibels (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
    {
        // getRMSLevel gives a linear float; a silent span gives log10(0), minus infinity, which
        // fails the tolerance check.
        return 20.0 * std::log10 (static_cast<double> (audio.getRMSLevel (channel, start, length)));
    }

    //==============================================================================
    // With the defaults (no drive, Hard mode, no oversampling, 0 dB ceiling) nothing in the chain
    // should touch a sine 6 dB below full scale.
    class HostedAudio : public ::testing::TestWithParam<int>
    {
    };

    TEST_P (HostedAudio, SineSixDecibelsDownPassesAtItsLevel)
    {
        constexpr double sampleRate = 48000.0;
        // One second at 48 kHz; the second half, from sample 24000, is the 24000 samples measured.
        constexpr int length = 48000;
        const auto numChannels = GetParam();

        const auto loaded = loadBuiltPlugin (sampleRate);
        ASSERT_TRUE (loaded);
        ASSERT_TRUE (loaded.instance->setBusesLayout (host::makeSymmetricLayout (juce::AudioChannelSet::canonicalChannelSet (numChannels))));

        auto audio = makeSine (numChannels, length, sampleRate, 1000.0, 0.5f);
        host::RenderPass (*loaded.instance, { sampleRate, 512 }).run (audio);

        ASSERT_TRUE (host::allSamplesFinite (audio));

        // A sine's RMS lies 3.01 dB under its peak. Measured over the second half, past any latency.
        const auto sineLevel = 20.0 * std::log10 (0.5 / std::sqrt (2.0));

        // 0.5 / sqrt(2) is about 0.354, or -9.03 dB; every channel must land within 0.25 dB of it.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            SCOPED_TRACE (channel);
            EXPECT_NEAR (rmsDecibels (audio, channel, length / 2, length / 2), sineLevel, 0.25);
        }
    }

    INSTANTIATE_TEST_SUITE_P (Layouts, HostedAudio, ::testing::Values (1, 2),
                              [] (const auto& testInfo) { return testInfo.param == 1 ? std::string ("Mono") : std::string ("Stereo"); });

    //==============================================================================
    // Bypassed, the plug-in must still delay its output by exactly the latency it reports, or the
    // host's delay compensation would misalign the track.
    enum class BypassRoute
    {
        pluginParameter, // the plug-in's own Bypass parameter
        hostButton       // the host's bypass, through processBlockBypassed
    };

    // gtest finds this by argument lookup and prints the route by name in failure output rather
    // than as a raw enum value.
    void PrintTo (BypassRoute route, std::ostream* os) { *os << (route == BypassRoute::hostButton ? "host bypass" : "plug-in bypass"); }

    // A string rather than a char pointer, so gtest prints the choice and not an address.
    using LatencyCase = std::tuple<std::string, double, BypassRoute>;

    class HostedLatency : public ::testing::TestWithParam<LatencyCase>
    {
    };

    int firstPeakIndex (const juce::AudioBuffer<float>& audio, int channel)
    {
        int index = 0;

        // Strict > keeps the earliest sample when several share the largest magnitude; a silent
        // channel yields index 0.
        for (int i = 1; i < audio.getNumSamples(); ++i)
            if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, index)))
                index = i;

        return index;
    }

    TEST_P (HostedLatency, ReportedLatencyIsTheDelayOfABypassedImpulse)
    {
        const auto& [oversampling, sampleRate, route] = GetParam();
        constexpr int numChannels = 2;
        // At 44100 Hz the buffer is 22050 samples with the impulse at 11025, leaving a quarter
        // second on either side.
        const auto length = juce::roundToInt (sampleRate / 2.0);
        const auto impulseAt = length / 2;

        const auto loaded = loadBuiltPlugin (sampleRate);
        ASSERT_TRUE (loaded);
        auto& plugin = *loaded.instance;

        juce::AudioBuffer<float> audio (numChannels, length);
        audio.clear();

        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, impulseAt, 0.5f);

        host::RenderPass pass (plugin, { sampleRate, 512, false, route == BypassRoute::hostButton });
        ASSERT_TRUE (host::setParameterFromText (plugin, "Oversampling", oversampling).wasOk());

        if (route == BypassRoute::pluginParameter)
        {
            // Only the plug-in route sets the parameter; the host route asks RenderPass for the
            // host's bypass through its options.
            ASSERT_TRUE (host::setParameterFromText (plugin, "Bypass", "On").wasOk());
        }

        const auto latency = pass.run (audio);

        ASSERT_TRUE (host::allSamplesFinite (audio));
        EXPECT_GE (latency, 0);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            SCOPED_TRACE (channel);
            const auto peakIndex = firstPeakIndex (audio, channel);
            // The peak must keep more than half of the impulse's 0.5, so a small ripple is not
            // taken for it.
            EXPECT_GT (std::abs (audio.getSample (channel, peakIndex)), 0.25f);
            // A peak at 11025 + L means the output is delayed by L samples, which must equal the
            // reported latency.
            EXPECT_EQ (peakIndex - impulseAt, latency);
        }
    }

    INSTANTIATE_TEST_SUITE_P (
        OversamplingRatesAndRoutes,
        HostedLatency,
        ::testing::Combine (::testing::Values ("ZERO", "HQ", "ULTRA"),
                            ::testing::Values (44100.0, 48000.0, 96000.0),
                            ::testing::Values (BypassRoute::pluginParameter, BypassRoute::hostButton)),
        [] (const auto& testInfo)
        {
            // Names read like HQ_44100_HostBypass, built from the choice, the rounded rate and the
            // route.
            return std::string (std::get<0> (testInfo.param)) + "_" + std::to_string (juce::roundToInt (std::get<1> (testInfo.param)))
                   + (std::get<2> (testInfo.param) == BypassRoute::pluginParameter ? "_PluginBypass" : "_HostBypass");
        });
} // namespace
} // namespace vantorelli::test
