#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// The single-key shortcut switch: a preference file per product, and the list of open editors
// through which one editor tells the others when the user flips it. The switch itself is the
// processor's shortcutsState (bit 0 enabled, bit 1 known from the file or another editor); this
// code only ever stores the whole values 2 (known, off) and 3 (known, on). Message thread only.
namespace nvxUiShortcuts
{
inline constexpr int knownOff = 2;
inline constexpr int knownOn = 3;

// The product name the plug-in's editors share their switch under.
inline constexpr const char* productName = "VANTORELLI";

// "Rescale-<product>-Shortcuts.pref" in the maker's folder.
juce::File getPrefFile (const juce::String& productName);

// Accepts exactly "1\n" (state 3) or "0\n" (state 2); anything else leaves the state alone
// and gives false.
bool readPref (std::atomic<int>* state, const juce::String& productName);

// Stores 3 or 2 first (kept even when the write fails), then replaces the file atomically.
bool writePref (std::atomic<int>* state, const juce::File& file, bool enabled);

// One open editor's place in the process-wide list. Unsubscribes itself on destruction.
class Subscription
{
public:
    Subscription() = default;
    ~Subscription();

    // A standalone application (wrapper type 6) registers nothing.
    void subscribe (std::atomic<int>* stateToUse, const juce::String& productNameToUse, int wrapperTypeToUse,
                    std::function<void()> onChangeToUse);

    // Safe while a broadcast is running.
    void unsubscribe();

    bool isSubscribed() const noexcept { return state != nullptr; }

    std::atomic<int>* state = nullptr;
    juce::String productName;
    int wrapperType = 0;
    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE (Subscription)
};

// Tells every other subscription of the same product and wrapper type the new switch value:
// their state becomes 3 or 2 and their onChange runs. The sender's own state is skipped.
void broadcast (std::atomic<int>* senderState, const juce::String& productName, int wrapperType, bool enabled);

// Editor construction: reads the preference file into the processor's state, then subscribes.
void loadAndSubscribe (juce::AudioProcessor& processor, std::atomic<int>& shortcutsState,
                       Subscription& subscription, std::function<void()> onChange);
} // namespace nvxUiShortcuts
