#pragma once

#include "editor/PluginEditor.h"

// Tests reach the editor's private members through this one friend.
struct EditorTestAccess
{
    using Editor = VantorelliAudioProcessorEditor;

    static BarButton& presetDisplay (Editor& e) { return e.presetDisplay; }
    static BarButton& previousButton (Editor& e) { return e.prevPresetButton; }
    static BarButton& nextButton (Editor& e) { return e.nextPresetButton; }
    static BarButton& slotButton (Editor& e, int slot) { return slot == 0 ? e.slotAButton : e.slotBButton; }
    static std::array<juce::String, 2>& cachedKeys (Editor& e) { return e.cachedSlotPresetKeys; }
    static std::vector<PresetListItem>& presetList (Editor& e) { return e.presetList; }
    static juce::Component* presetBrowser (Editor& e) { return e.presetBrowserCallout.getComponent(); }
    static juce::Component* stateMenu (Editor& e) { return e.stateMenuCallout.getComponent(); }
    static std::map<juce::String, bool>& folderExpanded (Editor& e) { return e.folderExpanded; }
    static Editor::AdvancedPanel& developerPanel (Editor& e) { return e.developerPage; }
    static DeveloperPage* developerPage (Editor& e) { return e.developerPageControls.get(); }
    static GRLedBar* grMeter (Editor& e) { return e.grMeter.get(); }
    static std::uint32_t& presetBrowserReopenMs (Editor& e) { return e.presetBrowserReopenMs; }
    static bool isLoadingPreset (Editor& e) { return e.loadingPreset.load(); }
    static void runAsyncUpdate (Editor& e) { e.handleAsyncUpdate(); }
};
