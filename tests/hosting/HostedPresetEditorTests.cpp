// The preset bar of the built VST3 as a user meets it in a host: the plug-in's own window,
// clicked through the X server, and the host's saved state read back.

#include "tests/hosting/HostedWindow.h"
#include "tests/hosting/HostingSupport.h"
#include "tests/support/BareXServer.h"
#include "tests/support/MessagePump.h"

#include "tools/render/host/MessagePump.h"

#include <string>

namespace vantorelli::test
{
namespace
{
    // Before JUCE opens its display: it reads these atoms once, then.
    const bool windowAtomsReady = (ensureWindowManagerAtoms(), true);

    // Places in the editor's 752 x 480 base layout, shown at 100 %.
    const juce::Point<int> nextButtonCentre { 482 + 17, 15 + 17 };
    const juce::Point<int> displayCentre { 206 + 138, 15 + 17 };
    // The browser opens 6 px under the bar; its rows are 28 px tall below a 4 px inset.
    constexpr int browserTop = 15 + 34 + 6 + 4;
    juce::Point<int> browserRowCentre (int row) { return { 300, browserTop + 28 * row + 14 }; }
    // The name dialog (640 x 224) sits in the middle of the window, SAVE at (182, 170).
    const juce::Point<int> saveButtonCentre { (752 - 640) / 2 + 182 + 64, (480 - 224) / 2 + 170 + 16 };

    // The plug-in's own state chunk inside what the host saves for it.
    std::string pluginChunk (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation (hostState);
        const auto component = componentStateIn (hostState);
        return { static_cast<const char*> (component.getData()), component.getSize() };
    }

    std::string attribute (const std::string& chunk, const std::string& name)
    {
        const auto start = chunk.find (name + "=\"");
        if (start == std::string::npos)
            return "<none>";

        const auto valueStart = start + name.size() + 2;
        return chunk.substr (valueStart, chunk.find ('"', valueStart) - valueStart);
    }

    // The plug-in's message loop runs until its saved state shows `value` for `name`, or a few
    // seconds have passed; a slow machine then only takes longer.
    std::string awaitAttribute (juce::AudioPluginInstance& plugin, const std::string& name, const std::string& value)
    {
        std::string current;
        pumpMessagesUntil ([&]
                           {
                               current = attribute (pluginChunk (plugin), name);
                               return current == value;
                           },
                           5000);
        return current;
    }

    // The preset keys on disk in the order the arrows step through them.
    juce::StringArray stepOrder()
    {
        const auto presets = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                 .getChildFile (".config/Norvix/VANTORELLI/Presets");
        juce::StringArray keys;
        for (const auto& f : presets.findChildFiles (juce::File::findFiles, true, "*.nvx"))
            keys.add (f.getRelativePathFrom (presets).upToLastOccurrenceOf (".nvx", false, false));
        keys.sortNatural();
        return keys;
    }
} // namespace

TEST (HostedPresetEditor, StepSaveAndFindTheSavedPresetSelectedAfterReopening)
{
    if (! fakeInputAvailable())
        GTEST_SKIP() << "no X display";

    auto first = loadBuiltPlugin();
    ASSERT_TRUE (first);
    host::pumpMessagesFor (200);

    juce::MemoryBlock savedHostState;
    std::string savedKey;

    {
        OpenEditor window (*first.instance);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 752);
        ASSERT_EQ (awaitAttribute (*first.instance, "presetKeyA", "Factory/Default"), "Factory/Default");

        const auto order = stepOrder();
        const auto defaultIndex = order.indexOf ("Factory/Default");
        ASSERT_GE (defaultIndex, 0);

        // Each step waits for its load, so the second click steps from the first one's preset.
        window.click (nextButtonCentre);
        const auto once = order[(defaultIndex + 1) % order.size()].toStdString();
        ASSERT_EQ (awaitAttribute (*first.instance, "presetKeyA", once), once);
        window.click (nextButtonCentre);
        const auto stepped = order[(defaultIndex + 2) % order.size()];
        ASSERT_EQ (awaitAttribute (*first.instance, "presetKeyA", stepped.toStdString()), stepped.toStdString());

        // Browser: scrolled to its end, "Save Preset" is the tenth of eleven rows; SAVE keeps
        // the suggested name, the stepped preset's own.
        window.click (displayCentre);
        window.wheel (browserRowCentre (5), 30);
        window.click (browserRowCentre (9));
        window.click (saveButtonCentre, 800);

        savedKey = ("User/" + stepped.fromLastOccurrenceOf ("/", false, false)).toStdString();
        EXPECT_EQ (awaitAttribute (*first.instance, "presetKeyA", savedKey), savedKey);
        EXPECT_EQ (attribute (pluginChunk (*first.instance), "dirtyA"), "0");
        first.instance->getStateInformation (savedHostState);
    }

    auto second = loadBuiltPlugin();
    ASSERT_TRUE (second);
    second.instance->setStateInformation (savedHostState.getData(), (int) savedHostState.getSize());
    host::pumpMessagesFor (200);

    OpenEditor reopened (*second.instance);
    ASSERT_NE (reopened.editor, nullptr);
    EXPECT_EQ (attribute (pluginChunk (*second.instance), "presetKeyA"), savedKey);
    EXPECT_EQ (attribute (pluginChunk (*second.instance), "isStateA"), "1");
    EXPECT_TRUE (stepOrder().contains (juce::String (savedKey)));
}
} // namespace vantorelli::test
