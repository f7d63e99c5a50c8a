/*
 * Saves and restores the host state chunk. getStateInformation writes an XML root whose attributes
 * hold the switches, preset keys and dirty masks, and whose base64 children hold each slot's state
 * blob and baseline blob. setStateInformation accepts that form or a legacy chunk, which is one
 * bare slot tree, and builds both slots through readRestoredSlot. Both directions run under
 * stateLock, and the slot arrays are touched only under their spin locks. A restore sets
 * stateRestoredByHost, which makes the later default-preset attempt return without loading
 * anything.
 */
#include "processor/PluginProcessor.h"

#include "processor/BaselineBlob.h"
#include "processor/PresetFiles.h"
#include "platform/SafeXml.h"

// The host state chunk: both slots, which one is live, the Bypass switch, each slot's preset
// key, baseline and dirty state, and two editor preferences.

namespace
{
// Written as the root tag, and also the tag setStateInformation matches, ignoring case, to
// recognise the current format.
const char* const chunkTag = "VantorelliState";
const char* const bypassId = "Bypass";

// Slot 0 is "A"; any other index is "B".
const char* slotLetter (int slot) noexcept { return slot == 0 ? "A" : "B"; }

// Gives 0 when the parameter is missing, so a missing Bypass reads as off.
float liveRealValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    if (auto* p = state.getParameter (id))
        return p->convertFrom0to1 (p->getValue());

    return 0.0f;
}

// Chunk children are matched ignoring letter case, like the root tag.
const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    // The first matching child wins when a tag appears more than once.
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

// Leading blanks, an optional sign, then digits up to the first other character; none gives 0.
std::int32_t readLeadingInteger (const juce::String& text)
{
    // Examples: " 12abc" gives 12, and "-2147483648" gives 2147483648u negated in unsigned
    // arithmetic, which is INT32_MIN, so a mask with bit 31 survives being written as a negative
    // int.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10u + static_cast<std::uint32_t> (p.getAndAdvance() - '0');

    // Overflow wraps in unsigned arithmetic instead of being undefined, and the cast keeps the low
    // 32 bits.
    return static_cast<std::int32_t> (negative ? 0u - value : value);
}

void addEncodedChild (juce::XmlElement& parent, const char* tag, const juce::MemoryBlock& block)
{
    parent.createNewChildElement (tag)->addTextElement (block.toBase64Encoding());
}
} // namespace

void VantorelliAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    juce::XmlElement root (chunkTag);
    // The same preset key goes out under both the "Path" and "Key" attribute names, and
    // readRestoredSlot reads the "Path" one first.
    root.setAttribute ("PluginStateVersion", 3);
    root.setAttribute ("ProductLine", "VANTORELLI");
    root.setAttribute ("isStateA", isStateA.load() ? 1 : 0);
    root.setAttribute ("globalBypassOn", liveRealValue (parameters, bypassId) > 0.5f ? 1 : 0);
    root.setAttribute ("uiAdvPanelOpen", uiAdvPanelOpen.load() ? 1 : 0);
    // Only bit 0 of shortcutsState is saved. Bit 1 marks a preference that came from the shortcut
    // file, and setStateInformation checks it.
    root.setAttribute ("uiShortcutsEnabled", shortcutsState.load() & 1);

    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        root.setAttribute ("presetAPath", slotPresetKey[0]);
        root.setAttribute ("presetBPath", slotPresetKey[1]);
        root.setAttribute ("presetKeyA", slotPresetKey[0]);
        root.setAttribute ("presetKeyB", slotPresetKey[1]);
    }

    // The slot index that isStateA points at; the other slot's stored blob is saved as it stands.
    const auto live = isStateA.load() ? 0u : 1u;
    std::array<juce::MemoryBlock, 2> blobs;
    {
        // The live slot is saved as the parameters are now.
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        // The live parameters are written into the stored slot, not just into the copy, so memory
        // and the chunk agree afterwards.
        captureSlotState (slotState[live]);
        blobs = slotState;
    }

    // The live mask in memory lags a parameter change by up to one poller tick, and a tick that
    // overlaps a change keeps the older bit until the next one: the saved mask is worked out from
    // the saved values instead, so the state reads back as it was written.
    std::array<std::uint32_t, 2> masks { slotDirtyMask[0].load(), slotDirtyMask[1].load() };
    std::array<bool, 2> dirty { slotDirty[0].load(), slotDirty[1].load() };
    masks[live] = dirtyMaskOf (live, parseSlotBlob (blobs[live]));
    dirty[live] = masks[live] != 0;

    root.setAttribute ("dirtyA", dirty[0] ? 1 : 0);
    root.setAttribute ("dirtyB", dirty[1] ? 1 : 0);
    // Masks are cast to int for the attribute, and bit 31 comes out as a negative number that
    // readLeadingInteger reads back.
    root.setAttribute ("dirtyMaskA", static_cast<int> (masks[0]));
    root.setAttribute ("dirtyMaskB", static_cast<int> (masks[1]));

    addEncodedChild (root, "STATE_A", blobs[0]);
    addEncodedChild (root, "STATE_B", blobs[1]);

    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        addEncodedChild (root, "BASELINE_A", slotBaselineBlob[0]);
        addEncodedChild (root, "BASELINE_B", slotBaselineBlob[1]);
    }

    copyXmlToBinary (root, destData);
}

VantorelliAudioProcessor::RestoredSlot VantorelliAudioProcessor::readRestoredSlot (const juce::XmlElement& root,
                                                                                   bool legacy, int slot)
{
    RestoredSlot restored;
    const juce::String letter (slotLetter (slot));

    std::unique_ptr<juce::XmlElement> slotXml;
    if (legacy)
    {
        // A legacy chunk is a single slot tree, so each slot is built from a copy of the whole
        // root, and the two slots come out the same.
        slotXml = std::make_unique<juce::XmlElement> (root);
    }
    else
    {
        const auto* child = findChildIgnoringCase (root, "STATE_" + letter);
        juce::MemoryBlock block;
        // A missing child, bad base64, unparsable XML or a tree that fails sanitising leaves
        // restored.valid false, and the caller then fills this slot from the other one.
        if (child == nullptr || ! vantorelli::decodeBase64Block (child->getAllSubText(), block))
            return restored;

        slotXml = vantorelli::parseBinaryXml (block);
        if (slotXml == nullptr)
            return restored;
    }

    const auto tree = sanitisedSlotTree (*slotXml);
    if (! tree.isValid() || ! storeSlotStateTree (tree, restored.slotBlob))
        return restored;

    restored.tree = tree;
    restored.valid = true;

    if (! legacy)
    {
        const auto pathAttribute = "preset" + letter + "Path";
        // Falls back to the "presetKey" attribute when the "Path" name is absent. A legacy chunk
        // has no key, so the string stays empty.
        restored.presetKey = root.hasAttribute (pathAttribute) ? root.getStringAttribute (pathAttribute)
                                                               : root.getStringAttribute ("presetKey" + letter);
    }

    // The slot's own values are its baseline unless the chunk carries a sound one.
    vantorelli::baseline::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* id = vantorelli::kTrackedParameterIds[i];
        const auto param = tree.getChildWithProperty ("id", juce::String (id));
        // A parameter missing from the tree counts as 0 in real units, and snapping then moves it
        // into range. A tracked id with no parameter stays at 0 normalised.
        const auto value = param.isValid() ? static_cast<float> (param.getProperty ("value")) : 0.0f;

        if (auto* parameter = parameters.getParameter (id))
        {
            const auto& range = parameter->getNormalisableRange();
            values[i] = range.convertTo0to1 (range.snapToLegalValue (value));
        }
    }

    bool baselineRestored = false;
    if (! legacy)
    {
        juce::MemoryBlock block;
        if (const auto* child = findChildIgnoringCase (root, "BASELINE_" + letter);
            child != nullptr && vantorelli::decodeBase64Block (child->getAllSubText(), block))
        {
            // The strict decode writes into a copy, so a blob that fails part way leaves the
            // values taken from the slot untouched.
            auto candidate = values;
            if (decodeBaselineBlobStrict (block, candidate.data()))
            {
                values = candidate;
                baselineRestored = true;
            }
        }
    }

    restored.baselineBlob = vantorelli::baseline::encode (values);

    // A slot whose baseline is its own state is clean, whatever the chunk says.
    if (baselineRestored)
    {
        const bool dirty = root.getBoolAttribute ("dirty" + letter, false);
        const auto maskAttribute = "dirtyMask" + letter;
        // The mask attribute wins. A chunk with only a dirty flag turns it into mask 1, or 0 when
        // the flag is clear.
        restored.dirtyMask = root.hasAttribute (maskAttribute) ? readLeadingInteger (root.getStringAttribute (maskAttribute))
                                                               : (dirty ? 1 : 0);
    }

    return restored;
}

void VantorelliAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (stateLock);

    // An empty, unparsable or unrecognised chunk, or one in which neither slot is valid, returns
    // before any state is touched.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = vantorelli::parseBinaryXml (data, static_cast<size_t> (sizeInBytes));
    if (xml == nullptr)
        return;

    const bool current = xml->getTagName().equalsIgnoreCase (chunkTag);
    const bool legacy = ! current && xml->getTagName().equalsIgnoreCase (liveStateType.toString());
    if (! current && ! legacy)
        return;

    std::array<RestoredSlot, 2> slots { readRestoredSlot (*xml, legacy, 0), readRestoredSlot (*xml, legacy, 1) };
    if (! slots[0].valid && ! slots[1].valid)
        return;

    // A legacy chunk always prefers slot A. If the preferred slot is invalid, the other one
    // becomes live.
    const auto preferred = current && ! xml->getBoolAttribute ("isStateA", true) ? 1u : 0u;
    const auto live = slots[preferred].valid ? preferred : 1u - preferred;

    // Once these copies are done, both slots are valid.
    if (! slots[0].valid)
        slots[0] = slots[1];
    if (! slots[1].valid)
        slots[1] = slots[0];

    const bool liveBypassOn = liveRealValue (parameters, bypassId) > 0.5f;
    // A legacy chunk carries no bypass, so the current Bypass value is kept. A current chunk
    // without the attribute also keeps it.
    const bool bypassOn = legacy ? liveBypassOn : xml->getBoolAttribute ("globalBypassOn", liveBypassOn);

    requestOversamplingResync();
    stateRestoredByHost = true;
    startQuietWindow (300);

    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        slotState[0] = slots[0].slotBlob;
        slotState[1] = slots[1].slotBlob;
    }

    isStateA.store (live == 0);

    if (current)
    {
        uiAdvPanelOpen.store (xml->getBoolAttribute ("uiAdvPanelOpen", false));

        // A preference already known from the shortcut file wins over the project.
        const int wanted = xml->getBoolAttribute ("uiShortcutsEnabled", true) ? 1 : 0;
        auto state = shortcutsState.load();
        // Retries until the exchange succeeds or bit 1 turns up set. When it succeeds, the whole
        // word is replaced by the project's bit, which also leaves bit 1 clear.
        while ((state & 2) == 0 && ! shortcutsState.compare_exchange_weak (state, wanted)) {}
    }

    // Bypass is set after the slot is applied, so the chunk's bypass wins over anything the slot
    // blob sets.
    applySlotState (slots[live].slotBlob);

    if (auto* bypass = parameters.getParameter (bypassId))
        bypass->setValueNotifyingHost (bypassOn ? 1.0f : 0.0f);

    // Keys, baselines and masks go in only after the live slot has been applied.
    for (int s = 0; s < 2; ++s)
    {
        const auto& slot = slots[static_cast<size_t> (s)];
        setSlotPresetKey (s, slot.presetKey);
        setSlotBaselineBlob (s, slot.baselineBlob);
        setSlotDirtyMask (s, static_cast<std::uint32_t> (slot.dirtyMask));
    }

    slotsInitialised = true;
    clearQuietWindow();
    bumpStateChangeCounter();
}
