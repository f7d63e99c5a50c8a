/*
 * Opens a web address through a replaceable function shared across the process, falling back to
 * JUCE's browser launch whenever that function is empty.
 */
#include "platform/UrlLauncher.h"

namespace norvix::platform
{
namespace
{
std::function<bool (const juce::String&)>& urlOpenerOverride()
{
    static std::function<bool (const juce::String&)> opener;
    return opener;
}
} // namespace

bool openUrlInBrowser (const juce::String& address)
{
    if (auto& opener = urlOpenerOverride())
        return opener (address);

    return juce::URL (address).launchInDefaultBrowser();
}

void setUrlOpenerOverride (std::function<bool (const juce::String&)> opener)
{
    urlOpenerOverride() = std::move (opener);
}
} // namespace norvix::platform
