/*
 * Checks that ProcessIdentity reads a process's start time, owner, executable and kernel-thread
 * flag, and that ProcessSignaller signals a process only while that identity still matches it.
 * ProcFixture writes a fake proc tree for the reading test. The signal tests start real children
 * with ChildProcess and read their identities from the live system. signal returns nullopt when it
 * sent the signal and otherwise a text saying why it did not.
 */
#include "platform/ProcessSignaller.h"

#include "support/ChildProcess.h"
#include "support/ProcFixture.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(ProcessIdentity, ReadsWhatNamesAProcess)
{
    ProcFixture proc;
    // These fields are written into the fake tree so that reading it back can be compared with
    // them.
    auto upgraded = ProcFixture::process(300, "editor");
    upgraded.startTicks = 4242;
    upgraded.uid = 1000;
    // The " (deleted)" suffix on the executable link is expected to be stripped when read.
    upgraded.executable = "/usr/bin/editor (deleted)";
    proc.writeProcess(upgraded);
    // A kernel thread: PF_KTHREAD in the flags, no executable.
    proc.write("proc/2/stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 3 0 0 1\n");
    // The Uid line gives the owner, and with no executable link the kernel thread's executable is
    // empty.
    proc.write("proc/2/status", "Name:\tkthreadd\nUid:\t0\t0\t0\t0\n");

    const auto identity = ProcessIdentity::read(300, proc.root());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->startTicks, 4242u);
    EXPECT_EQ(identity->uid, 1000u);
    EXPECT_EQ(identity->executable, "/usr/bin/editor");
    EXPECT_FALSE(identity->isKernelThread);
    EXPECT_FALSE(identity->hasEnded);

    const auto kernel = ProcessIdentity::read(2, proc.root());
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(kernel->isKernelThread);
    EXPECT_FALSE(kernel->executable);
    // Pid 301 has no files in the tree, so reading it gives nothing.
    EXPECT_FALSE(ProcessIdentity::read(301, proc.root()));

    // The marker is removed only when it ends the text and something comes before it.
    EXPECT_EQ(ProcessIdentity::withoutDeletedMarker("/a (deleted)"), "/a");
    EXPECT_EQ(ProcessIdentity::withoutDeletedMarker(" (deleted)"), " (deleted)");
    EXPECT_EQ(ProcessIdentity::withoutDeletedMarker("/a (deleted) b"), "/a (deleted) b");
}

TEST(ProcessSignaller, SignalsOnlyTheProcessNamed)
{
    const struct {
        const char* what;
        bool force;
    } cases[] = {{.what = "quit", .force = false}, {.what = "force quit", .force = true}};
    for (const auto& c : cases) {
        // Each case needs a fresh child, since the signal ends it; force chooses SIGKILL over
        // SIGTERM.
        ChildProcess child("/bin/sleep");
        const auto identity = ProcessIdentity::read(child.pid());
        ASSERT_TRUE(identity) << c.what;
        EXPECT_EQ(ProcessSignaller::signal(*identity, c.force), std::nullopt) << c.what;
        EXPECT_EQ(child.endingSignal(), c.force ? SIGKILL : SIGTERM) << c.what;
    }
}

TEST(ProcessSignaller, LeavesAReusedPidAlone)
{
    ChildProcess child("/bin/sleep");
    auto identity = ProcessIdentity::read(child.pid());
    ASSERT_TRUE(identity);

    // The pid now names a process started at another time, by another owner or from another program.
    auto laterStart = *identity;
    laterStart.startTicks += 1;
    auto otherOwner = *identity;
    otherOwner.uid += 1;
    auto otherProgram = *identity;
    otherProgram.executable = "/usr/bin/other";
    // Each altered copy is refused with replacedText under both signals, and the child is still
    // running afterwards.
    for (const auto& named : {laterStart, otherOwner, otherProgram})
        for (const bool force : {false, true})
            EXPECT_EQ(ProcessSignaller::signal(named, force), ProcessSignaller::replacedText);
    EXPECT_TRUE(child.isRunning());
}

TEST(ProcessSignaller, ReportsAProcessThatEnded)
{
    ChildProcess zombie("/bin/sleep");
    const auto identity = ProcessIdentity::read(zombie.pid());
    ASSERT_TRUE(identity);
    // The ended but unreaped child still has its pid, yet signal reports endedText, both before
    // and after the reap.
    zombie.endWithoutReaping();
    EXPECT_EQ(ProcessSignaller::signal(*identity, false), ProcessSignaller::endedText);
    zombie.reap();
    EXPECT_EQ(ProcessSignaller::signal(*identity, true), ProcessSignaller::endedText);
}
