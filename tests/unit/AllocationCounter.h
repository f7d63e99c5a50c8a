#pragma once

#include <cstddef>

// Counts global operator new calls made on the calling thread while a ScopedAllocationCount is
// alive. Other tests, and other threads, are unaffected.
namespace vantorelli::test
{
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;

private:
    bool previous;
    std::size_t start;
};
} // namespace vantorelli::test
