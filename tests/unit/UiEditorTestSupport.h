// Stand-ins for the pieces around the interface library's editor parts: a processor made under a
// chosen plug-in wrapper, an editor that records its commands, and files of hostile kinds.
#pragma once

#include "processor/PluginProcessor.h"
#include "ui/dialog/OverlayHost.h"
#include "tests/support/BareXServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace vantorelli::test
{
// The processor as the given wrapper would create it.
inline std::unique_ptr<VantorelliAudioProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<VantorelliAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// An editor window as the key listener sees it: commands are recorded, the overlay count and the
// text-entry answer are set by the test.
class FakeEditor : public juce::Component,
                   public NvxDialog::OverlayHost
{
public:
    void handleCommandMessage (int commandId) override { commands.push_back (commandId); }

    void addOverlay (std::unique_ptr<juce::Component>) override { ++openOverlays; }
    void removeOverlay (juce::Component*) override { openOverlays = juce::jmax (0, openOverlays - 1); }
    int getOpenOverlayCount() const noexcept override { return openOverlays; }
    bool isTextEntryActive() const override { return textEntry; }

    std::vector<int> commands;
    int openOverlays = 0;
    bool textEntry = false;
};

// What a small settings file can be instead of its expected text.
enum class FileKind
{
    missing,
    text,
    folder,
    fifo
};

// Puts the named kind of thing at the path (replacing whatever was there).
inline void makeFileOfKind (const juce::File& file, FileKind kind, const juce::MemoryBlock& bytes = {})
{
    file.deleteRecursively();
    file.getParentDirectory().createDirectory();

    switch (kind)
    {
        case FileKind::missing: break;
        case FileKind::text:
            // replaceWithData deletes the file for empty data; an empty file is wanted here.
            if (bytes.getSize() == 0)
                file.create();
            else
                file.replaceWithData (bytes.getData(), bytes.getSize());
            break;
        case FileKind::folder:  file.createDirectory(); break;
        case FileKind::fifo:    ::mkfifo (file.getFullPathName().toRawUTF8(), 0600); break;
    }
}

inline juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace vantorelli::test
