/*
 * Tests CalloutHolder, which launches a callout box that stays modal while no window of the
 * process has focus. The box closes on a click outside it, on Escape once it is old enough, when
 * its window goes, or at once through closeNow. Window puts a bare component on the desktop of the
 * test display server, and TrackedContent sets a flag when destroyed so each test can see the
 * content deleted along with the box. Boxes are watched through SafePointer, which becomes null
 * once the box is gone.
 */
#include "ui/Typefaces.h"
#include "ui/dialog/CalloutHolder.h"

#include "tests/support/BareXServer.h"
#include "tests/unit/UiDialogTestSupport.h"

#include <gtest/gtest.h>

using NvxDialog::CalloutHolder;
using vantorelli::test::pumpMessages;
using vantorelli::test::pumpMessagesUntil;
using vantorelli::test::ignoreXErrors;

namespace
{
// Sets the caller's flag from its destructor; the flag must outlive this object.
struct TrackedContent : juce::Component
{
    explicit TrackedContent (bool& deletedFlag) : deleted (deletedFlag) { setSize (120, 60); }
    ~TrackedContent() override { deleted = true; }
    bool& deleted;
};

// A plug-in window on the desktop that, like one inside a host, does not hold the keyboard focus.
struct Window
{
    // X errors are ignored before the component reaches the desktop, and messages are pumped for
    // 50 ms so its peer exists before a box is launched on it.
    Window()
    {
        ignoreXErrors();
        component->setSize (400, 300);
        component->addToDesktop (0);
        component->setVisible (true);
        pumpMessages (50);
    }

    // The null check matters for GoesWithItsWindow, which resets the component before this
    // destructor runs.
    ~Window()
    {
        if (component != nullptr)
            component->removeFromDesktop();
    }

    std::unique_ptr<juce::Component> component = std::make_unique<juce::Component>();
};

// The box comes back as a reference and is parented to the window's component. A transparent look
// and feel and zero arrow size are set afterwards.
juce::CallOutBox& launch (Window& window, bool& contentDeleted)
{
    auto& box = CalloutHolder::launch (std::make_unique<TrackedContent> (contentDeleted), { 20, 20, 100, 20 }, *window.component);
    box.setLookAndFeel (&NvxDialog::getTransparentCalloutLaf());
    box.setArrowSize (0.0f);
    return box;
}
} // namespace

TEST (UiCalloutHolder, StaysOpenWhileNoWindowOfTheProcessHasFocus)
{
    Window window;
    bool deleted = false;
    juce::Component::SafePointer<juce::CallOutBox> box (&launch (window, deleted));

    EXPECT_EQ (box->getParentComponent(), window.component.get());
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_TRUE (CalloutHolder::isHeld (box));

    // Longer than the focus check of JUCE's own launcher.
    pumpMessages (500);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_FALSE (deleted);

    // closeNow returns true for a held box and deletes it synchronously: the SafePointer is null
    // and the content flag is set on return.
    EXPECT_TRUE (CalloutHolder::closeNow (box));
    EXPECT_EQ (box, nullptr);
    EXPECT_TRUE (deleted);
    pumpMessages (20);
}

TEST (UiCalloutHolder, ClosesOnAClickOutside)
{
    Window window;
    bool deleted = false;
    juce::Component::SafePointer<juce::CallOutBox> box (&launch (window, deleted));
    ASSERT_FALSE (box->getBounds().contains (350, 250));

    // The press and the release one millisecond later go straight to the window's peer at (350,
    // 250), a point outside the box, as the assertion above checks.
    auto* peer = window.component->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto now = juce::Time::currentTimeMillis();
    const auto at = juce::Point<float> (350.0f, 250.0f);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now + 1);

    // The box goes asynchronously, so messages are pumped until both the box and its content are
    // gone.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box == nullptr && deleted; }));
}

TEST (UiCalloutHolder, ClosesOnEscape)
{
    Window window;
    bool deleted = false;
    juce::Component::SafePointer<juce::CallOutBox> box (&launch (window, deleted));

    // A box younger than 200 ms ignores a dismissal that may be the click that opened it.
    pumpMessages (250);
    ASSERT_NE (box, nullptr);
    // keyPressed returns true for Escape; the deletion itself follows through the message loop.
    EXPECT_TRUE (box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return box == nullptr && deleted; }));
}

TEST (UiCalloutHolder, GoesWithItsWindow)
{
    bool deleted = false;
    juce::Component::SafePointer<juce::CallOutBox> box;
    {
        Window window;
        box = &launch (window, deleted);
        // Destroying the component before the Window leaves its destructor nothing to remove. The
        // box and its content then go, and no modal component is left.
        window.component.reset();
    }

    EXPECT_TRUE (pumpMessagesUntil ([&] { return box == nullptr && deleted; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (UiCalloutHolder, CloseNowEndsModalStateAndDeletesAtOnce)
{
    Window window;
    bool deleted = false;
    juce::Component::SafePointer<juce::CallOutBox> box (&launch (window, deleted));

    EXPECT_TRUE (CalloutHolder::closeNow (box));
    EXPECT_EQ (box, nullptr);
    EXPECT_TRUE (deleted);
    // The window has no children once the box is gone, and the modal manager holds none.
    EXPECT_EQ (window.component->getNumChildComponents(), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    // A box no holder carries is left alone.
    juce::Component content;
    content.setSize (10, 10);
    // A callout built directly, not through launch, is not held, so closeNow refuses it and it
    // stays visible. A null pointer is refused too.
    juce::CallOutBox plain (content, { 0, 0, 10, 10 }, window.component.get());
    EXPECT_FALSE (CalloutHolder::isHeld (&plain));
    EXPECT_FALSE (CalloutHolder::closeNow (&plain));
    EXPECT_FALSE (CalloutHolder::closeNow (nullptr));
    EXPECT_TRUE (plain.isVisible());

    pumpMessages (20); // the emptied holder goes with the modal manager's next update
}
