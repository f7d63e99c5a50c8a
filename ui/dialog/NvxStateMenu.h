#pragma once

#include "ui/BarButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace NvxDialog
{
// The menu under an A or B slot button: a title row and "Copy state", "Paste state" and
// "Reset to default", stacked as one rounded block. Each row runs the opener's action, then
// `onClose`. It draws nothing but its buttons.
class NvxStateMenu : public juce::Component
{
public:
    NvxStateMenu (const juce::String& titleText, bool canPaste,
                  std::function<void()> titleAction, std::function<void()> copyAction,
                  std::function<void()> pasteAction, std::function<void()> resetAction,
                  std::function<void()> closeAction);
    ~NvxStateMenu() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override;

    BarButton titleButton;
    BarButton copyButton;
    BarButton pasteButton;
    BarButton resetButton;
    std::function<void()> onClose;

    static constexpr int rowHeight = 32;
    static constexpr int defaultWidth = 160;
    static constexpr int defaultHeight = 128;

private:
    void setUpRow (BarButton& button, std::function<void()> action, bool topLeft, bool topRight,
                   bool bottomLeft, bool bottomRight);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NvxStateMenu)
};
} // namespace NvxDialog
