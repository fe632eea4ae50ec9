#pragma once

#include <cstddef>

namespace quorlo::test
{

/** Counts the heap allocations made on the calling thread.

    Linking this file into a binary makes it count every call to malloc, calloc, realloc,
    aligned_alloc and the global operator new (which it replaces and routes through those), so
    tests and benchmarks can check that a piece of code does not allocate, JUCE's HeapBlock
    and the C library's own allocations included.

    In a plain build it replaces those C functions and hands them on to the C library's
    allocator. Under AddressSanitizer or ThreadSanitizer, which replace malloc themselves, it
    counts through the sanitizer's allocation hook instead, which sees the same calls, except
    that ThreadSanitizer's misses aligned_alloc called directly (the aligned operator new still
    counts).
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
