/*
 * Runs one scan. scan() opens or resumes the scan record, and walkAndFinish makes a job for each
 * usable root. It then starts a progress ticker, reader threads over a DirectoryWorkQueue, and one
 * writer thread fed through a FolderHandoff. The readers are joined first, then the handoff is
 * closed so that the writer drains what was listed and returns. After that, links are synced, the
 * ticker is stopped, and the writer finishes the record. A stop request cancels the queue, which
 * ends the readers but not the writer. walking_, guarded by walkLock_, lets waitingReaders() see
 * the queue of the walk under way.
 */
#include "scanning/FileScanner.h"

#include "index/CaseFolding.h"
#include "index/SQLiteFailure.h"
#include "index/ScanSession.h"
#include "index/StorageDatabase.h"
#include "platform/DescriptorBudget.h"
#include "platform/DescriptorLimit.h"
#include "platform/FileSystem.h"
#include "platform/LargeBlocks.h"
#include "platform/Paths.h"
#include "platform/ThreadName.h"
#include "scanning/ChangeLedger.h"
#include "scanning/FolderHandoff.h"
#include "scanning/FolderReaders.h"
#include "scanning/LostFolders.h"
#include "scanning/ReaderConnections.h"
#include "scanning/ScanPlan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace {

double wallClockNow()
{
    // This gives seconds since the epoch as a double, used as the scan's start time. The scan's
    // duration is measured on steady_clock instead, which the wall clock cannot move.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string rootProblem(int code)
{
    // Maps the errno from a root's status to the text logged for it: permission and missing-path
    // codes get fixed wording, and any other code gets the system's message.
    switch (code) {
    case EPERM:
    case EACCES:
        return "Access restricted";
    case ENOENT:
    case ENOTDIR:
        return "Removed during scan";
    default:
        return std::generic_category().message(code);
    }
}

ScanPhase endingPhase(const ScanWriter::Ending& ending)
{
    // A failure wins over the status. Any status other than completed reads as cancelled.
    if (ending.failure)
        return ScanPhase::failed(*ending.failure);
    return ending.status == ScanRecord::Status::completed ? ScanPhase::Kind::completed : ScanPhase::Kind::cancelled;
}

} // namespace

FileScanner::FileScanner(StorageDatabase& database, ScanConfiguration configuration)
    : FileScanner(database, std::move(configuration), FileSystem::standard())
{
}

FileScanner::FileScanner(StorageDatabase& database, ScanConfiguration configuration, const FileSystem& fileSystem,
                         std::size_t handoffCapacity)
    : database_(database),
      configuration_(std::move(configuration)),
      fileSystem_(fileSystem),
      handoffCapacity_(handoffCapacity),
      reader_(fileSystem),
      categorizer_(CaseFolding::lowercased(configuration_.homeDirectory))
{
}

void FileScanner::pause()
{
    pauseGate_.pause();
    counters_.pause();
}

void FileScanner::resume()
{
    pauseGate_.resume();
    counters_.resume();
}

std::size_t FileScanner::waitingReaders() const
{
    std::lock_guard guard(walkLock_);
    // Outside a walk walking_ is null, and only the pause gate's waiters are counted. The queue's
    // count is itself read without the queue's lock.
    return pauseGate_.waitingCount() + (walking_ ? walking_->waitingCount() : 0);
}

void FileScanner::continueFrom(const ScanProgress& earlier)
{
    earlier_ = earlier;
}

ScanProgress FileScanner::earlierFigures(std::int64_t scanID) const
{
    // This starts from continueFrom's figures, or zeros, which supply the errors and running time.
    // If visitedTotals throws, they are returned as they are.
    ScanProgress figures = earlier_.value_or(ScanProgress{});
    StorageDatabase::VisitedTotals visited;
    try {
        visited = database_.visitedTotals(scanID);
    } catch (const std::exception&) {
        return figures;   // the caller's figures, or none: the scan still goes on
    }
    // The index holds what the folders synced so far add up to, whichever run synced them;
    // the folders each run reads again are then set against their stored figures.
    figures.foldersScanned = visited.folders;
    figures.filesScanned = visited.files;
    figures.bytesAnalyzed = visited.bytes;
    figures.restrictedFolders = visited.restrictedFolders;
    figures.newFiles = visited.newFiles;
    figures.changedFiles = visited.changedFiles;
    figures.deletedFiles = visited.deletedFiles;
    return figures;
}

ScanOutcome FileScanner::scan(std::optional<std::int64_t> resumeScanID, const VolumeUsageProvider& volumeUsage,
                              const ProgressHandler& progress, std::stop_token stop)
{
    LargeBlocks::keepMappedApart();
    const double startedAt = wallClockNow();
    const auto startInstant = std::chrono::steady_clock::now();
    ScanPlan plan{.resuming = resumeScanID.has_value(),
                  .roots = configuration_.normalizedRoots(fileSystem_),
                  .exclusions = ScanExclusions(configuration_.excludedPaths),
                  .stop = stop,
                  .budget = std::make_shared<DescriptorBudget>(DescriptorLimit::folderBudget(4, 16, 4096)),
                  .filesPerPart = configuration_.filesPerPart,
                  .nameKeyBits = configuration_.nameKeyBits};
    // The counters are reset before the record is opened. The earlier figures are taken only when
    // resuming.
    counters_.reset(startedAt, plan.resuming, resumeScanID ? earlierFigures(*resumeScanID) : ScanProgress{});
    report(progress, ScanPhase::Kind::preparing);

    ScanSession session = openRecord(plan, resumeScanID);
    // openRecord has already set plan.scanID and, for a new scan, plan.fillsEmptyIndex. The seed
    // comes from the session it returned.
    plan.digestSeed = session.digestSeed();
    const ScanWriter::Ending ending = walkAndFinish(plan, session, volumeUsage, progress);

    ScanOutcome outcome{.scanID = plan.scanID,
                        .status = ending.status,
                        .totals = ending.totals,
                        .progress = counters_.snapshot(),
                        .lostFolders = ending.lostFolders,
                        .record = ending.record};
    // The change counts come from what the writer claimed, not from the live counters, which still
    // hold the changes of lost batches.
    outcome.progress.phase = endingPhase(ending);
    outcome.progress.newFiles = ending.claimed.newFiles;
    outcome.progress.changedFiles = ending.claimed.changedFiles;
    outcome.progress.deletedFiles = ending.claimed.deletedFiles;
    // walkAndFinish has joined the ticker by now, so this final call never overlaps a tick.
    if (progress)
        progress(outcome.progress);
    outcome.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - startInstant).count();
    return outcome;
}

void FileScanner::report(const ProgressHandler& progress, ScanPhase phase) const
{
    ScanProgress copy = counters_.snapshot();
    copy.phase = std::move(phase);
    if (progress)
        progress(copy);
}

std::jthread FileScanner::startTicker(const ProgressHandler& progress) const
{
    // The thread keeps progress by reference, so the handler must outlive it. walkAndFinish joins
    // the thread before it returns.
    return std::jthread([this, &progress](std::stop_token stop) {
        ThreadName::set("scan-ticker");
        std::mutex sleepLock;
        std::condition_variable_any wake;
        std::unique_lock lock(sleepLock);
        while (!stop.stop_requested()) {
            if (progress)
                progress(counters_.snapshot());
            // The predicate is always false, so this waits the full 250 ms unless a stop request
            // ends it early. The loop then checks the stop.
            wake.wait_for(lock, stop, std::chrono::milliseconds(250), [] { return false; });
        }
    });
}

ScanWriter::Ending FileScanner::walkAndFinish(const ScanPlan& plan, ScanSession& session,
                                              const VolumeUsageProvider& volumeUsage, const ProgressHandler& progress)
{
    DirectoryWorkQueue queue;
    // The ledger starts from the counters' change figures, which for a resumed scan are the
    // index's earlier totals. It also starts from the session's lost-batch count, so losses that
    // happened before this scan are not counted again.
    const ScanProgress start = counters_.snapshot();
    const ChangeLedger ledger(ChangeLedger::Changes{.newFiles = start.newFiles,
                                                    .changedFiles = start.changedFiles,
                                                    .deletedFiles = start.deletedFiles},
                              session.lostBatches());
    // For example, a maxConcurrency of 0 gives 1 reader and 32 gives 16.
    const auto readerCount = static_cast<std::size_t>(std::clamp(configuration_.maxConcurrency, 1, maximumWorkers));
    ReaderConnections connections(database_, readerCount, !plan.fillsEmptyIndex);
    // An error from ensureRoot is not caught here. It leaves scan() before the ticker or any
    // worker has started.
    std::vector<Job> roots = rootJobs(plan, session);

    std::jthread ticker = startTicker(progress);
    queue.push(std::move(roots));

    FolderHandoff handoff(readerCount, handoffCapacity_, handoffEntryBudget);
    LostFolders lost(session, counters_, plan.roots);
    ScanWriter writer(ScanWriter::Parts{.database = database_,
                                        .session = session,
                                        .counters = counters_},
                      plan, handoff, lost, queue, ledger);
    FolderReaders readers(FolderReaders::Parts{.database = database_,
                                               .session = session,
                                               .fileSystem = fileSystem_,
                                               .directoryReader = reader_,
                                               .counters = counters_,
                                               .pauseGate = pauseGate_,
                                               .categorizer = categorizer_},
                          plan, queue, handoff, lost, connections);
    walk(queue, readers, readerCount, handoff, writer, plan.stop);
    connections.endReads();
    // This is sampled after the walk, so a stop during the walk ends the scan as cancelled. A stop
    // from here on does not.
    const bool stopped = plan.stop.stop_requested();
    writer.syncFoldersWithLinks();

    // The ticker is stopped and joined before the finalizing report, so the handler is never
    // called from two threads at once.
    ticker.request_stop();
    ticker.join();
    report(progress, ScanPhase::Kind::finalizing);

    // Without a provider, both total and used are zero.
    const VolumeUsage usage = volumeUsage ? volumeUsage() : VolumeUsage{};
    return writer.finish(stopped, usage.total, usage.used, connections);
}

void FileScanner::walk(DirectoryWorkQueue& queue, FolderReaders& readers, std::size_t readerCount,
                       FolderHandoff& handoff, ScanWriter& writer, std::stop_token stop)
{
    {
        std::lock_guard guard(walkLock_);
        // The queue is published under walkLock_ before any reader starts, so waitingReaders() can
        // count its waiters.
        walking_ = &queue;
    }
    {
        // Pause and cancel stop the readers only: the writer drains whatever was listed.
        std::thread writing([&] {
            ThreadName::set("scan-writer");
            writer.run();
        });
        // If a stop was already requested, std::stop_callback runs cancel at once on this thread.
        // The callback is removed at the end of this block, before walking_ is cleared.
        std::stop_callback onCancel(stop, [&] { queue.cancel(); });
        std::vector<std::thread> reading;
        reading.reserve(readerCount);
        for (std::size_t i = 0; i < readerCount; ++i)
            reading.emplace_back([&readers, i] {
                ThreadName::set("scan-reader");
                readers.work(i);
            });
        // The readers are joined before the handoff is closed, so every folder they listed reaches
        // the handoff before the writer is told that no more will come.
        for (auto& thread : reading)
            thread.join();
        handoff.close();
        writing.join();
    }
    // walking_ is cleared only after every thread has been joined.
    std::lock_guard guard(walkLock_);
    walking_ = nullptr;
}

ScanSession FileScanner::openRecord(ScanPlan& plan, std::optional<std::int64_t> resumeScanID)
{
    try {
        if (resumeScanID) {
            ScanSession session = database_.resumeScan(*resumeScanID);
            plan.scanID = session.id();
            return session;
        }
        ScanSession session = database_.startScan(plan.roots);
        plan.scanID = session.id();
        // Only a new scan may begin a bulk load. A resumed scan leaves fillsEmptyIndex as the plan
        // had it.
        plan.fillsEmptyIndex = session.beginBulkLoad();
        return session;
    } catch (const std::exception& error) {
        // A full disk or a cache it cannot write is told as a scan that meets it on the way tells it.
        if (const auto fault = SQLiteFailure::lastingWriteFault(error, database_.path()))
            throw std::runtime_error(*fault);
        throw;
    }
}

std::vector<FileScanner::Job> FileScanner::rootJobs(const ScanPlan& plan, ScanSession& session)
{
    std::vector<Job> jobs;
    for (const auto& root : plan.roots) {
        // If realPath fails, the root is used as given. Its status comes from the resolved path,
        // so a root that is a link to a folder is accepted through its target, while the job keeps
        // the configured path.
        const std::string resolved = fileSystem_.realPath(root).value_or(root);
        FileStatus status;
        if (const int failure = fileSystem_.linkStatus(resolved, status); failure != 0) {
            database_.logError(root, rootProblem(failure));
            continue;
        }
        // This masks the file-type bits, so only a folder passes, whatever its permission bits.
        if ((status.mode & S_IFMT) != S_IFDIR) {
            database_.logError(root, "Scan location is not a folder");
            continue;
        }
        const std::int64_t id = session.ensureRoot(root, status.modified);
        // A root job has no parentID, parent or trail. Its device and inode are the resolved
        // target's, which the walk below it descends from.
        jobs.push_back(Job{.path = root,
                           .name = Paths::lastComponent(root),
                           .folderID = id,
                           .device = status.device,
                           .inode = status.inode});
    }
    return jobs;
}
