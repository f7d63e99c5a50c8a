/*
 * Builds the developer page's controls from one DspTuning object. Each slider row and toggle takes
 * its start value from a getter and writes back through a setter lambda that it owns. The
 * constructor creates every row and wires it through addSlider or addToggle, then sets up the GR
 * REL knob and the page button. It ends with updateDeveloperPage, so only page 0 shows at first.
 * showNextPage advances pageIndex, and setPageVisible shows one page's group while hiding the
 * others. resized places every control, hidden or not, on one grid whose two right columns share
 * the width left after the left block; detachCallbacks clears every control callback set here.
 */
#include "editor/DeveloperPage.h"

#include "common/ParameterIds.h"
#include "editor/KnobValueTexts.h"
#include "editor/Nvx1176LookAndFeel.h"
#include "ui/Typefaces.h"

#include <cmath>

namespace
{
constexpr juce::uint32 trackArgb = 0xC78E232F;        // accent red at alpha 0xC7
constexpr juce::uint32 sliderBackgroundArgb = 0x40000000;
constexpr juce::uint32 textBoxBackgroundArgb = 0x59000000;
constexpr juce::uint32 captionArgb = 0xE0FFFFFF;

// Grid of the page, in page pixels.
constexpr int gridLeft = 18;
constexpr int gridTop = 39;
constexpr int rowPitch = 26;
constexpr int leftBlockWidth = 221;
constexpr int columnGap = 16;
constexpr int middleX = gridLeft + leftBlockWidth + columnGap; // 255
constexpr int columnCaptionWidth = 90;
constexpr int devRowLabelWidth = 74;  // 4.6 units of 16, rounded
constexpr int labelHeight = 22;       // 1.35 units
constexpr int sliderHeight = 26;      // 1.65 units
constexpr int modeRowPitch = 17;      // 1.08 units
constexpr int modeLabelHeight = 17;   // 1.05 units
constexpr int modeSliderHeight = 19;  // 1.18 units
constexpr int toggleHeight = 25;

// Indexed by pageIndex, so the order must match the page numbers in setPageVisible. Its size is
// numPages, and updateDeveloperPage clamps the index before reading it.
const char* const pageButtonTexts[DeveloperPage::numPages] = { "PAGE: DSP >", "PAGE: DRIVE >", "PAGE: COMP >",
                                                               "PAGE: METER >" };

// Formats with two decimals plus the suffix. For example, 0.4567 with " dB" gives "0.46 dB", and
// an empty suffix gives just "0.46".
std::function<juce::String (double)> decimals (const juce::String& suffix)
{
    return [suffix] (double v) { return juce::String (v, 2) + suffix; };
}

// Rounds to the nearest integer for the Hz rows, so 120.6 shows as "121".
std::function<juce::String (double)> wholeNumber()
{
    return [] (double v) { return juce::String (juce::roundToInt (v)); };
}

// Captions ignore mouse clicks, so a click on one passes through to whatever lies beneath it.
void styleCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (getMontserratMediumFontNoFallback (11.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (captionArgb));
    label.setInterceptsMouseClicks (false, false);
}

// The caption takes the first captionWidth pixels, and the slider fills the rest of rowWidth, 1 px
// higher. The width is clamped so a narrow column (wc 0 with a 90 px caption) gives a zero-width
// slider rather than a negative one.
void placeRow (DeveloperPage::TuningSlider& row, int x, int y, int captionWidth, int rowWidth, int captionHeight,
               int sliderRowHeight)
{
    row.caption.setBounds (x, y, captionWidth, captionHeight);
    row.slider.setBounds (x + captionWidth, y - 1, juce::jmax (0, rowWidth - captionWidth), sliderRowHeight);
}
} // namespace

//==============================================================================
DeveloperPage::TuningSlider::TuningSlider (const juce::String& captionText, double minimumValue, double maximumValue,
                                           double step, float initialValue,
                                           std::function<juce::String (double)> textFromValue,
                                           std::function<void (float)> storeValue)
    : minimum (static_cast<float> (minimumValue)),
      maximum (static_cast<float> (maximumValue)),
      store (std::move (storeValue))
{
    // The initial value is set without notification, and onValueChange is only attached later in
    // addSlider. Building a row therefore never calls store.
    styleCaption (caption, captionText, juce::Justification::centredLeft);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 18);
    slider.textFromValueFunction = std::move (textFromValue);
    slider.setRange (minimumValue, maximumValue, step);
    slider.setValue (initialValue, juce::dontSendNotification);
    // Alt-double-click returns the slider to the value it was built with, not to the range
    // minimum.
    slider.setDoubleClickReturnValue (true, initialValue, juce::ModifierKeys::altModifier);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (trackArgb));
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour (juce::Slider::backgroundColourId, juce::Colour (sliderBackgroundArgb));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (textBoxBackgroundArgb));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Refreshes the text box so it shows the starting value through the textFromValue formatter
    // set above.
    slider.updateText();
}

void DeveloperPage::TuningSlider::apply (double value) const
{
    // Converts to float before the finiteness check, so a double too large for float becomes
    // infinite here and is dropped.
    const auto v = static_cast<float> (value);

    if (! std::isfinite (v) || ! store)
        return;

    // Clamps to the float range stored at construction. On RECTIFIER (0 to 0.5), for example, 0.6
    // is stored as 0.5.
    store (juce::jlimit (minimum, maximum, v));
}

// The first label is built the same way textFor builds it, so "SLEW" starting on reads "SLEW ON"
// before any click.
DeveloperPage::TuningToggle::TuningToggle (const juce::String& toggleName, float fontHeight, float cornerRadius,
                                           bool initiallyOn, std::function<void (bool)> storeValue)
    : name (toggleName),
      button (toggleName + (initiallyOn ? " ON" : " OFF"), getMontserratMediumFontNoFallback (fontHeight)),
      store (std::move (storeValue))
{
    // Clicks flip the toggle state themselves, so the onClick set in addToggle reads the new
    // state. The start state is set silently, so store is not called at construction.
    button.setClickingTogglesState (true);
    button.setToggleState (initiallyOn, juce::dontSendNotification);
    button.setCornerRadius (cornerRadius);
    button.lightText = true;
}

//==============================================================================
DeveloperPage::DeveloperPage (vantorelli::DspTuning& tuning)
    : pageButton (pageButtonTexts[0], getMontserratMediumFontNoFallback (13.0f))
{
    setOpaque (false);
    // Every store lambda captures this pointer rather than a copy, so each write lands in the
    // caller's DspTuning object.
    auto* t = &tuning;

    // Push order is row order: resized places dspSliders[r] at row r of the left block.
    dspSliders.push_back (std::make_unique<TuningSlider> ("EXCITER", 0.0, 1.0, 0.01, t->getExciterAmount(), decimals ({}),
                                                          [t] (float v) { t->setExciterAmount (v); }));
    dspSliders.push_back (std::make_unique<TuningSlider> ("RECTIFIER", 0.0, 0.5, 0.01, t->getRectifierAmount(), decimals ({}),
                                                          [t] (float v) { t->setRectifierAmount (v); }));
    dspSliders.push_back (std::make_unique<TuningSlider> ("TRANSIENT", 0.0, 4.0, 0.01, t->getTransientAmount(), decimals ({}),
                                                          [t] (float v) { t->setTransientAmount (v); }));
    dspSliders.push_back (std::make_unique<TuningSlider> ("STEREO MIS", 0.0, 0.05, 0.001, t->getStereoMismatch(), decimals ({}),
                                                          [t] (float v) { t->setStereoMismatch (v); }));
    // Cut-offs in Hz with a step of 1, shown as whole numbers.
    lowCutSliders.push_back (std::make_unique<TuningSlider> ("PRE LOWCUT", 0.0, 500.0, 1.0, t->getPreClipHighPassHz(),
                                                             wholeNumber(), [t] (float v) { t->setPreClipHighPassHz (v); }));
    lowCutSliders.push_back (std::make_unique<TuningSlider> ("POST LOWCUT", 0.0, 500.0, 1.0, t->getPostClipHighPassHz(),
                                                             wholeNumber(), [t] (float v) { t->setPostClipHighPassHz (v); }));
    // Not in a vector, so it is wired, laid out, searched and detached on its own in every loop
    // below.
    saturationPush = std::make_unique<TuningSlider> ("SAT PUSH", 0.0, 8.0, 0.01, t->getSaturationPush(), decimals ({}),
                                                     [t] (float v) { t->setSaturationPush (v); });

    // Each clip mode gets three rows. mode is captured by value, so each lambda writes its own
    // mode's value. Captions are the mode name plus " TRIM" or " EQ", and the bare mode name for
    // the offsets.
    for (int mode = 0; mode < vantorelli::numClipModes; ++mode)
    {
        const auto modeName = vantorelli::clipModeName (mode);
        modeTrims.push_back (std::make_unique<TuningSlider> (modeName + " TRIM", -12.0, 6.0, 0.01, t->getModeTrimDb (mode),
                                                             decimals (" dB"), [t, mode] (float v) { t->setModeTrimDb (mode, v); }));
        modeEqScales.push_back (std::make_unique<TuningSlider> (modeName + " EQ", 1.0, 5.0, 0.01, t->getModeEqScale (mode),
                                                                decimals ("x"), [t, mode] (float v) { t->setModeEqScale (mode, v); }));
        modeTrimOffsets.push_back (std::make_unique<TuningSlider> (modeName, -6.0, 6.0, 0.01, t->getModeTrimOffsetDb (mode),
                                                                   decimals (" dB"),
                                                                   [t, mode] (float v) { t->setModeTrimOffsetDb (mode, v); }));
    }

    // The order matters. resized places toggles by index (0 MEMORY, 1 SLEW, 2 DRIVE, 3 STATIC
    // BIAS, 4 DYN BIAS, 5 TRANSIENT), so reordering these moves buttons on screen.
    toggles.push_back (std::make_unique<TuningToggle> ("MEMORY", 15.0f, 12.0f, t->isMemoryEnabled(),
                                                       [t] (bool on) { t->setMemoryEnabled (on); }));
    toggles.push_back (std::make_unique<TuningToggle> ("SLEW", 15.0f, 12.0f, t->isSlewEnabled(),
                                                       [t] (bool on) { t->setSlewEnabled (on); }));
    toggles.push_back (std::make_unique<TuningToggle> ("DRIVE", 13.0f, 9.0f, t->isDriveShapingEnabled(),
                                                       [t] (bool on) { t->setDriveShapingEnabled (on); }));
    toggles.push_back (std::make_unique<TuningToggle> ("STATIC BIAS", 13.0f, 9.0f, t->isStaticBiasEnabled(),
                                                       [t] (bool on) { t->setStaticBiasEnabled (on); }));
    toggles.push_back (std::make_unique<TuningToggle> ("DYN BIAS", 13.0f, 9.0f, t->isDynamicBiasEnabled(),
                                                       [t] (bool on) { t->setDynamicBiasEnabled (on); }));
    toggles.push_back (std::make_unique<TuningToggle> ("TRANSIENT", 13.0f, 9.0f, t->isTransientEnabled(),
                                                       [t] (bool on) { t->setTransientEnabled (on); }));

    // Hooks each row's slider to apply and adds both caption and slider as children. Rows start
    // visible and are hidden by updateDeveloperPage at the end.
    for (auto* group : { &dspSliders, &lowCutSliders, &modeTrims, &modeEqScales, &modeTrimOffsets })
        for (auto& row : *group)
            addSlider (row);
    addSlider (saturationPush);

    for (auto& toggle : toggles)
        addToggle (toggle);

    // GR REL: a knob like the main ones, drawn by the editor's look-and-feel.
    styleCaption (meterReleaseCaption, "GR REL", juce::Justification::centred);
    addAndMakeVisible (meterReleaseCaption);
    setupKnob (*this, meterReleaseKnob, "white");
    meterReleaseKnob.valueFontHeight = 18.0f;
    // The knob is given its value without notification, and meterReleaseReceiver is still empty
    // here, so nothing is sent until connectMeterRelease.
    meterReleaseKnob.setRange (0.01, 3.0, 0.01);
    meterReleaseKnob.setDoubleClickReturnValue (true, defaultMeterRelease);
    meterReleaseKnob.setValue (defaultMeterRelease, juce::dontSendNotification);
    // Forwards only finite values, clamped to 0.01 to 3, and only when a receiver is connected.
    meterReleaseKnob.onValueChange = [this]
    {
        const auto v = static_cast<float> (meterReleaseKnob.getValue());

        if (std::isfinite (v) && meterReleaseReceiver)
            meterReleaseReceiver (juce::jlimit (0.01f, 3.0f, v));
    };

    // The page button never changes state on click and is forced on, so it keeps its active look.
    // Its click only turns the page.
    pageButton.setClickingTogglesState (false);
    pageButton.setToggleState (true, juce::dontSendNotification);
    pageButton.setCornerRadius (9.0f);
    pageButton.lightText = true;
    pageButton.onClick = [this] { showNextPage(); };
    addAndMakeVisible (pageButton);

    // Applies page 0's visibility to the controls built above, hiding pages 1 to 3.
    updateDeveloperPage();
}

DeveloperPage::~DeveloperPage()
{
    // Clears the lambdas that capture this page or its rows before the members they point to are
    // destroyed.
    detachCallbacks();
}

// Captures the raw row pointer. The row lives on the heap under its unique_ptr, so later
// push_backs that reallocate the vector do not move it.
void DeveloperPage::addSlider (std::unique_ptr<TuningSlider>& owner)
{
    auto* row = owner.get();
    row->slider.onValueChange = [row] { row->apply (row->slider.getValue()); };
    addAndMakeVisible (row->caption);
    addAndMakeVisible (row->slider);
}

// After a click has flipped the state, this passes the new state to store and relabels the button,
// e.g. "SLEW OFF" becomes "SLEW ON".
void DeveloperPage::addToggle (std::unique_ptr<TuningToggle>& owner)
{
    auto* toggle = owner.get();
    toggle->button.onClick = [toggle]
    {
        const auto on = toggle->button.getToggleState();

        if (toggle->store)
            toggle->store (on);

        toggle->button.setText (toggle->textFor (on));
    };
    addAndMakeVisible (toggle->button);
}

// Clears the receiver first, so a knob change arriving during teardown reaches nothing. It only
// assigns nullptr, so calling it twice does no harm.
void DeveloperPage::detachCallbacks()
{
    meterReleaseReceiver = nullptr;
    meterReleaseKnob.onValueChange = nullptr;
    pageButton.onClick = nullptr;

    for (auto* group : { &dspSliders, &lowCutSliders, &modeTrims, &modeEqScales, &modeTrimOffsets })
        for (auto& row : *group)
            row->slider.onValueChange = nullptr;

    // Checked because saturationPush, unlike the vector rows, is a single pointer.
    if (saturationPush != nullptr)
        saturationPush->slider.onValueChange = nullptr;

    for (auto& toggle : toggles)
        toggle->button.onClick = nullptr;
}

// Sends the knob's current value at once, so a fresh receiver starts in step, e.g. 0.4 at the
// default. An empty function disconnects.
void DeveloperPage::connectMeterRelease (std::function<void (float)> receiver)
{
    meterReleaseReceiver = std::move (receiver);

    if (meterReleaseReceiver)
        meterReleaseReceiver (juce::jlimit (0.01f, 3.0f, static_cast<float> (meterReleaseKnob.getValue())));
}

//==============================================================================
void DeveloperPage::showNextPage()
{
    // Wraps after the last page, so page 3 goes back to 0.
    pageIndex = (pageIndex + 1) % numPages;
    updateDeveloperPage();
}

// Page 0 also owns the toggles, and any page number other than 0 to 2 falls to the GR REL knob and
// caption.
void DeveloperPage::setPageVisible (int page, bool visible)
{
    auto showRow = [visible] (TuningSlider& row)
    {
        row.caption.setVisible (visible);
        row.slider.setVisible (visible);
    };

    switch (page)
    {
        case 0:
            for (auto& row : dspSliders)    showRow (*row);
            for (auto& row : lowCutSliders) showRow (*row);
            for (auto& toggle : toggles)    toggle->button.setVisible (visible);
            break;
        case 1:
            showRow (*saturationPush);
            for (auto& row : modeTrims)     showRow (*row);
            for (auto& row : modeEqScales)  showRow (*row);
            break;
        case 2:
            for (auto& row : modeTrimOffsets) showRow (*row);
            break;
        default:
            meterReleaseCaption.setVisible (visible);
            meterReleaseKnob.setVisible (visible);
            break;
    }
}

void DeveloperPage::updateDeveloperPage()
{
    // Keeps pageIndex inside the text array even if it was left out of range.
    pageIndex = juce::jlimit (0, numPages - 1, pageIndex);
    pageButton.setText (pageButtonTexts[pageIndex]);
    pageButton.setToggleState (true, juce::dontSendNotification);

    // Calls setPageVisible for every page, so the current page's controls are shown and all others
    // hidden.
    for (int page = 0; page < numPages; ++page)
        setPageVisible (page, page == pageIndex);

    pageButton.setVisible (true);
    // Raises the button above its siblings without taking keyboard focus.
    pageButton.toFront (false);
}

//==============================================================================
int DeveloperPage::columnWidthFor (int pageWidth) noexcept
{
    // What is not the left margin, the left block, the two gaps and a right margin of 19 is
    // shared by the two columns, so the right column ends inside the page whatever its width.
    constexpr int reserved = gridLeft + leftBlockWidth + 2 * columnGap + 19; // 290
    // For an 800 px page this gives (800 - 290) / 2 = 255. Any width under 290 gives 0 rather than
    // a negative width.
    return juce::jmax (0, (pageWidth - reserved) / 2);
}

void DeveloperPage::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void DeveloperPage::resized()
{
    // At 800 px, wc is 255 and rightX is 255 + 255 + 16 = 526, so the right column ends at 781, 19
    // px inside the page.
    const auto wc = columnWidthFor (getWidth());
    const auto rightX = middleX + wc + columnGap;

    // The page button sits above the grid, at y 9 to 34, clear of the first row at 39.
    pageButton.setBounds (gridLeft, 9, leftBlockWidth, toggleHeight);

    // Rows 0 to 3 of the left block, at y 39, 65, 91 and 117.
    for (size_t r = 0; r < dspSliders.size(); ++r)
        placeRow (*dspSliders[r], gridLeft, gridTop + rowPitch * (int) r, devRowLabelWidth, leftBlockWidth, labelHeight, sliderHeight);
    // SAT PUSH shares EXCITER's place. The two are on different pages, so only one shows at a
    // time.
    placeRow (*saturationPush, gridLeft, gridTop, devRowLabelWidth, leftBlockWidth, labelHeight, sliderHeight);

    meterReleaseCaption.setBounds (gridLeft, gridTop, leftBlockWidth, labelHeight);
    // The knob has fixed bounds and does not follow the page width.
    meterReleaseKnob.setBounds (80, 61, 96, 96);

    // MEMORY, SLEW, DYN BIAS, TRANSIENT down the left block; DRIVE and STATIC BIAS side by side.
    const int leftToggles[] = { 0, 1, 4, 5 };
    // Left-block rows 4 to 7, at y 143, 169, 195 and 221. DRIVE and STATIC BIAS go to row 6 (y
    // 195) in the middle and right columns, level with DYN BIAS.
    for (int k = 0; k < 4; ++k)
        toggles[(size_t) leftToggles[k]]->button.setBounds (gridLeft, gridTop + rowPitch * (4 + k), leftBlockWidth, toggleHeight);
    toggles[2]->button.setBounds (middleX, gridTop + rowPitch * 6, wc, toggleHeight);
    toggles[3]->button.setBounds (rightX, gridTop + rowPitch * 6, wc, toggleHeight);

    // Rows 0 and 1 of the middle column.
    for (size_t i = 0; i < lowCutSliders.size(); ++i)
        placeRow (*lowCutSliders[i], middleX, gridTop + rowPitch * (int) i, columnCaptionWidth, wc, labelHeight, sliderHeight);

    for (size_t mode = 0; mode < modeTrimOffsets.size(); ++mode)
    {
        // The first six offsets fill the middle column, and the rest restart at row 0 in the right
        // column. Mode 7, for example, lands in the right column at row 1, y 65.
        const auto inMiddle = mode < 6;
        const auto row = inMiddle ? (int) mode : (int) mode - 6;
        placeRow (*modeTrimOffsets[mode], inMiddle ? middleX : rightX, gridTop + rowPitch * row, columnCaptionWidth, wc,
                  labelHeight, sliderHeight);
    }

    for (size_t mode = 0; mode < modeTrims.size(); ++mode)
    {
        // A tighter pitch of 17 fits all modes on page 1, so mode 3 sits at y 39 + 51 = 90. Its
        // trim goes in the middle column and its EQ in the right column on the same row.
        const auto y = gridTop + modeRowPitch * (int) mode;
        placeRow (*modeTrims[mode], middleX, y, columnCaptionWidth, wc, modeLabelHeight, modeSliderHeight);
        placeRow (*modeEqScales[mode], rightX, y, columnCaptionWidth, wc, modeLabelHeight, modeSliderHeight);
    }
}

//==============================================================================
DeveloperPage::TuningSlider* DeveloperPage::findSlider (const juce::String& captionText)
{
    // Searches the groups in this order, then saturationPush. The first exact caption match wins,
    // so a repeated caption finds the earlier row.
    for (auto* group : { &dspSliders, &lowCutSliders, &modeTrims, &modeEqScales, &modeTrimOffsets })
        for (auto& row : *group)
            if (row->caption.getText() == captionText)
                return row.get();

    if (saturationPush != nullptr && saturationPush->caption.getText() == captionText)
        return saturationPush.get();

    return nullptr;
}

DeveloperPage::TuningToggle* DeveloperPage::findToggle (const juce::String& name)
{
    // Matches the fixed name, not the button text, so a lookup of "MEMORY" works whether the label
    // reads ON or OFF.
    for (auto& toggle : toggles)
        if (toggle->name == name)
            return toggle.get();

    return nullptr;
}
