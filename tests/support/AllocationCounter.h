#pragma once

#include <cstddef>

namespace quorlo::test
{

/** Counts heap allocations made through operator new on the calling thread.

    Linking this file replaces the global operator new and delete of the binary, so
    tests and benchmarks can check that a piece of code does not allocate.
*/
std::size_t allocationsOnThisThread() noexcept;

/** Counts the allocations made on this thread while it exists. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept : start (allocationsOnThisThread()) {}
    std::size_t allocations() const noexcept { return allocationsOnThisThread() - start; }

private:
    std::size_t start;
};

} // namespace quorlo::test
