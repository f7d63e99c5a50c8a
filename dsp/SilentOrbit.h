#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vantorelli
{
// A state that one fixed step moves round a cycle: a filter fed exact zeros whose state circles for
// ever near the flush-to-zero threshold instead of reaching a fixed point. Moved on by n steps, the
// state first runs step by step while the cycle is searched for (Brent's method, anchors at most
// maxCycle steps apart, a snapshot every `spacing` steps from the anchor). Once the state comes back
// to its anchor, moving on is only a phase count; resume rebuilds the state from the nearest
// snapshot (fewer than `spacing` steps), bit for bit what running every step would have given.
// A cycle longer than maxCycle is never found, and the state keeps running step by step.
//
// State: trivially copyable and without padding (it is compared byte for byte). Nothing allocates.
template <typename State, int maxSnapshots = 128, int spacing = 512>
class SilentOrbit
{
    static_assert (std::is_trivially_copyable_v<State>, "the state is copied and compared byte for byte");

public:
    static constexpr std::int64_t maxCycle = std::int64_t { maxSnapshots } * spacing;

    // Someone else moved or replaced the state (a reset, other input, new coefficients): what was
    // learnt of its cycle no longer applies. The caller has resumed first if a phase was pending.
    void forget() noexcept
    {
        searching = false;
        cycle = 0;
        phase = 0;
        pending = false;
    }

    // Moves the state on by n steps; `step (State&)` runs one.
    template <typename Step>
    void advance (State& s, std::int64_t n, Step&& step) noexcept
    {
        while (n > 0 && cycle == 0)
        {
            if (! searching)
            {
                anchor = s;
                power = 1;
                sinceAnchor = 0;
                searching = true;
            }

            if (sinceAnchor % spacing == 0)
                snapshots[static_cast<std::size_t> (sinceAnchor / spacing)] = s;
            step (s);
            ++sinceAnchor;
            --n;

            if (std::memcmp (&s, &anchor, sizeof (State)) == 0)
            {
                cycle = sinceAnchor;
                phase = 0;
                searching = false;
            }
            else if (sinceAnchor == power)
            {
                anchor = s;
                power = std::min (2 * power, maxCycle);
                sinceAnchor = 0;
            }
        }

        if (cycle > 0 && n > 0)
        {
            phase = (phase + n) % cycle;
            pending = true;
        }
    }

    // The state is about to be read or moved by other means: brings it to where the skipped steps
    // left it, and forgets the cycle.
    template <typename Step>
    void resume (State& s, Step&& step) noexcept
    {
        if (pending)
        {
            s = snapshots[static_cast<std::size_t> (phase / spacing)];
            for (auto k = phase % spacing; k > 0; --k)
                step (s);
        }
        forget();
    }

    bool knowsCycle() const noexcept { return cycle > 0; }
    std::int64_t getCycleLength() const noexcept { return cycle; }
    // Steps are owed to the state: it must be resumed before anything else reads it.
    bool isPending() const noexcept { return pending; }

private:
    std::array<State, maxSnapshots> snapshots {};
    State anchor {};
    std::int64_t power = 1, sinceAnchor = 0;
    std::int64_t cycle = 0, phase = 0;
    bool searching = false;
    bool pending = false;
};
} // namespace vantorelli
