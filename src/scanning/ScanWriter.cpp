#include "scanning/ScanWriter.h"

#include "index/DirectorySync.h"
#include "index/SQLiteFailure.h"
#include "index/ScanSession.h"
#include "index/StorageDatabase.h"
#include "scanning/DirectoryWorkQueue.h"
#include "scanning/FolderHandoff.h"
#include "scanning/LostFolders.h"
#include "scanning/ReaderConnections.h"
#include "scanning/ScanCounters.h"
#include "scanning/ScanPlan.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

std::string systemErrorText(int code) { return std::generic_category().message(code); }

// Beside the cache, on a disk the scan writes to anyway; none for a cache in memory.
std::string scratchFolderOf(const std::string& cachePath)
{
    if (cachePath.empty() || cachePath.front() == ':')
        return {};
    const std::filesystem::path folder = std::filesystem::path(cachePath).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Why a folder that was listed is only known in part.
std::string gapDescription(const ListingGaps& gaps)
{
    if (gaps.listingFailure != 0)
        return "The folder could be listed only in part: " + systemErrorText(gaps.listingFailure);
    const std::uint64_t count = gaps.unreadEntries;
    return std::to_string(count) + (count == 1 ? " item" : " items") +
           " could not be read: " + systemErrorText(gaps.entryFailure);
}

// Closes the scan's record with the ending's status and the changes it claims.
ScanSession::Finished finishSession(ScanSession& session, const ScanPlan& plan, const ScanWriter::Ending& ending,
                                    std::int64_t volumeTotal, std::int64_t volumeUsed)
{
    return session.finish(ScanSession::FinishRequest{.status = ending.status,
                                                     .roots = plan.roots,
                                                     .volumeTotal = volumeTotal,
                                                     .volumeUsed = volumeUsed,
                                                     .newFiles = ending.claimed.newFiles,
                                                     .changedFiles = ending.claimed.changedFiles,
                                                     .deletedFiles = ending.claimed.deletedFiles});
}

} // namespace

ScanWriter::ScanWriter(Parts parts, const ScanPlan& plan, FolderHandoff& handoff, LostFolders& lost,
                       DirectoryWorkQueue& queue, ChangeLedger ledger)
    : parts_(parts), plan_(plan), handoff_(handoff), lost_(lost), queue_(queue), ledger_(ledger),
      waitingForLinks_(scratchFolderOf(parts.database.path())),
      linkCarriers_(scratchFolderOf(parts.database.path()))
{
}

void ScanWriter::run()
{
    StorageDatabase& database = parts_.database;
    std::vector<ListedFolder> batch;
    for (;;) {
        if (!handoff_.takeWithin(idleCommitDelay, batch)) {
            // Nothing to write for a while, as in a pause: what was written is stored and the
            // cache's write lock let go, so that the wait holds nothing up.
            writeStamps();
            try {
                ledger_.seeLostBatches(parts_.session.lostBatches());
                database.commit();
                ledger_.batchStored();
            } catch (const std::exception&) {
                ledger_.seeLostBatches(parts_.session.lostBatches());   // the next commit tries again
            }
            continue;
        }
        if (batch.empty()) {
            writeStamps();
            return;
        }
        for (auto& folder : batch) {
            if (folder.isPart)
                writePart(folder);
            else
                writeFolder(folder);
        }
        handoff_.giveBack(batch);
        // Readers wait for the writer only while the handoff is full, so the stamps, which
        // hold no reader up, are written while no folder waits, a statement's worth at a
        // time, or once too many wait. A folder whose stamp is not stored yet is only read
        // again by a resume.
        while (stampIDs_.size() >= DirectorySync::stampChunk &&
               (stampIDs_.size() >= stampBacklog || handoff_.empty()))
            writeStamps(DirectorySync::stampChunk);
    }
}

void ScanWriter::writeStamps(std::size_t limit)
{
    const std::size_t count = std::min(limit, stampIDs_.size());
    if (count == 0)
        return;
    // The newest ones, taken off the end.
    const std::size_t first = stampIDs_.size() - count;
    const auto from = static_cast<std::ptrdiff_t>(first);
    try {
        parts_.session.stampVisited(std::vector<std::int64_t>(stampIDs_.begin() + from, stampIDs_.end()));
    } catch (const std::exception& error) {
        // Their subfolders are on their way already; the scan ends incomplete and its resume
        // reads these again.
        for (std::size_t stamp = first; stamp < stampPathEnds_.size(); ++stamp) {
            const std::size_t start = stamp == 0 ? 0 : stampPathEnds_[stamp - 1];
            lost_.lose(stampPaths_.substr(start, stampPathEnds_[stamp] - start), error.what());
        }
        noteWriteFailure(error);
    }
    stampIDs_.resize(first);
    stampPathEnds_.resize(first);
    stampPaths_.resize(first == 0 ? 0 : stampPathEnds_.back());
}

bool ScanWriter::place(ListedFolder& folder)
{
    const auto& parent = folder.parentSlot;
    if (!parent)
        return true;
    if (parent->failed.load(std::memory_order_relaxed) || !parent->folderID) {
        folder.slot->failed.store(true, std::memory_order_relaxed);
        return false;
    }
    DirectorySnapshot& snapshot = folder.snapshot;
    snapshot.parentID = parent->folderID;
    if (const auto found = parent->childIDs.find(snapshot.name); found != parent->childIDs.end()) {
        snapshot.folderID = found->second;
        snapshot.isNewRow = std::binary_search(parent->newChildIDs.begin(), parent->newChildIDs.end(), found->second);
    }
    return true;
}

void ScanWriter::writePart(ListedFolder& part)
{
    FolderSlot& slot = *part.slot;
    if (slot.failed.load(std::memory_order_relaxed))
        return;
    DirectorySnapshot& snapshot = part.snapshot;
    snapshot.holdsNoFiles = plan_.fillsEmptyIndex;
    ScanSession& session = parts_.session;
    auto found = parted_.find(part.slot);
    if (found == parted_.end()) {
        if (!place(part))
            return;
        const std::uint64_t lostBefore = session.lostBatches();
        const std::uint64_t rewritesBefore = session.rewrites();
        // A matched part goes under the row its reader read, which its write checks.
        std::optional<std::int64_t> folderID;
        if (part.differences) {
            folderID = part.differences->folderID;
        } else {
            const auto begun = written(snapshot.path, [&] {
                folderID = session.beginParts(snapshot);
                return DirectorySyncResult{};
            });
            if (!begun) {
                slot.failed.store(true, std::memory_order_relaxed);
                return;
            }
            if (!folderID) {
                // Another writer filled its rows since the reader looked: parts would double them.
                loseParted(part, rowsAddedMessage);
                return;
            }
        }
        found = parted_
                    .emplace(part.slot,
                             PartedFolder{.folderID = *folderID, .lostBatches = lostBefore, .rewrites = rewritesBefore})
                    .first;
    } else if (session.lostBatches() != found->second.lostBatches) {
        parted_.erase(found);
        loseParted(part, partsLostMessage);
        return;
    } else {
        // As its first part was placed.
        snapshot.folderID = found->second.folderID;
    }
    const std::int64_t folderID = found->second.folderID;
    const auto result = writtenWhileRowsHold(part, [&]() -> std::optional<DirectorySyncResult> {
        if (part.differences)
            return session.syncMatchedPart(snapshot, *part.differences);
        const auto inserted = session.insertPart(folderID, snapshot.files, found->second.rewrites);
        if (!inserted)
            return std::nullopt;
        return DirectorySyncResult{.newFiles = static_cast<int>(*inserted)};
    });
    if (!result) {
        parted_.erase(found);
        slot.failed.store(true, std::memory_order_relaxed);
        return;
    }
    addFileChanges(found->second.changes, *result);
}

void ScanWriter::loseParted(ListedFolder& folder, std::string_view message)
{
    if (folder.slot)
        folder.slot->failed.store(true, std::memory_order_relaxed);
    lost_.lose(folder.snapshot.path, std::string(message));
}

void ScanWriter::writeFolder(ListedFolder& folder)
{
    folder.snapshot.holdsNoFiles = plan_.fillsEmptyIndex;
    try {
        if (!place(folder) || !takeParts(folder))
            return;
        countTrouble(folder);
        if (!folder.links.empty()) {
            keepUntilLinksAreKnown(folder);
            return;
        }
        std::optional<DirectorySyncResult> result = syncListing(folder);
        if (!result) {
            folder.slot->failed.store(true, std::memory_order_relaxed);
            return;
        }
        noteSynced(folder, *result);
    } catch (const std::exception& error) {
        folder.slot->failed.store(true, std::memory_order_relaxed);
        lost_.lose(folder.snapshot.path, error.what());
        noteWriteFailure(error);
    } catch (...) {
        folder.slot->failed.store(true, std::memory_order_relaxed);
        lost_.lose(folder.snapshot.path, LostFolders::handledFailure());
    }
}

bool ScanWriter::takeParts(ListedFolder& folder)
{
    if (folder.parted.files == 0 || folder.summed)
        return true;
    DirectorySnapshot& snapshot = folder.snapshot;
    const auto found = parted_.find(folder.slot);
    // Its parts were dropped, and the folder lost with them. A matched folder may have had
    // no part to write: its files were as stored.
    if (folder.slot->failed.load(std::memory_order_relaxed) || (found == parted_.end() && !folder.matched))
        return false;
    std::optional<PartedFolder> parted;
    if (found != parted_.end()) {
        parted = std::move(found->second);
        parted_.erase(found);
        folder.partsWritten = std::move(parted->changes);
    }
    if (parted && parts_.session.lostBatches() != parted->lostBatches) {
        loseParted(folder, partsLostMessage);
        return false;
    }
    if (!folder.matched) {
        if (snapshot.folderID != parted->folderID) {
            snapshot.folderID = parted->folderID;
            snapshot.isNewRow = false;
        }
        // Its row holds its parts' rows alone.
        snapshot.holdsNoFiles = true;
        folder.lostBatchesBeforeParts = parted->lostBatches;
        folder.rewritesBeforeParts = parted->rewrites;
    }
    return true;
}

void ScanWriter::countTrouble(const ListedFolder& folder)
{
    ScanCounters& counters = parts_.counters;
    const std::string& path = folder.snapshot.path;
    if (folder.failure) {
        if (folder.failure->kind() == DirectoryReadError::Kind::accessDenied) {
            counters.folderRefused();
        } else {
            counters.folderFailed();
            parts_.database.logError(path, systemErrorText(folder.failure->code()));
        }
    } else if (folder.gaps.any()) {
        // A folder that can be listed but not searched is refused; any other gap is a fault.
        const bool refused = folder.gaps.listingFailure == 0 &&
                             DirectoryReadError::fromErrno(folder.gaps.entryFailure).kind() ==
                                 DirectoryReadError::Kind::accessDenied;
        if (refused) {
            counters.folderRefused();
        } else {
            counters.folderFailed();
            parts_.database.logError(path, gapDescription(folder.gaps));
        }
    }
}

std::optional<DirectorySyncResult> ScanWriter::syncListing(ListedFolder& folder)
{
    DirectorySnapshot& snapshot = folder.snapshot;
    if (!folder.summed && !folder.matched && folder.parted.files == 0)
        return sync(snapshot, folder.differences ? &*folder.differences : nullptr, folder.digest, folder.parted);
    // Its listing is not whole: only the reader's comparison, while it holds, can sync it, or
    // for a folder written in parts, the rows as its parts wrote them.
    return writtenWhileRowsHold(folder, [&]() -> std::optional<DirectorySyncResult> {
        ScanSession& session = parts_.session;
        if (!folder.summed && !folder.matched)
            return session.syncParted(snapshot, folder.digest, folder.parted, folder.rewritesBeforeParts);
        if (!folder.differences)
            return std::nullopt;
        if (folder.summed)
            return session.syncSummed(snapshot, *folder.differences, folder.digest, folder.parted);
        return session.syncMatched(snapshot, *folder.differences, folder.digest, folder.parted);
    });
}

template <class Write>
std::optional<DirectorySyncResult> ScanWriter::writtenWhileRowsHold(ListedFolder& folder, Write&& write)
{
    bool stale = false;
    auto result = written(folder.snapshot.path, [&] {
        std::optional<DirectorySyncResult> synced = write();
        stale = !synced;
        return synced.value_or(DirectorySyncResult{});
    });
    if (!stale)
        return result;
    loseParted(folder, rowsChangedMessage);
    return std::nullopt;
}

void ScanWriter::noteSynced(ListedFolder& folder, DirectorySyncResult& result)
{
    ScanCounters& counters = parts_.counters;
    const auto listed = folder.parted.files + static_cast<std::int64_t>(folder.snapshot.files.size());
    // Its parts' changes count in the same step as its files.
    DirectorySyncResult changes;
    addFileChanges(changes, folder.partsWritten);
    addFileChanges(changes, result);
    if (folder.countedBefore) {
        counters.folderSyncedAgain(changes);
        counters.addFigures(0, listed - folder.countedBefore->files, folder.countedBytes - folder.countedBefore->bytes);
    } else {
        counters.folderSynced(listed, folder.countedBytes, changes);
    }
    leaveStamp(folder, result.folderID);
    folder.slot->folderID = result.folderID;
    folder.slot->childIDs = std::move(result.childIDs);
    folder.slot->newChildIDs = std::move(result.newChildIDs);
}

void ScanWriter::leaveStamp(const ListedFolder& folder, std::int64_t folderID)
{
    if (!folder.differences || !folder.differences->stampLeft)
        return;
    stampIDs_.push_back(folderID);
    stampPaths_ += folder.snapshot.path;
    stampPathEnds_.push_back(stampPaths_.size());
}

void ScanWriter::keepUntilLinksAreKnown(ListedFolder& folder)
{
    DirectorySnapshot& snapshot = folder.snapshot;
    // Its subfolders need their ids now, as below any other folder, so its subfolder rows are
    // made already. Files are left alone until then, so no stored row of a linked file is
    // dropped on the way.
    if (!snapshot.folderID || !snapshot.subdirectories.empty()) {
        std::optional<DirectorySyncResult> placed =
            written(snapshot.path, [&] { return parts_.session.syncSubfolders(snapshot); });
        if (!placed) {
            folder.slot->failed.store(true, std::memory_order_relaxed);
            return;
        }
        snapshot.folderID = placed->folderID;
        folder.slot->childIDs = std::move(placed->childIDs);
        folder.slot->newChildIDs = std::move(placed->newChildIDs);
    }
    // Its sync after the walk must look up the subfolder rows written by then, and makes its
    // comparison with the stored rows again.
    snapshot.isNewRow = false;
    folder.slot->folderID = snapshot.folderID;
    folder.firstLink = linkCarriers_.noted();
    for (const auto& link : folder.links)
        linkCarriers_.note(link.key, DirectorySync::childPath(snapshot.path, snapshot.files[link.position].name));
    waitingForLinks_.add(folder);
}

template <class Write>
std::optional<DirectorySyncResult> ScanWriter::written(const std::string& path, Write&& write)
{
    ScanSession& session = parts_.session;
    try {
        ledger_.seeLostBatches(session.lostBatches());
        DirectorySyncResult result = write();
        ledger_.add(result);
        ledger_.seeLostBatches(session.lostBatches());
        if (!session.writesPending())
            ledger_.batchStored();
        return result;
    } catch (const DirectorySync::ParentRowGone&) {
        return std::nullopt;   // removed with its parent: nothing is lost
    } catch (const std::exception& error) {
        parts_.counters.folderFailed();
        parts_.database.logError(path, std::string("Cache write failed: ") + error.what());
        lost_.note(path);
        noteWriteFailure(error);
        return std::nullopt;
    }
}

std::optional<DirectorySyncResult> ScanWriter::sync(const DirectorySnapshot& snapshot,
                                                    FolderDifferences* differences, std::uint64_t digest,
                                                    const FolderDigests::FileSum& parted)
{
    return written(snapshot.path,
                   [&] { return parts_.session.syncDirectory(snapshot, differences, digest, parted); });
}

void ScanWriter::noteWriteFailure(const std::exception& error)
{
    ScanSession& session = parts_.session;
    // A failure such as a full disk rolls the whole open batch back.
    ledger_.seeLostBatches(session.lostBatches());
    if (!session.writesPending())
        ledger_.batchLost();
    if (cacheFault_)
        return;
    cacheFault_ = SQLiteFailure::lastingWriteFault(error, parts_.database.path());
    if (cacheFault_)
        queue_.cancel();
}

void ScanWriter::syncFoldersWithLinks()
{
    if (cacheFault_)
        return;
    // The figures of the pass go to the counters at once: in a resumed scan, bytes that a
    // folder read again gives up reappear with the link that carries them now, so that the
    // sum never goes down on the way. The files it writes go with them, after the figures, so
    // that the files new never number more than the files scanned.
    std::int64_t folders = 0;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    DirectorySyncResult written;
    const auto syncWithLinks = [&](ListedFolder& folder) {
        DirectorySnapshot& snapshot = folder.snapshot;
        if (folder.parted.files > 0 && parts_.session.lostBatches() != folder.lostBatchesBeforeParts) {
            loseParted(folder, partsLostMessage);
            return;
        }
        std::int64_t counted = folder.countedBytes;
        for (std::size_t i = 0; i < folder.links.size(); ++i) {
            ScannedFile& file = snapshot.files[folder.links[i].position];
            file.countedAllocatedSize = linkCarriers_.carries(folder.firstLink + i) ? file.allocatedSize : 0;
            counted += file.countedAllocatedSize;
        }
        // With its links' counted bytes known, its digest is taken as any other's.
        const std::uint64_t digest = folder.digestKnown ? FolderDigests::of(plan_.digestSeed, snapshot, folder.parted)
                                                        : FolderDigests::unknown;
        std::optional<DirectorySyncResult> result;
        if (folder.parted.files > 0) {
            result = writtenWhileRowsHold(folder, [&] {
                return parts_.session.syncParted(snapshot, digest, folder.parted, folder.rewritesBeforeParts);
            });
        } else {
            // Where the stored digest is the listing's, its file rows are not read, nor its own
            // row where its parent's comparison read it. A bulk load holds no rows to set it
            // against, nor the indexes to find them.
            if (!plan_.fillsEmptyIndex && digest != FolderDigests::unknown && !snapshot.isNewRow) {
                try {
                    const FolderDifferences::KnownRow* known = folder.known ? &*folder.known : nullptr;
                    folder.differences = parts_.session.compare(snapshot, digest, known);
                } catch (const std::exception&) {
                    folder.differences.reset();   // the sync compares it itself
                }
            }
            result = sync(snapshot, folder.differences ? &*folder.differences : nullptr, digest, folder.parted);
        }
        if (!result)
            return;
        leaveStamp(folder, result->folderID);
        addFileChanges(written, *result);
        addFileChanges(written, folder.partsWritten);
        const auto listed = folder.parted.files + static_cast<std::int64_t>(snapshot.files.size());
        if (folder.countedBefore) {
            files += listed - folder.countedBefore->files;
            bytes += counted - folder.countedBefore->bytes;
        } else {
            folders += 1;
            files += listed;
            bytes += counted;
        }
    };
    try {
        linkCarriers_.choose();
        waitingForLinks_.takeEach(syncWithLinks);
    } catch (const ScratchSpace::Unreadable& error) {
        // Which folders were left is not known: the scan ends incomplete at every root.
        for (const std::string& root : plan_.roots)
            lost_.lose(root, std::string("Folders holding hard links could not be saved: ") + error.what());
    }
    writeStamps();
    parts_.counters.addFigures(folders, files, bytes);
    parts_.counters.folderSyncedAgain(written);
}

ScanWriter::Ending ScanWriter::finish(bool stopped, std::int64_t volumeTotal, std::int64_t volumeUsed,
                                      ReaderConnections& connections)
{
    StorageDatabase& database = parts_.database;
    waitingForLinks_.clear();
    linkCarriers_.clear();
    if (cacheFault_)
        return endFailed(volumeTotal, volumeUsed, connections);

    // A scan that lost folders of its own accord ends as an incomplete one, which its resume
    // completes: the lost folders are the ones it reads again.
    ScanSession& session = parts_.session;
    const std::int64_t lost = session.lostFolderWrites();
    if (lost > 0 && !stopped) {
        const std::set<std::string> withLosses = lost_.roots();
        const std::set<std::string> places =
            withLosses.empty() ? std::set<std::string>(plan_.roots.begin(), plan_.roots.end()) : withLosses;
        for (const auto& place : places)
            database.logError(place, std::string(incompleteScanMessage));
    }
    ledger_.seeLostBatches(session.lostBatches());
    // The finish stores what waits in the open batch; nothing that was lost is claimed. The
    // counters may lack the parts of a folder whose last piece never came.
    Ending ending{.status = stopped || lost > 0 ? ScanRecord::Status::cancelled : ScanRecord::Status::completed,
                  .claimed = ledger_.claimable(),
                  .lostFolders = lost};
    try {
        ScanSession::Finished finished = finishSession(parts_.session, plan_, ending, volumeTotal, volumeUsed);
        if (finished.status != ending.status)
            for (const auto& root : plan_.roots)
                database.logError(root, std::string(otherWriterMessage));
        ending.status = finished.status;
        ending.totals = finished.totals;
        ending.record = std::move(finished.record);
    } catch (const std::exception& error) {
        // The finish and the batch it closed are gone; the scan ends failed if it can say so.
        cacheFault_ = SQLiteFailure::lastingWriteFault(error, database.path());
        if (!cacheFault_)
            throw;
        ledger_.batchLost();
        return endFailed(volumeTotal, volumeUsed, connections);
    }
    connections.close();
    return ending;
}

ScanWriter::Ending ScanWriter::endFailed(std::int64_t volumeTotal, std::int64_t volumeUsed,
                                         ReaderConnections& connections)
{
    StorageDatabase& database = parts_.database;
    connections.close();
    // What the open batch holds counts only once it is stored.
    try {
        database.commit();
        ledger_.batchStored();
    } catch (const std::exception&) {
        ledger_.batchLost();
    }
    // Counted before the finish, which forgets the scan's write failures.
    Ending ending{.status = ScanRecord::Status::failed,
                  .claimed = ledger_.stored(),
                  .lostFolders = parts_.session.lostFolderWrites(),
                  .failure = cacheFault_};
    try {
        ScanSession::Finished finished = finishSession(parts_.session, plan_, ending, volumeTotal, volumeUsed);
        ending.totals = finished.totals;
        ending.record = std::move(finished.record);
    } catch (const std::exception&) {
        // Not even the failed record could be stored: it stays "running" for the next start to
        // close, and the index keeps the totals of before. The scan still ends failed, saying why.
    }
    return ending;
}
