#include "runtime/bench/figure.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace wemb_bench;

// A benchmark that ran to its end says by its exit whether a figure missed its aim, apart from a failure
// of its own. Each test runs in a process of its own, so no other figure has been counted.
TEST(Figure, TheExitStatusTellsAMissedAimFromAFailure) {
    ASSERT_EQ(missed_figures(), 0);
    EXPECT_TRUE(figure("under a ceiling", 1, "ms", 2));
    EXPECT_TRUE(figure("on a ceiling", 2, "ms", 2));
    EXPECT_TRUE(figure("over a floor", 5, "", 4, Aim::AtLeast));
    reading("without an aim", 1e9, "ms");
    EXPECT_EQ(exit_status(), 0) << "met figures and readings";
    EXPECT_EQ(exit_status(1), 1) << "the program's own failure";

    EXPECT_FALSE(figure("under a floor", 3, "", 4, Aim::AtLeast));
    EXPECT_FALSE(figure("never taken", NAN, "ms", 2));
    EXPECT_EQ(missed_figures(), 2);
    EXPECT_EQ(exit_status(), missed_status);
    EXPECT_NE(missed_status, 1) << "a missed aim is told apart from a failure";
    EXPECT_EQ(exit_status(2), 2) << "a failure after a missed aim stays a failure";
    EXPECT_TRUE(figure("met after a miss", 1, "ms", 2));
    EXPECT_EQ(exit_status(), missed_status) << "a later met figure does not undo the miss";
}

} // namespace
