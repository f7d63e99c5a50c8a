/*
 * Writes and reads the baseline blob holding the tracked parameters' normalised values. encode
 * writes a header and one entry per tracked ID. Both decoders read the same header, pull entries
 * through readEntry and map each ID to its slot with indexOfTrackedId, skipping IDs the table
 * lacks. decodeLenient keeps what it read before any damage; decodeStrict also demands a count the
 * size can hold, agreeing repeats and no trailing bytes.
 */
#include "processor/BaselineBlob.h"

#include <cmath>
#include <cstring>

namespace vantorelli::baseline
{
namespace
{
    struct Entry
    {
        juce::String id;
        float value = 0.0f;
    };

    // Reads one entry; false at the first damaged one (length out of range, short data, a
    // value that is not finite).
    bool readEntry (juce::MemoryInputStream& in, Entry& entry)
    {
        if (in.getNumBytesRemaining() < 2)
            return false;

        // The length is read unsigned, so a stored 0xFFFF becomes 65535 and is refused rather than
        // going negative; the check wants the id plus the four-byte float still unread.
        const auto length = static_cast<int> (static_cast<juce::uint16> (in.readShort()));
        if (length < 1 || length > maxIdLength || in.getNumBytesRemaining() < length + 4)
            return false;

        char id[maxIdLength] {};
        in.read (id, length);
        entry.id = juce::String::fromUTF8 (id, length);
        entry.value = in.readFloat();
        return std::isfinite (entry.value);
    }
} // namespace

juce::MemoryBlock encode (const Values& values)
{
    juce::MemoryOutputStream out;
    // JUCE's streams write little-endian, giving an 8-byte header: the magic, version 1 and the
    // entry count.
    out.writeInt (static_cast<int> (magic));
    out.writeShort (1);
    out.writeShort (static_cast<short> (numTrackedParameters));

    for (size_t i = 0; i < kTrackedParameterIds.size(); ++i)
    {
        const auto* id = kTrackedParameterIds[i];
        const auto length = static_cast<int> (std::strlen (id));
        out.writeShort (static_cast<short> (length));
        out.write (id, static_cast<size_t> (length));
        out.writeFloat (juce::jlimit (0.0f, 1.0f, values[i]));
    }

    return out.getMemoryBlock();
}

int indexOfTrackedId (const juce::String& id) noexcept
{
    for (size_t i = 0; i < kTrackedParameterIds.size(); ++i)
        if (id == kTrackedParameterIds[i])
            return static_cast<int> (i);

    return -1;
}

bool decodeLenient (const juce::MemoryBlock& blob, Values& values)
{
    values.fill (0.0f);

    if (blob.getSize() < 12)
        return false;

    juce::MemoryInputStream in (blob, false);
    const auto readMagic = static_cast<juce::uint32> (in.readInt());
    in.readShort(); // version: any
    const auto count = static_cast<int> (static_cast<juce::uint16> (in.readShort()));

    if (readMagic != magic || count == 0)
        return false;

    for (int n = 0; n < count; ++n)
    {
        Entry entry;
        if (! readEntry (in, entry))
            return false;

        // Unknown IDs are skipped, and a repeated ID overwrites the earlier value, so the last one
        // wins.
        if (const auto index = indexOfTrackedId (entry.id); index >= 0)
            values[static_cast<size_t> (index)] = juce::jlimit (0.0f, 1.0f, entry.value);
    }

    return true;
}

bool decodeStrict (const juce::MemoryBlock& blob, float* values)
{
    const auto size = blob.getSize();
    if (size < 8)
        return false;

    juce::MemoryInputStream in (blob, false);
    const auto readMagic = static_cast<juce::uint32> (in.readInt());
    in.readShort(); // version: any
    // With the 8-byte header and 7-byte smallest entries, a 29-byte blob can hold at most (29 - 8)
    // / 7 = 3 entries.
    const auto count = static_cast<size_t> (static_cast<juce::uint16> (in.readShort()));

    // The smallest entry is seven bytes: a count the data cannot hold is damage.
    if (readMagic != magic || count == 0 || count > (size - 8) / 7)
        return false;

    // Records which slots have been set, so a repeat with a different clamped value fails while an
    // equal repeat is accepted.
    std::array<bool, numTrackedParameters> seen {};
    bool anyTracked = false;

    for (size_t n = 0; n < count; ++n)
    {
        Entry entry;
        if (! readEntry (in, entry))
            return false;

        const auto index = indexOfTrackedId (entry.id);
        if (index < 0)
            continue;

        const auto value = juce::jlimit (0.0f, 1.0f, entry.value);
        auto& slot = values[index];

        if (seen[static_cast<size_t> (index)] && slot != value)
            return false;

        slot = value;
        seen[static_cast<size_t> (index)] = true;
        anyTracked = true;
    }

    // True only when at least one tracked ID was read and the entries end exactly at the blob's
    // end; slots that no entry named keep the caller's values.
    return anyTracked && in.getNumBytesRemaining() == 0;
}
} // namespace vantorelli::baseline
