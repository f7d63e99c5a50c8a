// The editor's modal pieces: dialogs opened through their launchers, the A/B state menu and the
// preset browser.

#include "GallerySupport.h"

#include "editor/presets/PresetCalloutContent.h"
#include "editor/presets/PresetOrdering.h"
#include "processor/PresetLibrary.h"
#include "ui/dialog/DialogLaunchers.h"
#include "ui/dialog/NvxStateMenu.h"

namespace gallery
{
namespace
{
// An editor-sized window that keeps overlays the way the product editor does.
struct OverlayWindow : juce::Component,
                       NvxDialog::OverlayHost
{
    // The size of the editor, 752 x 480.
    OverlayWindow() { setSize (752, 480); }

    // Paints a light field, a dark rounded bar near the top and four red discs 100 px wide at x
    // 70, 240, 410 and 580, so each dialog is pictured over shapes.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFFE8E4D6));
        g.setColour (juce::Colour (0xFF2D2D2D));
        g.fillRoundedRectangle (16.0f, 12.0f, 720.0f, 36.0f, 6.0f);
        g.setColour (juce::Colour (0xFF8E232F));
        for (int i = 0; i < 4; ++i)
            g.fillEllipse (70.0f + 170.0f * static_cast<float> (i), 200.0f, 100.0f, 100.0f);
    }

    // Each overlay fills the whole window and is owned by overlays, with the newest last.
    void addOverlay (std::unique_ptr<juce::Component> overlay) override
    {
        addAndMakeVisible (*overlay);
        overlay->setBounds (getLocalBounds());
        overlays.push_back (std::move (overlay));
    }

    // Detaches the overlay, then destroys it by erasing its owner from the vector.
    void removeOverlay (juce::Component* overlay) override
    {
        removeChildComponent (overlay);
        overlays.erase (std::remove_if (overlays.begin(), overlays.end(), [&] (const auto& o) { return o.get() == overlay; }),
                        overlays.end());
    }

    int getOpenOverlayCount() const noexcept override { return static_cast<int> (overlays.size()); }
    // This window never reports text entry as active.
    bool isTextEntryActive() const override { return false; }

    // The newest overlay viewed as a dialog host; null when there is none or it is another kind of
    // component.
    NvxDialog::EmbeddedDialogHost* host() const
    {
        return overlays.empty() ? nullptr : dynamic_cast<NvxDialog::EmbeddedDialogHost*> (overlays.back().get());
    }

    std::vector<std::unique_ptr<juce::Component>> overlays;
};

void auditLabel (GlyphAudit& audit, const juce::Label& label)
{
    audit.check (label.getFont(), label.getText());
}

void auditButton (GlyphAudit& audit, const BarButton& button)
{
    audit.check (button.font, button.getButtonText());
}

// Audits the glyphs of the five texts a dialog's content shows: three labels and two buttons.
template <typename Content>
void auditContent (GlyphAudit& audit, Content& content)
{
    auditLabel (audit, content.brandLabel);
    auditLabel (audit, content.titleLabel);
    auditLabel (audit, content.messageLabel);
    auditButton (audit, content.confirmButton);
    auditButton (audit, content.cancelButton);
}

// Each case opens a dialog through its launcher in an OverlayWindow of its own, runs its fade-in
// for 20 clock steps, audits its texts and adds the whole window to the sheet.
Sheet renderDialogs (GlyphAudit& audit, GalleryClock& clock)
{
    Sheet sheet ("dialogs.png", 2, 4, 772, 500, audit);

    // Dereferences host() unchecked, so it must only run after a launcher has added an overlay.
    const auto fadeIn = [&] (OverlayWindow& window) -> NvxDialog::EmbeddedDialogHost&
    {
        auto& host = *window.host();
        clock.run (host, 20);
        return host;
    };

    const auto confirm = [&] (const juce::String& caption, const juce::String& title, const juce::String& message,
                              const juce::String& confirmText, const juce::String& cancelText, bool hoverConfirm,
                              bool focusOnCancel = false)
    {
        OverlayWindow window;
        NvxDialog::showConfirm (&window, title, message, confirmText, cancelText, nullptr);
        auto& host = fadeIn (window);
        // The cast is dereferenced unchecked; the case relies on showConfirm putting a
        // ConfirmContent in the host.
        auto& content = *dynamic_cast<NvxDialog::ConfirmContent*> (host.dialogContent);
        auditContent (audit, content);

        if (hoverConfirm)
        {
            // Drives the hover highlight to full and runs 20 clock steps, with no mouse involved.
            content.confirmButton.animateHighlightTo (1.0f);
            clock.run (content.confirmButton, 20);
        }

        // What taking the keyboard focus sets; a window off the screen takes none.
        content.cancelButton.focusRingShown = focusOnCancel;
        sheet.addComponent (caption, window, { 10, 10 });
    };

    confirm ("confirmation, two buttons", "Delete preset", "Delete \"Kick Clip\"? This can't be undone.", "Delete", "Cancel", false);
    // Empty cancel text gives the single-button form named in the caption.
    confirm ("one button, confirm highlighted", "Preset not loaded", "We couldn't load this preset. Please try again.", "OK", "", true);
    confirm ("long message: clamped at 360, scrolls", "Preset not saved",
             juce::String::repeatedString ("The preset folder could not be written. Check that the disk has space and that "
                                           "you may write to the folder, then try again. ", 8),
             "OK", "", false);

    const auto prompt = [&] (const juce::String& caption, const juce::String& message, const juce::String& name,
                             bool focusOnSave = false)
    {
        OverlayWindow window;
        NvxDialog::askPresetName (&window, "Save preset", message, name, nullptr);
        auto& host = fadeIn (window);
        auto& content = *dynamic_cast<NvxDialog::PresetNameContent*> (host.dialogContent);
        auditContent (audit, content);
        // The name field's font and text are audited too, besides the five common texts.
        audit.check (content.textEditor.getFont(), content.textEditor.getText());
        content.setLookAndFeel (nullptr);
        content.confirmButton.focusRingShown = focusOnSave;
        sheet.addComponent (caption, window, { 10, 10 });
    };

    prompt ("preset name, name selected", "Enter a name for the preset.", "Kick Clip");
    prompt ("preset name, two-line prompt",
            "A preset with this name already exists in your presets folder. Enter another name, or keep this one "
            "to replace the existing preset.",
            "My Extremely Long Preset Name That Never Seems To End");

    // The last argument sets the cancel button's focus ring directly.
    confirm ("Tab twice: the focus on CANCEL", "Delete preset", "Delete \"Kick Clip\"? This can't be undone.", "Delete",
             "Cancel", false, true);
    prompt ("preset name, Tab: the focus on SAVE", "Enter a name for the preset.", "Kick Clip", true);

    {
        OverlayWindow window;
        NvxDialog::showConfirm (&window, "Delete preset", "Delete \"Kick Clip\"?", "Delete", "Cancel", nullptr);
        auto& host = fadeIn (window);
        // Escape starts the dialog closing; only 8 clock steps run, so the image catches it
        // part-way through its fade-out.
        host.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        clock.run (host, 8);
        sheet.addComponent ("Escape: half-way through the fade-out", window, { 10, 10 });
    }
    return sheet;
}

//==============================================================================
struct MenuBackdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (editorBackground)); }
};

// Three menus side by side, each at its default size with every row's text audited; hoveredRow of
// -1 leaves every row plain, otherwise it indexes rows.
Sheet renderStateMenu (GlyphAudit& audit, GalleryClock& clock)
{
    Sheet sheet ("state_menu.png", 3, 1, 220, 180, audit);

    const auto menu = [&] (const juce::String& caption, const juce::String& title, bool canPaste, int hoveredRow)
    {
        // Every callback is null: the menu is only drawn, never clicked.
        NvxDialog::NvxStateMenu m (title, canPaste, nullptr, nullptr, nullptr, nullptr, nullptr);
        m.setSize (NvxDialog::NvxStateMenu::defaultWidth, NvxDialog::NvxStateMenu::defaultHeight);

        BarButton* rows[] = { &m.titleButton, &m.copyButton, &m.pasteButton, &m.resetButton };
        for (auto* row : rows)
            audit.check (row->font, row->getButtonText());

        if (hoveredRow >= 0)
        {
            rows[hoveredRow]->animateHighlightTo (1.0f);
            clock.run (*rows[hoveredRow], 20);
        }
        sheet.addComponent (caption, m, { 30, 20 });
    };

    menu ("slot A, paste possible", "Copy A to B", true, -1);
    menu ("slot B, nothing to paste", "Copy B to A", false, -1);
    // Index 1 in rows is the copy row, as the caption says.
    menu ("mouse over \"Copy state\"", "Copy A to B", true, 1);
    return sheet;
}

//==============================================================================
std::vector<PresetListItem> browserPresets()
{
    std::vector<PresetListItem> list;
    // The keys mix top-level presets with nested folders such as Factory/Drums; each key fills
    // both fields of its item.
    for (const auto* key : { "Factory/Default", "Factory/808 Juice", "Factory/A Taste Of Tape", "Factory/Drums/Kick Clip",
                             "Factory/Drums/Snare Crack", "Factory/Kick 10", "Factory/Kick 2", "Mixing/Bus Glue",
                             "Mixing/Master/Loud And Proud", "User/My Extremely Long Preset Name That Never Seems To End",
                             "User/Vocal Air" })
        list.push_back ({ key, key });
    return list;
}

Sheet renderPresetBrowser (GlyphAudit& audit, GalleryClock&)
{
    // Seven browser states, each built from the same preset list with a different current preset,
    // folder state and flags.
    Sheet sheet ("preset_browser.png", 4, 2, 340, 380, audit);

    const auto browser = [&] (const juce::String& caption, const juce::String& currentKey, FolderExpandMap expanded,
                              bool canDelete, bool warning, int hoveredRow, bool fitRows = true)
    {
        // The failure flag is global; it is set only for this case and cleared at its end, so
        // later cases and sheets show no warning.
        PresetLibrary::factoryPresetUpdateFailed = warning;
        auto entries = PresetOrdering::buildMenuEntries (browserPresets(), currentKey);
        for (const auto& e : entries)
            audit.check (e.kind == PresetMenuEntry::folderRow ? getMontserratBoldFont (18.0f) : getMontserratMediumFont (17.0f),
                         e.text);

        // The expansion map is passed by address and lives in this lambda's parameter until the
        // case ends.
        PresetCalloutContent content (std::move (entries), nullptr, nullptr, nullptr, canDelete, &expanded, nullptr);
        // With fitRows the content keeps the height it gave itself, otherwise it is forced to 316;
        // the width is always 300.
        content.setSize (300, fitRows ? content.getHeight() : 316);
        if (warning)
            audit.check (content.warningLabel.getFont(), content.warningLabel.getText());

        if (hoveredRow >= 0)
            content.list.hoveredRow = hoveredRow;

        sheet.addComponent (caption, content, { 20, 20 });
        PresetLibrary::factoryPresetUpdateFailed = false;
    };

    browser ("current preset in view, scrolls (14 rows)", "Factory/Kick 2", {}, true, false, -1);
    browser ("FACTORY collapsed: box shrinks", "User/Vocal Air", { { "Factory", false } }, true, false, -1);
    browser ("mouse over a preset", "", { { "Factory", false } }, false, false, 3);
    browser ("long name current, nested folders collapsed", "User/My Extremely Long Preset Name That Never Seems To End",
             { { "Factory", false } }, true, false, -1);
    browser ("nested Factory/Drums listed under FACTORY", "Factory/Drums/Kick Clip", { { "Mixing", false } }, true, false, 7);
    browser ("factory presets not updated: warning line", "Factory/Default", {}, true, true, -1);
    browser ("delete inactive (read-only preset)", "Mixing/Bus Glue", { { "Factory", false }, { "User", false } }, false, false, -1);
    return sheet;
}
} // namespace

// Registers the three sheets under ordered names; each lambda passes on the context's audit and
// clock.
static const SheetRegistration dialogSheets[] = {
    { "30-dialogs", [] (SheetContext& c) { return renderDialogs (c.audit, c.clock); } },
    { "31-state-menu", [] (SheetContext& c) { return renderStateMenu (c.audit, c.clock); } },
    { "32-preset-browser", [] (SheetContext& c) { return renderPresetBrowser (c.audit, c.clock); } },
};
} // namespace gallery
