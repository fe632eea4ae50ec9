/*
 * Checks that ScopedAllocationCount counts each heap allocation made on its own thread while it
 * lives, whichever call made it. Each case allocates once and frees once through keep, so a count
 * of exactly one shows the allocation was seen and the free was not counted.
 */
#include <gtest/gtest.h>
#include "support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

namespace
{
// Every pointer passes through here, so the compiler cannot drop an allocation it sees freed unused.
void* volatile sink = nullptr;

// Returns the pointer read back from the volatile sink, so the result depends on the store and the
// allocation cannot be left out.
void* keep (void* p) { sink = p; return sink; }

// An alignment of 64 exceeds the usual default new alignment, so new Aligned() goes through the
// align_val_t form of operator new.
struct alignas (64) Aligned { char bytes[64]; };
} // namespace

TEST (AllocationCounter, CountsEveryWayOfAllocating)
{
    struct Case { const char* what; std::function<void()> allocateAndFree; };

    const Case cases[] = {
        { "malloc", [] { std::free (keep (std::malloc (16))); } },
        { "calloc", [] { std::free (keep (std::calloc (4, 16))); } },
        { "realloc of nothing", [] { std::free (keep (std::realloc (nullptr, 16))); } },
        { "new", [] { delete static_cast<int*> (keep (new int (1))); } },
        { "new[]", [] { delete[] static_cast<int*> (keep (new int[8])); } },
        { "nothrow new", [] { delete static_cast<int*> (keep (new (std::nothrow) int (1))); } },
        { "aligned new", [] { delete static_cast<Aligned*> (keep (new Aligned())); } },
        { "juce::HeapBlock", [] { juce::HeapBlock<float> block (256, true); keep (block.get()); } },
    };

    for (const auto& c : cases)
    {
        quorlo::test::ScopedAllocationCount count;
        c.allocateAndFree();
        EXPECT_EQ (count.allocations(), 1u) << c.what;
    }
}

TEST (AllocationCounter, CountsAGrowingReallocAndNoFree)
{
    void* p = keep (std::malloc (16));

    quorlo::test::ScopedAllocationCount count;
    // Growing the block from 16 bytes to 1 MiB counts as one allocation, and the later free adds
    // nothing.
    p = keep (std::realloc (p, 1 << 20));
    EXPECT_EQ (count.allocations(), 1u);

    std::free (p);
    EXPECT_EQ (count.allocations(), 1u);
}

TEST (AllocationCounter, IgnoresOtherThreads)
{
    std::atomic<bool> go { false };
    std::size_t countedThere = 0;

    std::thread other ([&go, &countedThere]
    {
        while (! go.load())
            std::this_thread::yield();

        quorlo::test::ScopedAllocationCount there;
        std::free (keep (std::malloc (16)));
        countedThere = there.allocations();
    });

    // The count starts before go is set, so it spans the other thread's whole malloc and free. The
    // zero below shows that counts are kept per thread. join also makes countedThere visible here.
    quorlo::test::ScopedAllocationCount count;   // from here on only the other thread allocates
    go = true;
    other.join();

    EXPECT_EQ (countedThere, 1u);
    EXPECT_EQ (count.allocations(), 0u);
}
