/*
 * Tests the retry delay: each next() wait must lie between half and all of a step that doubles up
 * to the longest wait, reset() must restart the sequence, and separately built instances must not
 * all choose the same first wait.
 */
#include "core/common/backoff.h"

#include <gtest/gtest.h>

#include <set>

using namespace std::chrono_literals;

TEST(Backoff, WaitsDoubleUpToTheLongestAndStartOverAfterAReset)
{
    pw::Backoff backoff(1000ms, 5000ms);
    // With 1000 ms to start and a 5000 ms cap, the ceilings run 1000, 2000, 4000 and then stay at
    // 5000.
    const std::chrono::milliseconds steps[] = {1000ms, 2000ms, 4000ms, 5000ms, 5000ms, 5000ms};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto step : steps) {
            const auto wait = backoff.next();
            EXPECT_LE(wait, step);
            EXPECT_GE(wait, step / 2);
        }
        backoff.reset();
    }
}

TEST(Backoff, DevicesCutOffTogetherDoNotAllComeBackAtTheSameMoment)
{
    std::set<long long> firstWaits;
    for (int device = 0; device < 20; ++device)
        firstWaits.insert(pw::Backoff(1000ms, 5000ms).next().count());
    EXPECT_GT(firstWaits.size(), 1u);
}
