#include "tests/unit/AllocationCounter.h"

#include <algorithm>
#include <cstddef>
#include <new>

// The test executables replace the global allocation functions, C's malloc family included (JUCE's
// HeapBlock allocates with malloc and realloc), so that a test can prove a piece of real-time code
// allocates nothing. Counting is per thread and only while a counter is alive. The replacements
// hand the work to glibc's own entry points; the hosting tests export them, so a plug-in loaded
// into the process allocates through them as well.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local int activeCounters = 0;
thread_local long allocationCount = 0;
thread_local long long allocatedBytes = 0;
constexpr int maxCallers = 256;
thread_local void* callers[maxCallers];

inline void count (void* caller, std::size_t size) noexcept
{
    if (activeCounters > 0)
    {
        allocatedBytes += static_cast<long long> (size);
        if (allocationCount < maxCallers)
            callers[allocationCount] = caller;
        ++allocationCount;
    }
}

#define VANTORELLI_COUNT_ALLOCATION(size) count (__builtin_return_address (0), size)

inline __attribute__ ((always_inline)) void* allocate (std::size_t size)
{
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

inline __attribute__ ((always_inline)) void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = __libc_memalign (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return __libc_malloc (size);
}

void* calloc (std::size_t numElements, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (numElements * size);
    return __libc_calloc (numElements, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free (void* p) noexcept
{
    __libc_free (p);
}
}

namespace vantorelli::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    if (activeCounters++ == 0)
    {
        allocationCount = 0;
        allocatedBytes = 0;
    }
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --activeCounters;
}

long ScopedAllocationCounter::getCount() const noexcept
{
    return allocationCount;
}

long long ScopedAllocationCounter::getBytes() const noexcept
{
    return allocatedBytes;
}

long ScopedAllocationCounter::countCallers (bool (*predicate) (const void* returnAddress)) const noexcept
{
    // Calls beyond the recorded ones count as matching.
    long matching = std::max (0L, allocationCount - maxCallers);
    for (long i = 0; i < std::min (allocationCount, static_cast<long> (maxCallers)); ++i)
        if (predicate (callers[i]))
            ++matching;
    return matching;
}
} // namespace vantorelli::test

void* operator new (std::size_t size) { VANTORELLI_COUNT_ALLOCATION (size); return allocate (size); }
void* operator new[] (std::size_t size) { VANTORELLI_COUNT_ALLOCATION (size); return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { VANTORELLI_COUNT_ALLOCATION (size); return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { VANTORELLI_COUNT_ALLOCATION (size); return allocateAligned (size, alignment); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { __libc_free (p); }
