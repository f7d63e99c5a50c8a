#pragma once

#include "ui/Typefaces.h"
#include "ui/rescale/RescaleSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Shows a fixed-size product editor at 75, 100, 150 or 200 % by one uniform transform, with a
// small "Interface size" button that opens a fading menu of the sizes that fit the display.
// A size is asked of the host by resizing the outer editor; it counts only once the host has
// shown it on two consecutive timer ticks at least an idle interval (200 ms) apart, and only then
// is a menu choice remembered.
// Message thread only.
namespace nvxRescale
{
// The user area of the display that holds a screen rectangle, or nullopt when there is none.
using DisplayAreaLookup = std::function<std::optional<juce::Rectangle<int>> (juce::Rectangle<int> screenBounds)>;

// Replaces the display lookup (tests); an empty function restores JUCE's displays.
void setDisplayAreaOverride (DisplayAreaLookup lookup);

class Surface : public juce::Component,
                public juce::Timer,
                private juce::ComponentListener
{
public:
    using ResizeCallback = std::function<void (int width, int height)>;

    Surface (std::unique_ptr<juce::Component> content, juce::String productName, juce::Font font,
             ResizeCallback onResize);
    ~Surface() override;

    void resized() override;
    void timerCallback() override;

    juce::Component* getContent() const noexcept { return content.get(); }

    // Whether the content at this size fits the display the surface is on (true while it is not
    // on screen).
    bool fitsOnDisplay (int percent) const;

    // Asks the host, through onResize, for the largest table size not above the request that fits
    // (75 when none does). save: write it to the settings file once the host has confirmed it.
    void applyScale (int requestedPercent, bool saveOnConfirmation);

    // The table size the host is showing the editor at, or 0.
    int percentFromCurrentSize() const;

    void showMenu();
    void closeMenu();
    void dismissMenu();

    enum MenuState : std::int32_t { menuClosed = 0, menuOpening = 1, menuOpen = 2, menuClosing = 3 };

    class ResizeButton;
    class Row;
    class Menu;
    class MenuBox;

    int getSavedPercent() const noexcept { return savedPercent; }
    int getCurrentPercent() const noexcept { return currentPercent; }
    int getPendingPercent() const noexcept { return pendingPercent; }
    int getMenuState() const noexcept { return menuState; }
    juce::CallOutBox* getMenuBox() const noexcept { return menuBoxRef.getComponent(); }
    Menu* getMenu() const noexcept { return menu.get(); }
    ResizeButton& getResizeButton() noexcept { return *resizeButton; }
    const juce::String& getSettingsName() const noexcept { return settingsName; }

    ResizeCallback onResize;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

    void positionMenu();
    void startMenuFade (float targetAlpha);
    void applyTransform();
    void setButtonMenuOpen (bool open);
    juce::File getSettingsFileForProduct() const;

    // The menu's call-out box shows no background and no border.
    std::unique_ptr<NvxDialog::TransparentCalloutLaf> menuLook;
    std::unique_ptr<juce::Component> content;
    juce::String settingsName;
    juce::Font font;
    std::unique_ptr<ResizeButton> resizeButton;
    std::int32_t menuState = menuClosed;
    float fadeFrom = 0.0f, fadeTo = 0.0f;
    double fadeStartMs = 0.0;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<MenuBox> menuBox;
    juce::Component::SafePointer<juce::CallOutBox> menuBoxRef;
    std::int32_t savedPercent = defaultPercent;
    std::int32_t currentPercent = 0;
    std::int32_t pendingPercent = 0;
    int baseWidth = 0, baseHeight = 0;
    bool saveOnConfirm = false;
    bool confirmSeen = false;
    bool shrinkLatched = false;
    std::uint32_t requestTimeMs = 0;
    std::uint32_t confirmSeenMs = 0; // when confirmSeen was set

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Surface)
};

class Surface::ResizeButton : public juce::Button,
                              public juce::Timer
{
public:
    ResizeButton();

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void timerCallback() override;

    // Re-aims the highlight at its target when the target has changed.
    void updateHighlight();

    juce::Path icon;
    bool pressedHere = false;
    bool menuOpen = false;
    float hover = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
    double hoverStartMs = 0.0;
};

class Surface::Row : public juce::Button,
                     public juce::Timer
{
public:
    Row (int percent, bool ticked, bool isFirst, bool isLast, juce::Font font);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void timerCallback() override;

    const int percent;
    bool ticked = false;
    bool isFirst = false, isLast = false;
    juce::Font font;
    float hover = 0.0f, hoverFrom = 0.0f, hoverTo = 0.0f;
    double hoverStartMs = 0.0;
};

class Surface::Menu : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;

    juce::OwnedArray<Row> rows;
};

class Surface::MenuBox : public juce::CallOutBox
{
public:
    MenuBox (Surface& ownerSurface, Menu& menu, juce::Rectangle<int> pointAt, juce::Component* parent);

    void inputAttemptWhenModal() override;
    bool keyPressed (const juce::KeyPress& key) override;

    Surface* owner;
};

// The editor a host receives: owns the surface, which owns the product editor.
class Editor : public juce::AudioProcessorEditor,
               public juce::Timer
{
public:
    Editor (juce::AudioProcessor& processor, std::unique_ptr<juce::Component> productEditor,
            juce::String productName, juce::Font font);
    ~Editor() override;

    void resized() override;
    void timerCallback() override;

    // Host questions, answered by the product editor.
    void setControlHighlight (ParameterControlHighlightInfo info) override;
    int getControlParameterIndex (juce::Component& component) override;
    bool supportsHostMIDIControllerPresence (bool hostMIDIControllerIsAvailable) override;
    void hostMIDIControllerIsAvailable (bool controllerIsAvailable) override;

    Surface& getSurface() noexcept { return surface; }
    juce::AudioProcessorEditor* getProductEditor() const noexcept;

private:
    Surface surface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace nvxRescale
