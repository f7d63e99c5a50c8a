#include "tests/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// The replacement allocation functions count, and hand every block to the allocator the process
// really has: under a sanitizer that is the sanitizer's, which must own every block to check it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" int __sanitizer_get_ownership (const volatile void* p);
#define VANTORELLI_SANITIZER_ALLOCATOR 1
#endif

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
 #include <sanitizer/lsan_interface.h>
#endif

namespace vantorelli::test
{
namespace
{
struct alignas (256) OverAligned
{
    char bytes[300];
};

struct Block
{
    const char* kind;
    std::size_t alignment;
    std::function<void* ()> allocate;
    std::function<void (void*)> release;
};

void releaseWithFree (void* p) { std::free (p); }

const std::vector<Block>& everyKindOfBlock()
{
    static const std::vector<Block> blocks {
        { "malloc", alignof (std::max_align_t), [] { return std::malloc (24); }, releaseWithFree },
        { "calloc", alignof (std::max_align_t), [] { return std::calloc (3, 8); }, releaseWithFree },
        { "realloc", alignof (std::max_align_t), [] { return std::realloc (nullptr, 40); }, releaseWithFree },
        { "aligned_alloc", 128, [] { return std::aligned_alloc (128, 256); }, releaseWithFree },
        { "memalign", 512, [] { return memalign (512, 10); }, releaseWithFree },
        { "posix_memalign", 64, [] { void* p = nullptr; return posix_memalign (&p, 64, 100) == 0 ? p : nullptr; }, releaseWithFree },
        { "new", alignof (std::max_align_t), [] { return static_cast<void*> (new int (1)); },
          [] (void* p) { delete static_cast<int*> (p); } },
        { "new[]", alignof (std::max_align_t), [] { return static_cast<void*> (new int[5]); },
          [] (void* p) { delete[] static_cast<int*> (p); } },
        { "nothrow new", alignof (std::max_align_t), [] { return static_cast<void*> (new (std::nothrow) int (1)); },
          [] (void* p) { delete static_cast<int*> (p); } },
        { "over-aligned new", alignof (OverAligned), [] { return static_cast<void*> (new OverAligned()); },
          [] (void* p) { delete static_cast<OverAligned*> (p); } },
        { "over-aligned new[]", alignof (OverAligned), [] { return static_cast<void*> (new OverAligned[3]); },
          [] (void* p) { delete[] static_cast<OverAligned*> (p); } },
        { "over-aligned nothrow new", alignof (OverAligned), [] { return static_cast<void*> (new (std::nothrow) OverAligned()); },
          [] (void* p) { delete static_cast<OverAligned*> (p); } },
    };
    return blocks;
}

TEST (AllocationCounter, EveryKindOfBlockIsCountedAlignedAndFromTheProcessAllocator)
{
    for (const auto& block : everyKindOfBlock())
    {
        SCOPED_TRACE (block.kind);
        void* p = nullptr;
        long count = 0;
        {
            ScopedAllocationCounter counter;
            p = block.allocate();
            count = counter.getCount();
        }
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (count, 1);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % block.alignment, 0u);
#ifdef VANTORELLI_SANITIZER_ALLOCATOR
        EXPECT_NE (__sanitizer_get_ownership (p), 0);
#endif
        block.release (p);
    }
}

// The heap in use follows every way of taking and giving back a block, a realloc that moves one
// included, by the size the process's allocator gives the block.
TEST (AllocationCounter, HeapInUseRisesByEveryBlockAndFallsBackWhenItIsReleased)
{
    auto blocks = everyKindOfBlock();
    blocks.push_back ({ "realloc moving a block", alignof (std::max_align_t),
                        [] { return std::realloc (std::malloc (24), 1 << 20); }, releaseWithFree });

    for (const auto& block : blocks)
    {
        SCOPED_TRACE (block.kind);
        const auto before = getHeapBytesInUse();
        void* p = block.allocate();
        const auto taken = getHeapBytesInUse() - before;
        ASSERT_NE (p, nullptr);
        const auto size = static_cast<long long> (malloc_usable_size (p));
        block.release (p);
        EXPECT_EQ (taken, size);
        EXPECT_EQ (getHeapBytesInUse(), before);
    }
}

// With the child allocation trap armed, a forked child that allocates ends at once with its code,
// whichever way it allocates, while this process allocates as before.
TEST (AllocationCounter, TheChildAllocationTrapEndsAForkedChildThatAllocates)
{
    constexpr int trapped = 97;
    const ScopedChildAllocationTrap trap (trapped);

    for (const auto& block : everyKindOfBlock())
    {
        SCOPED_TRACE (block.kind);
        void* here = block.allocate();
        ASSERT_NE (here, nullptr);
        block.release (here);

        const auto child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            (void) block.allocate();
            ::_exit (0);
        }

        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), trapped);
    }
}

// The sanitizer sees the heap through the replacements: a write past a block is reported.
TEST (AllocationCounterDeathTest, HeapOverflowIsReported)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "needs the AddressSanitizer build";
#else
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (
        {
            auto* volatile bytes = static_cast<char*> (std::malloc (16));
            bytes[16] = 1;
            std::free (bytes);
        },
        "heap-buffer-overflow");
#endif
}

// The leak checker takes the blocks the dynamic linker allocates as reachable, the replacements
// standing between the two: the first dlopen of a library the program came with makes the linker
// file a search list for it where the checker does not look.
TEST (AllocationCounterDeathTest, TheDynamicLinkersBlocksAreNoLeak)
{
#ifndef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "needs the AddressSanitizer build";
#else
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            // A fresh process, in which nothing has opened the maths library by name.
            (void) dlopen ("libm.so.6", RTLD_LAZY | RTLD_NOLOAD);
            std::_Exit (__lsan_do_recoverable_leak_check() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
#endif
}
} // namespace
} // namespace vantorelli::test
