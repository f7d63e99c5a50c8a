#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace norvix::ui
{
// A dialog message: wrapped to the label's width and centred; centred vertically when it fits,
// scrollable with a thin bar and the wheel when it does not.
class ModalMessageLabel : public juce::Label,
                          private juce::ScrollBar::Listener
{
public:
    ModalMessageLabel();
    ~ModalMessageLabel() override;

    // The height the current text needs in a label of the given width.
    int getIdealHeight (int width) const;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }

    // A 10-pixel bar at the right edge and 4 pixels of gap.
    static constexpr int scrollBarWidth = 10;
    static constexpr int textColumnInset = 14;

protected:
    void textWasChanged() override;

private:
    juce::TextLayout layout;
    juce::ScrollBar scrollBar { true };

    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    juce::TextLayout makeLayout (int width) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalMessageLabel)
};
} // namespace norvix::ui
