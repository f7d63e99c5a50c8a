#pragma once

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
