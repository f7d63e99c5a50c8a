/*
 * Lays the label's text out as a centred, character-wrapped TextLayout and paints it in a column
 * kept clear of the scroll bar. resized rebuilds the layout, and text or colour changes also lead
 * back to resized. When the text plus 4 pixels of slack is taller than the label, the bar is shown
 * and its range start becomes the drawing offset; otherwise the text is centred vertically. Wheel
 * input moves the bar's range, and scrollBarMoved repaints on each bar move.
 */
#include "ui/ModalMessageLabel.h"

#include <cmath>

namespace norvix::ui
{
ModalMessageLabel::ModalMessageLabel()
    : juce::Label ({}, {})
{
    setMinimumHorizontalScale (1.0f);
    setEditable (false, false, false);

    addAndMakeVisible (scrollBar);
    scrollBar.setAutoHide (true);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setSingleStepSize (20.0);
    scrollBar.addListener (this);
}

ModalMessageLabel::~ModalMessageLabel()
{
    scrollBar.removeListener (this);
}

juce::TextLayout ModalMessageLabel::makeLayout (int width) const
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::centred);
    text.setWordWrap (juce::AttributedString::byChar);
    text.setLineSpacing (0.0f);
    text.setReadingDirection (juce::AttributedString::natural);
    text.append (getText(), getFont(), findColour (juce::Label::textColourId));

    juce::TextLayout result;
    // Wraps to the width minus the inset, never below 1 pixel, so a label narrower than the inset
    // still gets a layout.
    result.createLayout (text, static_cast<float> (juce::jmax (width - textColumnInset, 1)));
    return result;
}

int ModalMessageLabel::getIdealHeight (int width) const
{
    // Adds the same 4 pixels of slack that resized uses to decide whether to show the bar, so a
    // label given this height shows no bar.
    return static_cast<int> (std::ceil (makeLayout (width).getHeight())) + 4;
}

void ModalMessageLabel::resized()
{
    layout = makeLayout (getWidth());
    const auto textHeight = static_cast<double> (layout.getHeight());
    const auto height = static_cast<double> (getHeight());

    scrollBar.setBounds (getWidth() - scrollBarWidth, 0, scrollBarWidth, getHeight());
    // The range total is the text height plus slack, or the label's height when that is larger, so
    // the window set on the next line never exceeds the limits.
    scrollBar.setRangeLimits (0.0, juce::jmax (textHeight + 4.0, height));
    // Keeps the current scroll start but resizes the window to the label's height; JUCE's bar
    // clamps the start into the new limits.
    scrollBar.setCurrentRange (scrollBar.getCurrentRangeStart(), height);
    scrollBar.setVisible (textHeight + 4.0 > height);
}

void ModalMessageLabel::paint (juce::Graphics& g)
{
    const auto textHeight = layout.getHeight();

    g.saveState();
    g.reduceClipRegion (0, 0, juce::jmax (getWidth() - textColumnInset, 0), getHeight());

    // Scrolled text moves up by the range start; unscrolled text is centred, e.g. a label 100 tall
    // with text 60 tall gives an offset of 20.
    const auto offset = scrollBar.isVisible()
                            ? -static_cast<float> (scrollBar.getCurrentRangeStart())
                            : juce::jmax ((static_cast<float> (getHeight()) - textHeight) * 0.5f, 0.0f);

    layout.draw (g, { 0.0f, offset, static_cast<float> (juce::jmax (getWidth() - textColumnInset, 1)), textHeight });
    g.restoreState();
}

void ModalMessageLabel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! scrollBar.isVisible())
        return;

    // Smooth wheel deltas are small fractions, so they get a larger multiplier; e.g. a non-smooth
    // deltaY of 0.25 moves the range start up by 35 pixels.
    const auto step = wheel.isSmooth ? 512.0 : 140.0;
    const auto range = scrollBar.getCurrentRange();
    scrollBar.setCurrentRange (range.getStart() - static_cast<double> (wheel.deltaY) * step, range.getLength());
}

void ModalMessageLabel::textWasChanged()
{
    // New text starts at the top; resized then rebuilds the layout before the repaint draws it.
    scrollBar.setCurrentRange (0.0, scrollBar.getCurrentRange().getLength());
    resized();
    repaint();
}

void ModalMessageLabel::colourChanged()
{
    // The layout stores the text colour, so a colour change needs a rebuilt layout.
    resized();
    repaint();
}

void ModalMessageLabel::scrollBarMoved (juce::ScrollBar*, double)
{
    repaint();
}
} // namespace norvix::ui
