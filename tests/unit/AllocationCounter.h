#pragma once

namespace vantorelli::test
{
// Counts operator new calls made on the current thread while an instance is alive.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();
    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    long getCount() const noexcept;
};
} // namespace vantorelli::test
