/*
 * Checks that one make_unique on this thread counts as exactly one allocation.
 */
#include <gtest/gtest.h>
#include "support/AllocationCounter.h"

#include <memory>

TEST (AllocationCounter, CountsAllocationsOnThisThread)
{
    quorlo::test::ScopedAllocationCount count;
    auto p = std::make_unique<int> (1);
    EXPECT_EQ (count.allocations(), 1u);
}
