// Renders the editor window, as a host shows it (the rescale editor around the product editor),
// in its main states into PNG files:
//   VantorelliScreenshots <output folder>
// Exits non-zero when the window cannot be built or a file cannot be written.

#include "editor/PluginEditor.h"
#include "platform/Platform.h"
#include "tests/unit/EditorTestAccess.h"
#include "ui/rescale/RescaleSurface.h"

#include <iostream>

namespace
{
using Access = EditorTestAccess;

// One plug-in instance with its window open.
struct Window
{
    explicit Window (const std::function<void (VantorelliAudioProcessor&)>& prepare = {})
    {
        if (prepare)
            prepare (*processor);
        outer.reset (dynamic_cast<nvxRescale::Editor*> (processor->createEditorIfNeeded()));
    }

    ~Window()
    {
        outer.reset();
        processor.reset();
    }

    VantorelliAudioProcessorEditor& product() { return *dynamic_cast<VantorelliAudioProcessorEditor*> (outer->getProductEditor()); }

    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        Access::flush (product());
    }

    bool save (const juce::File& folder, const juce::String& name, int percent = 100)
    {
        outer->setSize (VantorelliAudioProcessorEditor::baseWidth * percent / 100,
                        VantorelliAudioProcessorEditor::baseHeight * percent / 100);
        Access::finishAnimations (product());

        const auto image = outer->createComponentSnapshot (outer->getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        const bool ok = out.openedOk() && png.writeImageToStream (image, out);
        if (! ok)
            std::cerr << "VantorelliScreenshots: cannot write " << file.getFullPathName() << std::endl;
        return ok;
    }

    std::unique_ptr<VantorelliAudioProcessor> processor = std::make_unique<VantorelliAudioProcessor>();
    std::unique_ptr<nvxRescale::Editor> outer;
};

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
                                      + VantorelliAudioProcessorEditor::clipModeName (mode).toLowerCase());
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

    norvix::platform::setApplicationDataFolderOverride ({});
    return ok ? 0 : 1;
}
