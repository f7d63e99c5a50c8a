// The widget library's sheets: panels, typefaces, bar buttons, underlays, overlays, modal
// transitions and sliders.

#include "GallerySupport.h"

#include "ui/BarButton.h"
#include "ui/EphemeralOverlay.h"
#include "ui/InteractiveSlider.h"
#include "ui/JoinedUnderlay.h"
#include "ui/ModalMessageLabel.h"
#include "ui/ModalTransitionHost.h"
#include "ui/PanelStyle.h"

namespace gallery
{
namespace
{

//==============================================================================
Sheet renderPanels (GlyphAudit& audit)
{
    // Three columns by two rows of 260 by 170; the six panels below fill every cell.
    Sheet sheet ("panels.png", 3, 2, 260, 170, audit);

    // The style is taken by value, so each closure keeps its own copy of the radius and bounds.
    const auto panel = [] (PanelStyle style, float radius, juce::Rectangle<float> bounds)
    {
        style.cornerRadius = radius;
        return [style, bounds] (juce::Graphics& g) { drawPanel (g, bounds, style); };
    };

    sheet.add ("default, radius 18", panel (makeDefaultPanelStyle(), 18.0f, { 20, 20, 220, 120 }));
    sheet.add ("default, radius 12", panel (makeDefaultPanelStyle(), 12.0f, { 20, 20, 220, 120 }));
    // The third argument is the cell backdrop, filled before the panel is drawn.
    sheet.add ("default on light backdrop", panel (makeDefaultPanelStyle(), 12.0f, { 20, 20, 220, 120 }), juce::Colour (0xFFE8E4D6));
    sheet.add ("accent 0xFF8E232F", panel (makeAccentPanelStyle (juce::Colour (0xFF8E232F)), 12.0f, { 20, 20, 220, 120 }));
    sheet.add ("accent 0xFF4C4C4C", panel (makeAccentPanelStyle (juce::Colour (0xFF4C4C4C)), 12.0f, { 20, 20, 220, 120 }));
    sheet.add ("small panels", [] (juce::Graphics& g)
    {
        auto style = makeDefaultPanelStyle();
        style.cornerRadius = 6.0f;
        drawPanel (g, { 20, 20, 60, 30 }, style);
        // These bounds are only 3 pixels wide or tall, thinner than the 6-pixel corner radius.
        drawPanel (g, { 100, 20, 3, 40 }, style);
        drawPanel (g, { 120, 20, 110, 3 }, style);
    });
    return sheet;
}

Sheet renderTypefaces (GlyphAudit& audit)
{
    // One column of seven 560 by 44 cells, one per font below.
    Sheet sheet ("typefaces.png", 1, 7, 560, 44, audit);
    const juce::String sample ("VANTORELLI Drive 0.50 dB <> +-.,:/()?!");

    struct Face { const char* name; juce::Font font; };
    const Face faces[] = {
        { "getJostFont 32", getJostFont (32.0f) },
        { "getJostFontNoFallback 18", getJostFontNoFallback (18.0f) },
        { "getMontserratBoldFont 18", getMontserratBoldFont (18.0f) },
        { "getMontserratBoldFontNoFallback 16", getMontserratBoldFontNoFallback (16.0f) },
        { "getMontserratLightFont 18", getMontserratLightFont (18.0f) },
        { "getMontserratMediumFont 18", getMontserratMediumFont (18.0f) },
        { "getMontserratMediumFontNoFallback 11", getMontserratMediumFontNoFallback (11.0f) },
    };

    for (const auto& face : faces)
    {
        // The whole sample is audited in each font, so a glyph missing from any of the seven fails
        // the run.
        audit.check (face.font, sample);
        // Sheet::add calls draw before it returns, so capturing the loop's face by reference is
        // enough.
        sheet.add (face.name, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xFFF2F0E9));
            g.setFont (face.font);
            g.drawText (sample, 10, 0, 540, 44, juce::Justification::centredLeft, true);
        });
    }
    return sheet;
}

//==============================================================================
std::unique_ptr<BarButton> makeButton (GlyphAudit& audit, const juce::String& text, int width = 110, int height = 30,
                                       juce::Font font = getMontserratMediumFontNoFallback (16.0f))
{
    // Audits the text against the font the button is built with. Callers that pass no font get
    // Montserrat Medium 16 without fallback.
    audit.check (font, text);
    auto button = std::make_unique<BarButton> (text, font);
    button->setSize (width, height);
    return button;
}

Sheet renderBarButtons (GlyphAudit& audit, GalleryClock& clock)
{
    // Four columns by five rows of 170 by 70: 3 plain, 11 role, 1 dialog, 2 preset, 1 cross-fade
    // and 2 radius cells fill all 20.
    Sheet sheet ("bar_buttons.png", 4, 5, 170, 70, audit);

    {
        auto b = makeButton (audit, "PLAIN");
        // Each addComponent paints the button into the sheet at once, so later changes to the same
        // button leave earlier cells as they are.
        sheet.addComponent ("plain", *b);
        b->highlight = 1.0f;
        sheet.addComponent ("plain, highlighted", *b);
        b->lightText = true;
        // Highlight is reset so that the light-text cell differs from the first only by its text
        // colour.
        b->highlight = 0.0f;
        sheet.addComponent ("plain, light text", *b);
    }

    struct RoleState { const char* caption; const char* role; int modeIndex; bool toggle; bool active; float highlight; };
    const RoleState roles[] = {
        { "clip, index 0", "clip", 0, false, false, 0.0f },
        { "clip, index 1", "clip", 1, false, false, 0.0f },
        { "clip, index 2", "clip", 2, false, false, 0.0f },
        { "clip 1, highlighted", "clip", 1, false, false, 1.0f },
        { "tube, index 0", "tube", 0, false, false, 0.0f },
        { "tube, index 1", "tube", 1, false, false, 0.0f },
        { "tube, index 2", "tube", 2, false, false, 0.0f },
        { "tube, index 3", "tube", 3, false, false, 0.0f },
        { "manual, active", "manual", -1, false, true, 0.0f },
        { "no role, toggle on", "", -1, true, false, 0.0f },
        { "no role, half lit", "", -1, false, false, 0.5f },
    };

    for (const auto& r : roles)
    {
        const juce::String role (r.role);
        // Text is derived from the row. Role "clip" with index 1 gives "CLIP 1", "manual" with -1
        // gives "MANUAL", and an empty role gives "BUTTON".
        const auto text = role.isEmpty() ? juce::String ("BUTTON")
                                         : role.toUpperCase() + (r.modeIndex >= 0 ? " " + juce::String (r.modeIndex) : juce::String());
        auto b = makeButton (audit, text);
        b->propertyLook = true;
        // Role and mode index reach the button only as component properties, which it reads
        // because propertyLook is set.
        b->getProperties().set ("role", r.role);
        b->getProperties().set ("modeIndex", r.modeIndex);
        b->setToggleState (r.toggle, juce::dontSendNotification);
        b->setActiveLook (r.active);
        b->highlight = r.highlight;
        sheet.addComponent (r.caption, *b);
    }

    {
        auto b = makeButton (audit, "Confirm", 110, 30);
        // The chained assignment sets all three flags to true.
        b->propertyLook = b->lightText = b->accentHighlight = true;
        b->setCornerRadius (12.0f);
        b->highlight = 0.6f;
        sheet.addComponent ("dialog button, accent", *b);
    }

    {
        const juce::String name (" Mix Bus Centre Focus ");
        auto b = makeButton (audit, name, 130, 30);
        b->propertyLook = true;
        b->setEnabled (false);
        b->getProperties().set ("isPresetDisplay", true);
        // The name fitted to the 130-pixel width is audited as well as the full name.
        audit.check (b->font, BarButton::fitTextToWidth (name, b->font, 130.0f));
        sheet.addComponent ("preset display, fitted", *b);
    }

    {
        // A modified preset's name is cut before the mark, never the mark.
        auto b = makeButton (audit, "", 130, 30);
        b->propertyLook = true;
        b->setEnabled (false);
        b->getProperties().set ("isPresetDisplay", true);
        // Fitted to the text area's width rather than the button's full 130, then set as the text
        // and audited.
        const auto text = BarButton::fitNameToWidth (" ", "Mix Bus Centre Focus", " * ", b->font,
                                                     static_cast<float> (b->getTextArea().getWidth()));
        b->setButtonText (text);
        audit.check (b->font, text);
        sheet.addComponent ("preset display, modified", *b);
    }

    {
        auto b = makeButton (audit, "OFF");
        b->propertyLook = true;
        b->setEnabled (false);
        // The text changes from "OFF" to "AGGRO", and six 16 ms ticks move the clock 96 ms before
        // the cell is drawn.
        b->setTextAnimated ("AGGRO");
        clock.run (*b, 6);
        sheet.addComponent ("display, text cross-fade", *b);
    }

    {
        auto b = makeButton (audit, "<", 40, 30);
        b->setCornerRadii (6.0f, 0.0f, 6.0f, 0.0f);
        b->propertyLook = true;
        sheet.addComponent ("radii 6, 0, 6, 0", *b);
        // The same button is drawn a second time with a new set of radii.
        b->setCornerRadii (2.0f, 8.0f, 0.0f, 0.0f);
        sheet.addComponent ("radii 2, 8, 0, 0", *b);
    }
    return sheet;
}

Sheet renderUnderlay (GlyphAudit& audit)
{
    // Two cells with the same bar, first without and then with the underlay showing.
    Sheet sheet ("joined_underlay.png", 2, 1, 300, 80, audit);

    for (const bool withUnderlay : { false, true })
    {
        juce::Component bar;
        bar.setSize (260, 40);
        nvxRescale::JoinedUnderlay underlay;
        bar.addAndMakeVisible (underlay);
        underlay.setBounds (bar.getLocalBounds());
        underlay.colour = juce::Colour (0xFF2D2D2D);
        // The underlay is a child in both passes and fills the bar; only its visibility differs.
        underlay.setVisible (withUnderlay);

        auto left = makeButton (audit, "<", 30, 30);
        auto display = makeButton (audit, " Default ", 140, 30);
        auto right = makeButton (audit, ">", 30, 30);
        for (auto* b : { left.get(), display.get(), right.get() })
        {
            b->propertyLook = true;
            bar.addAndMakeVisible (b);
        }
        display->setEnabled (false);
        display->getProperties().set ("isPresetDisplay", true);
        // The buttons abut. Left spans 10 to 40, display 40 to 180 and right 180 to 210, with
        // 6-pixel radii only on the outer ends and a square display.
        left->setBounds (10, 5, 30, 30);
        display->setBounds (40, 5, 140, 30);
        right->setBounds (180, 5, 30, 30);
        left->setCornerRadii (6.0f, 0.0f, 6.0f, 0.0f);
        display->setCornerRadius (0.0f);
        right->setCornerRadii (0.0f, 6.0f, 0.0f, 6.0f);
        // Each pair names two neighbouring buttons, left with display and display with right.
        underlay.pairs[0] = { left.get(), display.get() };
        underlay.pairs[1] = { display.get(), right.get() };

        sheet.addComponent (withUnderlay ? "with underlay" : "without underlay", bar);
    }
    return sheet;
}

//==============================================================================
Sheet renderOverlays (GlyphAudit& audit)
{
    // Six overlay states in three columns by two rows of 200 by 90.
    Sheet sheet ("ephemeral_overlay.png", 3, 2, 200, 90, audit);

    // An overlay over one button, either covering just the button (flashes) or the whole row (veils).
    const auto overlayOnButton = [&] (const juce::String& caption, const juce::String& text, bool coverRow,
                                      std::function<void (EphemeralOverlay&)> setUp)
    {
        juce::Component host;
        host.setSize (160, 60);
        auto button = makeButton (audit, text, 120, 30);
        button->propertyLook = true;
        host.addAndMakeVisible (*button);
        button->setTopLeftPosition (20, 15);

        EphemeralOverlay overlay;
        host.addChildComponent (overlay);
        // A row overlay covers the whole 160 by 60 host; otherwise it takes the button's bounds,
        // 20, 15, 120 by 30.
        overlay.setBounds (coverRow ? host.getLocalBounds() : button->getBounds());
        setUp (overlay);
        sheet.addComponent (caption, host);
    };

    const auto flash = [&] (const juce::String& caption, int ticks)
    {
        overlayOnButton (caption, "A", false, [ticks] (EphemeralOverlay& o)
        {
            o.setCornerRadius (6.0f);
            o.fadeInMs = 60; o.fadeOutMs = 260; o.peakAlpha = 0.4f; o.repeats = 2;
            o.startPulse();
            // The overlay's timer is stepped by calling timerCallback directly, not through
            // GalleryClock::run, so the gallery clock does not move here.
            for (int i = 0; i < ticks; ++i) o.timerCallback();
        });
    };

    // Both pulses share the same timings and differ only in the number of ticks before the cell is
    // drawn.
    flash ("pulse at its peak (0.4)", 4);
    flash ("pulse falling", 10);
    overlayOnButton ("flat, radii 8, 0, 8, 0", "A", false, [] (EphemeralOverlay& o)
    {
        o.setCornerRadii (8.0f, 0.0f, 8.0f, 0.0f);
        o.setColour (juce::Colour (0xFFD368AC));
        o.show (0.8f);
        // Shown at 0.8 with a pink colour and stepped 20 ticks, like the fully shown veils below.
        for (int i = 0; i < 20; ++i) o.timerCallback();
    });

    const auto veil = [&] (const juce::String& caption, bool panel, int ticks)
    {
        overlayOnButton (caption, "BYP", true, [panel, ticks] (EphemeralOverlay& o)
        {
            // Passes differ in panelMode and tick count; each veil covers the whole row.
            o.panelMode = panel;
            o.setColour (juce::Colours::black);
            o.setCornerRadius (12.0f);
            o.show (0.8f);
            for (int i = 0; i < ticks; ++i) o.timerCallback();
        });
    };

    veil ("black veil shown at 0.8", false, 20);
    veil ("veil half way in", false, 8);
    veil ("panel mode at 0.8", true, 20);
    return sheet;
}

//==============================================================================
struct DialogCard : juce::Component
{
    explicit DialogCard (GlyphAudit& audit)
        : confirm ("Replace", getMontserratMediumFontNoFallback (16.0f)),
          cancel ("Cancel", getMontserratMediumFontNoFallback (16.0f))
    {
        message.setFont (getMontserratMediumFontNoFallback (16.0f));
        message.setColour (juce::Label::textColourId, juce::Colours::white);
        message.setText ("A preset with this name already exists. Replace it?", juce::dontSendNotification);
        // Label and buttons all use Montserrat Medium 16 without fallback. The message is audited
        // with its own font, and both button captions are audited together as one string.
        audit.check (message.getFont(), message.getText());
        audit.check (confirm.font, "ReplaceCancel");
        for (auto* b : { &confirm, &cancel })
        {
            b->propertyLook = b->lightText = b->accentHighlight = true;
            b->setCornerRadius (12.0f);
            addAndMakeVisible (*b);
        }
        addAndMakeVisible (message);
        // setSize comes after the children are added, so the resize it triggers lays them out.
        setSize (300, 150);
    }

    void resized() override
    {
        // Message inset 16 and 70 high. Buttons of 120 by 32 sit at y 100, confirm 24 from the
        // left and cancel at 300 - 144 = 156, ending 24 from the right.
        message.setBounds (16, 16, getWidth() - 32, 70);
        confirm.setBounds (24, 100, 120, 32);
        cancel.setBounds (getWidth() - 144, 100, 120, 32);
    }

    void paint (juce::Graphics& g) override
    {
        auto style = makeDefaultPanelStyle();
        style.cornerRadius = 12.0f;
        // The card paints a default panel of radius 12 over its whole bounds.
        drawPanel (g, getLocalBounds().toFloat(), style);
    }

    norvix::ui::ModalMessageLabel message;
    BarButton confirm, cancel;
};

struct EditorStandIn : juce::Component
{
    explicit EditorStandIn (GlyphAudit& audit)
    {
        setSize (360, 220);
        for (int i = 0; i < 3; ++i)
        {
            // Captions "MODE 0" to "MODE 2" at x 15, 130 and 245, each 100 wide, so the last ends
            // at 345 inside the 360 width.
            buttons.push_back (makeButton (audit, juce::String ("MODE ") + juce::String (i), 100, 30));
            buttons.back()->propertyLook = true;
            buttons.back()->getProperties().set ("role", "clip");
            buttons.back()->getProperties().set ("modeIndex", i);
            addAndMakeVisible (*buttons.back());
            buttons.back()->setBounds (15 + i * 115, 20, 100, 30);
        }
    }

    void paint (juce::Graphics& g) override
    {
        // An opaque backdrop with a disc at 140, 90 of 80 by 80, near the centre where the cards
        // sit.
        g.fillAll (juce::Colour (0xFFE8E4D6));
        g.setColour (juce::Colour (0xFF8E232F));
        g.fillEllipse (140, 90, 80, 80);
    }

    std::vector<std::unique_ptr<BarButton>> buttons;
};

Sheet renderModal (GlyphAudit& audit, GalleryClock& clock)
{
    // Three by three cells of 380 by 240; the five transition states and two label cells use seven
    // of them.
    Sheet sheet ("modal_transition.png", 3, 3, 380, 240, audit);

    // Each step opens one more host over the editor, as the dialog launchers do, or closes the
    // top one, and runs its animation for the given ticks.
    using Hosts = std::vector<std::unique_ptr<norvix::ui::ModalTransitionHost>>;
    using Step = std::function<void (EditorStandIn&, Hosts&)>;

    const auto open = [&] (int ticks) -> Step
    {
        // audit and clock are held by reference, so a step must run while renderModal's locals
        // live, as it does inside state.
        return [&, ticks] (EditorStandIn& editor, Hosts& hosts)
        {
            auto* card = new DialogCard (audit);
            hosts.push_back (std::make_unique<norvix::ui::ModalTransitionHost> (card));
            auto& host = *hosts.back();
            editor.addAndMakeVisible (host);
            host.setBounds (editor.getLocalBounds());
            // Each further host shifts its card 20 pixels down and right, so the second card sits
            // at centre plus 20, 20.
            const auto offset = static_cast<int> (hosts.size() - 1) * 20;
            card->setCentrePosition (host.getLocalBounds().getCentre() + juce::Point<int> (offset, offset));
            host.show();
            // Each tick is 16 ms: open (5) gives the caption's 80 ms, open (16) gives 256 ms.
            clock.run (host, ticks);
        };
    };

    const auto closeTop = [&] (int ticks) -> Step
    {
        return [&, ticks] (EditorStandIn&, Hosts& hosts)
        {
            // Hides the top host with an empty callback; the host stays in the vector while its
            // closing animation runs. closeTop (8) gives 128 ms.
            hosts.back()->hide ({});
            clock.run (*hosts.back(), ticks);
        };
    };

    const auto state = [&] (const juce::String& caption, const std::vector<Step>& steps)
    {
        // A fresh editor and hosts for each state. hosts is declared after editor, so the hosts
        // are destroyed before the editor they sit in.
        EditorStandIn editor (audit);
        Hosts hosts;
        for (const auto& step : steps)
            step (editor, hosts);
        sheet.addComponent (caption, editor, { 10, 10 });
    };

    state ("showing, 80 ms", { open (5) });
    state ("shown", { open (16) });
    state ("hiding, 128 ms", { open (16), closeTop (8) });
    state ("two stacked, one scrim", { open (16), open (16) });
    state ("top closing over a shown host", { open (16), open (16), closeTop (8) });

    {
        auto label = std::make_unique<norvix::ui::ModalMessageLabel>();
        label->setFont (getMontserratMediumFontNoFallback (15.0f));
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        const juce::String text ("The preset folder could not be read. Check that the folder exists and that you may read it, "
                                 "then open the browser again. Your current settings are kept as they are, and nothing was lost.");
        // The whole message is audited, so every glyph the label can show is covered.
        audit.check (label->getFont(), text);
        label->setText (text, juce::dontSendNotification);
        label->setSize (300, 60);
        sheet.addComponent ("message label, scrolling", *label);
        // The same label is drawn again at 300 by 180 instead of 300 by 60.
        label->setSize (300, 180);
        sheet.addComponent ("message label, fits: centred", *label, { 20, 20 });
    }
    return sheet;
}

//==============================================================================
Sheet renderSliders (GlyphAudit& audit, GalleryClock& clock, NvxGlobalLNF& lnf)
{
    // Six cells in three columns by two rows: idle, touched, fading, inline entry and the two
    // caption states.
    Sheet sheet ("interactive_slider.png", 3, 2, 200, 170, audit);

    const auto makeKnob = [&] ()
    {
        auto s = std::make_unique<InteractiveSlider>();
        // The look-and-feel is set on each slider itself, never as the default, as the glyph audit
        // requires.
        s->setLookAndFeel (&lnf);
        s->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        s->setRange (-12.0, 12.0, 0.0);
        s->setValue (2.3, juce::dontSendNotification);
        s->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFE8E4D6));
        s->setSize (100, 100);
        // The current read-out and every digit, sign and separator are audited, so other values
        // can be shown with the same glyphs.
        audit.check (s->getValueFont(), s->getTextFromValue (s->getValue()) + "-0123456789.,+");
        return s;
    };

    // Builds a left-button event at 50, 50, the centre of the 100 by 100 knob, with the given
    // click count. Its time is real time, not the gallery clock.
    const auto click = [] (InteractiveSlider& s, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 50.0f, 50.0f },
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &s, &s, now, { 50.0f, 50.0f }, now, clicks, false);
        return e;
    };

    {
        auto s = makeKnob();
        sheet.addComponent ("idle", *s);
        s->mouseDown (click (*s, 1));
        sheet.addComponent ("touched: read-out inside", *s);
        s->mouseUp (click (*s, 1));
        // After release, the clock moves 2500 ms and then another 231 ms, with a timer step after
        // each, so the read-out is drawn 2731 ms after release.
        clock.now += 2500.0;
        s->timerCallback();
        clock.now += 231.0;
        s->timerCallback();
        sheet.addComponent ("read-out fading", *s);
    }

    {
        auto s = makeKnob();
        s->valueFontBold = true;
        // A click count of 2 opens the inline entry. The null checks skip setting its text when no
        // label or editor exists, and the edit is cancelled once drawn.
        s->mouseDoubleClick (click (*s, 2));
        if (auto* label = s->getInlineLabel())
            if (auto* editor = label->getCurrentTextEditor())
                editor->setText ("2.3", false);
        sheet.addComponent ("inline entry open", *s);
        s->cancelInlineEdit();
    }

    // Two passes with the value shown in an external caption instead of inside the knob.
    for (const bool capsuleOpen : { false, true })
    {
        juce::Component host;
        host.setSize (160, 150);
        auto s = makeKnob();
        juce::Label caption;
        caption.setFont (getMontserratMediumFontNoFallback (18.0f));
        caption.setColour (juce::Label::textColourId, juce::Colour (0xFFE8E4D6));
        caption.setJustificationType (juce::Justification::centred);
        caption.setText ("DRIVE", juce::dontSendNotification);
        caption.setLookAndFeel (&lnf);
        // The caption font is audited with "DRIVE" and the value text it may show.
        audit.check (caption.getFont(), "DRIVE 2.30");
        host.addAndMakeVisible (*s);
        host.addAndMakeVisible (caption);
        // The knob takes 30 to 130 across and 0 to 100 down; the caption sits below it at y 110.
        s->setTopLeftPosition (30, 0);
        caption.setBounds (20, 110, 120, 24);
        s->setValueLabel (&caption);
        s->showValueInside = false;

        if (capsuleOpen)
        {
            s->mouseDoubleClick (click (*s, 2));
            if (auto* capsule = s->getCapsule())
            {
                // A comma as decimal separator is typed into the capsule, then the capsule is
                // stepped 4 ticks, 64 ms.
                capsule->editor.setText ("-3,5", false);
                clock.run (*capsule, 4);
            }
            sheet.addComponent ("caption: entry capsule", host);
            s->cancelInlineEdit();
        }
        else
        {
            s->mouseDown (click (*s, 1));
            // The knob is held for 12 ticks, 192 ms, before the cell is drawn, then released.
            clock.run (*s, 12);
            sheet.addComponent ("caption: value swapped in", host);
            s->mouseUp (click (*s, 1));
        }

        // The look-and-feel is cleared from caption and knob before both are destroyed at the end
        // of the pass.
        caption.setLookAndFeel (nullptr);
        s->setLookAndFeel (nullptr);
    }
    return sheet;
}
} // namespace

// Keys 10 to 16 are sorted as strings, so these sheets are drawn in this order.
static const SheetRegistration widgetSheets[] = {
    { "10-panels", [] (SheetContext& c) { return renderPanels (c.audit); } },
    { "11-typefaces", [] (SheetContext& c) { return renderTypefaces (c.audit); } },
    { "12-bar-buttons", [] (SheetContext& c) { return renderBarButtons (c.audit, c.clock); } },
    { "13-underlay", [] (SheetContext& c) { return renderUnderlay (c.audit); } },
    { "14-overlays", [] (SheetContext& c) { return renderOverlays (c.audit); } },
    { "15-modal", [] (SheetContext& c) { return renderModal (c.audit, c.clock); } },
    { "16-sliders", [] (SheetContext& c) { return renderSliders (c.audit, c.clock, c.lnf); } },
};
} // namespace gallery
