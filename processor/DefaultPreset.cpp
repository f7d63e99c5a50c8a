#include "processor/PluginProcessor.h"

#include "processor/PresetFiles.h"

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

juce::String VantorelliAudioProcessor::chooseDefaultPresetKey() const
{
    juce::String key (PresetLibrary::defaultPresetKey);
    if (presetLibrary->resolvePresetFile (key).existsAsFile())
        return key;

    const auto keys = presetLibrary->listPresetKeys();
    for (const auto& candidate : keys)
        if (candidate.startsWithIgnoreCase ("Factory/"))
            return candidate;

    return keys.isEmpty() ? juce::String() : keys[0];
}

void VantorelliAudioProcessor::loadDefaultPresetIfNeeded()
{
    const juce::ScopedLock sl (stateLock);

    if (defaultPresetAttempted)
        return;

    defaultPresetAttempted = true;

    if (stateRestoredByHost || presetLibrary == nullptr)
        return;

    const auto key = chooseDefaultPresetKey();
    if (key.isEmpty())
        return;

    const auto file = presetLibrary->resolvePresetFile (key);
    if (! file.existsAsFile())
        return;

    startQuietWindow (300);

    // The preset goes in under the values the host has set so far, which it leaves alone: the
    // host is sent nothing for them, and the slots show them as changes to the preset.
    const auto preset = presetLibrary->readPresetState (file);
    const bool loaded = preset.isValid();
    std::uint32_t hostSet = hostValuesBeforeDefault.mask();

    if (loaded)
    {
        // A parameter keeps its value where the state gives it the value it holds.
        auto applied = preset.createCopy();
        for (size_t i = 0; i < vantorelli::kTrackedParameterIds.size(); ++i)
            if (vantorelli::HostValuesBeforeDefault::contains (hostSet, i))
                if (const auto* live = parameters.getRawParameterValue (vantorelli::kTrackedParameterIds[i]))
                    vantorelli::setParamValue (applied, vantorelli::kTrackedParameterIds[i], static_cast<double> (live->load()));

        {
            const vantorelli::HostValuesBeforeDefault::OwnWrites own (hostValuesBeforeDefault);
            parameters.replaceState (applied);
        }

        // A value the host set on another thread while the preset went in is newer than the
        // preset's: the parameter gets it back wherever the preset wrote over it.
        hostSet = hostValuesBeforeDefault.mask();
        for (size_t i = 0; i < vantorelli::kTrackedParameterIds.size(); ++i)
        {
            if (! vantorelli::HostValuesBeforeDefault::contains (hostSet, i))
                continue;

            if (auto* parameter = parameters.getParameter (vantorelli::kTrackedParameterIds[i]))
            {
                const auto value = hostValuesBeforeDefault.value (i);
                if (parameter->getValue() != value)
                    parameter->setValueNotifyingHost (value);
            }
        }
    }

    isStateA.store (true);
    captureBothSlots();

    // Slots are only labelled with a preset they really hold.
    const auto slotKey = loaded ? key : juce::String();
    setSlotPresetKey (vantorelli::slotA, slotKey);
    setSlotPresetKey (vantorelli::slotB, slotKey);

    if (loaded)
    {
        const auto baseline = vantorelli::baseline::encode (valuesHeldFor (preset, hostSet));
        setSlotBaselineBlob (vantorelli::slotA, baseline);
        setSlotBaselineBlob (vantorelli::slotB, baseline);
    }
    else
    {
        captureSlotBaseline (vantorelli::slotA);
        captureSlotBaseline (vantorelli::slotB);
    }

    // Both slots hold the live values.
    const auto mask = dirtyMaskOf (0, {});
    setSlotDirtyMask (vantorelli::slotA, mask);
    setSlotDirtyMask (vantorelli::slotB, mask);

    clearQuietWindow();
    bumpStateChangeCounter();
}
