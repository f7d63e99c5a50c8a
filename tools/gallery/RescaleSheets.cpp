// The rescale surface's own pieces: the interface-size button and its menu.

#include "GallerySupport.h"

#include "ui/rescale/RescaleSurface.h"

namespace gallery
{
namespace
{
using Surface = nvxRescale::Surface;

// Fills the sheet's four cells of 150 by 180 in one row: the resize button plain and highlighted,
// then the two menus below.
Sheet renderRescale (GlyphAudit& audit)
{
    Sheet sheet ("rescale.png", 4, 1, 150, 180, audit);

    for (const float hover : { 0.0f, 1.0f })
    {
        Surface::ResizeButton button;
        button.setSize (28, 28);
        button.hover = hover;
        button.hoverTo = hover; // keeps paint from restarting the animation
        sheet.addComponent (hover > 0.0f ? "button, highlighted" : "button", button, { 60, 70 });
    }

    // All menu rows share this font, and each row's label, such as "75%", is audited against it
    // before the row is built.
    const auto font = getMontserratMediumFontNoFallback (18.0f);
    const auto addMenu = [&] (const juce::String& caption, std::initializer_list<int> values, int ticked, int hovered, int disabled)
    {
        Surface::Menu menu;
        const auto count = static_cast<int> (values.size());
        menu.setSize (80, 32 * count + 8);
        int i = 0;
        for (const auto value : values)
        {
            audit.check (font, juce::String (value) + "%");
            // The two flags after the tick mark the first and the last row, so with four values
            // row 0 is first and row 3 last, and a one-value menu has one row that is both.
            auto* row = menu.rows.add (std::make_unique<Surface::Row> (value, value == ticked, i == 0, i == count - 1, font));
            row->setBounds (0, 4 + 32 * i, 80, 32);
            row->hover = value == hovered ? 1.0f : 0.0f;
            // A row is disabled only when its value equals the disabled value, so passing 0 in the
            // first menu disables no row.
            row->setEnabled (value != disabled);
            menu.addAndMakeVisible (row);
            ++i;
        }
        sheet.addComponent (caption, menu, { 35, 10 });
    };

    addMenu ("menu, 100 % ticked", { 75, 100, 150, 200 }, 100, 150, 0);
    // The single row 75 is both ticked and disabled, and 0 matches no row, so nothing is hovered.
    addMenu ("menu, nothing fits", { 75 }, 75, 0, 75);
    return sheet;
}
} // namespace

// The main program sorts sheets by key string, so "30-rescale" is drawn after the widget sheets
// keyed 10 to 16.
static const SheetRegistration rescaleSheets[] = {
    { "30-rescale", [] (SheetContext& c) { return renderRescale (c.audit); } },
};
} // namespace gallery
