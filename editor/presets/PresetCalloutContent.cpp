/*
 * A preset browser drawn as a list inside a call-out box, with a list box that tracks which row
 * the mouse is over. PresetCalloutContent is the list's model: it keeps the full entry list and
 * derives visibleRows from it, hiding preset rows under collapsed folders, with expansion state
 * held in a map that may be shared across browsers. Each rebuild refreshes the list, resizes the
 * content (and its call-out box, keeping the box's top-left) to fit the row count, and then
 * restores or anchors the scroll position. HoverListBox listens to mouse moves on the list's
 * content so that paintListBoxItem can draw a hover background. Clicks on preset, save and delete
 * rows call the matching callback and then ask the owner to close through onClose.
 */
#include "editor/presets/PresetCalloutContent.h"

#include "processor/PresetLibrary.h"
#include "ui/dialog/CalloutHolder.h"
#include "ui/PanelStyle.h"
#include "ui/Typefaces.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr juce::uint32 currentRowColour = 0xFF1C1C1C;
constexpr juce::uint32 hoverRowColour = 0xD98E8E8E;

// JUCE's approximatelyEqual against zero with its default tolerances.
bool isApproximatelyZero (float value) noexcept
{
    // FLT_MIN is the smallest normal float, so only zero and subnormal deltas count as zero here.
    return std::abs (value) <= FLT_MIN;
}
} // namespace

//==============================================================================
HoverListBox::HoverListBox (const juce::String& name, juce::ListBoxModel* listModel)
    : juce::ListBox (name, listModel)
{
    // The viewport may have no content yet at construction; resized tries again.
    installContentListener();
}

HoverListBox::~HoverListBox()
{
    // Removes the listener from the component it was actually added to; the safe pointer is null
    // if that content was already deleted.
    if (auto* content = listenedContent.getComponent())
        content->removeMouseListener (this);
}

void HoverListBox::installContentListener()
{
    // Installs only once, even though resized calls this on every layout.
    if (contentListenerInstalled)
        return;

    // Null until the list has built its content; the flag then stays false so a later resized
    // retries.
    if (auto* content = getViewport()->getViewedComponent())
    {
        // Rows are children of the viewport's content: their moves must reach this list too.
        content->addMouseListener (this, true);
        listenedContent = content;
        contentListenerInstalled = true;
    }
}

void HoverListBox::repaintRowIfValid (int row)
{
    // -1 means no row under the mouse (hoveredRow starts there and mouseExit resets to it), so
    // nothing is repainted.
    if (row >= 0)
        repaintRow (row);
}

void HoverListBox::updateHoveredRow (const juce::MouseEvent& e)
{
    // Events may come from rows inside the content, so the position is converted to this list's
    // coordinates before the row lookup.
    const auto local = e.getEventRelativeTo (this).getPosition();
    const auto row = getRowContainingPosition (local.x, local.y);

    // Same row: no repaint; otherwise the old and the new row both repaint so the hover background
    // moves between them.
    if (row == hoveredRow)
        return;

    const auto previous = hoveredRow;
    hoveredRow = row;
    repaintRowIfValid (previous);
    repaintRowIfValid (row);
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    updateHoveredRow (e);
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    updateHoveredRow (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent&)
{
    // Leaving the list clears the hover, so no row keeps its hover background.
    const auto previous = hoveredRow;
    hoveredRow = -1;
    repaintRowIfValid (previous);
}

void HoverListBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto* content = getViewport()->getViewedComponent();

    // The viewport scrolls trackpad gestures over its content by itself.
    if (wheel.isSmooth && content != nullptr
        && (e.eventComponent == content || content->isParentOf (e.eventComponent)))
        return;

    bool taken = false;

    // A horizontal delta goes to a visible horizontal bar and a vertical delta to a visible
    // vertical bar, which ends the call; only when neither bar took it does the Component base
    // handle the wheel, which passes it on to the parent.
    if (! isApproximatelyZero (wheel.deltaX) && getHorizontalScrollBar().isVisible())
    {
        getHorizontalScrollBar().mouseWheelMove (e.getEventRelativeTo (&getHorizontalScrollBar()), wheel);
        taken = true;
    }

    if (! isApproximatelyZero (wheel.deltaY) && getVerticalScrollBar().isVisible())
    {
        getVerticalScrollBar().mouseWheelMove (e.getEventRelativeTo (&getVerticalScrollBar()), wheel);
        return;
    }

    if (! taken)
        juce::Component::mouseWheelMove (e, wheel);
}

void HoverListBox::resized()
{
    // Base layout first, since it sizes the viewport whose content the listener attaches to.
    juce::ListBox::resized();
    installContentListener();
}

//==============================================================================
PresetCalloutContent::PresetCalloutContent (std::vector<PresetMenuEntry> entries,
                                            std::function<void (const juce::String&)> pick,
                                            std::function<void()> save,
                                            std::function<void()> deleteCurrent,
                                            bool deleteAllowed,
                                            FolderExpandMap* shared,
                                            std::function<void()> close)
    : allEntries (std::move (entries)),
      sharedExpanded (shared),
      onClose (std::move (close)),
      onPick (std::move (pick)),
      onSave (std::move (save)),
      onDelete (std::move (deleteCurrent)),
      canDelete (deleteAllowed),
      list ("PresetList", this)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (list);
    list.setMultipleSelectionEnabled (false);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    list.getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colour::fromString ("#FF383838"));

    visibleRows = allEntries;

    // Each folder gets an entry defaulting to expanded; emplace keeps existing values, so folders
    // collapsed in an earlier browser sharing the map stay collapsed.
    auto& map = expandMap();
    for (const auto& entry : allEntries)
        if (entry.kind == PresetMenuEntry::folderRow)
            map.emplace (entry.getFolderMapKey(), true);

    // An empty anchor key keeps the view position and selects the current preset.
    rebuildVisibleRows ({});

    if (const auto current = firstCurrentVisibleRow(); current >= 0)
    {
        list.selectRow (current, true);
        // The list has no bounds yet, so the scroll to the current preset waits for the first
        // resized.
        scrollToCurrentPending = true;
    }
}

PresetCalloutContent::~PresetCalloutContent()
{
    // Detaches the model in the destructor body, before any member is destroyed, so the list
    // cannot call back into this object while it is being torn down.
    list.setModel (nullptr);
}

FolderExpandMap& PresetCalloutContent::expandMap()
{
    // A shared map, when one is given, carries expansion state between browser instances;
    // otherwise this content's own map is used.
    return sharedExpanded != nullptr ? *sharedExpanded : ownExpanded;
}

const FolderExpandMap& PresetCalloutContent::expandMap() const
{
    return sharedExpanded != nullptr ? *sharedExpanded : ownExpanded;
}

int PresetCalloutContent::heightForRows (int visibleRowCount)
{
    // Height stops growing at maxVisibleRows, plus 8 pixels of padding: 5 rows give 28 * 5 + 8 =
    // 148, while 30 rows give 28 * 11 + 8 = 316 and the rest scroll.
    return rowHeight * juce::jmin (visibleRowCount, maxVisibleRows) + 8;
}

bool PresetCalloutContent::isFolderExpanded (const PresetMenuEntry& entry) const
{
    const auto& map = expandMap();
    const auto found = map.find (entry.getFolderMapKey());
    // A folder missing from the map counts as expanded.
    return found == map.end() || found->second;
}

void PresetCalloutContent::toggleFolder (const PresetMenuEntry& entry)
{
    const auto key = entry.getFolderMapKey();
    // Flips the state as isFolderExpanded sees it, so a folder missing from the map collapses on
    // its first click; the rebuild is anchored at this folder.
    expandMap()[key] = ! isFolderExpanded (entry);
    rebuildVisibleRows (key);
}

int PresetCalloutContent::firstCurrentVisibleRow() const
{
    // Indexes visibleRows, so a current preset inside a collapsed folder gives -1.
    for (size_t i = 0; i < visibleRows.size(); ++i)
        if (visibleRows[i].kind == PresetMenuEntry::presetRow && visibleRows[i].isCurrent)
            return static_cast<int> (i);

    return -1;
}

void PresetCalloutContent::selectCurrentRow()
{
    if (const auto current = firstCurrentVisibleRow(); current >= 0)
    {
        list.selectRow (current, true);
        scrollToRow (current);
    }
    else
    {
        list.deselectAllRows();
    }
}

void PresetCalloutContent::rebuildVisibleRows (const juce::String& anchorFolderKey)
{
    auto* viewport = list.getViewport();
    // Captured before the rebuild so a plain rebuild can put the scroll back where it was.
    const auto viewPosition = viewport->getViewPosition();

    visibleRows.clear();
    // Rows before the first folder header count as under an expanded folder, so they are shown.
    bool underExpandedFolder = true;

    for (const auto& entry : allEntries)
    {
        if (entry.kind == PresetMenuEntry::folderRow)
            underExpandedFolder = isFolderExpanded (entry);

        // Folder, separator, save and delete rows always show; a preset row shows only if the
        // nearest folder header above it is expanded.
        if (entry.kind != PresetMenuEntry::presetRow || underExpandedFolder)
            visibleRows.push_back (entry);
    }

    // The list learns the new row count before fitHeightToRows resizes the content and box.
    list.updateContent();
    fitHeightToRows();

    if (anchorFolderKey.isNotEmpty())
    {
        // If the folder is not found the view goes to the top; a toggled folder at visible index 3
        // puts the view at y = 84.
        int anchorRow = 0;
        for (size_t i = 0; i < visibleRows.size(); ++i)
        {
            if (visibleRows[i].kind == PresetMenuEntry::folderRow && visibleRows[i].getFolderMapKey() == anchorFolderKey)
            {
                anchorRow = static_cast<int> (i);
                break;
            }
        }

        viewport->setViewPosition (viewport->getViewPositionX(), anchorRow * rowHeight);
        // After a folder toggle nothing stays selected, not even the current preset.
        list.deselectAllRows();
    }
    else
    {
        viewport->setViewPosition (viewPosition);
        selectCurrentRow();
    }

    repaint();
}

void PresetCalloutContent::scrollToRow (int row)
{
    auto* viewport = list.getViewport();
    // One row above the target stays in view: row 5 scrolls to y = 4 * 28 = 112, and rows 0 and 1
    // both scroll to the top.
    viewport->setViewPosition (viewport->getViewPositionX(), juce::jmax (row - 1, 0) * rowHeight);
}

void PresetCalloutContent::fitHeightToRows()
{
    const auto height = heightForRows (static_cast<int> (visibleRows.size()));
    // Unchanged height returns early, so the box is neither resized nor moved.
    if (getHeight() == height)
        return;

    auto* box = findParentComponentOfClass<juce::CallOutBox>();
    if (box == nullptr)
    {
        // Outside a call-out box, for example during construction, only this content is resized.
        setSize (getWidth(), height);
        return;
    }

    // A running fade-in would put the box back to the bounds it had when the fade began.
    auto& animator = juce::Desktop::getInstance().getAnimator();
    if (animator.isAnimating (box))
        animator.cancelAnimation (box, true);

    // A content resize makes the box move itself around its target again; keep its top edge so
    // it grows and shrinks downwards.
    const auto topLeft = box->getPosition();
    // Content and box get the same width and height, then the box is put back at its saved
    // top-left.
    setBounds (getX(), getY(), getWidth(), height);
    box->setSize (getWidth(), height);
    NvxDialog::CalloutHolder::pinTopLeft (*box, topLeft);
}

void PresetCalloutContent::requestClose (juce::Component::SafePointer<PresetCalloutContent> content)
{
    // onClose is copied before the call because the callback may destroy this content and the
    // member with it.
    if (auto* c = content.getComponent())
        if (auto close = c->onClose)
            close();
}

//==============================================================================
void PresetCalloutContent::paint (juce::Graphics& g)
{
    auto style = makeAccentPanelStyle (juce::Colour (0xFF4C4C4C));
    style.cornerRadius = 12.0f;
    drawPanel (g, getLocalBounds().toFloat(), style);
}

void PresetCalloutContent::resized()
{
    // Inner area is inset 4 pixels on each side, clamped at zero for very small sizes.
    const auto w = juce::jmax (getWidth() - 8, 0);
    const auto h = juce::jmax (getHeight() - 8, 0);

    // The warning line shows only while the library's factory-update failure flag is set, and the
    // label is added as a child the first time it is needed.
    if (PresetLibrary::factoryPresetUpdateFailed.load())
    {
        if (warningLabel.getParentComponent() != this)
            addChildComponent (warningLabel);

        warningLabel.setFont (getMontserratMediumFont (14.0f));
        warningLabel.setColour (juce::Label::textColourId, juce::Colours::white);
        warningLabel.setText (warningText, juce::dontSendNotification);
        warningLabel.setVisible (true);

        // The warning takes its ideal height for width w but at most half the inner height: with h
        // = 300 it is capped at 150.
        const auto lineHeight = juce::jmin (warningLabel.getIdealHeight (w), h / 2, h);
        warningLabel.setBounds (4, 4, w, lineHeight);
        list.setBounds (4, 4 + lineHeight, w, h - lineHeight);
    }
    else
    {
        warningLabel.setVisible (false);
        list.setBounds (4, 4, w, h);
    }

    // Runs the scroll deferred by the constructor once, now that the list has bounds.
    if (scrollToCurrentPending)
    {
        scrollToCurrentPending = false;

        if (const auto current = firstCurrentVisibleRow(); current >= 0)
        {
            list.selectRow (current, true);
            scrollToRow (current);
        }
    }
}

int PresetCalloutContent::getNumRows()
{
    return static_cast<int> (visibleRows.size());
}

void PresetCalloutContent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside visibleRows draw nothing.
    if (row < 0 || row >= getNumRows())
        return;

    const auto& entry = visibleRows[static_cast<size_t> (row)];
    const auto hovered = list.hoveredRow == row;
    const auto textWidth = juce::jmax (width - 20, 0);
    const auto textHeight = juce::jmax (height, 0);

    // Background.
    juce::Colour background;
    // Preset rows show a background when current, else on hover; save and delete rows show one
    // when selected (never for a disabled delete), else on hover; folder and separator rows get
    // none.
    if (entry.kind == PresetMenuEntry::presetRow)
    {
        if (entry.isCurrent)
            background = juce::Colour (currentRowColour);
        else if (hovered)
            background = juce::Colour (hoverRowColour);
    }
    else if (entry.kind == PresetMenuEntry::saveRow || entry.kind == PresetMenuEntry::deleteRow)
    {
        const auto inactiveDelete = entry.kind == PresetMenuEntry::deleteRow && ! canDelete;
        if (selected && ! inactiveDelete)
            background = juce::Colour (currentRowColour);
        else if (hovered)
            background = juce::Colour (hoverRowColour);
    }

    // A default Colour is transparent, so rows with no background chosen skip the fill.
    if (! background.isTransparent())
    {
        g.setColour (background);
        g.fillRoundedRectangle (4.0f, 2.0f, static_cast<float> (juce::jmax (width - 8, 0)),
                                static_cast<float> (juce::jmax (height - 4, 0)), 12.0f);
    }

    // Foreground.
    const auto drawRowText = [&] (const juce::String& text, int x, int w)
    {
        g.drawText (text, x, 0, w, textHeight, juce::Justification::centredLeft, true);
    };

    switch (entry.kind)
    {
        case PresetMenuEntry::folderRow:
        {
            g.setColour (juce::Colours::white);
            g.setFont (getMontserratBoldFont (18.0f));
            // The folder name leaves up to 26 pixels on the right for the icon, drawn with alpha
            // 0.9 when expanded and 0.45 when collapsed.
            drawRowText (entry.text, 10, textWidth - juce::jmin (textWidth, 26));
            drawFolderIcon (g, static_cast<float> (textWidth - 10), 6.0f, 20.0f,
                            static_cast<float> (juce::jmax (height - 12, 0)), isFolderExpanded (entry) ? 0.9f : 0.45f);
            break;
        }

        case PresetMenuEntry::presetRow:
        {
            g.setColour (juce::Colours::white);
            g.setFont (getMontserratMediumFont (17.0f));

            if (entry.isCurrent)
            {
                // The check mark area is at most 16 pixels wide and the name starts after it;
                // other names are pushed right with leading spaces instead.
                const auto m = juce::jmin (textWidth, 16);
                drawCurrentMark (g, 12.0f, 6.0f, static_cast<float> (juce::jmax (m - 4, 0)),
                                 static_cast<float> (juce::jmax (textHeight - 12, 0)));
                drawRowText ("  " + entry.text, m + 10, textWidth - m);
            }
            else
            {
                drawRowText ("       " + entry.text, 10, textWidth);
            }
            break;
        }

        case PresetMenuEntry::separatorRow:
            g.setColour (juce::Colour (0xFF000000));
            // The separator is a 1-pixel line at mid height, inset 8 pixels from each side.
            g.drawLine (8.0f, static_cast<float> (height / 2), static_cast<float> (width - 8), static_cast<float> (height / 2), 1.0f);
            break;

        case PresetMenuEntry::saveRow:
            g.setColour (juce::Colours::white);
            g.setFont (getMontserratMediumFont (17.0f));
            drawRowText ("Save Preset", 10, textWidth);
            break;

        case PresetMenuEntry::deleteRow:
            // A disabled delete row draws its text in the current-row colour instead of white.
            g.setColour (canDelete ? juce::Colours::white : juce::Colour (currentRowColour));
            g.setFont (getMontserratMediumFont (17.0f));
            drawRowText ("Delete Current Preset", 10, textWidth);
            break;

        default:
            break;
    }
}

void PresetCalloutContent::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (row < 0 || row >= getNumRows())
        return;

    // Copies: a callback may destroy this content.
    const auto entry = visibleRows[static_cast<size_t> (row)];
    // Lets requestClose see whether a pick, save or delete callback already destroyed this
    // content.
    juce::Component::SafePointer<PresetCalloutContent> self (this);

    switch (entry.kind)
    {
        case PresetMenuEntry::folderRow:
            // Folder clicks only expand or collapse and never close the browser.
            toggleFolder (entry);
            list.deselectAllRows();
            break;

        case PresetMenuEntry::separatorRow:
            list.deselectAllRows();
            break;

        case PresetMenuEntry::presetRow:
        {
            // The preset is selected first, then onPick gets its key, then the owner is asked to
            // close.
            list.selectRow (row, true);
            if (auto pick = onPick)
                pick (entry.key);
            requestClose (self);
            break;
        }

        case PresetMenuEntry::saveRow:
        {
            if (auto save = onSave)
                save();
            requestClose (self);
            break;
        }

        case PresetMenuEntry::deleteRow:
        {
            // A disabled delete row still closes the browser, without calling onDelete.
            if (canDelete)
                if (auto deleteCurrent = onDelete)
                    deleteCurrent();
            requestClose (self);
            break;
        }

        default:
            break;
    }
}

//==============================================================================
void drawCurrentMark (juce::Graphics& g, float x, float y, float w, float h)
{
    juce::Path mark;
    // The mark is three points placed at fractions of the given box and stroked 2 pixels wide.
    mark.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    mark.lineTo (x + 0.4f * w, y + 0.8f * h);
    mark.lineTo (x + 0.85f * w, y + 0.2f * h);

    g.setColour (juce::Colours::white);
    g.strokePath (mark, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawFolderIcon (juce::Graphics& g, float x, float y, float w, float h, float alpha)
{
    // The icon is drawn in the largest centred square that fits the box, with a corner radius of
    // 18% of its side, capped at 3: w = 20, h = 16 give m = 16, x0 = x + 2, r = 2.88.
    const auto m = juce::jmin (w, h);
    const auto x0 = x + (w - m) / 2.0f;
    const auto y0 = y + (h - m) / 2.0f;
    const auto r = juce::jmin (0.18f * m, 3.0f);
    // The body's top edge sits a third of the way down, and the tab between 0.2 and 0.65 of the
    // width rises to 0.18.
    const auto top = y0 + 0.33f * m;

    juce::Path icon;
    icon.startNewSubPath (x0 + r, top);
    icon.lineTo (x0 + 0.1f * m, top);
    icon.lineTo (x0 + 0.2f * m, y0 + 0.18f * m);
    icon.lineTo (x0 + 0.65f * m, y0 + 0.18f * m);
    icon.lineTo (x0 + 0.75f * m, top);
    icon.lineTo (x0 + m - r, top);
    icon.quadraticTo (x0 + m, top, x0 + m, top + r);
    icon.lineTo (x0 + m, y0 + m - r);
    icon.quadraticTo (x0 + m, y0 + m, x0 + m - r, y0 + m);
    icon.lineTo (x0 + r, y0 + m);
    icon.quadraticTo (x0, y0 + m, x0, y0 + m - r);
    icon.lineTo (x0, top + r);
    icon.quadraticTo (x0, top, x0 + r, top);

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.strokePath (icon, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
