/*
 * Checks that parallelFor, given 64 as its last argument, calls each index exactly once for counts
 * of 0, 5 and 1000. When some calls throw, every index still runs and the error surfaces only
 * after all calls end.
 */
#include "core/common/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace pw;

TEST(ParallelFor, CallsEachIndexOnceAndReportsAFailureAfterAllCallsEnded)
{
    for (const std::size_t count : {0, 5, 1000}) {
        std::vector<std::atomic<int>> calls(count);
        parallelFor(count, [&](std::size_t i) { ++calls[i]; }, 64);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i], 1) << i << " of " << count;
    }

    std::vector<std::atomic<int>> calls(1000);
    EXPECT_THROW(parallelFor(
                     calls.size(),
                     [&](std::size_t i) {
                         ++calls[i];
                         // Ten indices throw, yet every counter must still reach exactly 1.
                         if (i % 100 == 42)
                             throw std::runtime_error("failed");
                     },
                     64),
                 std::runtime_error);
    for (const auto& call : calls)
        EXPECT_EQ(call, 1); // the others still ran
}
