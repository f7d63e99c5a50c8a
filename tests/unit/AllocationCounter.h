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

// Bytes of the blocks in use in the whole process, all threads and loaded libraries: each block's
// usable size as the allocator behind the counting functions reports it, one measure whether that
// allocator is C's library or a sanitizer's.
long long getHeapBytesInUse() noexcept;
} // namespace vantorelli::test
