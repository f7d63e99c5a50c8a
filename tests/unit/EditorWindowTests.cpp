/*
 * Exercises the plugin editor window against a real processor under GoogleTest, relying on an X
 * display for the window tests. Each test builds a processor in EditorFixture, opens the editor on
 * it with open(), drives it through parameter changes, commands, clicks, keys or overlays, and
 * reads its private children through EditorTestAccess. Parameter notifications leave components
 * untouched; tests call Access::flush or the timer callbacks to apply pending changes before
 * checking. Table-driven tests rebuild the processor and editor for each case. TearDown destroys
 * the editor before the processor and then pumps messages so delayed calls finish inside the test.
 */
#include "editor/EditorCallouts.h"
#include "tests/support/BareXServer.h"
#include "tests/unit/EditorTestAccess.h"
#include "tests/unit/UiDialogTestSupport.h"
#include "tests/unit/UiTestSupport.h"
#include "tests/unit/XWindowWatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// JUCE reads the window-manager atoms once, when it first opens the display: before main.
const bool windowAtomsReady = (vantorelli::test::ensureWindowManagerAtoms(), true);

using Access = EditorTestAccess;
using Editor = VantorelliAudioProcessorEditor;

// A fresh processor is made for each test, and the editor exists only after open(), so a test can
// set layout, parameters or the A/B slot before the window first reads them.
struct EditorFixture : public ::testing::Test
{
    std::unique_ptr<VantorelliAudioProcessor> processor = std::make_unique<VantorelliAudioProcessor>();
    std::unique_ptr<Editor> editor;

    // Assignment builds the new editor before any previous one is destroyed, so code that replaces
    // the processor resets the editor first, as the table-driven loops do.
    void open() { editor = std::make_unique<Editor> (*processor); }

    // Looks the parameter up by id in the processor's parameter state; the reference lets tests
    // add listeners or convert values.
    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }
    // Reads the plain, unnormalised value atomically, e.g. 2.0 for the limiter mode that reads
    // AGGRO.
    float raw (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }
    // Converts a plain value to the 0..1 range the host API takes and sends it with a host
    // notification, so the editor hears it as it would hear automation.
    void set (const char* id, float plainValue) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (plainValue)); }

    // Puts the same channel set on one input and one output bus, e.g. mono in and mono out.
    void setLayout (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The assertion ends the test at once if the processor rejects the layout, instead of
        // checking a window built on the wrong layout.
        ASSERT_TRUE (processor->setBusesLayout (layout));
    }

    void TearDown() override
    {
        // The editor goes first because it is built on the processor and listens to its
        // parameters.
        editor.reset();
        processor.reset();
        // The editor's delayed calls (none is longer than a callout's fade) must not outlive the test.
        vantorelli::test::pumpUntilDelayedCallsRan (EditorCallouts::fadeMs);
    }
};

//==============================================================================
TEST_F (EditorFixture, LayoutMatchesTheFixedRectanglesAt752x480)
{
    open();
    // The editor has a fixed 752 by 480 size at the origin, which every rectangle below assumes.
    ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 752, 480));

    auto& e = *editor;
    // Each row holds a name for the failure message, the child component and its expected bounds
    // in editor coordinates. Components hidden at opening, such as the developer page, are checked
    // too, since their bounds are set regardless.
    const std::vector<std::tuple<const char*, juce::Component*, juce::Rectangle<int>>> table {
        { "<", &Access::prevButton (e), { 172, 15, 34, 34 } },
        { "preset display", &Access::presetDisplay (e), { 206, 15, 276, 34 } },
        { ">", &Access::nextButton (e), { 482, 15, 34, 34 } },
        { "A", &Access::slotA (e), { 528, 15, 34, 34 } },
        { "B", &Access::slotB (e), { 562, 15, 34, 34 } },
        { "+", &Access::plus (e), { 608, 15, 34, 34 } },
        { "BYP", &Access::bypass (e), { 654, 15, 50, 34 } },
        { "Input", &Access::input (e), { 156, 96, 40, 199 } },
        { "Output", &Access::output (e), { 556, 96, 40, 199 } },
        { "OutputHPF", &Access::hpf (e), { 144, 336, 64, 64 } },
        { "MidVolume", &Access::mid (e), { 240, 336, 64, 64 } },
        { "SideVolume", &Access::side (e), { 448, 336, 64, 64 } },
        { "OutputLPF", &Access::lpf (e), { 544, 336, 64, 64 } },
        { "Drive", &Access::drive (e), { 240, 112, 128, 128 } },
        { "Ceiling", &Access::ceiling (e), { 384, 112, 128, 128 } },
        { "in", &Access::valueLabel (e, 0), { 140, 283, 72, 24 } },
        { "out", &Access::valueLabel (e, 1), { 540, 283, 72, 24 } },
        { "CEILING", &Access::valueLabel (e, 2), { 368, 240, 160, 40 } },
        { "DRIVE", &Access::valueLabel (e, 3), { 224, 240, 160, 40 } },
        { "mid", &Access::valueLabel (e, 4), { 224, 408, 96, 24 } },
        { "side", &Access::valueLabel (e, 5), { 432, 408, 96, 24 } },
        { "gain-reduction meter", &Access::grMeter (e), { 56, 124, 48, 272 } },
        { "peak meter", &Access::peakMeter (e), { 648, 124, 48, 272 } },
        { "bypass veil", &Access::bypassVeil (e), { 0, 64, 752, 416 } },
        { "mono layer", &Access::monoLayer (e), { 0, 0, 752, 480 } },
        { "extra panel", &Access::extraPanel (e), { 512, 72, 224, 256 } },
        { "oversampling", &Access::oversampling (e), { 48, 16, 128, 32 } },
        { "channel mode", &Access::channelMode (e), { 48, 56, 128, 32 } },
        { "M/S", &Access::ms (e), { 48, 96, 128, 32 } },
        { "limiter mode", &Access::limiterMode (e), { 48, 136, 128, 32 } },
        { "DELTA", &Access::delta (e), { 48, 176, 128, 32 } },
        { "version", &Access::versionLabel (e), { 16, 216, 192, 24 } },
        { "clip-mode selector", &Access::clipModeSelector (e), { 224, 280, 308, 39 } },
        { "clip-mode label", &Access::clipModeLabel (e), { 224, 307, 308, 40 } },
        { "hit area", &Access::hitArea (e), { 32, 0, 128, 64 } },
        { "info panel", &Access::infoPanel (e), { 8, 72, 240, 288 } },
        { "MANUAL", &Access::manual (e), { 56, 152, 128, 32 } },
        { "WEBSITE", &Access::website (e), { 56, 192, 128, 32 } },
        { "SHORTCUTS", &Access::shortcuts (e), { 56, 232, 128, 32 } },
        { "developer page", &Access::developerPage (e), { 12, 64, 728, 264 } },
    };

    // The name is streamed into each failure so a mismatch says which component moved.
    for (auto& [name, component, expected] : table)
        EXPECT_EQ (component->getBounds(), expected) << name;

    EXPECT_EQ (Access::versionLabel (e).getText(), "VANTORELLI v1.5.4");
}

//==============================================================================
// The opening state follows the processor: a table of starting points and what the window shows.
TEST_F (EditorFixture, OpensShowingTheProcessorsState)
{
    // prepare runs on a fresh processor before any editor exists and check runs on the newly
    // opened one, so each case tests what the constructor reads, not what a later update sets.
    struct Case
    {
        const char* name;
        std::function<void (EditorFixture&)> prepare;
        std::function<void (Editor&, EditorFixture&)> check;
    };

    // The stereo case has an empty prepare: it checks the defaults, with no mono layer, no veil
    // and slot A live.
    const std::vector<Case> cases {
        { "slot B live lights B", [] (EditorFixture& f) { f.processor->switchToStateB(); },
          [] (Editor& e, EditorFixture&) { EXPECT_TRUE (Access::slotB (e).active); EXPECT_FALSE (Access::slotA (e).active); } },
        { "open extra panel", [] (EditorFixture& f) { f.processor->setAdvancedPanelOpen (true); },
          [] (Editor& e, EditorFixture&) {
              EXPECT_TRUE (Access::extraPanel (e).isVisible());
              EXPECT_EQ (Access::plus (e).getButtonText(), "-");
              EXPECT_TRUE (Access::plus (e).getToggleState()); } },
        { "bypass veil", [] (EditorFixture& f) { f.set ("Bypass", 1.0f); },
          [] (Editor& e, EditorFixture&) {
              EXPECT_TRUE (Access::bypassVeil (e).isVisible());
              // At opening the veil is already at its 0.8 alpha, with no fade from zero to wait
              // for.
              EXPECT_FLOAT_EQ (Access::bypassVeil (e).getAlpha(), 0.8f); } },
        { "aggro limiter and ultra", [] (EditorFixture& f) { f.set ("SafeLimiterMode", 2.0f); f.set ("Oversampling", 2.0f); },
          [] (Editor& e, EditorFixture&) {
              EXPECT_EQ (Access::limiterMode (e).getButtonText(), "AGGRO");
              // The mode index is stored in the component's properties as well as shown as text;
              // index 2 reads AGGRO.
              EXPECT_EQ ((int) Access::limiterMode (e).getProperties()["modeIndex"], 2);
              EXPECT_EQ (Access::oversampling (e).getButtonText(), "ULTRA"); } },
        { "crush", [] (EditorFixture& f) { f.set ("ClipMode", 9.0f); },
          [] (Editor& e, EditorFixture&) { EXPECT_EQ (Access::clipModeLabel (e).getText(), "CRUSH"); } },
        { "mono layout", [] (EditorFixture& f) { f.setLayout (juce::AudioChannelSet::mono()); },
          [] (Editor& e, EditorFixture&) {
              // In mono the mono layer is fully opaque at opening, and the mid volume knob is
              // hidden.
              EXPECT_FLOAT_EQ (Access::monoLayer (e).getOpacity(), 1.0f);
              EXPECT_FALSE (Access::mid (e).isVisible()); } },
        { "stereo layout", [] (EditorFixture&) {},
          [] (Editor& e, EditorFixture&) {
              EXPECT_FLOAT_EQ (Access::monoLayer (e).getOpacity(), 0.0f);
              EXPECT_FALSE (Access::bypassVeil (e).isVisible());
              EXPECT_TRUE (Access::slotA (e).active); } },
    };

    // The previous case's editor was reset at the end of the loop body, so no editor outlives the
    // processor it was built on when the processor is replaced below.
    for (auto& c : cases)
    {
        // Failures inside prepare or check print the case name.
        SCOPED_TRACE (c.name);
        processor = std::make_unique<VantorelliAudioProcessor>();
        c.prepare (*this);
        open();
        c.check (*editor, *this);
        editor.reset();
    }
}

//==============================================================================
TEST_F (EditorFixture, ParameterChangesRelabelOnTheNextPollerTick)
{
    open();
    auto& e = *editor;
    // Kept to prove that nothing changed before the flush.
    const auto limiterTextBefore = Access::limiterMode (e).getButtonText();

    // Each set notifies the editor synchronously on this thread, but the editor only records the
    // change and arms its poller.
    set ("SafeLimiterMode", 2.0f);
    set ("Oversampling", 2.0f);
    set ("ClipMode", 4.0f);
    set ("MSPostClip", 1.0f);
    set ("DualMono", 1.0f);
    set ("Bypass", 1.0f);

    // Nothing touches a component on the notifying side.
    EXPECT_EQ (Access::limiterMode (e).getButtonText(), limiterTextBefore);
    EXPECT_FALSE (Access::bypassVeil (e).isVisible());
    // The poller holds the recorded changes until it runs.
    EXPECT_TRUE (Access::poller (e).isPending());

    // flush runs the pending poller work now instead of waiting for its tick.
    Access::flush (e);
    EXPECT_EQ (Access::limiterMode (e).getButtonText(), "AGGRO");
    EXPECT_EQ ((int) Access::limiterMode (e).getProperties()["modeIndex"], 2);
    EXPECT_EQ (Access::oversampling (e).getButtonText(), "ULTRA");
    EXPECT_EQ ((int) Access::oversampling (e).getProperties()["modeIndex"], 2);
    // ClipMode 4 reads DIODE, while 9 reads CRUSH in the opening test.
    EXPECT_EQ (Access::clipModeLabel (e).getText(), "DIODE");
    EXPECT_EQ (Access::ms (e).getButtonText(), "M/S: POST");
    EXPECT_EQ (Access::channelMode (e).getButtonText(), "DUAL MONO");
    EXPECT_TRUE (Access::bypassVeil (e).isVisible());
    // peakAlpha is the 0.8 the veil fades toward, and mode records that it is showing rather than
    // hiding.
    EXPECT_FLOAT_EQ (Access::bypassVeil (e).peakAlpha, 0.8f);
    EXPECT_EQ (Access::bypassVeil (e).mode, EphemeralOverlay::showMode);

    set ("Bypass", 0.0f);
    Access::flush (e);
    // Only the mode is checked after Bypass goes off, not visibility.
    EXPECT_EQ (Access::bypassVeil (e).mode, EphemeralOverlay::hideMode);
}

TEST_F (EditorFixture, BypassFlagsFromAnotherThreadCarryTheirValue)
{
    open();
    auto& e = *editor;

    // The audio thread changes Bypass while the message thread polls: the veil ends up
    // following the last value, never a stale one.
    std::thread host ([this]
    {
        // parameterChanged is called directly, as a host's audio thread would call it. The
        // alternating values end on i = 1999, which is odd and sends 1, and then one more 1
        // follows.
        for (int i = 0; i < 2000; ++i)
            editor->parameterChanged ("Bypass", (i & 1) != 0 ? 1.0f : 0.0f);
        editor->parameterChanged ("Bypass", 1.0f);
    });
    // These flushes race the writer. Their number is unrelated to the writer's loop.
    for (int i = 0; i < 200; ++i)
        Access::flush (e);
    // After join every write is done, so the final flush must apply the last value, 1, and leave
    // the veil in show mode.
    host.join();
    Access::flush (e);

    EXPECT_EQ (Access::bypassVeil (e).mode, EphemeralOverlay::showMode);
}

//==============================================================================
// Each editor command against the processor state it changes.
TEST_F (EditorFixture, CommandsChangeTheProcessorState)
{
    // Here prepare runs after the editor opens, so it can seed the editor's cached preset keys or
    // a parameter before the command is sent.
    struct Case
    {
        EditorCommandId id;
        std::function<void (EditorFixture&)> prepare;
        std::function<void (EditorFixture&)> check;
    };

    const std::vector<Case> cases {
        { EditorCommandId::toggleExtraPanel, [] (EditorFixture&) {},
          [] (EditorFixture& f) {
              // The command reaches the processor, and the panel and the button text follow it at
              // once.
              EXPECT_TRUE (f.processor->isAdvancedPanelOpen());
              EXPECT_TRUE (Access::extraPanel (*f.editor).isVisible());
              EXPECT_EQ (Access::plus (*f.editor).getButtonText(), "-"); } },
        { EditorCommandId::switchAB, [] (EditorFixture&) {},
          [] (EditorFixture& f) {
              EXPECT_FALSE (f.processor->isStateALive());
              EXPECT_TRUE (Access::slotB (*f.editor).active);
              EXPECT_FALSE (Access::slotA (*f.editor).active); } },
        { EditorCommandId::toggleBypass, [] (EditorFixture&) {},
          [] (EditorFixture& f) { EXPECT_EQ (f.raw ("Bypass"), 1.0f); } },
        { EditorCommandId::copyToOtherSlot, [] (EditorFixture& f) { f.set ("Drive", 77.0f); },
          [] (EditorFixture& f) {
              // With A live, the copy goes to B, and a flash component is placed on B's bounds.
              EXPECT_TRUE (Access::slotFlash (*f.editor).isVisible());
              EXPECT_EQ (Access::slotFlash (*f.editor).getBounds(), Access::slotB (*f.editor).getBounds());
              // Switching to B shows the copy carried Drive 77 into it. The tolerance covers the
              // float round trip through the 0..1 range.
              f.processor->switchToStateB();
              EXPECT_NEAR (f.raw ("Drive"), 77.0f, 0.01f); } },
        { EditorCommandId::openPresetMenu, [] (EditorFixture&) {},
          [] (EditorFixture& f) { EXPECT_NE (Access::presetBrowser (*f.editor), nullptr); } },
        { EditorCommandId::nextPreset, [] (EditorFixture& f) { Access::cachedKeys (*f.editor)[0] = "Factory/Default"; },
          [] (EditorFixture& f) { EXPECT_NE (f.processor->getSlotPresetKey (0), "Factory/Default");
                                  EXPECT_FALSE (f.processor->getSlotPresetKey (0).isEmpty()); } },
        { EditorCommandId::previousPreset, [] (EditorFixture& f) { Access::cachedKeys (*f.editor)[0] = "Factory/Default"; },
          [] (EditorFixture& f) { EXPECT_NE (f.processor->getSlotPresetKey (0), "Factory/Default");
                                  EXPECT_FALSE (f.processor->getSlotPresetKey (0).isEmpty()); } },
        { EditorCommandId::toggleDelta, [] (EditorFixture&) {},
          [] (EditorFixture& f) {
              EXPECT_TRUE (f.processor->getDspTuning().isDeltaEnabled());
              EXPECT_TRUE (Access::delta (*f.editor).getToggleState()); } },
    };

    for (auto& c : cases)
    {
        // A C++ enum has no printable name, so the trace shows the command id in hex.
        SCOPED_TRACE (juce::String::toHexString ((int) c.id).toStdString());
        processor = std::make_unique<VantorelliAudioProcessor>();
        open();
        c.prepare (*this);
        // The command runs synchronously here, with no message loop in between.
        editor->handleCommandMessage ((int) c.id);
        c.check (*this);
        editor.reset();
    }
}

TEST_F (EditorFixture, NextAndPreviousStepInOppositeDirections)
{
    open();
    // From Default, next and then previous must return to Default. A second previous must land on
    // a key other than the one next reached, so the two commands step in opposite directions.
    Access::cachedKeys (*editor)[0] = "Factory/Default";
    editor->handleCommandMessage ((int) EditorCommandId::nextPreset);
    const auto next = processor->getSlotPresetKey (0);
    editor->handleCommandMessage ((int) EditorCommandId::previousPreset);
    EXPECT_EQ (processor->getSlotPresetKey (0), "Factory/Default");
    editor->handleCommandMessage ((int) EditorCommandId::previousPreset);
    EXPECT_NE (processor->getSlotPresetKey (0), next);
}

TEST_F (EditorFixture, CommandsWaitWhileAnOverlayIsOpenAndDeltaWhileShortcutsAreOff)
{
    open();
    auto dialog = std::make_unique<juce::Component>();
    auto* dialogPtr = dialog.get();
    // The overlay is handed to the editor; the raw pointer is kept only to remove it later.
    editor->addOverlay (std::move (dialog));

    // With an overlay open, every one of these commands must leave all state as it was, including
    // the preset browser, which stays unopened.
    for (auto id : { EditorCommandId::toggleExtraPanel, EditorCommandId::switchAB, EditorCommandId::toggleBypass,
                     EditorCommandId::copyToOtherSlot, EditorCommandId::toggleDelta, EditorCommandId::nextPreset,
                     EditorCommandId::openPresetMenu })
        editor->handleCommandMessage ((int) id);

    EXPECT_EQ (Access::presetBrowser (*editor), nullptr);
    EXPECT_FALSE (processor->isAdvancedPanelOpen());
    EXPECT_TRUE (processor->isStateALive());
    EXPECT_EQ (raw ("Bypass"), 0.0f);
    EXPECT_FALSE (processor->getDspTuning().isDeltaEnabled());
    EXPECT_FALSE (Access::slotFlash (*editor).isVisible());

    // With the overlay gone, toggleDelta still depends on the shortcuts state: with 2 delta stays
    // off, and with 3 it turns on.
    editor->removeOverlay (dialogPtr);
    processor->shortcutsState.store (2);
    editor->handleCommandMessage ((int) EditorCommandId::toggleDelta);
    EXPECT_FALSE (processor->getDspTuning().isDeltaEnabled());

    processor->shortcutsState.store (3);
    editor->handleCommandMessage ((int) EditorCommandId::toggleDelta);
    EXPECT_TRUE (processor->getDspTuning().isDeltaEnabled());
}

//==============================================================================
struct GestureCounter : public juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
};

// The lock must hold across the wrap of the 32-bit millisecond counter too.
TEST_F (EditorFixture, OversamplingButtonLocksFor500msWithOneGesturePerClick)
{
    // Two starting times are used: an ordinary one, and one 200 ms before 2^32 ms. From the
    // second, 499 ms later is 2^32 + 299, so the lock must expire across the wrap.
    for (const double start : { 100000.0, 4294967296.0 - 200.0 })
    {
        SCOPED_TRACE (start);
        // Time advances only through clock.advance, so the 500 ms boundary can be hit exactly.
        vantorelli::test::ManualClock clock (start);
        processor = std::make_unique<VantorelliAudioProcessor>();
        open();
        auto& e = *editor;
        auto& button = Access::oversampling (e);
        GestureCounter gestures;
        param ("Oversampling").addListener (&gestures);

        // First click: 0 becomes 1, the text reads HQ, the button is disabled, and one gesture
        // begins and ends.
        e.buttonClicked (&button);
        EXPECT_EQ (raw ("Oversampling"), 1.0f);
        EXPECT_EQ (button.getButtonText(), "HQ");
        EXPECT_FALSE (button.isEnabled());
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);

        // At 499 ms a click and a timer tick change nothing: the value stays 1, the button stays
        // disabled, and no gesture begins.
        clock.advance (499);
        e.buttonClicked (&button);
        e.timerCallback();
        EXPECT_EQ (raw ("Oversampling"), 1.0f);
        EXPECT_FALSE (button.isEnabled());
        EXPECT_EQ (gestures.begun, 1);

        // At exactly 500 ms the tick re-enables the button and clears the stored re-enable time to
        // 0.
        clock.advance (1);
        e.timerCallback();
        EXPECT_TRUE (button.isEnabled());
        EXPECT_EQ (Access::oversamplingReenableMs (e), 0u);

        // The next two clicks are 500 ms apart, so both go through: 1 becomes 2, then 2 wraps to 0
        // and reads ZERO. That makes three gestures in all.
        e.buttonClicked (&button);
        clock.advance (500);
        e.timerCallback();
        e.buttonClicked (&button);
        EXPECT_EQ (raw ("Oversampling"), 0.0f);
        EXPECT_EQ (button.getButtonText(), "ZERO");
        EXPECT_EQ (gestures.begun, 3);
        EXPECT_EQ (gestures.ended, 3);

        // The listener is removed before the counter is destroyed at the end of this iteration.
        param ("Oversampling").removeListener (&gestures);
        editor.reset();
    }
}

TEST_F (EditorFixture, PanelButtonsStepAndToggleTheirParameters)
{
    open();
    auto& e = *editor;
    auto& limiter = Access::limiterMode (e);

    const juce::StringArray texts { "OFF", "SAFE", "AGGRO" };
    // Three clicks from any starting mode walk the whole cycle OFF, SAFE, AGGRO modulo 3, e.g. 2
    // becomes 0. Text and property must match the value after each click.
    for (int step = 1; step <= 3; ++step)
    {
        const int before = (int) raw ("SafeLimiterMode");
        e.buttonClicked (&limiter);
        EXPECT_EQ ((int) raw ("SafeLimiterMode"), (before + 1) % 3);
        EXPECT_EQ (limiter.getButtonText(), texts[(before + 1) % 3]);
        EXPECT_EQ ((int) limiter.getProperties()["modeIndex"], (before + 1) % 3);
    }

    // Channel mode and M/S are plain toggles; M/S is clicked twice to show it turns back to PRE.
    e.buttonClicked (&Access::channelMode (e));
    EXPECT_EQ (raw ("DualMono"), 1.0f);
    EXPECT_EQ (Access::channelMode (e).getButtonText(), "DUAL MONO");
    e.buttonClicked (&Access::ms (e));
    EXPECT_EQ (raw ("MSPostClip"), 1.0f);
    EXPECT_EQ (Access::ms (e).getButtonText(), "M/S: POST");
    e.buttonClicked (&Access::ms (e));
    EXPECT_EQ (Access::ms (e).getButtonText(), "M/S: PRE");
}

TEST_F (EditorFixture, MonoLayoutRelabelsAndFadesTheMonoBackgroundWithSmoothstep)
{
    vantorelli::test::ManualClock clock;
    open();
    auto& e = *editor;
    // A first tick in stereo leaves the mono layer transparent.
    e.timerCallback();
    EXPECT_FLOAT_EQ (Access::monoLayer (e).getOpacity(), 0.0f);

    // The layout change is picked up on the next editor tick, not when setBusesLayout returns.
    // Channel mode then reads MONO and is disabled, the mid knob and the side label hide, and M/S
    // dims to about 0.35 and reads PRE.
    setLayout (juce::AudioChannelSet::mono());
    e.timerCallback();
    EXPECT_EQ (Access::channelMode (e).getButtonText(), "MONO");
    EXPECT_FALSE (Access::channelMode (e).isEnabled());
    EXPECT_FALSE (Access::mid (e).isVisible());
    EXPECT_FALSE (Access::valueLabel (e, 5).isVisible());
    EXPECT_NEAR (Access::ms (e).getAlpha(), 0.35f, 0.01f);
    EXPECT_EQ (Access::ms (e).getButtonText(), "M/S: PRE");

    auto& layer = Access::monoLayer (e);
    // Halfway through the 250 ms fade, smoothstep at t = 0.5 gives 3(0.25) - 2(0.125) = 0.5.
    clock.advance (125);
    layer.timerCallback();
    EXPECT_NEAR (layer.getOpacity(), 0.5f, 1.0e-6f);
    clock.advance (125);
    layer.timerCallback();
    // At t = 1 the opacity is 1, and the layer stops its own timer.
    EXPECT_FLOAT_EQ (layer.getOpacity(), 1.0f);
    EXPECT_FALSE (layer.isTimerRunning());

    // Another tick and an explicit update with an unchanged layout must not restart the fade.
    e.timerCallback();
    e.updateChannelModeButton();
    EXPECT_FALSE (layer.isTimerRunning()) << "the same layout starts no fade";
}

//==============================================================================
TEST_F (EditorFixture, OverlaysStackAndTheVeilReturnsWhenTheLastCloses)
{
    // Bypass is on before opening, so the veil shows from the start until an overlay opens.
    set ("Bypass", 1.0f);
    open();
    auto& e = *editor;
    auto first = std::make_unique<juce::Component>();
    auto second = std::make_unique<juce::Component>();
    auto* firstPtr = first.get();
    auto* secondPtr = second.get();

    e.addOverlay (std::move (first));
    e.addOverlay (std::move (second));
    // The newest overlay becomes current and covers the whole editor.
    EXPECT_EQ (e.getOpenOverlayCount(), 2);
    EXPECT_EQ (Access::currentOverlay (e), secondPtr);
    EXPECT_EQ (secondPtr->getBounds(), e.getLocalBounds());

    // A relayout must keep the current overlay as the topmost child.
    e.resized();
    EXPECT_EQ (e.getChildren().getLast(), secondPtr);

    // Removing the top overlay makes the one below current and topmost again. The veil stays
    // hidden while any overlay is open.
    e.removeOverlay (secondPtr);
    EXPECT_EQ (Access::currentOverlay (e), firstPtr);
    EXPECT_EQ (e.getChildren().getLast(), firstPtr);
    EXPECT_FALSE (Access::bypassVeil (e).isVisible());

    // With no overlays left, the veil returns because Bypass is still on.
    e.removeOverlay (firstPtr);
    EXPECT_EQ (e.getOpenOverlayCount(), 0);
    EXPECT_EQ (Access::currentOverlay (e), nullptr);
    EXPECT_TRUE (Access::bypassVeil (e).isVisible());

    juce::Component stranger;
    // Removing a component that was never added is ignored, and the count stays 0.
    e.removeOverlay (&stranger);
    EXPECT_EQ (e.getOpenOverlayCount(), 0);
}

// The veil lies over the controls and under every panel, call-out and dialog that is open,
// whatever order Bypass and the openings come in.
TEST_F (EditorFixture, BypassVeilStaysUnderPanelsAndOverlaysAfterEveryRefresh)
{
    open();
    auto& e = *editor;
    auto& veil = Access::bypassVeil (e);
    // A child's index is its z-order: higher indices paint above lower ones.
    const auto indexOf = [&e] (juce::Component* c) { return e.getIndexOfChildComponent (c); };

    const auto expectStacking = [&] (const char* step)
    {
        SCOPED_TRACE (step);
        const auto veilAt = indexOf (&veil);
        // The veil must sit above the controls and the meters.
        EXPECT_GT (veilAt, indexOf (&Access::drive (e)));
        EXPECT_GT (veilAt, indexOf (&Access::peakMeter (e)));

        // Braced: the gtest macros end in an if/else of their own.
        for (auto* c : { &Access::extraPanel (e), &Access::infoPanel (e), &Access::developerPage (e) })
            if (c->isVisible())
            {
                // Each visible panel must sit above the veil.
                EXPECT_LT (veilAt, indexOf (c)) << c->getName();
            }

        for (auto* c : { Access::presetBrowser (e), Access::stateMenu (e), Access::currentOverlay (e) })
            if (c != nullptr)
            {
                // Menus, the browser and the current overlay are checked only when they exist.
                EXPECT_LT (veilAt, indexOf (c));
            }

        if (Access::currentOverlay (e) != nullptr)
        {
            // The dialog must be topmost, and no veil is shown while it is open.
            EXPECT_EQ (e.getChildren().getLast(), Access::currentOverlay (e)) << "the dialog is on top";
            EXPECT_FALSE (veil.isVisible()) << "no veil while a dialog is open";
        }
    };

    // Each toggle applies the parameter through flush, then runs 20 veil timer ticks to let its
    // fade run before the stacking is checked.
    const auto toggleBypass = [&] (float value)
    {
        set ("Bypass", value);
        Access::flush (e);
        for (int tick = 0; tick < 20; ++tick)
            veil.timerCallback();
    };

    // Panels first, Bypass after.
    e.handleCommandMessage ((int) EditorCommandId::toggleExtraPanel);
    e.toggleInfoPanel();
    // The 'g' key opens the developer page, the third panel; the assertion confirms the editor
    // took the key.
    ASSERT_TRUE (e.keyPressed (juce::KeyPress ('g', 0, 'g')));
    // The panel fades are ended so that visibility and order reflect their final state.
    Access::finishAnimations (e);
    toggleBypass (1.0f);
    ASSERT_TRUE (veil.isVisible());
    expectStacking ("Bypass on over three open panels");

    // Bypass first, then the browser, then Bypass again.
    toggleBypass (0.0f);
    toggleBypass (1.0f);
    // The browser opens while the veil is showing and must still land above it.
    e.showPresetMenu();
    ASSERT_NE (Access::presetBrowser (e), nullptr);
    expectStacking ("browser opened over the veil");
    toggleBypass (0.0f);
    toggleBypass (1.0f);
    expectStacking ("Bypass on under the open browser");
    // The browser is closed so the dialog steps that follow start without it.
    e.closePresetBrowser();

    // A dialog: Bypass toggles beneath it, then it closes and the veil comes back under the panels.
    auto dialog = std::make_unique<juce::Component>();
    auto* dialogPtr = dialog.get();
    e.addOverlay (std::move (dialog));
    toggleBypass (0.0f);
    toggleBypass (1.0f);
    expectStacking ("Bypass on under a dialog");
    // After the dialog closes, the veil must come back visible and again under the panels still
    // open.
    e.removeOverlay (dialogPtr);
    EXPECT_TRUE (veil.isVisible());
    expectStacking ("the dialog closed");

    // A refresh with no change must keep the same order.
    e.refreshControlStates();
    expectStacking ("a plain refresh");
}

// M/S has no meaning off a stereo layout: the button reads PRE there whatever the parameter says,
// when the window opens, when the parameter changes and after a preset load.
TEST_F (EditorFixture, MsButtonReadsPreWheneverTheLayoutIsNotStereo)
{
    // Before opening, the parameter says POST and the layout is mono.
    set ("MSPostClip", 1.0f);
    setLayout (juce::AudioChannelSet::mono());
    open();
    auto& e = *editor;
    auto& ms = Access::ms (e);
    EXPECT_EQ (ms.getButtonText(), "M/S: PRE") << "at opening";

    // Turning the parameter off and back on through the poller must still show PRE.
    set ("MSPostClip", 0.0f);
    Access::flush (e);
    set ("MSPostClip", 1.0f);
    Access::flush (e);
    EXPECT_EQ (ms.getButtonText(), "M/S: PRE") << "after a change";

    // Loading a preset, with POST set between the two loads, must still show PRE.
    e.loadPreset ("Factory/Default");
    set ("MSPostClip", 1.0f);
    e.loadPreset ("Factory/Default");
    EXPECT_EQ (ms.getButtonText(), "M/S: PRE") << "after a preset load";

    // Back in stereo, the tick picks up the layout and flush applies the parameter, after which
    // POST shows.
    setLayout (juce::AudioChannelSet::stereo());
    set ("MSPostClip", 1.0f);
    e.timerCallback();
    Access::flush (e);
    EXPECT_EQ (ms.getButtonText(), "M/S: POST") << "back in stereo";
}

TEST_F (EditorFixture, DeveloperPageKeyIsLeftToTextEntry)
{
    open();
    juce::Component::SafePointer<Editor> safe (editor.get());
    const juce::KeyPress g ('g', 0, 'g');
    // The 'g' key toggles the developer page open and closed, and keyPressed reports the key as
    // consumed.
    EXPECT_TRUE (editor->keyPressed (g));
    EXPECT_TRUE (Access::developerPage (*editor).isVisible());
    EXPECT_TRUE (editor->keyPressed (g));
    EXPECT_FALSE (Access::developerPage (*editor).isVisible());

    // A text field with the focus keeps its letters.
    juce::DocumentWindow window ("t", juce::Colours::black, 0);
    // The window does not own the editor, which the fixture deletes, so it is attached non-owned
    // and detached before the window goes out of scope.
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    editor->timerCallback();
    // Once the editor is shown, its timer tick gives it keyboard focus.
    EXPECT_TRUE (editor->hasKeyboardFocus (true)) << "the window takes the focus once it is shown";
    auto field = std::make_unique<juce::TextEditor>();
    auto* fieldPtr = field.get();
    editor->addOverlay (std::move (field));
    // A text field in an overlay takes the focus; the next tick must not take it back for the
    // editor.
    fieldPtr->grabKeyboardFocus();
    editor->timerCallback();
    ASSERT_TRUE (fieldPtr->hasKeyboardFocus (false)) << "the focus is taken once, never taken back";
    EXPECT_TRUE (editor->isTextEntryActive());
    // While text entry is active the editor leaves 'g' unconsumed so the field gets the letter,
    // and the page stays closed.
    EXPECT_FALSE (editor->keyPressed (g));
    EXPECT_FALSE (Access::developerPage (*editor).isVisible());
    editor->removeOverlay (fieldPtr);
    window.clearContentComponent();
}

TEST_F (EditorFixture, InfoPanelOpensFromTheLogoAndClosesOnAClickOutside)
{
    open();
    auto& e = *editor;
    auto& panel = Access::infoPanel (e);

    // Opens the panel and ends its fade, so it is visible at full alpha.
    e.toggleInfoPanel();
    Access::finishAnimations (e);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FLOAT_EQ (panel.getAlpha(), 1.0f);

    // A click inside the panel keeps it; one on the ceiling knob closes it.
    auto& closer = Access::infoPanelCloser (e);
    // The closer receives mouse-downs from anywhere. The point (20, 100) falls inside the panel's
    // rectangle (8, 72, 240, 288), so the panel stays; a click in the hit area also leaves it
    // open. Only the click on the ceiling knob closes it.
    closer.mouseDown (vantorelli::test::makeMouseEvent (e, { 20.0f, 100.0f }));
    EXPECT_TRUE (panel.isVisible());
    closer.mouseDown (vantorelli::test::makeMouseEvent (Access::hitArea (e), { 5.0f, 5.0f }));
    EXPECT_TRUE (panel.isVisible());
    auto& ceiling = Access::ceiling (e);
    closer.mouseDown (vantorelli::test::makeMouseEvent (ceiling, { 5.0f, 5.0f }));
    EXPECT_FALSE (panel.isVisible());
}

// Closing one window must not stop the fades of another: the desktop animator is shared.
TEST_F (EditorFixture, ClosingCancelsOnlyItsOwnAnimations)
{
    open();
    juce::Component elsewhere;
    elsewhere.setBounds (0, 0, 10, 10);
    auto& desktopAnimator = juce::Desktop::getInstance().getAnimator();
    // A component outside the editor is animated for 10 s on the shared desktop animator.
    desktopAnimator.animateComponent (&elsewhere, { 0, 0, 20, 20 }, 0.5f, 10000, false, 1.0, 1.0);

    editor.reset();
    // Destroying the editor must leave that animation running. The test then cancels it so it ends
    // before the component does.
    EXPECT_TRUE (desktopAnimator.isAnimating (&elsewhere));
    desktopAnimator.cancelAnimation (&elsewhere, false);
}

} // namespace

namespace
{
// A D held while the focus leaves the window is released where we never hear of it: the next
// press after the focus returns must toggle delta again.
TEST_F (EditorFixture, HeldDIsForgottenWhenTheFocusLeaves)
{
    // Platform key-state queries are replaced for this test. The first callback answers false for
    // every key and the second answers true for every character. The empty override at the end
    // clears them again.
    norvix::platform::setKeyStateOverride ({ [] (norvix::platform::Key) { return false; },
                                             [] (juce::juce_wchar) { return true; } });
    open();
    const juce::KeyPress d ('d', 0, 'd');
    auto& listener = Access::keyListener (*editor);
    auto& tuning = processor->getDspTuning();

    // Two presses with no release between them: the second counts as auto-repeat of the held D, so
    // delta stays on.
    EXPECT_TRUE (listener.keyPressed (d, editor.get()));
    EXPECT_TRUE (tuning.isDeltaEnabled());
    EXPECT_TRUE (listener.keyPressed (d, editor.get()));
    EXPECT_TRUE (tuning.isDeltaEnabled()) << "auto-repeat of a held D toggles once";

    // Focus loss drops the held state, so the next press counts as new and toggles delta off.
    editor->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (listener.keyPressed (d, editor.get()));
    EXPECT_FALSE (tuning.isDeltaEnabled());

    norvix::platform::setKeyStateOverride ({});
}
} // namespace

namespace
{
// A window with nothing moving must not repaint: no timer may invalidate anything, and the
// meters stop ticking until new meter values arrive. Those wake them and they paint again.
TEST_F (EditorFixture, AnIdleWindowPaintsNothingUntilMeterValuesArrive)
{
    // X protocol errors do not fail this test.
    vantorelli::test::ignoreXErrors();
    // The default preset is in and the processor prepared before the window opens, so neither
    // changes anything on screen later.
    processor->loadDefaultPresetIfNeeded();
    // The processor is prepared at 48 kHz with 512-sample blocks, the block size play() uses.
    processor->prepareToPlay (48000.0, 512);
    open();
    auto& gr = Access::grMeter (*editor);
    auto& peak = Access::peakMeter (*editor);

    // Counts paints and notes any that reach outside the two meters. Its markers lie in the gain
    // reduction meter's margin, beside the LEDs.
    vantorelli::test::MarkedPaintProbe probe ({ gr.getX() + 1, gr.getY() + 1, 1, gr.getHeight() - 2 });
    bool outsideMeters = false;
    // The clip of each paint is tested against five rectangles that cover the editor except the
    // meter columns x 52..108 and 644..700 between y 120 and 400. Any overlap means something
    // outside the meters was painted.
    probe.onPaint = [&outsideMeters] (juce::Graphics& g)
    {
        for (auto r : { juce::Rectangle<int> (0, 0, 752, 120), juce::Rectangle<int> (0, 400, 752, 80),
                        juce::Rectangle<int> (0, 0, 52, 480), juce::Rectangle<int> (108, 0, 536, 480),
                        juce::Rectangle<int> (700, 0, 52, 480) })
            outsideMeters = outsideMeters || g.clipRegionIntersects (r);
    };
    // Added last and covering the whole editor, the probe is painted along with any region of the
    // editor that repaints.
    editor->addAndMakeVisible (probe);
    probe.setBounds (editor->getLocalBounds());

    // The X server's side of the window, watched from before it is mapped.
    editor->addToDesktop (0);
    vantorelli::test::XWindowWatch server (editor->getWindowHandle());
    ASSERT_TRUE (server.isAvailable());
    editor->setVisible (true);

    // Time here is counted in 16 ms timer ticks, not read from the wall clock: a slow machine
    // (or a sanitizer) runs fewer ticks a second, and the window's own timers slow down alike.
    // Each tick also wakes the toolkit for whatever the server sent.
    struct TickCounter : juce::Timer
    {
        // Counts the ticks of a 16 ms timer; these ticks are the test's only measure of time.
        int ticks = 0;
        TickCounter() { startTimer (16); }
        ~TickCounter() override { stopTimer(); }
        void timerCallback() override { ++ticks; }
    } clock;
    int lastWake = 0;
    // Pumps messages until done() holds or the given number of ticks pass, and returns true only
    // if done() holds at the end. On each new tick it wakes the toolkit once through the server
    // watch.
    const auto pumpTicks = [&] (int ticks, std::function<bool()> done)
    {
        const auto end = clock.ticks + ticks;
        return vantorelli::test::pumpMessagesUntil ([&]
        {
            if (clock.ticks != lastWake)
            {
                lastWake = clock.ticks;
                server.wakeOwner();
            }
            return done() || clock.ticks >= end;
        }, 600000) && done();
    };

    // On screen, the server maps the window, exposes all of it, and hands it the focus it takes.
    ASSERT_TRUE (pumpTicks (3000, [&]
    {
        // All three counts must be nonzero: mapped, exposed and focused.
        const auto& seen = server.update();
        return seen.maps > 0 && seen.exposures > 0 && seen.focusIns > 0;
    }));

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    const auto play = [&] (int n)
    {
        // The level cycles through seven steps from 0.05 to 0.95: n % 7 = 0 gives 0.05, and n % 7
        // = 6 gives 0.05 + 0.9 = 0.95.
        const float level = 0.05f + 0.9f * (float) (n % 7) / 6.0f;
        for (int i = 0; i < 512; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, level * std::sin (0.05f * (float) i));
        // Each block goes through the processor, which is where the meters get their values.
        processor->processBlock (audio, midi);
    };

    // Other windows on the display (tests running beside this one) may cross this window or take
    // the focus while it is measured; the server then asks for paints of its own, and the
    // measurement is made again.
    for (int attempt = 0;; ++attempt)
    {
        // At most ten tries before the test gives up.
        ASSERT_LT (attempt, 10) << "the window system never left the window alone";

        // Settled: every event the server sent is handled, the editor has nothing pending and
        // both meters have fallen asleep.
        const auto seenBefore = server.update();
        ASSERT_TRUE (probe.awaitEverythingSentHandled (server, [&] (std::function<bool()> handled)
        {
            // Settled means the probe saw the server's events handled, both meters asleep and no
            // poller work pending.
            return pumpTicks (3000, [&] { return handled() && gr.isAsleep() && peak.isAsleep() && ! Access::poller (*editor).isPending(); });
        }));

        // Over 30 idle ticks nothing may paint.
        probe.paints = 0;
        outsideMeters = false;
        pumpTicks (30, [] { return false; });
        const auto idlePaints = probe.paints;

        // A block at 0.95, the loudest level, must wake the peak meter within 20 ticks and cause a
        // paint within 20 more.
        play (6);
        const bool woke = pumpTicks (20, [&] { return ! peak.isAsleep(); });
        const bool painted = pumpTicks (20, [&] { return probe.paints > 0; });

        // Moving meters repaint their own LEDs and nothing else of the window. Each block is
        // followed by two of the meters' 16 ms ticks, so a meter tick reads every block.
        for (int n = 0; n < 40; ++n)
        {
            // Forty blocks of changing level, each followed by two ticks, keep the meters moving
            // so their repaints can be checked for spill.
            play (n);
            pumpTicks (2, [] { return false; });
        }

        // If the server's counts moved during the measurement, another window interfered, and the
        // whole measurement is done again.
        if (! server.update().sameAs (seenBefore))
            continue;

        // Nothing may paint while idle, the meters must wake and paint, and no paint may reach
        // outside them.
        EXPECT_EQ (idlePaints, 0);
        EXPECT_TRUE (woke);
        EXPECT_TRUE (painted);
        EXPECT_GT (probe.paints, 5);
        EXPECT_FALSE (outsideMeters);
        break;
    }

    // The window is taken off the desktop and the processor released before the fixture's TearDown
    // destroys both.
    editor->removeFromDesktop();
    processor->releaseResources();
}
} // namespace
