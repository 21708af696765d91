/*
 * Tests a single-instance lock kept in a file. The first InstanceLock on a path reports isFirst. A
 * later one reports the holder's process id and can ask a ProcessWindows implementation to raise
 * that process's windows. The tests check that the hold ends when its holder is destroyed,
 * released or its process exits. They also check that a path that is not a plain file of its own
 * is refused for every start, with a message naming the path. Each test works in a fresh TempDir,
 * so no lock file exists beforehand.
 */
#include "platform/InstanceLock.h"
#include "support/FakeProcessWindows.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(InstanceLock, TheFirstHoldsItAndALaterOneFindsTheHolderAndRaisesItsWindows)
{
    TempDir folder;
    const std::string path = folder.file("Kestrelmoor.lock");
    {
        InstanceLock first(path);
        EXPECT_TRUE(first.isFirst());
        // A second open of the file conflicts even within one process, as another instance's would.
        InstanceLock second(path);
        EXPECT_FALSE(second.isFirst());
        // Both locks live in this process, so the holder found through the file is this test's own
        // pid.
        EXPECT_EQ(second.holder(), ::getpid());

        FakeProcessWindows windows;
        // The fake maps a pid to its window handles; 41 and 42 stand for the holder's two windows.
        windows.windows[::getpid()] = {41, 42};
        EXPECT_TRUE(second.bringHolderToFront(windows));
        // Every window of the holder is activated, in the order the fake lists them.
        EXPECT_EQ(windows.activated, (std::vector<ProcessWindows::Window>{41, 42}));

        // Where no window can be raised (Wayland), the later start still ends.
        windows.activated.clear();
        // With a refusal text set, the fake declines, so bringHolderToFront returns false and
        // activates nothing.
        windows.refusal = ProcessWindows::waylandText;
        EXPECT_FALSE(second.bringHolderToFront(windows));
        EXPECT_TRUE(windows.activated.empty());
    }
    // Let go with its holder.
    InstanceLock after(path);
    EXPECT_TRUE(after.isFirst());
}

TEST(InstanceLock, AHolderThatDiedLeavesNoStaleLock)
{
    TempDir folder;
    const std::string path = folder.file("Kestrelmoor.lock");
    // A forked child takes the lock and leaves through _exit, which runs no destructors, so the
    // lock is never given up in code.
    const pid_t child = ::fork();
    if (child == 0) {
        InstanceLock held(path);
        ::_exit(held.isFirst() ? 0 : 1);   // dies holding it
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 0 means the child did get the lock.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(path);
    pid_t named = 0;
    in >> named;
    // The lock file still names the dead child, so the next line shows that a leftover file naming
    // a dead pid does not block a new start.
    EXPECT_EQ(named, child);
    InstanceLock next(path);
    EXPECT_TRUE(next.isFirst());
}

TEST(InstanceLock, WhatIsNoFileOfItsOwnRefusesTheStartNamingIt)
{
    const struct {
        const char* name;
        void (*make)(const TempDir&, const std::string& lock);
    } cases[] = {
        {.name = "a folder", .make = [](const TempDir&, const std::string& lock) { ::mkdir(lock.c_str(), 0700); }},
        {.name = "a link to a file", .make = [](const TempDir& d, const std::string& lock) {
             ::symlink(d.write("elsewhere", "").c_str(), lock.c_str());
         }},
        {.name = "a dangling link", .make = [](const TempDir& d, const std::string& lock) {
             ::symlink(d.file("missing").c_str(), lock.c_str());
         }},
        {.name = "a FIFO", .make = [](const TempDir&, const std::string& lock) { ::mkfifo(lock.c_str(), 0600); }},
        {.name = "no folder to hold it", .make = [](const TempDir&, const std::string&) {}},
    };
    for (const auto& c : cases) {
        TempDir folder;
        const std::string path =
            std::string(c.name) == "no folder to hold it" ? folder.file("gone/Kestrelmoor.lock") : folder.file("Kestrelmoor.lock");
        c.make(folder, path);
        // Two starts side by side: neither may run unlocked.
        InstanceLock first(path);
        InstanceLock second(path);
        EXPECT_FALSE(first.isFirst()) << c.name;
        // value_or("") turns a missing message into a failed find, so the case requires a refusal
        // text containing the path.
        EXPECT_NE(first.refusal().value_or("").find(path), std::string::npos) << c.name;
        EXPECT_FALSE(second.isFirst()) << c.name;
    }
}

TEST(InstanceLock, ReleasingLetsTheNextStartInWhileTheProcessLives)
{
    TempDir folder;
    const std::string path = folder.file("Kestrelmoor.lock");
    InstanceLock first(path);
    ASSERT_TRUE(first.isFirst());
    // release gives up the hold while first is still alive.
    first.release();
    InstanceLock next(path);
    EXPECT_TRUE(next.isFirst());
    // A successful start carries no refusal message.
    EXPECT_FALSE(next.refusal());
}

} // namespace
