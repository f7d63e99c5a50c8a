// The processor's editor factory lives with the editor: the processor layer never includes it.

#include "editor/PluginEditor.h"
#include "ui/Typefaces.h"
#include "ui/rescale/RescaleSurface.h"

juce::AudioProcessorEditor* VantorelliAudioProcessor::createEditor()
{
    loadDefaultPresetIfNeeded();

    return new nvxRescale::Editor (*this, std::make_unique<VantorelliAudioProcessorEditor> (*this),
                                   getName(), getMontserratMediumFontNoFallback (18.0f));
}
