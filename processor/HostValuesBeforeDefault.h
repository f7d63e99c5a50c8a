#pragma once

#include <juce_core/juce_core.h>

#include "common/ParameterIds.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vantorelli
{
// The tracked parameters that the host set on a new instance before its default preset was
// loaded, with the values it set. A host that inserts the plug-in and sets values (a script, its
// automation, its own parameter snapshot) does so without restoring a state; those values stand
// over the default preset. Changes made on the thread that is writing the plug-in's own values
// at that moment are not the host's. Only read by the one default-preset attempt.
//
// Noted from any thread, the audio thread included: atomics only.
class HostValuesBeforeDefault
{
public:
    // While one lives, changes on its thread are the plug-in's own.
    class OwnWrites
    {
    public:
        explicit OwnWrites (HostValuesBeforeDefault& o) noexcept
            : owner (o), previous (o.ownWriter.exchange (juce::Thread::getCurrentThreadId()))
        {
        }

        ~OwnWrites() { owner.ownWriter.store (previous); }

        OwnWrites (const OwnWrites&) = delete;
        OwnWrites& operator= (const OwnWrites&) = delete;

    private:
        HostValuesBeforeDefault& owner;
        const juce::Thread::ThreadID previous;
    };

    // `index` is the parameter's place in kTrackedParameterIds.
    void noteChange (size_t index, float normalisedValue) noexcept
    {
        if (ownWriter.load() == juce::Thread::getCurrentThreadId())
            return;

        values[index].store (normalisedValue);
        setMask.fetch_or (std::uint32_t { 1 } << index);
    }

    std::uint32_t mask() const noexcept { return setMask.load(); }
    static bool contains (std::uint32_t mask, size_t index) noexcept { return (mask >> index) & 1u; }
    float value (size_t index) const noexcept { return values[index].load(); }

private:
    std::atomic<juce::Thread::ThreadID> ownWriter { nullptr };
    std::atomic<std::uint32_t> setMask { 0 };
    std::array<std::atomic<float>, numTrackedParameters> values {};
};
} // namespace vantorelli
