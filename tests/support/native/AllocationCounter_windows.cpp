#include "support/AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

// Windows' C library lives in a DLL whose malloc cannot be replaced from here, so on Windows
// only the global operator new is counted (which this replaces): allocations through malloc,
// calloc, realloc and JUCE's HeapBlock go unseen.

namespace
{
thread_local std::size_t allocationCount = 0;

void* allocate (std::size_t size)
{
    ++allocationCount;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    ++allocationCount;

    if (void* p = _aligned_malloc (size == 0 ? 1 : size, static_cast<std::size_t> (alignment)))
        return p;

    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept { _aligned_free (p); }
} // namespace

std::size_t quorlo::test::allocationsOnThisThread() noexcept { return allocationCount; }

#include "support/ReplacedOperatorNew.h"
