// The launcher itself: a program that hangs is killed at the wall-clock limit
// and fails the test instead of holding it until the suite's own timeout.

#include "RunBrassy.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(RunBrassyTest, AHungProgramIsKilledAtTheLimitAndFailsTheTest)
{
    static int exitCode = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(exitCode = RunBrassy({"/bin/sleep", "600"}, {}, 1), "still running after 1 s; killed");
    EXPECT_EQ(exitCode, -1);
    // Far below the sleep: the launcher did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
}

TEST(RunBrassyTest, AProgramThatEndsInTimeGivesItsExitCode)
{
    EXPECT_EQ(RunBrassy({"/bin/sh", "-c", "exit 3"}, {}, 60), 3);
}

}  // namespace
