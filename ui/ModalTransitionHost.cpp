/*
 * Runs a timer-driven fade for one owned content component and a black scrim, and shares scrim
 * ownership among sibling hosts in one parent. show takes the scrim from any sibling that paints
 * it and ramps up to full from that sibling's level. hide ramps the content alpha and the scrim
 * down from their current values, first handing the scrim to the frontmost sibling that is not
 * hiding. Each tick maps elapsed time through smoothstep, and the end of a fade-out calls the
 * stored completion once.
 */
#include "ui/ModalTransitionHost.h"

#include "platform/Platform.h"
#include "ui/Animation.h"

namespace norvix::ui
{
ModalTransitionHost::ModalTransitionHost (juce::Component* contentToOwn)
    : content (contentToOwn)
{
    setOpaque (false);
    // The scrim swallows clicks meant for the editor beneath.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        // The content starts invisible; the ticks started by show bring it up.
        content->setAlpha (0.0f);
    }
}

ModalTransitionHost::~ModalTransitionHost()
{
    // Stops ticks first, so no timer callback runs while members are being torn down.
    stopTimer();

    // A look-and-feel set here belongs to the content: let go of it first.
    setLookAndFeel (nullptr);

    // The completion is dropped without being called, so a host destroyed during its fade-out
    // never runs it.
    onHidden = nullptr;
    content.reset();
}

void ModalTransitionHost::show()
{
    if (auto* parent = getParentComponent())
    {
        for (auto* child : parent->getChildren())
        {
            auto* other = dynamic_cast<ModalTransitionHost*> (child);
            // Only a sibling that paints the scrim hands it over; each such sibling stops painting
            // it, and the last one visited sets the starting level.
            if (other == nullptr || other == this || ! other->ownsScrim)
                continue;

            scrimFrom = other->scrimLevel;
            other->ownsScrim = false;
            other->repaint();
        }
    }

    // The fade starts from the handed-over level, so the darkness continues without a jump; with
    // no such sibling it starts from scrimFrom as it was, 0 for a fresh host.
    scrimLevel = scrimFrom;
    startAnimation();
}

void ModalTransitionHost::hide (std::function<void()> completion)
{
    if (hiding)
        return;

    hiding = true;
    onHidden = std::move (completion);

    // The fade-out starts from whatever alpha the fade-in had reached, so hiding in the middle of
    // a show does not jump to full opacity.
    alphaAtHide = content != nullptr ? content->getAlpha() : 0.0f;
    scrimFrom = scrimLevel;

    if (ownsScrim)
    {
        if (auto* parent = getParentComponent())
        {
            // Children are visited from the frontmost back, so the scrim goes to the highest host
            // not itself hiding; if none is found this host keeps painting it.
            for (int i = parent->getNumChildComponents(); --i >= 0;)
            {
                auto* other = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));
                if (other == nullptr || other == this || other->hiding)
                    continue;

                other->ownsScrim = true;
                other->scrimLevel = scrimLevel;
                other->scrimFrom = scrimLevel;
                ownsScrim = false;
                other->repaint();
                break;
            }
        }
    }

    // Disabled content takes no input during the fade-out.
    if (content != nullptr)
        content->setEnabled (false);

    startAnimation();
}

void ModalTransitionHost::startAnimation()
{
    animationStartMs = norvix::platform::getMillisecondCounterHiRes();
    startTimer (animationTickMs);
}

void ModalTransitionHost::paint (juce::Graphics& g)
{
    if (ownsScrim)
        g.fillAll (juce::Colours::black.withAlpha (scrimPeakAlpha * scrimLevel));
}

void ModalTransitionHost::timerCallback()
{
    const auto elapsed = norvix::platform::getMillisecondCounterHiRes() - animationStartMs;
    // t runs from 0 to 1 over transitionMs; e.g. 125 ms after the start t is 0.5.
    const auto t = clamp01 (static_cast<float> (elapsed / transitionMs));
    const auto e = smoothstep (t);

    if (content != nullptr)
        content->setAlpha (hiding ? (1.0f - e) * alphaAtHide : e);

    // Fading in, the scrim goes from scrimFrom up to 1; fading out, from its level at hide down to
    // 0. E.g. an inherited level of 0.4 at e 0.5 gives 0.4 + 0.6 x 0.5 = 0.7.
    scrimLevel = hiding ? (1.0f - e) * scrimFrom : scrimFrom + (1.0f - scrimFrom) * e;
    repaint();

    if (t >= 1.0f)
    {
        stopTimer();

        if (hiding)
        {
            // The completion is moved into a local and cleared before it runs, so it runs once and
            // no member is read after it returns.
            auto completion = std::move (onHidden);
            onHidden = nullptr;

            if (completion)
                completion();
        }
    }
}
} // namespace norvix::ui
