#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <vector>

// Silence at rest: once a silent block leaves every piece of the chain's state bit-identical and
// writes a constant output, later silent blocks give the same bits without running the stages.
//
// Each stateful stage exposes the state that carries from one sample to the next through
//
//     template <typename Visitor> void visitRestState (Visitor& v) noexcept;
//
// calling, for each piece of it:
//
//     v (x)                          a value (arithmetic or enum, read or owned) that must not change
//     v.uniform (data, count[, proj]) storage written one slot per sample; at rest every slot holds the
//                                    same bits (of proj (element), when given)
//     v.position (p, size, steps)    a ring position that moves `steps` slots per host sample
//     v.counter (c, steps)           a count that grows by `steps` per host sample (not compared)
//     v.bound (live, capacity)       how many of a container's entries to visit: the live ones, or the
//                                    capacity when measuring (the record is sized for the most)
//     v.evolve (f)                   state that moves on by itself at rest without changing the output:
//                                    skipping calls f (numSamples) to move it as the stage would have
//     v.history (data, length, fill, keep)
//                                    a linear history written at `fill` and folded back to its last
//                                    `keep` values when full; at rest those values are all equal
//
// The same call serves every visitor below: measuring, recording, comparing, and skipping (which
// moves positions, counters and histories as the skipped samples would have).
namespace vantorelli::rest
{
// Records the state into a byte buffer, or compares it with one recorded before.
class Recorder
{
public:
    enum class Mode { measure, capture, compare };

    // scanStorage: check every slot of uniform storage (else only its first slot is recorded).
    Recorder (Mode modeToUse, std::uint8_t* bufferToUse, std::size_t capacityToUse, bool scanStorage) noexcept
        : mode (modeToUse), buffer (bufferToUse), capacity (capacityToUse), scan (scanStorage)
    {
    }

    template <typename T>
    void operator() (const T& x) noexcept
    {
        static_assert (std::is_arithmetic_v<T> || std::is_enum_v<T>);
        bytes (&x, sizeof (T));
    }

    template <typename T>
    void uniform (const T* data, std::size_t count) noexcept
    {
        uniform (data, count, [] (const T& x) { return x; });
    }

    template <typename T, typename Projection>
    void uniform (const T* data, std::size_t count, Projection proj) noexcept
    {
        using Value = decltype (proj (data[0]));
        const Value first = count > 0 ? proj (data[0]) : Value {};
        if (scan && mode != Mode::measure)
            for (std::size_t i = 1; i < count; ++i)
            {
                const Value x = proj (data[i]);
                if (std::memcmp (&x, &first, sizeof (Value)) != 0)
                {
                    settled = false;
                    break;
                }
            }
        (*this) (first);
    }

    template <typename P>
    void position (P&, std::size_t, int) noexcept {}

    template <typename C>
    void counter (C&, int) noexcept {}

    template <typename F>
    void evolve (F&&) noexcept {}

    template <typename N>
    N bound (N live, N most) const noexcept
    {
        return mode == Mode::measure ? most : live;
    }

    template <typename T>
    void history (T* data, int, int& fill, int keep) noexcept
    {
        uniform (data + fill - keep, static_cast<std::size_t> (keep));
    }

    std::size_t size() const noexcept { return used; }

    // Capture: the state fitted and is at rest (uniform storage uniform). Compare: it also equals the
    // recorded state, bit for bit.
    bool isSettled() const noexcept { return settled && used <= capacity; }

private:
    void bytes (const void* p, std::size_t n) noexcept
    {
        if (mode != Mode::measure && used + n <= capacity)
        {
            if (mode == Mode::capture)
                std::memcpy (buffer + used, p, n);
            else if (std::memcmp (buffer + used, p, n) != 0)
                settled = false;
        }
        used += n;
    }

    Mode mode;
    std::uint8_t* buffer;
    std::size_t capacity;
    bool scan;
    std::size_t used = 0;
    bool settled = true;
};

// Moves the state on by numSamples silent host samples at rest: positions, counters and histories
// advance as the stages would have advanced them; values and uniform storage stay as they are.
class Skipper
{
public:
    explicit Skipper (int numSamples) noexcept : n (static_cast<std::uint64_t> (numSamples)) {}

    template <typename T>
    void operator() (const T&) noexcept {}

    template <typename T>
    void uniform (const T*, std::size_t) noexcept {}

    template <typename T, typename Projection>
    void uniform (const T*, std::size_t, Projection) noexcept {}

    template <typename P>
    void position (P& p, std::size_t size, int steps) noexcept
    {
        if (size > 0)
            p = static_cast<P> ((static_cast<std::uint64_t> (p) + n * static_cast<std::uint64_t> (steps)) % size);
    }

    template <typename C>
    void counter (C& c, int steps) noexcept
    {
        c = static_cast<C> (c + static_cast<C> (n * static_cast<std::uint64_t> (steps)));
    }

    template <typename F>
    void evolve (F&& f) noexcept
    {
        f (static_cast<int> (n));
    }

    template <typename N>
    N bound (N live, N) const noexcept
    {
        return live;
    }

    // Moves the write position on by n, folding back as the stage does when the history fills, and
    // leaves the resting value in the `keep` slots before it: the only ones the stage reads again
    // (the slots before them are overwritten before any read, as on the full path).
    template <typename T>
    void history (T* data, int length, int& fill, int keep) noexcept
    {
        const T value = data[fill - 1];
        const auto span = static_cast<std::uint64_t> (length - keep);
        fill = keep + static_cast<int> ((static_cast<std::uint64_t> (fill - keep) + n) % span);
        std::fill (data + fill - keep, data + fill, value);
    }

private:
    std::uint64_t n;
};
} // namespace vantorelli::rest

namespace vantorelli
{
// The bookkeeping of the rest point for a chain that provides visitRestState: the state before a
// silent block, the state after it, the constant output it wrote and the block lengths for which
// the rest point is proven. Buffers are sized by prepare; nothing else allocates.
class SilenceAtRest
{
public:
    // Allocates: stateBytes from a measuring visit of the prepared chain, controlBytes the leading
    // part of it that the chain's visitControlState covers.
    void prepare (std::size_t stateBytes, std::size_t controlBytes, int numChannels);

    void setEnabled (bool shouldBeEnabled) noexcept
    {
        enabled = shouldBeEnabled;
        leave();
    }
    bool isEnabled() const noexcept { return enabled; }

    // Forgets the rest point and any block being watched: something changed the state from outside.
    void leave() noexcept
    {
        atRest = false;
        watching = false;
        period = 0;
        watchInterval = 1;
        watchCountdown = 0;
    }

    // Whether to watch this silent block. A chain still settling is watched less often (every
    // second, fourth, ... up to every 32nd block), so that a chain that never settles pays little.
    bool isDueForWatching() noexcept
    {
        if (watchCountdown > 0)
        {
            --watchCountdown;
            return false;
        }
        return true;
    }

    bool isAtRest() const noexcept { return atRest; }
    bool isWatching() const noexcept { return watching; }

    // The rest point holds for blocks whose length is a multiple of every length it was proven with
    // (a state that repeats after each of them repeats after their greatest common divisor).
    bool coversLength (int numSamples) const noexcept { return atRest && period > 0 && numSamples % period == 0; }

    // Every sample of every channel is +0.
    static bool isExactlySilent (const juce::AudioBuffer<float>& block) noexcept;

    // Records the state before a silent block the chain is about to run in full.
    template <typename Chain>
    void watch (Chain& chain) noexcept
    {
        rest::Recorder recorder (rest::Recorder::Mode::capture, before.data(), before.size(), true);
        chain.visitRestState (recorder);
        watching = recorder.isSettled();
        if (! watching)
            backOff();
    }

    // After the watched block ran in full: enters (or keeps) the rest point when the state came back
    // bit for bit and every channel of the output is one constant. Otherwise leaves it.
    template <typename Chain>
    void confirm (Chain& chain, const juce::AudioBuffer<float>& output) noexcept
    {
        if (! watching)
        {
            if (atRest)
                leave();
            return;
        }
        watching = false;

        rest::Recorder recorder (rest::Recorder::Mode::compare, before.data(), before.size(), true);
        chain.visitRestState (recorder);
        if (! recorder.isSettled() || ! holdConstantOutput (output))
            return backOff();

        std::swap (before, restState);
        const int n = output.getNumSamples();
        period = atRest ? std::gcd (period, n) : n;
        atRest = true;
        watchInterval = 1;
    }

    // At rest, after the frame's own parameter reads: the controls still equal those of the rest
    // point. The stages' state is not compared again: only the stages write it, and they do not run
    // at rest (a reset leaves the rest point).
    template <typename Chain>
    bool stillAtRest (Chain& chain) noexcept
    {
        rest::Recorder recorder (rest::Recorder::Mode::compare, restState.data(), controlBytes, false);
        chain.visitControlState (recorder);
        if (! recorder.isSettled())
            leave();
        return atRest;
    }

    // Writes the rest output and moves the state on by the block's length.
    template <typename Chain>
    void answer (Chain& chain, juce::AudioBuffer<float>& block) noexcept
    {
        const int n = block.getNumSamples();
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), restOutput[(size_t) ch], n);
        rest::Skipper skipper (n);
        chain.visitStageState (skipper);
    }

    // The peaks the meters showed for a block at rest, as the mix computes them.
    const float (&getRestPeaks() const noexcept)[2] { return restPeaks; }

private:
    // The state is still moving: leave, and wait longer before watching again.
    void backOff() noexcept
    {
        const int interval = std::min (32, 2 * watchInterval);
        leave();
        watchInterval = watchCountdown = interval;
    }

    bool holdConstantOutput (const juce::AudioBuffer<float>& output) noexcept;

    std::vector<std::uint8_t> before, restState;
    std::size_t controlBytes = 0;
    std::vector<float> restOutput;
    float restPeaks[2] {};
    int period = 0;
    int watchInterval = 1, watchCountdown = 0;
    bool enabled = true;
    bool atRest = false;
    bool watching = false;
};
} // namespace vantorelli
