/*
 * Tests ScanCounters, which tallies scan figures and hands them out through snapshot(). One test
 * checks the totals after folders are synced, refused or failed, and that a snapshot is a detached
 * copy. The other drives an injected steady clock through pause and resume, and checks how a
 * resumed scan carries on from earlier figures. reset starts each scan and takes the start time,
 * whether the scan is resumed and the figures to continue from.
 */
#include "scanning/ScanCounters.h"

#include <gtest/gtest.h>

#include <chrono>

// The first argument of folderSynced counts files and the second bytes: 3 + 5 = 8 files and 4096 +
// 100 = 4196 bytes over 2 folders. folderRefused adds to restrictedFolders and folderFailed to
// errors.
TEST(ScanCounters, ReportedCopiesDoNotChangeTheStoredPhase)
{
    ScanCounters counters;
    // Before any reset the counters report the idle phase.
    EXPECT_EQ(counters.snapshot().phase, ScanPhase(ScanPhase::Kind::idle));
    counters.reset(1000.0, false);
    counters.folderSynced(3, 4096,
                          DirectorySyncResult{.folderID = 1, .childIDs = {}, .newFiles = 2, .changedFiles = 1,
                                              .deletedFiles = 4, .deletedFolders = 9, .newChildIDs = {}});
    counters.folderSynced(5, 100, DirectorySyncResult{.folderID = 2, .childIDs = {}, .newChildIDs = {}});
    counters.folderRefused();
    counters.folderFailed();
    // Changing the phase on a returned copy must leave the stored phase at scanning.
    ScanProgress copy = counters.snapshot();
    copy.phase = ScanPhase::Kind::finalizing;
    const ScanProgress stored = counters.snapshot();
    EXPECT_EQ(stored.phase, ScanPhase(ScanPhase::Kind::scanning));
    EXPECT_EQ(stored.filesScanned, 8);
    EXPECT_EQ(stored.foldersScanned, 2);
    EXPECT_EQ(stored.bytesAnalyzed, 4196);
    EXPECT_EQ(stored.newFiles, 2);
    EXPECT_EQ(stored.changedFiles, 1);
    EXPECT_EQ(stored.deletedFiles, 4);
    EXPECT_EQ(stored.restrictedFolders, 1);
    EXPECT_EQ(stored.errors, 1);
    EXPECT_FALSE(stored.isResumed);
    EXPECT_EQ(stored.startedAt, 1000.0);
    // Failed phases carrying different messages compare unequal, so equality takes the message
    // into account.
    EXPECT_NE(ScanPhase::failed("disk full"), ScanPhase::failed("locked"));
}

TEST(ScanCounters, RunningTimeLeavesPausesOutAndAResumedScanGoesOnFromItsFigures)
{
    using namespace std::chrono;
    steady_clock::time_point now{};
    // The clock lambda reads now by reference, so each call to at() moves the time the counters
    // see.
    ScanCounters counters([&] { return now; });
    const auto at = [&](int seconds) { now = steady_clock::time_point{} + std::chrono::seconds(seconds); };

    ScanProgress earlier;
    earlier.filesScanned = 249'050;
    earlier.foldersScanned = 9'000;
    earlier.bytesAnalyzed = 1'000'000;
    earlier.newFiles = 249'050;
    earlier.elapsedSeconds = 100;
    at(0);
    // Resuming at second 0 with 100 earlier seconds makes the running time start at 100 instead of
    // 0.
    counters.reset(2000.0, true, earlier);
    // step: when, what happens, the running time then, the phase then
    struct Step {
        int second;
        void (*act)(ScanCounters&);
        double elapsed;
        ScanPhase::Kind phase;
    };
    // Worked through the steps: 10 seconds of scanning gives 110. Pausing freezes it through
    // second 70, and a second pause changes nothing. Resuming at 75 does not add the 65 paused
    // seconds. By 80 the time is 115, a resume while already running is ignored, and by 90 it is
    // 125.
    const Step steps[] = {
        {.second = 0, .act = nullptr, .elapsed = 100, .phase = ScanPhase::Kind::scanning},
        {.second = 10, .act = nullptr, .elapsed = 110, .phase = ScanPhase::Kind::scanning},
        {.second = 10, .act = [](ScanCounters& c) { c.pause(); }, .elapsed = 110, .phase = ScanPhase::Kind::paused},
        // stands still
        {.second = 70, .act = nullptr, .elapsed = 110, .phase = ScanPhase::Kind::paused},
        // twice is once
        {.second = 70, .act = [](ScanCounters& c) { c.pause(); }, .elapsed = 110, .phase = ScanPhase::Kind::paused},
        // no jump
        {.second = 75, .act = [](ScanCounters& c) { c.resume(); }, .elapsed = 110, .phase = ScanPhase::Kind::scanning},
        {.second = 80, .act = nullptr, .elapsed = 115, .phase = ScanPhase::Kind::scanning},
        {.second = 80, .act = [](ScanCounters& c) { c.resume(); }, .elapsed = 115, .phase = ScanPhase::Kind::scanning},
        {.second = 90, .act = nullptr, .elapsed = 125, .phase = ScanPhase::Kind::scanning},
    };
    for (const auto& step : steps) {
        at(step.second);
        if (step.act)
            step.act(counters);
        const ScanProgress progress = counters.snapshot();
        EXPECT_DOUBLE_EQ(progress.elapsedSeconds, step.elapsed) << step.second;
        EXPECT_EQ(progress.phase, ScanPhase(step.phase)) << step.second;
    }

    // Folders read again add only what changed; new folders add as usual.
    counters.folderSyncedAgain(DirectorySyncResult{.folderID = 1, .childIDs = {}, .newFiles = 1, .changedFiles = 2,
                                                   .deletedFiles = 3, .newChildIDs = {}});
    counters.folderSynced(4, 40, DirectorySyncResult{.folderID = 2, .childIDs = {}, .newFiles = 4, .newChildIDs = {}});
    const ScanProgress resumed = counters.snapshot();
    EXPECT_TRUE(resumed.isResumed);
    EXPECT_EQ(resumed.filesScanned, 249'054);
    EXPECT_EQ(resumed.foldersScanned, 9'001);
    EXPECT_EQ(resumed.bytesAnalyzed, 1'000'040);
    EXPECT_EQ(resumed.newFiles, 249'055);
    EXPECT_EQ(resumed.changedFiles, 2);
    EXPECT_EQ(resumed.deletedFiles, 3);

    // A fresh scan starts from nothing, whatever it is given.
    counters.reset(3000.0, false, earlier);
    EXPECT_EQ(counters.snapshot().filesScanned, 0);
    EXPECT_DOUBLE_EQ(counters.snapshot().elapsedSeconds, 0);
}
