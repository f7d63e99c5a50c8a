#pragma once

namespace vantorelli::test
{
// Counts the allocations, and the bytes they ask for, (operator new and the malloc family) made on the current thread while an
// instance is alive.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    long getCount() const noexcept;
    // Bytes asked for by those allocations.
    long long getBytes() const noexcept;
    // How many allocations came from code (the return address into the caller) that satisfies the
    // predicate. The first 256 calls are recorded; any beyond them count as matching.
    long countCallers (bool (*predicate) (const void* returnAddress)) const noexcept;
};

// While an instance is alive, any allocation made in a copy of this process other than the process
// itself (a child created by fork or vfork, before it runs its program) ends that copy at once with
// `exitCode`, which its parent then reads. In a forked child every lock stays as it was at the
// fork: an allocation there waits for ever on an allocator's lock that another thread held at that
// moment, as a sanitizer's allocator does, spinning. One instance at a time.
class ScopedChildAllocationTrap
{
public:
    explicit ScopedChildAllocationTrap (int exitCode) noexcept;
    ~ScopedChildAllocationTrap();
    ScopedChildAllocationTrap (const ScopedChildAllocationTrap&) = delete;
    ScopedChildAllocationTrap& operator= (const ScopedChildAllocationTrap&) = delete;
};

// Bytes of the blocks in use in the whole process, all threads and loaded libraries: each block's
// usable size as the allocator behind the counting functions reports it, one measure whether that
// allocator is C's library or a sanitizer's.
long long getHeapBytesInUse() noexcept;
} // namespace vantorelli::test
