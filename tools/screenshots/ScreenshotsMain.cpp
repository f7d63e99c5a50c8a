// Renders the editor window, as a host shows it (the rescale editor around the product editor),
// in its main states into PNG files:
//   VantorelliScreenshots <output folder>
// Exits non-zero when the window cannot be built or a file cannot be written.

#include "editor/KnobValueTexts.h"
#include "platform/Platform.h"
#include "tests/support/ProcessSetUp.h"
#include "tools/screenshots/ScreenshotWindow.h"
#include "ui/dialog/DialogLaunchers.h"

#include <iostream>

namespace
{
using screenshots::Window;

void setMono (VantorelliAudioProcessor& p)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    p.setBusesLayout (layout);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: VantorelliScreenshots <output folder>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto home = folder.getChildFile ("home");
    if (! folder.createDirectory() || ! home.createDirectory())
    {
        std::cerr << "VantorelliScreenshots: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    // Presets and the scale setting go to a folder of our own, never the user's.
    norvix::platform::setApplicationDataFolderOverride (home);

    bool ok = true;
    {
        Window w;
        ok &= w.save (folder, "default");
        for (int percent : { 75, 100, 150, 200 })
            ok &= w.save (folder, "scale-" + juce::String (percent), percent);

        for (int mode = 0; mode < vantorelli::numClipModes; ++mode)
        {
            w.set ("ClipMode", (float) mode);
            ok &= w.save (folder, "clip-mode-" + juce::String (mode) + "-"
                                      + vantorelli::clipModeName (mode).toLowerCase());
        }
        w.set ("ClipMode", 0.0f);

        w.product().toggleInfoPanel();
        ok &= w.save (folder, "info-panel");
    }
    {
        Window w (setMono);
        ok &= w.save (folder, "mono");
    }
    {
        Window w ([] (VantorelliAudioProcessor& p)
        {
            auto* bypass = p.parameters.getParameter ("Bypass");
            bypass->setValueNotifyingHost (1.0f);
        });
        ok &= w.save (folder, "bypass");
    }
    {
        Window w ([] (VantorelliAudioProcessor& p) { p.setAdvancedPanelOpen (true); });
        ok &= w.save (folder, "extra-panel");
    }
    {
        // The host turns Bypass on while a dialog is open: the dialog stays on top, readable.
        Window w ([] (VantorelliAudioProcessor& p) { p.setAdvancedPanelOpen (true); });
        NvxDialog::showConfirm (&w.product(), "Delete Preset", "Are you sure you want to permanently delete\n\"Kick Clip\"?",
                                "Delete", "Cancel", [] (int) {});
        w.set ("Bypass", 1.0f);
        w.finishTransitions();
        ok &= w.save (folder, "bypass-dialog");
        ok &= w.save (folder, "bypass-dialog-200", 200);
    }

    {
        // Tab has put the focus on CANCEL: the ring shows it at every size. A window off the screen
        // takes no focus, so the ring is set as taking the focus sets it.
        Window w;
        NvxDialog::showConfirm (&w.product(), "Delete Preset", "Are you sure you want to permanently delete\n\"Kick Clip\"?",
                                "Delete", "Cancel", [] (int) {});
        w.finishTransitions();
        for (auto* child : w.product().getChildren())
            if (auto* host = dynamic_cast<NvxDialog::EmbeddedDialogHost*> (child))
                if (auto* question = dynamic_cast<NvxDialog::ConfirmContent*> (host->dialogContent))
                    question->cancelButton.focusRingShown = true;

        for (int percent : { 75, 100, 150, 200 })
            ok &= w.save (folder, "dialog-focus-" + juce::String (percent), percent);
    }

    ok &= screenshots::saveDeveloperPages (folder);

    norvix::platform::setApplicationDataFolderOverride ({});
    return ok ? 0 : 1;
}
