// The developer page's four pages, opened with the G key as a developer opens it.

#include "editor/DeveloperPage.h"
#include "tools/screenshots/ScreenshotWindow.h"

namespace screenshots
{
bool saveDeveloperPages (const juce::File& folder)
{
    Window w;
    auto& editor = w.product();
    editor.keyPressed (juce::KeyPress ('g'));

    auto* page = Access::developerPageControls (editor);
    if (page == nullptr || ! Access::developerPageShown (editor))
    {
        std::cerr << "VantorelliScreenshots: the developer page did not open" << std::endl;
        return false;
    }

    bool ok = true;
    for (int index = 0; index < DeveloperPage::numPages; ++index)
    {
        ok &= w.save (folder, "developer-page-" + juce::String (index));
        page->showNextPage();
    }
    return ok;
}
} // namespace screenshots
