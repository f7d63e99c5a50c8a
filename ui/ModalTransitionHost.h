#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace norvix::ui
{
// A transparent layer over the whole editor that owns one content component and fades it in
// and out (250 ms, smoothstep) while a black scrim darkens what lies behind. Of several hosts
// stacked in one parent only one paints the scrim; it passes from host to host without a jump.
class ModalTransitionHost : public juce::Component,
                            public juce::Timer
{
public:
    explicit ModalTransitionHost (juce::Component* contentToOwn);
    ~ModalTransitionHost() override;

    void show();

    // The completion runs once, when the fade-out ends. A second hide is ignored and its
    // completion is never called.
    void hide (std::function<void()> completion);

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    juce::Component* getContent() const noexcept { return content.get(); }
    float getScrimLevel() const noexcept { return scrimLevel; }
    bool isPaintingScrim() const noexcept { return ownsScrim; }
    bool isHiding() const noexcept { return hiding; }

    static constexpr double transitionMs = 250.0;
    static constexpr float scrimPeakAlpha = 0.55f;

private:
    std::unique_ptr<juce::Component> content;
    std::function<void()> onHidden;
    double animationStartMs = 0.0;
    float alphaAtHide = 0.0f;
    float scrimFrom = 0.0f;
    float scrimLevel = 0.0f;
    bool hiding = false;
    bool ownsScrim = true;

    void startAnimation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
};
} // namespace norvix::ui
