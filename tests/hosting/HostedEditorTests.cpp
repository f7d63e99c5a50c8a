#include "tests/hosting/HostingSupport.h"
#include "tests/support/BareXServer.h"
#include "tests/unit/AllocationCounter.h"

#include "tools/render/host/MessagePump.h"
#include "tools/render/host/ParameterAssignment.h"

#include <atomic>
#include <thread>

namespace vantorelli::test
{
namespace
{
// The window-manager atoms must exist before the host or the plug-in opens the display.
const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

// Plays audio on its own thread and, like automation, moves parameters from that thread.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* id : { "Drive", "Bypass", "ClipMode", "SafeLimiterMode", "DualMono", "MSPostClip", "Input" })
            if (auto* param = host::findParameterById (plugin, id))
                automated.push_back (param);

        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        running.store (false);
        thread.join();
    }

    int getBlocks() const noexcept { return blocks.load(); }
    size_t getNumAutomated() const noexcept { return automated.size(); }

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        int n = 0;

        while (running.load())
        {
            for (int i = 0; i < audio.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) (n * 512 + i)));

            if (n % 4 == 0 && ! automated.empty())
            {
                auto* param = automated[(size_t) (n / 4) % automated.size()];
                param->setValue ((float) ((n / 4) % 7) / 6.0f);
            }

            plugin.processBlock (audio, midi);
            ++n;
            blocks.store (n);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::vector<juce::AudioProcessorParameter*> automated;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

// Opens the plug-in's window in a host window, lets it live for a while, closes it.
void openLiveAndClose (juce::AudioPluginInstance& plugin, int liveMs, bool resize)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::DocumentWindow window ("VANTORELLI", juce::Colours::black, 0);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    host::pumpMessagesFor (liveMs);

    EXPECT_EQ (editor->getWidth(), 752);
    EXPECT_EQ (editor->getHeight(), 480);

    if (resize)
    {
        editor->setSize (1128, 720);
        host::pumpMessagesFor (liveMs);
        EXPECT_EQ (editor->getWidth(), 1128);
        EXPECT_EQ (editor->getHeight(), 720);
    }

    window.clearContentComponent();
    editor.reset();
    host::pumpMessagesFor (200);
}

TEST (HostedEditor, WindowOpensWhileAudioAndAutomationRunAndClosesWithoutLeaking)
{
    auto loaded = loadBuiltPlugin();
    ASSERT_TRUE (loaded);
    auto& plugin = *loaded.instance;
    ASSERT_TRUE (plugin.setBusesLayout (host::makeSymmetricLayout (juce::AudioChannelSet::stereo())));
    plugin.prepareToPlay (48000.0, 512);
    host::pumpMessagesFor (50);

    {
        AudioThread audio (plugin);
        EXPECT_EQ (audio.getNumAutomated(), 7u);

        openLiveAndClose (plugin, 1000, true);
        EXPECT_GT (audio.getBlocks(), 50);

        // A closed window must leave nothing behind: the heap in use after ten more windows is
        // what it was after two, give or take what the audio thread holds at the moment. Any
        // window left behind holds at least its own 1.4 MB copy of the scaled background, so
        // leaking even one of the ten shows; leaking each one would show ten times over. The
        // heap is counted by the test's own allocation functions, which every block of the
        // process passes through, so the check sees the same under the sanitizers, whose
        // allocators the C library's statistics know nothing of.
        openLiveAndClose (plugin, 200, false);
        const auto afterSecond = getHeapBytesInUse();
        constexpr int moreWindows = 10;
        for (int i = 0; i < moreWindows; ++i)
            openLiveAndClose (plugin, 200, false);
        const auto growth = (double) (getHeapBytesInUse() - afterSecond);

        EXPECT_LT (growth, 1.0 * 1024.0 * 1024.0) << "heap grew by " << growth << " bytes over " << moreWindows << " windows";
    }

    plugin.releaseResources();
}
} // namespace
} // namespace vantorelli::test
