/*
 * Wraps a product editor so it can be shown at one of the table's sizes. Surface keeps the content
 * at its base size, scales it and the resize button with one transform, and asks the editor
 * through onResize for the scaled size of a chosen percent. A 200 ms timer checks what size the
 * host really shows: it confirms and optionally saves a pending size seen twice, and asks again
 * after 1.5 s without it. The resize button opens a modal call-out of percent rows that fades in
 * and out on the animation tick. Editor takes these sizes and forwards host queries to the product
 * editor.
 */
#include "ui/rescale/RescaleSurface.h"

#include "platform/Platform.h"
#include "ui/Animation.h"
#include "ui/BarColours.h"

#include <vector>

namespace nvxRescale
{
namespace
{
// The idle poll rate, which is also the least gap between the two sightings that confirm a size.
constexpr int idleTimerMs = 200;
constexpr int fadeTimerMs = norvix::ui::animationTickMs;
constexpr double fadeMs = 250.0;
// How long a requested size may stay unadopted before it is given up and the shown size is asked
// for again.
constexpr int giveUpMs = 1500;
constexpr int rowHeight = 32;
constexpr int menuWidth = 80;

// A function-local static. When a lookup is set through setDisplayAreaOverride, userAreaFor uses
// it instead of the desktop's displays.
DisplayAreaLookup& displayAreaOverride()
{
    static DisplayAreaLookup lookup;
    return lookup;
}

std::optional<juce::Rectangle<int>> userAreaFor (juce::Rectangle<int> screenBounds)
{
    if (displayAreaOverride())
        return displayAreaOverride() (screenBounds);

    // A screen rectangle on no display gives nullopt, which fitsOnDisplay treats as fitting.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
        return display->userArea;

    return std::nullopt;
}

// Milliseconds since a stamp of the wrapping 32-bit counter; negative while the stamp is ahead.
int elapsedSince (std::uint32_t stampMs) noexcept
{
    // The subtraction is done unsigned and then read as signed, so it survives the wrap: a stamp
    // of 0xFFFFFFFB with the counter now at 5 gives 10, and a stamp 10 ahead gives -10.
    return static_cast<int> (static_cast<std::int32_t> (norvix::platform::getMillisecondCounter() - stampMs));
}

float fadeProgress (double startMs) noexcept
{
    // Linear and clamped: 125 ms after the start this is 0.5, and from 250 ms on it is 1.
    return static_cast<float> (juce::jlimit (0.0, 1.0, (norvix::platform::getMillisecondCounterHiRes() - startMs) / fadeMs));
}

// The highlight fade of the resize button and the menu rows, which keep the same fields.
template <typename Widget>
void startHoverFade (Widget& widget, float target)
{
    // The fade starts from the current value, so reversing mid-fade continues from there without a
    // jump.
    widget.hoverFrom = widget.hover;
    widget.hoverTo = target;
    widget.hoverStartMs = norvix::platform::getMillisecondCounterHiRes();
    widget.startTimer (fadeTimerMs);
}

template <typename Widget>
void stepHoverFade (Widget& widget)
{
    const auto t = fadeProgress (widget.hoverStartMs);
    widget.hover = widget.hoverFrom + (widget.hoverTo - widget.hoverFrom) * t;
    widget.repaint();

    // The timer runs only while a fade is in progress.
    if (t >= 1.0f)
        widget.stopTimer();
}
} // namespace

void setDisplayAreaOverride (DisplayAreaLookup lookup)
{
    displayAreaOverride() = std::move (lookup);
}

//==============================================================================
Surface::Surface (std::unique_ptr<juce::Component> contentToShow, juce::String productName, juce::Font fontToUse,
                  ResizeCallback onResizeToUse)
    : onResize (std::move (onResizeToUse)),
      menuLook (std::make_unique<NvxDialog::TransparentCalloutLaf>()),
      content (std::move (contentToShow)),
      settingsName ("Rescale-" + productName),
      font (std::move (fontToUse)),
      resizeButton (std::make_unique<ResizeButton>())
{
    jassert (content != nullptr);

    addAndMakeVisible (*content);
    // The transform scales about the origin, so the content has to sit at (0, 0).
    content->setTopLeftPosition (0, 0);
    baseWidth = content->getWidth();
    baseHeight = content->getHeight();
    // The listener lets componentMovedOrResized notice when the content changes its own size.
    content->addComponentListener (this);

    addAndMakeVisible (*resizeButton);
    resizeButton->setWantsKeyboardFocus (false);
    resizeButton->setMouseClickGrabsKeyboardFocus (false);
    resizeButton->onClick = [this]
    {
        // Clicking while the menu is open or opening closes it. Clicking while it is closing or
        // closed shows it, and showMenu can reuse a box that is still fading out.
        if (menuState == menuOpening || menuState == menuOpen)
            closeMenu();
        else
            showMenu();
    };

    // The saved percent is read once here; Editor applies it at start-up.
    savedPercent = readSavedPercent (getSettingsFileForProduct());

    startTimer (idleTimerMs);
}

Surface::~Surface()
{
    stopTimer();
    // The menu goes before the content, because the call-out box is a child of the content.
    dismissMenu();
    content->removeComponentListener (this);
    content.reset();
}

juce::File Surface::getSettingsFileForProduct() const
{
    return getSettingsFile (settingsName);
}

//==============================================================================
void Surface::resized()
{
    applyTransform();
}

void Surface::applyTransform()
{
    // The content's unscaled size; the transform does not change getWidth or getHeight.
    const auto cw = content->getWidth();
    const auto ch = content->getHeight();
    if (cw <= 0 || ch <= 0)
        return;

    // Scaling is uniform, using the smaller ratio: a 600 x 400 surface over a 400 x 200 content
    // gives min(1.5, 2.0) = 1.5.
    const auto scale = juce::jmin (static_cast<float> (getWidth()) / static_cast<float> (cw),
                                   static_cast<float> (getHeight()) / static_cast<float> (ch));
    const auto transform = juce::AffineTransform::scale (scale);

    content->setTransform (transform);
    resizeButton->setTransform (transform);
    // The button is placed in content coordinates and shares the content's transform, so it stays
    // at the same corner at any scale. A 400 x 300 content puts it at (364, 266).
    resizeButton->setBounds (cw - 36, ch - 34, 28, 28);
}

bool Surface::fitsOnDisplay (int percent) const
{
    // Before a window and a display are known, every size counts as fitting, so the saved size is
    // not reduced early.
    if (! isShowing() || getPeer() == nullptr)
        return true;

    const auto screenBounds = getScreenBounds();
    if (screenBounds.getWidth() == 0 || screenBounds.getHeight() == 0)
        return true;

    const auto userArea = userAreaFor (screenBounds);
    if (! userArea.has_value())
        return true;

    const auto availableWidth = static_cast<double> (juce::jmax (userArea->getWidth() - 32, 0));
    const auto availableHeight = static_cast<double> (juce::jmax (userArea->getHeight() - 72, 0));

    // The host's own scaling of the interface.
    const auto ratio = getWidth() < 1 ? 1.0 : static_cast<double> (screenBounds.getWidth()) / static_cast<double> (getWidth());

    // Both axes must fit within the user area less a 32 px and a 72 px margin. On 1920 x 1080 the
    // room is 1888 x 1008, so an 800 x 500 content fits at 200 % (1600 x 1000) but an 800 x 520
    // one does not (1040 > 1008).
    return availableWidth * 100.0 >= percent * static_cast<double> (content->getWidth()) * ratio
        && availableHeight * 100.0 >= percent * static_cast<double> (content->getHeight()) * ratio;
}

void Surface::applyScale (int requestedPercent, bool saveOnConfirmation)
{
    // A percent outside the table is treated as 100.
    const auto requested = isInScaleTable (requestedPercent) ? requestedPercent : defaultPercent;

    // The largest size not above the request that fits; the smallest even when nothing fits.
    auto chosen = scaleTable.front();
    // The table is ascending, so the last hit is the largest one. A request of 200 where only 75,
    // 100 and 150 fit picks 150; when nothing fits, 75 stays.
    for (const auto p : scaleTable)
        if (p <= requested && fitsOnDisplay (p))
            chosen = p;

    pendingPercent = chosen;
    saveOnConfirm = saveOnConfirmation;
    // Any sighting from an earlier request is forgotten, so the new size needs its own two
    // sightings.
    confirmSeen = false;
    requestTimeMs = norvix::platform::getMillisecondCounter();

    if (onResize)
        onResize (scaledSize (content->getWidth(), chosen), scaledSize (content->getHeight(), chosen));
}

int Surface::percentFromCurrentSize() const
{
    auto* editor = getParentComponent();
    auto* container = editor != nullptr ? editor->getParentComponent() : nullptr;
    // A result of 0 means the shown size could not be measured or matches no table size.
    if (editor == nullptr || container == nullptr || getPeer() == nullptr)
        return 0;

    auto w = editor->getWidth();
    auto h = editor->getHeight();

    // The container's area seen from inside the editor: removes any scale the host wrapper put
    // on the editor itself.
    if (dynamic_cast<juce::AudioProcessorEditor*> (editor) != nullptr)
    {
        // Maps the container's bounds into the editor's coordinates. If the host wrapper scales
        // the editor by 2, a 1600 x 1000 container reads as 800 x 500.
        const auto area = editor->getLocalArea (container, container->getLocalBounds());
        w = area.getWidth();
        h = area.getHeight();
    }

    for (const auto p : scaleTable)
    {
        const auto sw = scaledSize (content->getWidth(), p);
        const auto sh = scaledSize (content->getHeight(), p);

        // The container area may differ by 1 px, but the editor's own size must match exactly. A
        // 401 x 301 content at 150 % needs an editor of 601 x 451.
        if (std::abs (sw - w) <= 1 && std::abs (sh - h) <= 1 && editor->getWidth() == sw && editor->getHeight() == sh)
            return p;
    }

    return 0;
}

//==============================================================================
void Surface::timerCallback()
{
    // A menu left behind by a hidden surface is dropped, and polling returns to the idle rate.
    if (menuBoxRef != nullptr && ! isShowing())
    {
        dismissMenu();
        startTimer (idleTimerMs);
    }

    if (auto* box = menuBoxRef.getComponent(); box != nullptr && (menuState == menuOpening || menuState == menuClosing))
    {
        const auto t = fadeProgress (fadeStartMs);
        box->setAlpha (fadeFrom + (fadeTo - fadeFrom) * t);

        if (t >= 1.0f)
        {
            // A closing fade ends in dismissal and an opening fade settles as open; either way
            // polling drops back to the idle rate.
            if (menuState == menuClosing)
                dismissMenu();
            else
                menuState = menuOpen;

            startTimer (idleTimerMs);
        }
    }

    // A box that is open but no longer modal is closed.
    if (auto* box = menuBoxRef.getComponent(); box != nullptr && menuState == menuOpen && ! box->isCurrentlyModal (false))
        closeMenu();

    if (! isShowing() || getPeer() == nullptr)
        return;

    const auto shown = percentFromCurrentSize();

    if (pendingPercent != 0 && shown == pendingPercent)
    {
        // The host must show the size on two consecutive ticks at least an idle interval apart
        // before it counts; the fast ticks of a menu fade must not shorten that.
        if (! confirmSeen)
        {
            confirmSeen = true;
            confirmSeenMs = norvix::platform::getMillisecondCounter();
            return;
        }

        if (elapsedSince (confirmSeenMs) < idleTimerMs)
            return;

        // The confirmed size becomes both the current and the remembered one; it goes to the file
        // only when the request asked for that.
        currentPercent = savedPercent = shown;
        pendingPercent = 0;

        if (saveOnConfirm)
            writeSavedPercent (getSettingsFileForProduct(), currentPercent);

        saveOnConfirm = false;
    }
    else if (pendingPercent != 0)
    {
        // A tick showing another size cancels any first sighting, so the two sightings must be in
        // a row.
        confirmSeen = false;

        if (elapsedSince (requestTimeMs) < giveUpMs)
            return;

        // The host did not adopt the size: ask again for the last one it showed.
        pendingPercent = 0;
        saveOnConfirm = false;

        // When the host shows no table size, the last known currentPercent is asked for again.
        if (shown != 0)
            currentPercent = shown;

        if (currentPercent != 0 && onResize)
            onResize (scaledSize (content->getWidth(), currentPercent), scaledSize (content->getHeight(), currentPercent));
    }
    else if (shown != 0)
    {
        currentPercent = shown;
    }

    // When the window lands on a display where the current size no longer fits, it shrinks once.
    // The latch blocks a repeat until the size fits again, and false keeps the file unchanged. At
    // 150 % where only 100 fits, applyScale picks 100.
    if (currentPercent > scaleTable.front() && ! shrinkLatched && ! fitsOnDisplay (currentPercent))
    {
        shrinkLatched = true;
        closeMenu();
        applyScale (currentPercent, false);
        return;
    }

    // Only a fitting current size releases the latch.
    if (currentPercent != 0 && fitsOnDisplay (currentPercent))
        shrinkLatched = false;
}

void Surface::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // The call-out box may move itself, so it is put back at its place under the button.
    if (&component == menuBoxRef.getComponent())
    {
        positionMenu();
        return;
    }

    // Only a real change of the content's own size continues; moves and unchanged sizes are
    // ignored.
    if (&component != content.get() || (content->getWidth() == baseWidth && content->getHeight() == baseHeight))
        return;

    baseWidth = content->getWidth();
    baseHeight = content->getHeight();
    dismissMenu();
    startTimer (idleTimerMs);

    // Precedence: a pending request, then the shown size, then the saved one.
    const auto percent = pendingPercent != 0 ? pendingPercent : currentPercent != 0 ? currentPercent : savedPercent;
    // saveOnConfirm is passed on, so a pending request that was to be saved still is.
    applyScale (percent, saveOnConfirm);
    applyTransform();
}

//==============================================================================
void Surface::showMenu()
{
    // No menu opens while a resize is pending or while it is already open or opening.
    if (pendingPercent != 0 || menuState == menuOpening || menuState == menuOpen)
        return;

    // Another modal component, such as a dialog, blocks the menu; the menu's own box does not.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != menuBoxRef.getComponent())
        return;

    std::vector<int> values;
    for (const auto p : scaleTable)
        if (fitsOnDisplay (p))
            values.push_back (p);

    // As in applyScale, the smallest size is offered even when none fits.
    if (values.empty())
        values.push_back (scaleTable.front());

    // An existing box whose row labels match the sizes is reused, for example when reopening
    // during the close fade.
    const auto sameRows = [&]
    {
        if (menuBoxRef == nullptr || menu == nullptr || menu->rows.size() != static_cast<int> (values.size()))
            return false;

        for (size_t i = 0; i < values.size(); ++i)
            if (menu->rows[static_cast<int> (i)]->getName() != juce::String (values[i]) + "%")
                return false;

        return true;
    };

    if (! sameRows())
    {
        dismissMenu();

        const auto count = static_cast<int> (values.size());
        menu = std::make_unique<Menu>();
        // 4 px of padding at the top and the bottom: three rows give 3 x 32 + 8 = 104.
        menu->setSize (menuWidth, rowHeight * count + 8);

        for (int i = 0; i < count; ++i)
        {
            const auto value = values[static_cast<size_t> (i)];
            auto* row = menu->rows.add (std::make_unique<Row> (value, value == currentPercent, i == 0, i == count - 1, font));
            row->setEnabled (fitsOnDisplay (value));
            row->setBounds (0, 4 + rowHeight * i, menuWidth, rowHeight);
            // The row closes the menu first and then applies its size, rechecking that it fits at
            // click time. The SafePointer covers a surface deleted meanwhile.
            row->onClick = [weak = juce::Component::SafePointer<Surface> (this), value]
            {
                if (weak != nullptr && (weak->menuState == menuOpening || weak->menuState == menuOpen))
                    weak->closeMenu();

                if (weak != nullptr && weak->fitsOnDisplay (value))
                    weak->applyScale (value, true);
            };
            menu->addAndMakeVisible (row);
        }

        // The box points at the resize button and has the content as its parent, so it scales with
        // the content.
        menuBox = std::make_unique<MenuBox> (*this, *menu, resizeButton->getBounds(), content.get());
        menuBoxRef = menuBox.get();
        menuBox->setLookAndFeel (menuLook.get());
        menuBox->setArrowSize (0.0f);
        menuBox->addComponentListener (this);
        positionMenu();
        // A new box starts invisible, and startMenuFade brings it in.
        menuBox->setAlpha (0.0f);
    }

    // Reused rows get their tick and enabled state refreshed.
    for (auto* row : menu->rows)
    {
        row->ticked = row->percent == currentPercent;
        row->repaint();
        row->setEnabled (fitsOnDisplay (row->percent));
    }

    auto* box = menuBoxRef.getComponent();
    box->setInterceptsMouseClicks (true, true);
    box->setVisible (true);
    // Being modal routes clicks outside to inputAttemptWhenModal and keys to MenuBox::keyPressed.
    if (! box->isCurrentlyModal (false))
        box->enterModalState (true, nullptr, false);

    menuState = menuOpening;
    setButtonMenuOpen (true);
    startMenuFade (1.0f);
}

void Surface::startMenuFade (float targetAlpha)
{
    auto* box = menuBoxRef.getComponent();
    if (box == nullptr)
        return;

    fadeFrom = box->getAlpha();
    fadeTo = targetAlpha;
    fadeStartMs = norvix::platform::getMillisecondCounterHiRes();
    // The fast animation tick replaces the idle rate until timerCallback ends the fade.
    startTimer (fadeTimerMs);
}

void Surface::closeMenu()
{
    auto* box = menuBoxRef.getComponent();
    if (box == nullptr || menuState == menuClosed || menuState == menuClosing)
        return;

    menuState = menuClosing;
    // The box stops taking clicks during its fade-out.
    box->setInterceptsMouseClicks (false, false);
    setButtonMenuOpen (false);
    startMenuFade (0.0f);

    // Leaving the modal state waits a message. The check skips it when the menu was reopened or
    // dismissed in between.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<Surface> (this)]
    {
        if (weak != nullptr && weak->menuState == menuClosing)
            if (auto* stillThere = weak->menuBoxRef.getComponent())
                stillThere->exitModalState (0);
    });
}

void Surface::dismissMenu()
{
    if (auto* box = menuBoxRef.getComponent())
    {
        // The listener is removed first, so hiding and deleting the box no longer reach
        // componentMovedOrResized.
        box->removeComponentListener (this);
        box->setLookAndFeel (nullptr);
        if (box->isCurrentlyModal (false))
            box->exitModalState (0);
        box->setVisible (false);
    }

    menuBoxRef = nullptr;
    // The box goes before the menu it shows, and the rows are cleared before the menu itself.
    menuBox.reset();
    if (menu != nullptr)
        menu->rows.clear();
    menu.reset();
    menuState = menuClosed;
    setButtonMenuOpen (false);
}

void Surface::positionMenu()
{
    auto* box = menuBoxRef.getComponent();
    if (box == nullptr || menu == nullptr)
        return;

    // The box has no border, so it is as tall as the menu it holds.
    const auto height = menu->getHeight();
    // Left of the button and 8 px above the content's bottom. A button at x 364 and a 104-tall
    // menu in a 300-tall content give (280, 188, 80, 104).
    const juce::Rectangle<int> wanted (resizeButton->getX() - 84, content->getHeight() - height - 8, menuWidth, height);

    // Bounds are set only when they change, since setting them calls componentMovedOrResized and
    // so positionMenu again.
    if (box->getBounds() != wanted)
        box->setBounds (wanted);
}

void Surface::setButtonMenuOpen (bool open)
{
    resizeButton->menuOpen = open;
    resizeButton->updateHighlight();
    resizeButton->repaint();
}

//==============================================================================
Surface::ResizeButton::ResizeButton()
    : juce::Button ("Interface size")
{
    setTooltip ("Interface size");
    setWantsKeyboardFocus (false);

    icon.setUsingNonZeroWinding (true);
    icon.startNewSubPath (4.0f, 10.0f);
    icon.lineTo (4.0f, 4.0f);
    icon.lineTo (10.0f, 4.0f);
    icon.startNewSubPath (4.0f, 4.0f);
    icon.lineTo (10.0f, 10.0f);
    icon.startNewSubPath (20.0f, 14.0f);
    icon.lineTo (20.0f, 20.0f);
    icon.lineTo (14.0f, 20.0f);
    icon.startNewSubPath (20.0f, 20.0f);
    icon.lineTo (14.0f, 14.0f);
}

void Surface::ResizeButton::paintButton (juce::Graphics& g, bool, bool)
{
    // The target is recomputed on each paint, so it follows the mouse, the pressed state and
    // menuOpen.
    updateHighlight();

    // Grown by half the 1.75 stroke, so the stroke's edges are not clipped when the icon is fitted
    // into the 6 px inset.
    const auto iconBounds = icon.getBounds().expanded (0.875f);
    const juce::Rectangle<float> area (6.0f, 6.0f, static_cast<float> (juce::jmax (getWidth() - 12, 0)),
                                       static_cast<float> (juce::jmax (getHeight() - 12, 0)));
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (iconBounds, area);

    // The white goes from 0.72 alpha at rest to full at highlight 1.
    g.setColour (juce::Colours::white.withAlpha (0.72f + 0.28f * hover));
    g.strokePath (icon, juce::PathStrokeType (1.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), transform);
}

void Surface::ResizeButton::updateHighlight()
{
    const auto target = (menuOpen || isMouseOver (true) || isDown()) ? 1.0f : 0.0f;
    if (target != hoverTo)
        startHoverFade (*this, target);
}

void Surface::ResizeButton::timerCallback()
{
    stepHoverFade (*this);
}

void Surface::ResizeButton::mouseEnter (const juce::MouseEvent& event)
{
    juce::Button::mouseEnter (event);
    updateHighlight();
}

void Surface::ResizeButton::mouseExit (const juce::MouseEvent& event)
{
    juce::Button::mouseExit (event);
    updateHighlight();
}

void Surface::ResizeButton::mouseDown (const juce::MouseEvent& event)
{
    // pressedHere passes only drags and releases of a press that began on this button to Button. A
    // press begun elsewhere and released here gives no click; it only resets the state.
    pressedHere = true;
    juce::Button::mouseDown (event);
}

void Surface::ResizeButton::mouseDrag (const juce::MouseEvent& event)
{
    if (pressedHere)
        juce::Button::mouseDrag (event);
}

void Surface::ResizeButton::mouseUp (const juce::MouseEvent& event)
{
    const auto wasPressedHere = pressedHere;
    pressedHere = false;

    if (wasPressedHere)
        juce::Button::mouseUp (event);
    else
        setState (isMouseOver (true) ? buttonOver : buttonNormal);

    updateHighlight();
}

//==============================================================================
Surface::Row::Row (int percentToShow, bool isTicked, bool first, bool last, juce::Font fontToUse)
    : juce::Button (juce::String (percentToShow) + "%"),
      percent (percentToShow), ticked (isTicked), isFirst (first), isLast (last), font (std::move (fontToUse))
{
}

void Surface::Row::paintButton (juce::Graphics& g, bool, bool)
{
    const auto bounds = getLocalBounds().toFloat();

    if (hover > 0.0f)
    {
        juce::Path shape;
        // Only the corners at the menu's ends are rounded, matching the menu's 12 px.
        shape.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), 12.0f, 12.0f,
                                   isFirst, isFirst, isLast, isLast);
        g.setColour (juce::Colour (BarColours::darkHighlight).withAlpha (hover));
        g.fillPath (shape);
    }

    if (ticked)
    {
        g.setColour (juce::Colour (0xFFD366ACu));
        // A 2 x 16 bar, centred vertically at x 10, marks the current size.
        g.fillRoundedRectangle (10.0f, (bounds.getHeight() - 16.0f) / 2.0f, 2.0f, 16.0f, 1.0f);
    }

    g.setFont (font);
    g.setColour (juce::Colour (ticked ? BarColours::lightText : 0xFFA0A0A0u));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

void Surface::Row::mouseEnter (const juce::MouseEvent& event)
{
    juce::Button::mouseEnter (event);
    startHoverFade (*this, 1.0f);
}

void Surface::Row::mouseExit (const juce::MouseEvent& event)
{
    juce::Button::mouseExit (event);
    startHoverFade (*this, 0.0f);
}

void Surface::Row::timerCallback()
{
    stepHoverFade (*this);
}

void Surface::Menu::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (BarColours::plainBody));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

Surface::MenuBox::MenuBox (Surface& ownerSurface, Menu& menuToShow, juce::Rectangle<int> pointAt, juce::Component* parent)
    : juce::CallOutBox (menuToShow, pointAt, parent), owner (&ownerSurface)
{
}

void Surface::MenuBox::inputAttemptWhenModal()
{
    // Any click outside the modal box closes the menu.
    owner->closeMenu();
}

bool Surface::MenuBox::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the menu; every other key is left unhandled.
    if (key == juce::KeyPress::escapeKey)
    {
        owner->closeMenu();
        return true;
    }

    return false;
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToUse, std::unique_ptr<juce::Component> productEditor,
                juce::String productName, juce::Font font)
    : juce::AudioProcessorEditor (processorToUse),
      surface (std::move (productEditor), std::move (productName), std::move (font),
               [this] (int width, int height) { setSize (width, height); })
{
    addAndMakeVisible (surface);
    // Start-up asks for the saved size without writing it back.
    surface.applyScale (surface.getSavedPercent(), false);
    // The editor polls at the idle rate to pass its host context on to the product editor.
    startTimer (idleTimerMs);
}

Editor::~Editor()
{
    stopTimer();
}

juce::AudioProcessorEditor* Editor::getProductEditor() const noexcept
{
    // nullptr when the content is not an AudioProcessorEditor. The forwarding methods then use
    // their defaults: nothing, -1 or true.
    return dynamic_cast<juce::AudioProcessorEditor*> (surface.getContent());
}

void Editor::resized()
{
    surface.setBounds (0, 0, getWidth(), getHeight());
}

void Editor::timerCallback()
{
    if (auto* product = getProductEditor())
        product->setHostContext (getHostContext());
}

void Editor::setControlHighlight (ParameterControlHighlightInfo info)
{
    if (auto* product = getProductEditor())
        product->setControlHighlight (info);
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    if (auto* product = getProductEditor())
        return product->getControlParameterIndex (component);

    return -1;
}

bool Editor::supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable)
{
    if (auto* product = getProductEditor())
        return product->supportsHostMIDIControllerPresence (hostMIDIControllerIsAvailable);

    return true;
}

void Editor::hostMIDIControllerIsAvailable (bool controllerIsAvailable)
{
    if (auto* product = getProductEditor())
        product->hostMIDIControllerIsAvailable (controllerIsAvailable);
}
} // namespace nvxRescale
