#include "tests/unit/AllocationCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <new>
#include <sched.h>
#include <sys/auxv.h>
#include <unistd.h>

// The test executables replace the global allocation functions, C's malloc family included (JUCE's
// HeapBlock allocates with malloc and realloc), so that a test can prove a piece of real-time code
// allocates nothing. Counting is per thread and only while a counter is alive. The replacements hand
// the work to the allocator the process really has, the next definition after this executable's (C's
// library, or a sanitizer's runtime, which must see every block), and operator new/delete go to the
// same malloc family, so whatever is allocated reaches the allocator that frees it. The hosting tests
// export the replacements, so a plug-in loaded into the process allocates through them as well.
// Across all threads they also keep the bytes in use, as the real allocator measures its blocks, so
// a test sees the heap's growth the same way whether C's library or a sanitizer's runtime serves it.
namespace
{
thread_local int activeCounters = 0;
thread_local long allocationCount = 0;
thread_local long long allocatedBytes = 0;
constexpr int maxCallers = 256;
thread_local void* callers[maxCallers];

// The process that armed the child allocation trap (0: none), and the code a trapped child exits with.
std::atomic<pid_t> trapOwner { 0 };
std::atomic<int> trapExitCode { 0 };

inline void count (void* caller, std::size_t size) noexcept
{
    if (const auto owner = trapOwner.load (std::memory_order_relaxed); owner != 0 && ::getpid() != owner)
        ::_exit (trapExitCode.load (std::memory_order_relaxed));

    if (activeCounters > 0)
    {
        allocatedBytes += static_cast<long long> (size);
        if (allocationCount < maxCallers)
            callers[allocationCount] = caller;
        ++allocationCount;
    }
}

#define VANTORELLI_COUNT_ALLOCATION(size) count (__builtin_return_address (0), size)

struct RealAllocator
{
    void* (*malloc) (std::size_t);
    void* (*calloc) (std::size_t, std::size_t);
    void* (*realloc) (void*, std::size_t);
    void* (*aligned_alloc) (std::size_t, std::size_t);
    void* (*memalign) (std::size_t, std::size_t);
    int (*posix_memalign) (void**, std::size_t, std::size_t);
    void (*free) (void*);
};

RealAllocator realAllocator {};
std::atomic<int> resolution { 0 }; // 0 not yet, 1 under way, 2 done
thread_local bool resolvingHere = false;

// Looking the functions up may itself allocate; those few blocks come from here and are never freed.
alignas (std::max_align_t) char bootstrapArena[8192];
std::atomic<std::size_t> bootstrapUsed { 0 };

void* bootstrapAllocate (std::size_t size) noexcept
{
    constexpr std::size_t grain = alignof (std::max_align_t);
    const auto rounded = (std::max<std::size_t> (size, 1) + grain - 1) / grain * grain;
    const auto offset = bootstrapUsed.fetch_add (rounded);
    return offset + rounded <= sizeof (bootstrapArena) ? bootstrapArena + offset : nullptr;
}

bool isBootstrapBlock (const void* p) noexcept
{
    const auto* c = static_cast<const char*> (p);
    return c >= bootstrapArena && c < bootstrapArena + sizeof (bootstrapArena);
}

std::atomic<long long> bytesInUse { 0 };

// A sanitizer's runtime measures the blocks of its allocator, but only once it has started: while it
// starts it allocates through these functions before it can answer questions about a block. It has
// started when the executable's own initialisation runs; blocks from before are not counted in (the
// few of them freed later are counted out). Blocks of its start-up pool are not its allocator's and
// count nothing. In a plain build these functions are absent and C's library measures every block.
extern "C" int __sanitizer_get_ownership (const volatile void* p) __attribute__ ((weak));
extern "C" std::size_t __sanitizer_get_allocated_size (const volatile void* p) __attribute__ ((weak));

std::atomic<bool> sanitizerStarted { false };
__attribute__ ((constructor (101))) void noteSanitizerStarted() { sanitizerStarted.store (true); }

long long usableSize (void* p) noexcept
{
    if (__sanitizer_get_ownership == nullptr || __sanitizer_get_allocated_size == nullptr)
        return static_cast<long long> (malloc_usable_size (p));
    if (! sanitizerStarted.load (std::memory_order_relaxed) || __sanitizer_get_ownership (p) == 0)
        return 0;
    return static_cast<long long> (__sanitizer_get_allocated_size (p));
}

// The leak checker counts the blocks the dynamic linker allocates as reachable, since the linker
// keeps them where the checker does not look (a thread's block of a loaded library's thread-local
// variables, the search list of a library the program came with, opened again). It tells them by
// the caller of the allocation function, which these replacements now are: so they pass such blocks
// on to it as ones to leave alone, as a block it was told to ignore is also searched for pointers.
extern "C" void __lsan_ignore_object (const void* p) __attribute__ ((weak));

// The linker's code, worked out from its program headers in memory (nothing is allocated).
struct AddressRange
{
    std::uintptr_t begin = 0, end = 0;
};

AddressRange linkerCode() noexcept
{
    const auto base = static_cast<std::uintptr_t> (getauxval (AT_BASE));
    if (base == 0)
        return {};

    const auto* header = reinterpret_cast<const ElfW (Ehdr)*> (base);
    const auto* segments = reinterpret_cast<const ElfW (Phdr)*> (base + header->e_phoff);
    AddressRange range { base, base };
    for (int i = 0; i < header->e_phnum; ++i)
        if (segments[i].p_type == PT_LOAD && (segments[i].p_flags & PF_X) != 0)
            range.end = std::max<std::uintptr_t> (range.end, base + segments[i].p_vaddr + segments[i].p_memsz);
    return range;
}

void* leftAloneWhenFromTheLinker (void* p, const void* caller) noexcept
{
    if (p == nullptr || __lsan_ignore_object == nullptr || ! sanitizerStarted.load (std::memory_order_relaxed))
        return p;

    static const AddressRange linker = linkerCode();
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    if (address >= linker.begin && address < linker.end)
        __lsan_ignore_object (p);
    return p;
}

#define VANTORELLI_FROM_THE_LINKER(p) leftAloneWhenFromTheLinker (p, __builtin_return_address (0))

// Blocks of the bootstrap arena, never freed, are left out.
void* noteAllocated (void* p) noexcept
{
    if (p != nullptr && ! isBootstrapBlock (p))
        bytesInUse.fetch_add (usableSize (p), std::memory_order_relaxed);
    return p;
}

template <typename Function>
void findNext (Function& function, const char* name) noexcept
{
    function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

// The real functions, or null while this very thread is still looking them up.
const RealAllocator* real() noexcept
{
    if (resolution.load (std::memory_order_acquire) == 2)
        return &realAllocator;
    if (resolvingHere)
        return nullptr;

    int expected = 0;
    if (resolution.compare_exchange_strong (expected, 1, std::memory_order_acq_rel))
    {
        resolvingHere = true;
        findNext (realAllocator.malloc, "malloc");
        findNext (realAllocator.calloc, "calloc");
        findNext (realAllocator.realloc, "realloc");
        findNext (realAllocator.aligned_alloc, "aligned_alloc");
        findNext (realAllocator.memalign, "memalign");
        findNext (realAllocator.posix_memalign, "posix_memalign");
        findNext (realAllocator.free, "free");
        resolvingHere = false;
        resolution.store (2, std::memory_order_release);
    }
    while (resolution.load (std::memory_order_acquire) != 2)
        sched_yield();
    return &realAllocator;
}

void* realMalloc (std::size_t size) noexcept
{
    const auto* r = real();
    return r != nullptr ? noteAllocated (r->malloc (size)) : bootstrapAllocate (size);
}

void* realAlignedMalloc (std::size_t alignment, std::size_t size) noexcept
{
    const auto* r = real();
    if (r == nullptr)
        return alignment <= alignof (std::max_align_t) ? bootstrapAllocate (size) : nullptr;
    void* p = nullptr;
    return r->posix_memalign (&p, std::max (alignment, sizeof (void*)), size) == 0 ? noteAllocated (p) : nullptr;
}

void realFree (void* p) noexcept
{
    if (p == nullptr || isBootstrapBlock (p))
        return;
    bytesInUse.fetch_sub (usableSize (p), std::memory_order_relaxed);
    real()->free (p);
}

inline __attribute__ ((always_inline)) void* allocate (std::size_t size)
{
    if (void* p = realMalloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

inline __attribute__ ((always_inline)) void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t> (alignment);
    if (void* p = realAlignedMalloc (align, size == 0 ? align : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
void* malloc (std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return VANTORELLI_FROM_THE_LINKER (realMalloc (size));
}

void* calloc (std::size_t numElements, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (numElements * size);
    const auto* r = real();
    if (r != nullptr)
        return VANTORELLI_FROM_THE_LINKER (noteAllocated (r->calloc (numElements, size)));
    // The arena is zeroed and never reused.
    return size != 0 && numElements > sizeof (bootstrapArena) / size ? nullptr : bootstrapAllocate (numElements * size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    if (! isBootstrapBlock (p))
    {
        if (const auto* r = real())
        {
            const auto before = p != nullptr ? usableSize (p) : 0;
            void* moved = r->realloc (p, size);
            // A failed realloc keeps the block; a realloc to 0 bytes may free it and return null.
            if (moved != nullptr || size == 0)
                bytesInUse.fetch_sub (before, std::memory_order_relaxed);
            return VANTORELLI_FROM_THE_LINKER (noteAllocated (moved));
        }
    }
    // A bootstrap block's size is not kept; copying up to the arena's end covers it.
    void* moved = realMalloc (size);
    if (moved != nullptr && p != nullptr)
        std::memcpy (moved, p, std::min<std::size_t> (size, static_cast<std::size_t> (bootstrapArena + sizeof (bootstrapArena) - static_cast<char*> (p))));
    return moved;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    const auto* r = real();
    return r != nullptr ? noteAllocated (r->aligned_alloc (alignment, size)) : realAlignedMalloc (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    const auto* r = real();
    return r != nullptr ? noteAllocated (r->memalign (alignment, size)) : realAlignedMalloc (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    if (const auto* r = real())
    {
        const auto error = r->posix_memalign (result, alignment, size);
        if (error == 0)
            noteAllocated (*result);
        return error;
    }
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = realAlignedMalloc (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p) noexcept
{
    realFree (p);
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

ScopedChildAllocationTrap::ScopedChildAllocationTrap (int exitCode) noexcept
{
    trapExitCode.store (exitCode, std::memory_order_relaxed);
    trapOwner.store (::getpid(), std::memory_order_seq_cst);
}

ScopedChildAllocationTrap::~ScopedChildAllocationTrap()
{
    trapOwner.store (0, std::memory_order_seq_cst);
}

long long getHeapBytesInUse() noexcept
{
    return bytesInUse.load (std::memory_order_relaxed);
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
    return realMalloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    return realMalloc (size == 0 ? 1 : size);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    const auto align = static_cast<std::size_t> (alignment);
    return realAlignedMalloc (align, size == 0 ? align : size);
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    VANTORELLI_COUNT_ALLOCATION (size);
    const auto align = static_cast<std::size_t> (alignment);
    return realAlignedMalloc (align, size == 0 ? align : size);
}

void operator delete (void* p) noexcept { realFree (p); }
void operator delete[] (void* p) noexcept { realFree (p); }
void operator delete (void* p, std::size_t) noexcept { realFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { realFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { realFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { realFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { realFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { realFree (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { realFree (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { realFree (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { realFree (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { realFree (p); }
