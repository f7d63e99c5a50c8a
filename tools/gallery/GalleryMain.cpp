// Renders every widget of the interface library in its main states into PNG sheets.
//   VantorelliGallery <output folder>
// Exits non-zero when a sheet cannot be written or a text would need a glyph that its
// embedded typeface lacks.

#include "GallerySupport.h"
#include "tests/support/ProcessSetUp.h"

#include <algorithm>
#include <iostream>

namespace gallery
{
SheetRegistration::SheetRegistration (const char* key, SheetFunction function)
{
    registeredSheets().push_back ({ key, std::move (function) });
}

std::vector<RegisteredSheet>& registeredSheets()
{
    static std::vector<RegisteredSheet> sheets;
    return sheets;
}
} // namespace gallery

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: VantorelliGallery <output folder>" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! folder.createDirectory())
    {
        std::cerr << "VantorelliGallery: cannot create " << folder.getFullPathName() << std::endl;
        return 1;
    }

    int result = 0;
    {
        // Widgets get this look-and-feel as their own, never as the default: the plug-in never makes
        // one of its look-and-feels the default, and as the default it would hand an embedded
        // typeface to every font and hide a font that lacks one from the audit.
        NvxGlobalLNF lnf;
        gallery::GalleryClock clock;
        gallery::GlyphAudit audit;

        gallery::SheetContext context { audit, clock, lnf };
        auto sheets = gallery::registeredSheets();
        std::sort (sheets.begin(), sheets.end(), [] (const auto& a, const auto& b) { return juce::String (a.key) < juce::String (b.key); });

        for (const auto& entry : sheets)
            if (! entry.function (context).save (folder))
                result = 1;

        if (! audit.passed())
            result = 1;

    }

    std::cout << "VantorelliGallery: sheets written to " << folder.getFullPathName() << std::endl;
    return result;
}
