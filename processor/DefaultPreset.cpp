#include "processor/PluginProcessor.h"

// The one attempt per instance to start both slots from the factory "Default" preset.

void VantorelliAudioProcessor::DefaultPresetTimer::timerCallback()
{
    stopTimer();
    owner->loadDefaultPresetIfNeeded();
}

void VantorelliAudioProcessor::startDefaultPresetTimer()
{
    const juce::ScopedLock sl (stateLock);

    if (! defaultPresetAttempted)
        defaultPresetTimer.startTimer (1);
}

void VantorelliAudioProcessor::loadDefaultPresetIfNeeded()
{
    const juce::ScopedLock sl (stateLock);

    if (defaultPresetAttempted)
        return;

    defaultPresetAttempted = true;

    if (stateRestoredByHost || presetLibrary == nullptr)
        return;

    juce::String key (PresetLibrary::defaultPresetKey);
    if (! presetLibrary->resolvePresetFile (key).existsAsFile())
    {
        const auto keys = presetLibrary->listPresetKeys();
        key = keys.isEmpty() ? juce::String() : keys[0];

        for (const auto& candidate : keys)
        {
            if (candidate.startsWithIgnoreCase ("Factory/"))
            {
                key = candidate;
                break;
            }
        }
    }

    if (key.isEmpty())
        return;

    const auto file = presetLibrary->resolvePresetFile (key);
    if (! file.existsAsFile())
        return;

    startQuietWindow (300);
    const bool loaded = presetLibrary->loadPresetFile (file);

    isStateA.store (true);
    captureBothSlots();

    // Slots are only labelled with a preset they really hold.
    const auto slotKey = loaded ? key : juce::String();
    setSlotPresetKey (vantorelli::slotA, slotKey);
    setSlotPresetKey (vantorelli::slotB, slotKey);

    captureSlotBaseline (vantorelli::slotA);
    captureSlotBaseline (vantorelli::slotB);

    setSlotDirtyMask (vantorelli::slotA, 0);
    setSlotDirtyMask (vantorelli::slotB, 0);

    clearQuietWindow();
    bumpStateChangeCounter();
}
