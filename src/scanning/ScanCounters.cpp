/*
 * Keeps a scan's live progress behind two mutexes. lock_ guards the counters and the running
 * clock, while pathLock_ guards only the current path, so reporting a path never waits on the
 * writer's counts. Running time is elapsedSeconds plus the span since runningSince_. pause() folds
 * that span in and clears it, resume() starts it again, and snapshot() adds the open span without
 * changing any state.
 */
#include "scanning/ScanCounters.h"

#include <algorithm>

ScanCounters::ScanCounters(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point ScanCounters::now() const
{
    // A supplied clock lets tests set the time; without one the steady clock is read.
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

ScanProgress ScanCounters::snapshot() const
{
    // The time is read before locking, so the clock call stays outside the lock.
    const auto instant = now();
    ScanProgress copy;
    {
        std::lock_guard guard(lock_);
        copy = value_;
        if (runningSince_)
            copy.elapsedSeconds += std::chrono::duration<double>(instant - *runningSince_).count();
    }
    // The path is read under its own lock after the counters' lock is released, so the two are
    // never held together.
    std::lock_guard guard(pathLock_);
    copy.currentPath = currentPath_;
    return copy;
}

void ScanCounters::reset(double startedAt, bool resumed, const ScanProgress& earlier)
{
    ScanProgress fresh;
    fresh.phase = ScanPhase::Kind::scanning;
    fresh.startedAt = startedAt;
    fresh.isResumed = resumed;
    // Only the counts and the time run carry over from earlier; the phase, start time and resumed
    // flag are set anew.
    if (resumed) {
        fresh.filesScanned = earlier.filesScanned;
        fresh.foldersScanned = earlier.foldersScanned;
        fresh.bytesAnalyzed = earlier.bytesAnalyzed;
        fresh.restrictedFolders = earlier.restrictedFolders;
        fresh.errors = earlier.errors;
        fresh.newFiles = earlier.newFiles;
        fresh.changedFiles = earlier.changedFiles;
        fresh.deletedFiles = earlier.deletedFiles;
        fresh.elapsedSeconds = earlier.elapsedSeconds;
    }
    const auto instant = now();
    {
        std::lock_guard guard(pathLock_);
        // The path is cleared under its own lock before the counters' lock is taken, so both locks
        // are never held together.
        currentPath_.clear();
    }
    std::lock_guard guard(lock_);
    value_ = std::move(fresh);
    // The clock runs from the reset instant.
    runningSince_ = instant;
}

void ScanCounters::setPhase(ScanPhase phase)
{
    std::lock_guard guard(lock_);
    value_.phase = std::move(phase);
}

void ScanCounters::pause()
{
    const auto instant = now();
    std::lock_guard guard(lock_);
    value_.phase = ScanPhase::Kind::paused;
    // A second pause adds nothing, because the first one cleared runningSince_.
    if (runningSince_) {
        value_.elapsedSeconds += std::chrono::duration<double>(instant - *runningSince_).count();
        runningSince_.reset();
    }
}

void ScanCounters::resume()
{
    const auto instant = now();
    std::lock_guard guard(lock_);
    value_.phase = ScanPhase::Kind::scanning;
    // Resuming while running keeps the earlier start, so no span is counted twice.
    if (!runningSince_)
        runningSince_ = instant;
}

void ScanCounters::folderStarted(const std::string& path)
{
    // Only a sign of where the walk is: a reader that finds another one setting it leaves
    // it as it is rather than wait.
    std::unique_lock guard(pathLock_, std::try_to_lock);
    if (guard.owns_lock())
        currentPath_ = path;
}

void ScanCounters::folderRefused()
{
    std::lock_guard guard(lock_);
    ++value_.restrictedFolders;
}

void ScanCounters::folderFailed()
{
    std::lock_guard guard(lock_);
    ++value_.errors;
}

void ScanCounters::folderSynced(std::int64_t files, std::int64_t bytes, const DirectorySyncResult& result)
{
    std::lock_guard guard(lock_);
    ++value_.foldersScanned;
    value_.filesScanned += files;
    value_.bytesAnalyzed += bytes;
    addFileChanges(value_, result);
}

void ScanCounters::folderSyncedAgain(const DirectorySyncResult& result)
{
    std::lock_guard guard(lock_);
    addFileChanges(value_, result);
}

void ScanCounters::addFigures(std::int64_t folders, std::int64_t files, std::int64_t bytes)
{
    std::lock_guard guard(lock_);
    // Negative figures count as zero, so addFigures(-1, 5, 0) adds only 5 files.
    value_.foldersScanned += std::max<std::int64_t>(folders, 0);
    value_.filesScanned += std::max<std::int64_t>(files, 0);
    value_.bytesAnalyzed += std::max<std::int64_t>(bytes, 0);
}
