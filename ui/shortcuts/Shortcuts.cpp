/*
 * Keeps each product's shortcuts switch in a two-byte preference file and mirrors changes between
 * its open editors. loadAndSubscribe reads the file into the editor's state, then registers a
 * Subscription in a shared list. broadcast writes a new value into every other subscribed state of
 * the same product and wrapper type and runs that subscriber's callback. writePref sets the
 * caller's own state before it writes the file.
 */
#include "ui/shortcuts/Shortcuts.h"

#include "platform/AtomicFileWriter.h"
#include "platform/Platform.h"

namespace nvxUiShortcuts
{
namespace
{
// subscribe refuses this wrapper type, so a standalone editor never joins the list and no
// broadcast reaches it.
constexpr int standaloneWrapper = juce::AudioProcessor::wrapperType_Standalone;

// Every open editor of this module; message thread only.
juce::ListenerList<Subscription>& registry()
{
    static juce::ListenerList<Subscription> subscriptions;
    return subscriptions;
}

void store (std::atomic<int>* state, bool enabled) noexcept
{
    state->store (enabled ? knownOn : knownOff, std::memory_order_relaxed);
}
} // namespace

juce::File getPrefFile (const juce::String& name)
{
    const auto folder = norvix::platform::getMakerFolder();
    // With no maker folder the result is an empty File, which writePref declines to write.
    if (folder == juce::File())
        return {};

    return folder.getChildFile ("Rescale-" + name + "-Shortcuts.pref");
}

bool readPref (std::atomic<int>* state, const juce::String& name)
{
    if (state == nullptr)
        return false;

    // Exactly two bytes: a longer file is refused as too large.
    juce::MemoryBlock bytes;
    // The limit of 2 makes a longer file fail the read, and the size check rejects a shorter one.
    if (norvix::platform::readRegularFile (getPrefFile (name), 2, bytes) != norvix::platform::ReadResult::ok
        || bytes.getSize() != 2)
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    // Only "0\n" or "1\n" is accepted; anything else returns false and leaves the state untouched.
    if (data[1] != '\n' || (data[0] != '0' && data[0] != '1'))
        return false;

    store (state, data[0] == '1');
    return true;
}

bool writePref (std::atomic<int>* state, const juce::File& file, bool enabled)
{
    // The state changes even when the file can't be written, so this session still follows the
    // choice.
    if (state != nullptr)
        store (state, enabled);

    if (file == juce::File())
        return false;

    const char bytes[2] = { enabled ? '1' : '0', '\n' };
    return norvix::platform::AtomicFileWriter::write (file, bytes, sizeof (bytes));
}

//==============================================================================
Subscription::~Subscription()
{
    unsubscribe();
}

void Subscription::subscribe (std::atomic<int>* stateToUse, const juce::String& productNameToUse, int wrapperTypeToUse,
                              std::function<void()> onChangeToUse)
{
    if (wrapperTypeToUse == standaloneWrapper || stateToUse == nullptr)
        return;

    // A subscription in the list must always have a callback: the broadcast calls it blindly.
    state = stateToUse;
    productName = productNameToUse;
    wrapperType = wrapperTypeToUse;
    onChange = onChangeToUse ? std::move (onChangeToUse) : [] {};
    registry().add (this);
}

void Subscription::unsubscribe()
{
    // Returns at once for a subscription that was never added, such as a standalone one.
    if (state == nullptr)
        return;

    registry().remove (this);
    state = nullptr;
    onChange = nullptr;
}

void broadcast (std::atomic<int>* senderState, const juce::String& name, int wrapperType, bool enabled)
{
    registry().call ([&] (Subscription& other)
    {
        // Skips the sender's own state, so its value and callback are left to the caller.
        if (other.state == nullptr || other.state == senderState || other.productName != name
            || other.wrapperType != wrapperType)
            return;

        store (other.state, enabled);

        // Copied: the callback may unsubscribe (and so clear) this very subscription.
        if (auto callback = other.onChange)
            callback();
    });
}

void loadAndSubscribe (juce::AudioProcessor& processor, std::atomic<int>& shortcutsState, Subscription& subscription,
                       std::function<void()> onChange)
{
    // A missing or malformed file leaves the state as it was.
    readPref (&shortcutsState, productName);
    subscription.subscribe (&shortcutsState, productName, static_cast<int> (processor.wrapperType), std::move (onChange));
}
} // namespace nvxUiShortcuts
