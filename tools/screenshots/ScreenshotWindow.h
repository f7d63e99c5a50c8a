/*
 * Wraps one processor and the rescaling editor around its product editor so that pictures of the
 * window can be taken. The constructor lets a caller adjust the processor before the editor
 * exists; set() changes a parameter as a host would; finishTransitions() moves pending fades to
 * their end; save() sizes the window, settles its animations and writes a PNG. The editor is
 * destroyed before the processor.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "platform/Platform.h"
#include "tests/unit/EditorTestAccess.h"
#include "ui/ModalTransitionHost.h"
#include "ui/rescale/RescaleSurface.h"

#include <functional>
#include <iostream>
#include <memory>

namespace screenshots
{
using Access = EditorTestAccess;

// One plug-in instance with its window open, as a host shows it.
struct Window
{
    explicit Window (const std::function<void (VantorelliAudioProcessor&)>& prepare = {})
    {
        // Runs before the editor exists, so the editor is built from the prepared state, such as a
        // mono layout.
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
        // Values come in plain units, such as a clip mode index, and are converted to the
        // normalised range first; the flush then makes the editor show the change before any
        // snapshot.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        Access::flush (product());
    }

    // Ends the dialogs' fades and the bypass veil's, as a moment later on screen.
    void finishTransitions()
    {
        const auto later = norvix::platform::getMillisecondCounterHiRes() + 1000.0;
        // Both clock readings are pinned one second ahead while the hosts tick, so each fade finds
        // its time elapsed; the empty override then restores the real clock.
        norvix::platform::setClockOverride ({ [later] { return static_cast<std::uint32_t> (later); }, [later] { return later; } });
        for (auto* child : product().getChildren())
            if (auto* host = dynamic_cast<norvix::ui::ModalTransitionHost*> (child))
                host->timerCallback();
        norvix::platform::setClockOverride ({});

        auto& veil = Access::bypassVeil (product());
        // At most 30 ticks, stopping as soon as the veil's timer stops.
        for (int tick = 0; tick < 30 && veil.isTimerRunning(); ++tick)
            veil.timerCallback();
    }

    bool save (const juce::File& folder, const juce::String& name, int percent = 100)
    {
        // The percentage scales both base sizes with integer division, so fractions of a pixel are
        // dropped.
        outer->setSize (VantorelliAudioProcessorEditor::baseWidth * percent / 100,
                        VantorelliAudioProcessorEditor::baseHeight * percent / 100);
        Access::finishAnimations (product());

        const auto image = outer->createComponentSnapshot (outer->getLocalBounds(), true, 1.0f);
        const auto file = folder.getChildFile (name + ".png");
        // The old file is removed first, since FileOutputStream writes after any content already
        // there.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // False when the file cannot be opened or the PNG cannot be written; callers combine it
        // into their own result with &=.
        const bool ok = out.openedOk() && png.writeImageToStream (image, out);
        if (! ok)
            std::cerr << "VantorelliScreenshots: cannot write " << file.getFullPathName() << std::endl;
        return ok;
    }

    // Created by the member initialiser, so it exists before the constructor body hands it to
    // prepare.
    std::unique_ptr<VantorelliAudioProcessor> processor = std::make_unique<VantorelliAudioProcessor>();
    std::unique_ptr<nvxRescale::Editor> outer;
};

// One picture per developer page; the files are named developer-page-0 to developer-page-3.
bool saveDeveloperPages (const juce::File& folder);
} // namespace screenshots
