// Changes a user makes in the plug-in's window that alter its saved state without moving an
// automatable parameter: the built VST3 must tell the host (IComponentHandler2::setDirty, which
// JUCE's host turns back into audioProcessorChanged with the non-parameter-state flag), once per
// action, and nothing else may.

#include "tests/hosting/HostedWindow.h"
#include "tests/hosting/HostingSupport.h"
#include "tests/support/BareXServer.h"

#include "tools/render/host/MessagePump.h"

#include <atomic>
#include <functional>

namespace vantorelli::test
{
namespace
{
    // Before JUCE opens its display: it reads these atoms once, then.
    const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

    // Places in the editor's 752 x 480 base layout, shown at 100 %.
    const juce::Point<int> slotA { 528 + 17, 32 }, slotB { 562 + 17, 32 }, nextPreset { 482 + 17, 32 };
    const juce::Point<int> extraPanelToggle { 608 + 17, 32 };
    const juce::Point<int> oversampling { 512 + 48 + 64, 72 + 16 + 16 }; // inside the extra panel
    const juce::Point<int> delta { 512 + 48 + 64, 72 + 176 + 16 };
    const juce::Point<int> logo { 32 + 64, 32 };
    const juce::Point<int> shortcuts { 8 + 56 + 64, 72 + 232 + 16 }; // inside the info panel

    // The A/B state menu opens under its slot button: title ("Copy A to B"), copy, paste and
    // reset rows, 32 px each, the first from y 53.
    juce::Point<int> menuRow (juce::Point<int> slotButton, int row) { return { slotButton.x, 53 + 32 * row + 16 }; }
    enum MenuRow { copyToOther, copyState, pasteState, resetToDefault };

    struct SavedStateReports : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        std::atomic<int> count { 0 };
    };

    // Audio with the window open: the meters move, nothing else.
    void playAudio (juce::AudioPluginInstance& plugin, int blocks)
    {
        auto audio = makeSine (2, 512, 48000.0, 220.0, 0.9f);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
        {
            plugin.processBlock (audio, midi);
            host::pumpMessagesFor (5);
        }
    }
} // namespace

TEST (HostedSavedStateChange, EachUserActionTellsTheHostOnceAndNothingElseDoes)
{
    if (! fakeInputAvailable())
        GTEST_SKIP() << "no X display";

    auto loaded = loadBuiltPlugin();
    ASSERT_TRUE (loaded);
    auto& plugin = *loaded.instance;
    ASSERT_TRUE (plugin.setBusesLayout (host::makeSymmetricLayout (juce::AudioChannelSet::stereo())));
    plugin.prepareToPlay (48000.0, 512);

    // A preset after "Factory/Default" in the step order that holds the very same values.
    const auto factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                             .getChildFile (".config/Norvix/VANTORELLI/Presets/Factory");
    ASSERT_TRUE (factory.getChildFile ("Default.nvx").copyFileTo (factory.getChildFile ("Default copy.nvx")));

    SavedStateReports reports;
    plugin.addListener (&reports);
    host::pumpMessagesFor (200);

    {
        OpenEditor window (plugin);
        ASSERT_NE (window.editor, nullptr);
        playAudio (plugin, 100);
        host::pumpMessagesFor (1000);
        EXPECT_EQ (reports.count.load(), 0) << "opening the window, metering or idling";

        struct Action
        {
            const char* what;
            std::function<void()> perform;
            int reports;
        };

        const Action actions[] = {
            { "switch to B, equal to A", [&] { window.click (slotB); }, 1 },
            { "switch back to A", [&] { window.click (slotA); }, 1 },
            { "copy A's state to the clipboard", [&] { window.rightClick (slotA); window.click (menuRow (slotA, copyState)); }, 0 },
            { "paste into B", [&] { window.rightClick (slotB); window.click (menuRow (slotB, pasteState)); }, 1 },
            { "copy A to B", [&] { window.rightClick (slotA); window.click (menuRow (slotA, copyToOther)); }, 1 },
            { "reset B", [&] { window.rightClick (slotB); window.click (menuRow (slotB, resetToDefault)); }, 1 },
            { "load a preset holding the live values", [&] { window.click (nextPreset); }, 1 },
            { "open the extra panel", [&] { window.click (extraPanelToggle); }, 1 },
            { "step Oversampling", [&] { window.click (oversampling); }, 1 },
            { "switch DELTA (a listening aid, not saved)", [&] { window.click (delta); }, 0 },
            { "close the extra panel", [&] { window.click (extraPanelToggle); }, 1 },
            { "open the info panel", [&] { window.click (logo); }, 0 },
            { "switch the shortcuts", [&] { window.click (shortcuts); }, 1 },
            { "play audio", [&] { playAudio (plugin, 100); }, 0 },
        };

        for (const auto& action : actions)
        {
            const auto before = reports.count.load();
            action.perform();
            // Long enough for the plug-in's poller and the wrapper's deferred restart to deliver.
            host::pumpMessagesFor (600);
            EXPECT_EQ (reports.count.load() - before, action.reports) << action.what;
        }
    }

    host::pumpMessagesFor (300);
    plugin.removeListener (&reports);
    plugin.releaseResources();
}
} // namespace vantorelli::test
