#pragma once

// Functions that run only where wideKernelsAvailable() held, compiled for that CPU: the same
// operations in the same order, with the shorter three-operand encodings (AVX2 alone brings no
// FMA, so nothing is contracted). What they inline is compiled so too; what they call is not.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define VANTORELLI_AVX2_ENCODED __attribute__ ((target ("avx2")))
#else
 #define VANTORELLI_AVX2_ENCODED
#endif

// For what such a function runs (a lambda in its body, a helper): inlined, so that it is compiled as
// the function is.
#if defined(__GNUC__) || defined(__clang__)
 #define VANTORELLI_ALWAYS_INLINE __attribute__ ((always_inline))
#else
 #define VANTORELLI_ALWAYS_INLINE
#endif

namespace vantorelli
{
// Whether the x86-64-v3 (AVX2) kernels may run: the CPU has AVX2 and nothing has ruled them out.
// Read when the chain prepares, so a kernel choice holds for the whole of a preparation.
bool wideKernelsAvailable() noexcept;

// Whether this CPU has AVX2 at all.
bool cpuHasAvx2() noexcept;

// Tests: rule the wide kernels out (false) or allow them again, for the next preparation.
void allowWideKernels (bool allowed) noexcept;
} // namespace vantorelli
