// The editor's side of the developer page: building it into its panel and wiring GR REL to the
// gain-reduction meter.

#include "editor/PluginEditor.h"

#include "editor/DeveloperPage.h"
#include "editor/GRLedBar.h"

void VantorelliAudioProcessorEditor::buildDeveloperPage()
{
    developerPageControls = std::make_unique<DeveloperPage> (vantorelliProcessor.getDspTuning());
    developerPage.addAndMakeVisible (*developerPageControls);
    developerPageControls->setBounds (developerPage.getLocalBounds());

    developerPageControls->connectMeterRelease ([this] (float dbPerTick)
    {
        if (grMeter != nullptr)
            grMeter->setReleaseDbPerTick (dbPerTick);
    });
}

void VantorelliAudioProcessorEditor::updateDeveloperPage()
{
    if (developerPageControls == nullptr)
        return;

    developerPageControls->updateDeveloperPage();
    developerPageIndex = developerPageControls->getPageIndex();
}
