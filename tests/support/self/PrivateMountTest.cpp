#include "support/PrivateMount.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

namespace {

// What a check in the namespace reported, or why the case is skipped.
#define RUN_OR_SKIP(result, check)                                       \
    const PrivateMount::Result result = PrivateMount::run({}, check);    \
    if (!result.ran)                                                     \
        GTEST_SKIP() << "no private mount namespace here: " << result.skipReason

TEST(PrivateMount, ACheckThatHeldOrFailedIsReportedAsItSaid)
{
    RUN_OR_SKIP(held, [] { return std::string(); });
    EXPECT_EQ(held.failure, "");
    RUN_OR_SKIP(failed, [] { return std::string("the folder was not there"); });
    EXPECT_EQ(failed.failure, "the folder was not there");
}

TEST(PrivateMount, AChildThatEndsWithoutItsReportNeverPasses)
{
    // As a runtime that refuses to start threads in a forked child ends it.
    RUN_OR_SKIP(exited, [] () -> std::string { ::_exit(66); });
    EXPECT_EQ(exited.failure, "the check exited with status 66");
    // The status the child uses to say no namespace could be had, but without saying why.
    RUN_OR_SKIP(unexplained, [] () -> std::string { ::_exit(2); });
    EXPECT_EQ(unexplained.failure, "the check exited with status 2");
    RUN_OR_SKIP(killed, [] () -> std::string {
        ::kill(::getpid(), SIGKILL);
        return "still alive";
    });
    EXPECT_EQ(killed.failure, "the check ended abnormally");
}

TEST(PrivateMount, ACheckThatThrowsFailsWithWhatItThrew)
{
    RUN_OR_SKIP(threw, [] () -> std::string { throw std::runtime_error("no such cache"); });
    EXPECT_EQ(threw.failure, "the check threw: no such cache");
}

} // namespace
