#pragma once

#include "editor/presets/PresetMenuEntry.h"
#include "ui/ModalMessageLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// A list box that knows which row is under the mouse, so rows can paint a hover background.
class HoverListBox : public juce::ListBox
{
public:
    HoverListBox (const juce::String& name, juce::ListBoxModel* model);
    ~HoverListBox() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    void updateHoveredRow (const juce::MouseEvent& e);

    bool contentListenerInstalled = false;
    int hoveredRow = -1;

private:
    void installContentListener();
    void repaintRowIfValid (int row);

    juce::Component::SafePointer<juce::Component> listenedContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverListBox)
};

// The preset browser: folder headers with their presets, a separator and the save and delete
// rows on a rounded panel, with a warning line on top when the factory presets could not be
// updated. It never closes its call-out box itself; it asks its owner through onClose.
class PresetCalloutContent : public juce::Component,
                             public juce::ListBoxModel
{
public:
    PresetCalloutContent (std::vector<PresetMenuEntry> entries,
                          std::function<void (const juce::String& key)> onPick,
                          std::function<void()> onSave,
                          std::function<void()> onDelete,
                          bool canDelete,
                          FolderExpandMap* sharedExpanded,
                          std::function<void()> onClose);
    ~PresetCalloutContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;

    bool isFolderExpanded (const PresetMenuEntry& entry) const;
    void toggleFolder (const PresetMenuEntry& entry);
    void rebuildVisibleRows (const juce::String& anchorFolderKey);
    void fitHeightToRows();
    void scrollToRow (int row);

    static void requestClose (juce::Component::SafePointer<PresetCalloutContent> content);

    // The content's height for a number of visible rows.
    static int heightForRows (int visibleRowCount);

    norvix::ui::ModalMessageLabel warningLabel;
    std::vector<PresetMenuEntry> visibleRows;
    std::vector<PresetMenuEntry> allEntries;
    FolderExpandMap* sharedExpanded = nullptr;
    FolderExpandMap ownExpanded;
    std::function<void()> onClose;
    std::function<void (const juce::String&)> onPick;
    std::function<void()> onSave;
    std::function<void()> onDelete;
    bool canDelete = false;
    bool scrollToCurrentPending = false;
    HoverListBox list;

    static constexpr int rowHeight = 28;
    static constexpr int maxVisibleRows = 11;
    static constexpr const char* warningText =
        "Some factory presets couldn't be updated. If this continues, contact support.";

private:
    FolderExpandMap& expandMap();
    const FolderExpandMap& expandMap() const;
    int firstCurrentVisibleRow() const;
    void selectCurrentRow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
};

// Drawn in the rows: the current preset's check mark and a folder's icon.
void drawCurrentMark (juce::Graphics& g, float x, float y, float w, float h);
void drawFolderIcon (juce::Graphics& g, float x, float y, float w, float h, float alpha);
