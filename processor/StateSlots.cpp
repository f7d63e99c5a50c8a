/*
 * Keeps two A/B snapshots of the parameter state as binary XML blobs, each with a preset key, a
 * baseline of tracked normalised values and a dirty mask against that baseline. A capture copies
 * the value-tree state, strips the slot-only isStateA property and the Bypass child, and stores it
 * with copyXmlToBinary. Every blob read back goes through parseSlotBlob's parsing, validation and
 * sanitising before applyBlobCore puts it live inside a quiet window. In the shown code stateLock
 * is taken before slotStateSpinLock (slot blobs) or slotInfoSpinLock (keys and baseline blobs),
 * while baseline values, masks and dirty flags are atomics so that parameterChanged can update
 * them from any thread. parameterChanged flips single mask bits as values move; dirtyMaskOf
 * rebuilds a whole mask from the values against the baseline.
 */
#include "processor/PluginProcessor.h"

#include "processor/BaselineBlob.h"
#include "processor/PresetFiles.h"
#include "platform/SafeXml.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

// A/B slots, their preset keys and baselines, and the dirty tracking against those baselines.

namespace
{
// Value-tree child type and properties of the parameter state: each parameter is a PARAM child
// whose id names it and whose value holds its real value.
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
// Slots never store this property or the Bypass child; stripSlotOnlyProperties removes both before
// each capture and after each parse.
const juce::Identifier isStateAProperty { "isStateA" };
const char* const bypassId = "Bypass";

// Quiet-window lengths in milliseconds; while a window is open, parameterChanged leaves the
// per-bit dirty masks alone.
constexpr int wholeStateQuietMs = 300;
constexpr int baselineQuietMs = 150;

// Any slot at or below zero maps to index 0 and everything else to 1; for example -5 gives 0 and 7
// gives 1, so the two-element slot arrays are never indexed out of range.
size_t slotIndex (int slot) noexcept { return slot <= 0 ? 0u : 1u; }

// Parameters compared in whole steps; all others in hundredths of their unit.
const char* const wholeStepIds[] = { "Drive", "DualMono", "MSPostClip", "SafeLimiterMode", "Oversampling", "ClipMode", "Bypass" };

// Normalised values of the tracked parameters in their fixed order; a parameter the state lacks
// keeps the zero from value-initialisation.
vantorelli::baseline::Values liveTrackedValues (const juce::AudioProcessorValueTreeState& state)
{
    vantorelli::baseline::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        if (auto* p = state.getParameter (vantorelli::kTrackedParameterIds[i]))
            values[i] = p->getValue();

    return values;
}

// A stored real value reaches its parameter as a normalised one, and the state reads the
// parameter back through the normalised range again: along a curved range that round trip can
// end a float step away from the value stored. Returns a normalised value that reads back as
// exactly `real`: the plain conversion, else one within a few float steps of it.
std::optional<float> normalisedReadingBackAs (const juce::RangedAudioParameter& p, float real)
{
    // Simulates the whole path: the normalised value is set, turned into a real value, stored as
    // normalised again and then read back as real.
    const auto readsBack = [&p, real] (float normalised)
    {
        return p.convertFrom0to1 (p.convertTo0to1 (p.convertFrom0to1 (normalised))) == real;
    };

    const auto plain = p.convertTo0to1 (real);
    if (readsBack (plain))
        return plain;

    // Walks outward one float step at a time, up to 8 steps each way, trying the lower candidate
    // before the upper one at each distance; nextafter towards 0 and 1 keeps both candidates
    // inside the normalised range.
    auto below = plain, above = plain;
    for (int step = 0; step < 8; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);

        if (readsBack (below))
            return below;
        if (readsBack (above))
            return above;
    }

    // No value within 8 steps reads back exactly; callers fall back to the plain conversion or
    // leave the parameter as it is.
    return std::nullopt;
}

// The normalised value a parameter holds once a state that gives it `real` has been applied.
float normalisedHeldFor (const juce::RangedAudioParameter& p, float real)
{
    // Picks the value that would be set, then passes it through one real round trip, giving what
    // getValue reports once the state has been applied.
    const auto set = normalisedReadingBackAs (p, real).value_or (p.convertTo0to1 (real));
    return p.convertTo0to1 (p.convertFrom0to1 (set));
}
} // namespace

//==============================================================================
// Slots

void VantorelliAudioProcessor::captureSlotState (juce::MemoryBlock& out)
{
    // The live parameters are copied under stateLock; on failure out is left empty, which every
    // reader treats as an unusable slot.
    const juce::ScopedLock sl (stateLock);

    auto tree = parameters.copyState();
    stripSlotOnlyProperties (tree);

    if (! storeSlotStateTree (tree, out))
        out.reset();
}

// Walks backwards so that removing a child does not shift the children still to be visited; every
// PARAM child with that id goes, duplicates included.
void VantorelliAudioProcessor::removeParamChild (juce::ValueTree& tree, const juce::String& id)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
            tree.removeChild (i, nullptr);
    }
}

void VantorelliAudioProcessor::stripSlotOnlyProperties (juce::ValueTree& tree)
{
    tree.removeProperty (isStateAProperty, nullptr);
    removeParamChild (tree, bypassId);
}

// Drops the target's own entries for the id and appends a copy of the first live one. Returns
// false when the live state has none, which leaves the target without that parameter.
bool VantorelliAudioProcessor::carryLiveBypassIntoState (const juce::ValueTree& live, juce::ValueTree& target,
                                                         const juce::String& id)
{
    removeParamChild (target, id);

    for (const auto& child : live)
    {
        if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
        {
            target.appendChild (child.createCopy(), nullptr);
            return true;
        }
    }

    return false;
}

// An empty block is the failure signal: createXml can return null, and out is reset first so that
// a failure never leaves old bytes behind.
bool VantorelliAudioProcessor::storeSlotStateTree (const juce::ValueTree& tree, juce::MemoryBlock& out)
{
    out.reset();

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, out);

    return ! out.isEmpty();
}

// Validation runs on the XML before tags are normalised, and the tree is built through
// treeFromXml, which drops base64: attributes. Any failed check yields an invalid tree, which
// callers read as a rejection.
juce::ValueTree VantorelliAudioProcessor::sanitisedSlotTree (juce::XmlElement& xml)
{
    if (! vantorelli::validatePresetXml (xml, parameters, { vantorelli::legacyClipperId }))
        return {};

    vantorelli::normaliseParameterXmlTags (xml, parameters);

    auto tree = vantorelli::treeFromXml (xml);
    if (! vantorelli::sanitiseStateTree (tree, parameters, { bypassId }))
        return {};

    stripSlotOnlyProperties (tree);
    return tree;
}

// Every slot blob is read as outside input: a pasted one may come from another instance, or
// from anything that wrote into the clipboard, and must pass the host chunk's checks.
juce::ValueTree VantorelliAudioProcessor::parseSlotBlob (const juce::MemoryBlock& blob)
{
    // An empty blob stands for an uncaptured slot and is rejected without parsing.
    if (blob.isEmpty())
        return {};

    const auto xml = vantorelli::parseBinaryXml (blob);
    if (xml == nullptr)
        return {};

    return sanitisedSlotTree (*xml);
}

bool VantorelliAudioProcessor::isValidSlotState (const juce::MemoryBlock& blob)
{
    return parseSlotBlob (blob).isValid();
}

// Callers hold stateLock. The oversampling resync is requested and the quiet window opened before
// parsing, and the window is closed on both the failure and the success path.
bool VantorelliAudioProcessor::applyBlobCore (const juce::MemoryBlock& blob)
{
    requestOversamplingResync();
    startQuietWindow (wholeStateQuietMs);

    // Copied before the replacement so that the live Bypass can be carried into the incoming tree;
    // switching slots therefore never moves Bypass.
    const auto live = parameters.copyState();

    // The type is checked here too: a tree of another type would replace the parameter
    // state's own type and make every later capture unreadable.
    auto tree = parseSlotBlob (blob);
    if (! tree.isValid())
    {
        clearQuietWindow();
        return false;
    }

    stripSlotOnlyProperties (tree);
    carryLiveBypassIntoState (live, tree, bypassId);

    replaceParameterState (tree);
    clearQuietWindow();
    return true;
}

// Only float parameters are recorded and corrected; parameters of any other type keep whatever
// replaceState gives them.
void VantorelliAudioProcessor::replaceParameterState (const juce::ValueTree& tree)
{
    // Read first: the replacement writes the parameters' values back into the tree.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> stored;
    for (const auto& child : tree)
        if (child.hasType (paramType))
            if (auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameters.getParameter (child.getProperty (idProperty).toString())))
                stored.emplace_back (p, static_cast<float> (child.getProperty (valueProperty)));

    parameters.replaceState (tree);

    // A value the plain conversion moved is set again through one that reads back as stored,
    // so a state applied here is written out as it came in.
    for (const auto& [p, real] : stored)
    {
        // The raw value is the real value, compared exactly: for example, a stored 0.7 that reads
        // back as 0.70000005 falls through to the correction below, while an exact match is
        // skipped.
        if (parameters.getRawParameterValue (p->getParameterID())->load() == real)
            continue;

        // When no nearby normalised value reads back exactly, the parameter keeps the value
        // replaceState gave it.
        if (const auto normalised = normalisedReadingBackAs (*p, real))
            p->setValueNotifyingHost (*normalised);
    }
}

bool VantorelliAudioProcessor::applySlotState (const juce::MemoryBlock& blob)
{
    const juce::ScopedLock sl (stateLock);
    // An empty blob is refused before applyBlobCore, so it triggers neither a resync nor a quiet
    // window.
    return ! blob.isEmpty() && applyBlobCore (blob);
}

// Both slots are captured from the same live state, so A and B start out identical.
void VantorelliAudioProcessor::captureBothSlots()
{
    const juce::ScopedLock sl (stateLock);

    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        captureSlotState (slotState[0]);
        captureSlotState (slotState[1]);
    }

    slotsInitialised = true;
}

void VantorelliAudioProcessor::switchToSlot (int target)
{
    const juce::ScopedLock sl (stateLock);

    const bool toA = target == vantorelli::slotA;
    // Already in the requested slot: nothing is captured or applied and the host is not notified.
    if (isStateA.load() == toA)
        return;

    const auto leaving = toA ? 1u : 0u;
    const auto entering = toA ? 0u : 1u;

    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        // The slot being left is captured from the live parameters; an entering slot that was
        // never captured copies the same live state, so switching into it changes nothing.
        captureSlotState (slotState[leaving]);
        if (slotState[entering].isEmpty())
            captureSlotState (slotState[entering]);
    }

    // The incoming blob is copied under the spin lock and applied after its release, so the lock
    // covers only the copy and not the parse and replacement.
    juce::MemoryBlock incoming;
    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        incoming = slotState[entering];
    }

    if (! incoming.isEmpty())
        applyBlobCore (incoming);

    isStateA.store (toA);
    slotsInitialised = true;
    clearQuietWindow();

    // The slot comes in with the live Bypass, which may have moved since it was left; its
    // modified mark is worked out now rather than on a parameter change that may not come.
    recomputeLiveDirtyMask();

    bumpStateChangeCounter();
    notifyHostOfStateChange();
}

void VantorelliAudioProcessor::switchToStateA() { switchToSlot (vantorelli::slotA); }
void VantorelliAudioProcessor::switchToStateB() { switchToSlot (vantorelli::slotB); }

bool VantorelliAudioProcessor::copyStateSlot (int from, int to)
{
    const juce::ScopedLock sl (stateLock);

    // Both ends go through slotIndex first; for example copyStateSlot (-1, 0) maps both to 0 and
    // returns true without doing anything.
    const auto source = static_cast<int> (slotIndex (from));
    const auto target = static_cast<int> (slotIndex (to));
    if (source == target)
        return true;

    juce::MemoryBlock blob;
    // getSlotState captures the live parameters when the source is the active slot, so the copy
    // reflects unsaved edits.
    if (! getSlotState (source, blob))
        return false;

    std::vector<float> values;
    getSlotBaselineValues (source, values);

    // setSlotState also applies the blob when the target is the active slot.
    if (! setSlotState (target, blob))
        return false;

    // The dirty flag passed here only matters when the target's state cannot be read; otherwise
    // the mask is rebuilt from state and baseline.
    setSlotPresetAndBaseline (target, getSlotPresetKey (source), isSlotDirty (source), slotHasBaseline (source), values);
    return true;
}

bool VantorelliAudioProcessor::resetSlotToDefault (int slot)
{
    const juce::ScopedLock sl (stateLock);
    const auto s = static_cast<int> (slotIndex (slot));
    const juce::String defaultKey (PresetLibrary::defaultPresetKey);

    if (presetLibrary == nullptr)
        return false;

    const auto file = presetLibrary->resolvePresetFile (defaultKey);
    if (! file.existsAsFile())
        return false;

    // The default preset is loaded into the live parameters only long enough to capture its state
    // and baseline; the held state is put back before any check, so the live sound is restored
    // even when loading fails.
    const auto held = parameters.copyState();

    // One quiet window spans the load and the restore, so neither marks the live slot dirty.
    startQuietWindow (wholeStateQuietMs);
    const bool loaded = presetLibrary->loadPresetFile (file);
    juce::MemoryBlock blob;
    captureSlotState (blob);
    const auto baseline = encodeBaselineBlob (parameters);

    replaceParameterState (held);
    clearQuietWindow();

    // A default that did not load must not be reported as loaded, nor give the slot its key.
    if (! loaded || ! isValidSlotState (blob))
        return false;

    // For the active slot this applies the default live, after the restore above.
    if (! setSlotState (s, blob))
        return false;

    setSlotPresetKey (s, defaultKey);
    setSlotBaselineBlob (s, baseline);
    // The baseline was captured from the same loaded state as the blob, so the slot starts clean.
    setSlotDirtyMask (s, 0);
    bumpStateChangeCounter();
    notifyHostOfStateChange();
    return true;
}

bool VantorelliAudioProcessor::setSlotState (int slot, const juce::MemoryBlock& blob)
{
    const juce::ScopedLock sl (stateLock);
    const auto s = slotIndex (slot);

    // Parsing and storing again means every stored blob is one that storeSlotStateTree wrote,
    // whatever form the caller supplied.
    auto tree = parseSlotBlob (blob);
    if (! tree.isValid())
        return false;

    stripSlotOnlyProperties (tree);

    juce::MemoryBlock normalised;
    if (! storeSlotStateTree (tree, normalised))
        return false;

    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        slotState[s] = normalised;
    }

    // The active slot's stored blob is only read when the slot is left, so setting it also applies
    // it live and returns the result of that apply.
    if (isStateA.load() == (s == 0))
        return applyBlobCore (normalised);

    return true;
}

bool VantorelliAudioProcessor::getSlotState (int slot, juce::MemoryBlock& out)
{
    const juce::ScopedLock sl (stateLock);
    const auto s = slotIndex (slot);

    // The active slot is read from the live parameters, because its stored blob dates from the
    // last time it was left.
    if (isStateA.load() == (s == 0))
    {
        captureSlotState (out);
    }
    else
    {
        const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
        out = slotState[s];
    }

    // out keeps the bytes even when they fail validation; only the return value tells the caller
    // whether they are usable.
    return isValidSlotState (out);
}

void VantorelliAudioProcessor::initialiseSlotsIfNeeded()
{
    const juce::ScopedLock sl (stateLock);

    if (! slotsInitialised)
        captureBothSlots();
}

void VantorelliAudioProcessor::initialiseSlotsAtConstruction()
{
    // Unlike initialiseSlotsIfNeeded, this also clears both keys and baselines and re-baselines
    // both slots from the live values, so both start with no preset and nothing modified.
    if (! slotsInitialised)
        captureBothSlots();

    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        for (size_t s = 0; s < 2; ++s)
        {
            slotPresetKey[s] = {};
            slotBaselineBlob[s].reset();
        }
    }

    captureSlotBaseline (vantorelli::slotA);
    captureSlotBaseline (vantorelli::slotB);

    setSlotDirtyMask (vantorelli::slotA, 0);
    setSlotDirtyMask (vantorelli::slotB, 0);
}

//==============================================================================
// Preset keys and baselines

juce::MemoryBlock VantorelliAudioProcessor::encodeBaselineBlob (const juce::AudioProcessorValueTreeState& state) const
{
    return vantorelli::baseline::encode (liveTrackedValues (state));
}

void VantorelliAudioProcessor::captureSlotBaseline (int slot)
{
    // The baseline always comes from the live parameters, whichever slot it is stored for.
    const juce::ScopedLock sl (stateLock);
    const auto s = slotIndex (slot);

    startQuietWindow (baselineQuietMs);

    const auto values = liveTrackedValues (parameters);
    auto blob = vantorelli::baseline::encode (values);
    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        slotBaselineBlob[s] = std::move (blob);
    }

    // Relaxed stores are enough: parameterChanged only compares against these values and does not
    // order other data through them.
    for (size_t i = 0; i < values.size(); ++i)
        slotBaselineValues[s][i].store (values[i], std::memory_order_relaxed);

    setSlotDirtyMask (static_cast<int> (s), 0);

    clearQuietWindow();
    bumpStateChangeCounter();
}

// The blob is stored exactly as given and then decoded leniently into the atomics; whether the
// decode was complete is not reported.
void VantorelliAudioProcessor::setSlotBaselineBlob (int slot, const juce::MemoryBlock& blob)
{
    const juce::ScopedLock sl (stateLock);
    const auto s = slotIndex (slot);

    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        slotBaselineBlob[s] = blob;
    }

    decodeSlotBaselineBlob (static_cast<int> (s), blob);
    bumpStateChangeCounter();
}

juce::MemoryBlock VantorelliAudioProcessor::getSlotBaselineBlob (int slot)
{
    const juce::ScopedLock sl (stateLock);
    const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
    return slotBaselineBlob[slotIndex (slot)];
}

bool VantorelliAudioProcessor::decodeSlotBaselineBlob (int slot, const juce::MemoryBlock& blob)
{
    vantorelli::baseline::Values values;
    const bool complete = vantorelli::baseline::decodeLenient (blob, values);

    // Every value the decode produced is stored, whether or not the blob was complete.
    auto& target = slotBaselineValues[slotIndex (slot)];
    for (size_t i = 0; i < values.size(); ++i)
        target[i].store (values[i], std::memory_order_relaxed);

    return complete;
}

bool VantorelliAudioProcessor::decodeBaselineBlobStrict (const juce::MemoryBlock& blob,
                                                         float values[vantorelli::numTrackedParameters])
{
    return vantorelli::baseline::decodeStrict (blob, values);
}

void VantorelliAudioProcessor::getSlotBaselineValues (int slot, std::vector<float>& out)
{
    const juce::ScopedLock sl (stateLock);
    const auto& values = slotBaselineValues[slotIndex (slot)];

    // The vector is sized to the tracked count, so callers can hand it straight to
    // setSlotPresetAndBaseline.
    out.resize (values.size());
    for (size_t i = 0; i < values.size(); ++i)
        out[i] = values[i].load (std::memory_order_relaxed);
}

bool VantorelliAudioProcessor::slotHasBaseline (int slot)
{
    const juce::ScopedLock sl (stateLock);
    const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
    // A slot has a baseline exactly when its stored baseline blob is non-empty.
    return ! slotBaselineBlob[slotIndex (slot)].isEmpty();
}

bool VantorelliAudioProcessor::isKeyWithinBound (const juce::String& key) noexcept
{
    // The bound counts UTF-8 bytes, not characters; for example 100 two-byte characters count as
    // 200.
    return key.getNumBytesAsUTF8() <= static_cast<size_t> (maxPresetKeyBytes);
}

void VantorelliAudioProcessor::setSlotPresetKey (int slot, const juce::String& key)
{
    const juce::ScopedLock sl (stateLock);
    // A key over the bound is stored as empty rather than cut short; the counter moves only when
    // the stored key actually changes.
    const auto bounded = isKeyWithinBound (key) ? key : juce::String();
    bool changed = false;

    {
        const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
        auto& stored = slotPresetKey[slotIndex (slot)];
        changed = stored != bounded;
        stored = bounded;
    }

    if (changed)
        bumpStateChangeCounter();
}

juce::String VantorelliAudioProcessor::getSlotPresetKey (int slot)
{
    const juce::ScopedLock sl (stateLock);
    const vantorelli::ScopedSlotSpinLock spin (slotInfoSpinLock);
    return slotPresetKey[slotIndex (slot)];
}

void VantorelliAudioProcessor::setSlotPresetAndBaseline (int slot, const juce::String& key, bool dirty,
                                                         bool hasBaseline, const std::vector<float>& values)
{
    const juce::ScopedLock sl (stateLock);
    const auto s = static_cast<int> (slotIndex (slot));
    const juce::String defaultKey (PresetLibrary::defaultPresetKey);

    // The key is normalised and falls back to the default key when it is empty or names no
    // existing preset file; without a library the normalised key is kept unchecked.
    auto normalisedKey = isKeyWithinBound (key) ? PresetLibrary::normalisePresetKey (key) : juce::String();
    if (presetLibrary != nullptr
        && (normalisedKey.isEmpty() || ! presetLibrary->resolvePresetFile (normalisedKey).existsAsFile()))
        normalisedKey = defaultKey;

    setSlotPresetKey (s, normalisedKey);

    bool flag = false;
    if (hasBaseline)
    {
        // Missing or non-finite entries stay 0 and the rest are clamped to the normalised range;
        // for example 1.3 becomes 1 and NaN becomes 0.
        vantorelli::baseline::Values clamped {};
        for (size_t i = 0; i < clamped.size(); ++i)
            if (i < values.size() && std::isfinite (values[i]))
                clamped[i] = juce::jlimit (0.0f, 1.0f, values[i]);

        setSlotBaselineBlob (s, vantorelli::baseline::encode (clamped));

        // Which parameters differ does not travel with a copy: the slot's state and its new
        // baseline tell, as they tell an instance that reads them back. The copied flag stands
        // only when the slot's state cannot be read.
        const auto mask = dirtyMaskOfSlot (static_cast<size_t> (s)).value_or (dirty ? 1u : 0u);
        slotDirtyMask[static_cast<size_t> (s)].store (mask);
        flag = mask != 0;
    }
    else
    {
        // No baseline means no comparison, so the slot is marked unmodified.
        setSlotBaselineBlob (s, {});
        slotDirtyMask[static_cast<size_t> (s)].store (0u);
    }

    // The flag exchange bumps the counter only when the dirty state flips; the unconditional bump
    // after it covers the key and baseline changes.
    if (slotDirty[static_cast<size_t> (s)].exchange (flag) != flag)
        bumpStateChangeCounter();

    bumpStateChangeCounter();
    notifyHostOfStateChange();
}

//==============================================================================
// Dirty tracking

bool VantorelliAudioProcessor::isSlotDirty (int slot) const noexcept
{
    return slotDirty[slotIndex (slot)].load();
}

// Takes no lock, so it can be called with or without stateLock. slotDirty mirrors mask != 0, and
// the counter moves only when that flips.
void VantorelliAudioProcessor::setSlotDirtyMask (int slot, std::uint32_t mask)
{
    const auto s = slotIndex (slot);
    slotDirtyMask[s].store (mask);

    const bool dirty = mask != 0;
    if (slotDirty[s].exchange (dirty) != dirty)
        bumpStateChangeCounter();
}

std::uint32_t VantorelliAudioProcessor::getSlotDirtyMask (int slot) const noexcept
{
    return slotDirtyMask[slotIndex (slot)].load();
}

int VantorelliAudioProcessor::indexOfTrackedParameter (const juce::String& id) const noexcept
{
    // The stored hashes rule out most ids before any string comparison. The index returned is also
    // the parameter's bit in the 32-bit dirty masks, and -1 means the id is not tracked.
    const auto hash = id.hashCode();

    for (size_t i = 0; i < trackedIds.size(); ++i)
        if (trackedIdHashes[i] == hash && trackedIds[i] == id)
            return static_cast<int> (i);

    return -1;
}

// Non-finite values pass through unchanged, so NaN never matches anything. Whole-step ids are
// rounded and clamped to the int32 range; all others are rounded to hundredths. For example, Drive
// at 2.6 becomes 3, and 0.125 becomes 12.5 hundredths, which rounds to 0.12 under the default
// rounding mode.
double VantorelliAudioProcessor::quantiseForComparison (const juce::String& id, double x)
{
    if (! std::isfinite (x))
        return x;

    for (const auto* wholeStepId : wholeStepIds)
    {
        if (id == wholeStepId)
        {
            constexpr double lowest = std::numeric_limits<std::int32_t>::min();
            constexpr double highest = std::numeric_limits<std::int32_t>::max();
            return static_cast<double> (static_cast<std::int32_t> (juce::jlimit (lowest, highest, std::nearbyint (x))));
        }
    }

    return std::nearbyint (x * 100.0) / 100.0;
}

bool VantorelliAudioProcessor::parameterValuesMatch (const juce::String& id, float a, float b) const
{
    // Both normalised values are compared as real values in the parameter's own units. An id with
    // no parameter falls back to comparing the normalised values within 1e-6.
    if (auto* parameter = parameters.getParameter (id))
    {
        const auto& range = parameter->getNormalisableRange();
        const auto x = quantiseForComparison (id, static_cast<double> (range.convertFrom0to1 (a)));
        const auto y = quantiseForComparison (id, static_cast<double> (range.convertFrom0to1 (b)));
        return x == y;
    }

    return std::abs (a - b) <= 1.0e-6f;
}

// Runs on whatever thread changed the parameter, the audio thread included: atomics only.
void VantorelliAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Untracked ids give a null parameter and skip everything except the recompute request at the
    // end.
    const auto index = indexOfTrackedParameter (parameterID);
    auto* parameter = index >= 0 ? parameters.getParameter (parameterID) : nullptr;
    const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;

    // Recorded even inside a quiet window; only the per-bit dirty update below is suppressed
    // there.
    if (parameter != nullptr)
        hostValuesBeforeDefault.noteChange (static_cast<size_t> (index), value);

    if (! isInQuietWindow())
    {
        if (index >= 0)
        {
            // Always the active slot: the values being changed are the live ones.
            const auto s = isStateA.load (std::memory_order_relaxed) ? 0u : 1u;
            const auto i = static_cast<size_t> (index);

            const bool matches = parameterValuesMatch (parameterID, value, slotBaselineValues[s][i].load (std::memory_order_relaxed));

            const auto bit = std::uint32_t { 1 } << index;
            auto& mask = slotDirtyMask[s];
            auto previous = mask.load (std::memory_order_relaxed);
            std::uint32_t updated = 0;
            // The compare-exchange loop changes only this parameter's bit, so concurrent changes
            // to other parameters' bits are not lost.
            do
            {
                updated = matches ? (previous & ~bit) : (previous | bit);
            } while (! mask.compare_exchange_weak (previous, updated, std::memory_order_relaxed));

            const bool dirty = updated != 0;
            if (slotDirty[s].exchange (dirty) != dirty)
                bumpStateChangeCounter();
        }
    }

    // A full recompute is requested on every change, quiet window or not, for the poller to pick
    // up.
    dirtyRecomputeRequested.store (true, std::memory_order_relaxed);
    poller.setPending();
}

std::optional<std::uint32_t> VantorelliAudioProcessor::dirtyMaskOfSlot (size_t slot)
{
    const juce::ScopedLock sl (stateLock);

    // The other slot is compared as its state sets the parameters once it is live; the Bypass
    // switch is the live one in either slot.
    juce::ValueTree stored;
    // For the active slot the stored tree stays empty and the live values are compared; the other
    // slot's blob must parse, or there is no mask to give.
    if (isStateA.load() != (slot == 0))
    {
        juce::MemoryBlock blob;
        {
            const vantorelli::ScopedSlotSpinLock spin (slotStateSpinLock);
            blob = slotState[slot];
        }

        stored = parseSlotBlob (blob);
        if (! stored.isValid())
            return std::nullopt;
    }

    return dirtyMaskOf (slot, stored);
}

vantorelli::baseline::Values VantorelliAudioProcessor::valuesHeldFor (const juce::ValueTree& state, std::uint32_t fromState)
{
    // Starts from the live values and, for each index whose bit is set in fromState, substitutes
    // the value the state would leave that parameter holding.
    auto values = liveTrackedValues (parameters);
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (! vantorelli::HostValuesBeforeDefault::contains (fromState, i))
            continue;

        const auto param = state.getChildWithProperty (idProperty, trackedIds[i]);
        if (auto* parameter = parameters.getParameter (trackedIds[i]); parameter != nullptr && param.isValid())
            values[i] = normalisedHeldFor (*parameter, static_cast<float> (param.getProperty (valueProperty)));
    }

    return values;
}

std::uint32_t VantorelliAudioProcessor::dirtyMaskOf (size_t slot, const juce::ValueTree& stored)
{
    // Bypass is never stored in a slot tree, so its value always comes from the live parameter; a
    // tracked id with no parameter leaves its bit clear.
    std::uint32_t bits = 0;
    for (size_t i = 0; i < trackedIds.size(); ++i)
    {
        auto* parameter = parameters.getParameter (trackedIds[i]);
        if (parameter == nullptr)
            continue;

        auto value = parameter->getValue();
        if (const auto param = stored.getChildWithProperty (idProperty, trackedIds[i]); param.isValid())
            value = normalisedHeldFor (*parameter, static_cast<float> (param.getProperty (valueProperty)));

        if (! parameterValuesMatch (trackedIds[i], value, slotBaselineValues[slot][i].load (std::memory_order_relaxed)))
            bits |= std::uint32_t { 1 } << i;
    }

    return bits;
}

void VantorelliAudioProcessor::recomputeLiveDirtyMask()
{
    const juce::ScopedLock sl (stateLock);

    const auto s = isStateA.load() ? 0u : 1u;
    // An empty tree makes dirtyMaskOf compare every live value against the active slot's baseline.
    setSlotDirtyMask (static_cast<int> (s), dirtyMaskOf (s, {}));
}
