/*
 * Reports whether the AVX2 kernels may run: a compiler builtin checks the CPU, and a process-wide
 * relaxed flag, on by default, can rule them out.
 */
#include "dsp/CpuFeatures.h"

#include <atomic>

namespace vantorelli
{
namespace
{
std::atomic<bool> wideKernelsAllowed { true };
}

bool cpuHasAvx2() noexcept
{
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

bool wideKernelsAvailable() noexcept
{
    return cpuHasAvx2() && wideKernelsAllowed.load (std::memory_order_relaxed);
}

void allowWideKernels (bool allowed) noexcept
{
    wideKernelsAllowed.store (allowed, std::memory_order_relaxed);
}
} // namespace vantorelli
