/*
 * Owns one SQLite cache file and the single WriteBatch that writes to it, guarded by lock_.
 * Opening a file migrates or checks its schema; a writable opening also sets the log size limit,
 * starts a checkpointer and builds any indexes that a stopped bulk load left out. Scans open
 * through startScan or resumeScan, which stop any index build, commit pending rows and record a
 * SessionStart baseline keyed by scan id. Most other methods are thin wrappers that pass the batch
 * or a connection to query and sync helpers. Index building and compaction run in background
 * objects, and lockOnceIndexesBuilt waits for both before it hands out the lock.
 */
#include "index/StorageDatabase.h"

#include "index/CacheCompactor.h"
#include "index/CacheMaintenance.h"
#include "index/DirectorySync.h"
#include "index/FolderDigests.h"
#include "index/IndexQueries.h"
#include "index/ItemRemoval.h"
#include "index/LogCheckpointer.h"
#include "index/ScanCacheSchema.h"
#include "index/ScanErrorLog.h"
#include "index/SearchQuerySQL.h"
#include "index/UnicodeLower.h"
#include "platform/SystemPaths.h"

#include <chrono>
#include <utility>

namespace {

// Wall-clock seconds since the epoch as a double; this value fills the scans.started column and
// the time of each error entry.
double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

std::string StorageDatabase::defaultDirectory() { return SystemPaths::kestrelmoorSupportDirectory(); }

// Both convenience forms forward to the Opening constructor, and every Opening field they don't
// name keeps its default initialiser.
StorageDatabase::StorageDatabase(std::string path, WriteBatch::Clock clock)
    : StorageDatabase(std::move(path), Opening{.clock = std::move(clock)})
{
}

StorageDatabase::StorageDatabase(std::string path, SQLiteConnection::Access access, WriteBatch::Clock clock)
    : StorageDatabase(std::move(path), Opening{.access = access, .clock = std::move(clock)})
{
}

// db_ is opened from path_ after path_ has been moved in, and batch_ is built on db_, so these
// initialisers depend on that order.
StorageDatabase::StorageDatabase(std::string path, Opening opening)
    : path_(std::move(path)),
      readOnly_(opening.access == SQLiteConnection::Access::readOnly),
      backgroundIndexRows_(opening.backgroundIndexRows),
      db_(path_, opening.access, opening.busyTimeout),
      batch_(db_, std::move(opening.clock))
{
    // Migrating writes to the file, so a read-only opening only checks the columns, and a writable
    // opening brings the schema up to date.
    if (readOnly_) {
        ScanCacheSchema::checkColumns(db_);
    } else {
        ScanCacheSchema::migrate(db_);
    }
    // Registered before the read-only return, so read-only connections get the function too.
    UnicodeLower::registerFunction(db_);
    // Everything below writes or starts background writers.
    if (readOnly_)
        return;
    // A log that started over is cut back to this size, so that one large scan does not leave
    // hundreds of megabytes of it on disk while the program runs.
    db_.execute("PRAGMA journal_size_limit=67108864;");
    checkpointer_ = LogCheckpointer::start(db_, path_, opening.logLimits);
    // Left out by a first scan that stopped before its indexes were built.
    try {
        // The Held returned by acquire() is a temporary, so the lock lasts for this one call. A
        // SQLite failure here leaves the database open and usable.
        buildMissingIndexesLocked(lock_.acquire());
    } catch (const SQLiteError&) {
        // Built by the next finish or opening; every query works without them.
    }
}

// Workers are stopped before the checkpointer is reset, and the checkpointer is reset before the
// members that close the connection are destroyed.
StorageDatabase::~StorageDatabase()
{
    // An index half built is rolled back, and built again at the next opening; so is a
    // compaction, tried again after a later scan.
    if (indexBuilder_)
        indexBuilder_->stop();
    if (compactor_)
        compactor_->stop();
    // Before the connection closes and folds the log back itself.
    checkpointer_.reset();
}

// Waiting happens with the lock released, so the loop must check again under a fresh lock: when
// one build or compaction ends, another may have begun. The local shared_ptr copies keep the
// worker alive while it is waited on. The lock is returned only when no index build is running and
// no compactor holds writes.
StorageDatabase::Held StorageDatabase::lockOnceIndexesBuilt()
{
    for (;;) {
        std::shared_ptr<IndexBuilder> running;
        std::shared_ptr<CacheCompactor> compacting;
        {
            Held held = lock_.acquire();
            if (indexBuildRunningLocked(held))
                running = indexBuilder_;
            else if (compactor_ && compactor_->holdsWrites())
                compacting = compactor_;
            else
                return held;
        }
        if (running)
            running->wait();
        else
            compacting->waitForWrites();
    }
}

// The unused Held parameter shows that the caller holds the lock while indexBuilder_ is read.
bool StorageDatabase::indexBuildRunningLocked(const Held&) const
{
    return indexBuilder_ && !indexBuilder_->isFinished();
}

// Does nothing during a bulk load, inside an open transaction, or while a build already runs. If
// backgroundIndexRows_ is 100000 and the highest rowid is 5000, every missing CREATE runs here
// under the lock. At 100000 or more, the statements go to a background IndexBuilder instead.
void StorageDatabase::buildMissingIndexesLocked(const Held& held)
{
    if (readOnly_ || bulkLoading_ || !db_.isAutocommit())
        return;
    if (indexBuildRunningLocked(held))
        return;
    // Its ids are as good as a count. A small cache's indexes are built before the scan ends,
    // where a repack would save little room and cost the most where paths are long (a deep
    // chain of folders takes a third of its scan to rebuild its path index).
    const bool behind = db_.scalarInt("SELECT IFNULL(MAX(rowid), 0) FROM files") >= backgroundIndexRows_;
    auto missing = ScanCacheSchema::missingBulkLoadIndexes(db_, behind);
    if (missing.empty())
        return;
    if (!behind) {
        for (const auto& create : missing) db_.execute(create);
        return;
    }
    // Overwrites only a finished builder, because the running case returned above.
    indexBuilder_ = std::make_shared<IndexBuilder>(path_, std::move(missing));
}

// Starts at most one compactor at a time, and none while an index build runs. The compactor is
// given mayCompact as its check.
void StorageDatabase::compactWhenLooseLocked(const Held& held)
{
    if (readOnly_ || indexBuildRunningLocked(held) || (compactor_ && !compactor_->isFinished()))
        return;
    compactor_ = std::make_shared<CacheCompactor>(path_, [this] { return mayCompact(); });
}

// Refuses while any session has an entry in sessionStarts_. The batch is committed first so that
// the connection can be in autocommit; if the commit fails, the batch is resynchronised and
// compaction is declined.
bool StorageDatabase::mayCompact()
{
    const Held held = lock_.acquire();
    // A scan under way writes again soon; so does one that ended without its finish.
    if (!sessionStarts_.empty() || indexBuildRunningLocked(held))
        return false;
    try {
        batch_.commit();   // error log entries waiting
    } catch (const SQLiteError&) {
        batch_.resynchronize();
        return false;
    }
    return db_.isAutocommit();
}

// The returned lock is released at once; the call only waits for the index build and for any
// compaction that holds writes.
void StorageDatabase::waitForIndexes() { lockOnceIndexesBuilt(); }

void StorageDatabase::commit()
{
    withCompleteBatch([](WriteBatch& batch) { batch.commit(); });
}

// The stop request is made under the lock, in its own block, which releases the lock before
// withCompleteBatch runs.
void StorageDatabase::stopIndexBuild()
{
    {
        const Held held = lock_.acquire();
        if (indexBuilder_)
            indexBuilder_->stop();
    }
    withCompleteBatch([](WriteBatch& batch) {
        // Left out by a bulk load whose index build has not made it yet.
        batch.commit();
        batch.connection().execute(ScanCacheSchema::rescanIndex);
    });
}

ScanSession StorageDatabase::startScan(const std::vector<std::string>& roots)
{
    // Stops any index build, commits, and creates the rescan index before the new scans row is
    // inserted.
    stopIndexBuild();
    return withCompleteBatch([&](const Held& held, WriteBatch& batch) {
        batch.commit();
        batch.pendingFolderRows().stop();
        // Roots are joined with newlines into one column, so {"/a", "/b"} is stored as "/a\n/b".
        std::string joined;
        for (const auto& root : roots) {
            if (!joined.empty()) joined += '\n';
            joined += root;
        }
        auto& db = batch.connection();
        db.run("INSERT INTO scans(started, status, roots) VALUES(?, 'running', ?)", {nowSeconds(), joined});
        // lastInsertRowID is read on the same connection straight after the insert, inside the
        // same locked batch, so it is this scan's id.
        return openSessionLocked(held, batch, db.lastInsertRowID());
    });
}

// Runs under the lock inside a complete batch. The SessionStart stores the failure,
// foreign-commit, rewrite and visit counters as they stand now; an entry already present for this
// id, as on a resume, is replaced. While the entry exists, mayCompact declines.
ScanSession StorageDatabase::openSessionLocked(const Held& held, WriteBatch& batch, std::int64_t scanID)
{
    auto& db = batch.connection();
    // A bulk load that stopped before its finish left them untracked.
    FolderDigests::track(db);
    // The sums the last finish stored hold while no file row was written since, by anyone;
    // so do the totals.
    if (FolderDigests::sumsMarked(db))
        batch.noteFileRowSumsTaken();
    else
        batch.forgetFileRowSums();
    if (const auto restricted = FolderDigests::markedTotals(db))
        batch.trackFolderTotals(*restricted);
    else
        batch.forgetFolderTotals();
    // Its rows mark is set with its first commit; another connection's commit before that
    // counts as one that wrote rows.
    batch.lookForForeignCommits();
    sessionStarts_[scanID] = SessionStart{.writeFailures = writeFailuresLocked(held),
                                          .foreignCommits = batch.foreignCommits(),
                                          .rewrites = batch.rewrites(),
                                          .visitsStamped = batch.visitsStamped()};
    scanUnderWay_ = scanID;
    return ScanSession(*this, scanID);
}

// Works like startScan but reuses the existing scans row: its status is set back to running and
// its finished time is cleared.
ScanSession StorageDatabase::resumeScan(std::int64_t scanID)
{
    stopIndexBuild();
    return withCompleteBatch([&](const Held& held, WriteBatch& batch) {
        batch.commit();
        batch.pendingFolderRows().stop();
        // A resumed scan reads every folder not stamped with its id again, failed ones included.
        batch.connection().run("UPDATE scans SET status = 'running', finished = NULL WHERE id = ?", {scanID});
        return openSessionLocked(held, batch, scanID);
    });
}

// These id-based forms drop the ScanSession at once; other calls build a ScanSession again from
// the id, as visitedChildren does below.
std::int64_t StorageDatabase::beginScan(const std::vector<std::string>& roots) { return startScan(roots).id(); }

void StorageDatabase::markScanResumed(std::int64_t scanID) { resumeScan(scanID); }

// Goes through sessionUnderWay, so a scan must already have been started or resumed.
std::int64_t StorageDatabase::ensureRoot(const std::string& path, double modified)
{
    return sessionUnderWay().ensureRoot(path, modified);
}

std::optional<StorageDatabase::VisitedFolder> StorageDatabase::visitedChildren(std::int64_t folderID,
                                                                               std::int64_t scanID)
{
    return ScanSession(*this, scanID).visitedChildren(folderID);
}

StorageDatabase::VisitedTotals StorageDatabase::visitedTotals(std::int64_t scanID)
{
    return ScanSession(*this, scanID).visitedTotals();
}

std::int64_t StorageDatabase::lostFolderWrites(std::int64_t scanID)
{
    return ScanSession(*this, scanID).lostFolderWrites();
}

bool StorageDatabase::writesPending() { return sessionUnderWay().writesPending(); }

std::uint64_t StorageDatabase::lostBatches() { return sessionUnderWay().lostBatches(); }

bool StorageDatabase::beginBulkLoad() { return sessionUnderWay().beginBulkLoad(); }

DirectorySyncResult StorageDatabase::syncDirectory(const DirectorySnapshot& snapshot, std::int64_t scanID,
                                                   FolderDifferences* read)
{
    return ScanSession(*this, scanID).syncDirectory(snapshot, read);
}

DirectorySyncResult StorageDatabase::syncSubfolders(const DirectorySnapshot& snapshot)
{
    return sessionUnderWay().syncSubfolders(snapshot);
}

// Packs the arguments into the session's finish call and returns only the totals part of its
// result.
ScanTotals StorageDatabase::finishScan(std::int64_t scanID, const std::vector<std::string>& roots,
                                       ScanRecord::Status status, std::int64_t volumeTotal, std::int64_t volumeUsed,
                                       std::int64_t newFiles, std::int64_t changedFiles, std::int64_t deletedFiles)
{
    return ScanSession(*this, scanID)
        .finish({.status = status,
                 .roots = roots,
                 .volumeTotal = volumeTotal,
                 .volumeUsed = volumeUsed,
                 .newFiles = newFiles,
                 .changedFiles = changedFiles,
                 .deletedFiles = deletedFiles})
        .totals;
}

void StorageDatabase::logLostFolder(const std::string& path, const std::string& message) noexcept
{
    logEntry(path, message, true);
}

std::int64_t StorageDatabase::deleteSubtree(const std::string& path)
{
    return withCompleteBatch([&](WriteBatch& batch) { return DirectorySync::deleteSubtree(batch, path); });
}

void StorageDatabase::removeItem(const std::string& path)
{
    removeItems({path});
}

void StorageDatabase::removeItems(const std::vector<std::string>& paths)
{
    withCompleteBatch([&](WriteBatch& batch) { ItemRemoval::remove(batch, paths); });
}

void StorageDatabase::logError(const std::string& path, const std::string& message) noexcept
{
    logEntry(path, message, false);
}

// The counter is incremented inside the batch callback, so the count and the logged entry change
// under the same lock.
void StorageDatabase::logEntry(const std::string& path, const std::string& message, bool lostFolder) noexcept
{
    try {
        withBatch([&](WriteBatch& batch) {
            if (lostFolder) ++folderWriteFailures_;
            ScanErrorLog::log(batch, path, message, nowSeconds());
        });
    } catch (...) {
        // Only the lock itself can throw here; the log never fails towards its callers.
    }
}

std::vector<ScanErrorEntry> StorageDatabase::recentErrors(std::int64_t limit)
{
    return withCommittedRows([&](SQLiteConnection& db) { return ScanErrorLog::recent(db, limit); });
}

void StorageDatabase::clearErrors()
{
    withCommittedRowsToWrite([](SQLiteConnection& db) { db.run("DELETE FROM errors"); });
}

std::vector<FileItem> StorageDatabase::largestFiles(std::int64_t limit, std::optional<StorageCategory> category,
                                                    const std::optional<std::string>& within,
                                                    std::int64_t minimumSize)
{
    return withCommittedRows([&](SQLiteConnection& db) {
        return IndexQueries::largestFiles(db, limit, category, within, minimumSize);
    });
}

std::vector<FileItem> StorageDatabase::recentLargeFiles(double since, std::int64_t minimumSize, std::int64_t limit)
{
    return withCommittedRows(
        [&](SQLiteConnection& db) { return IndexQueries::recentLargeFiles(db, since, minimumSize, limit); });
}

std::vector<FolderItem> StorageDatabase::rootFolders()
{
    return withCommittedRows([](SQLiteConnection& db) { return IndexQueries::rootFolders(db); });
}

std::vector<FolderItem> StorageDatabase::childFolders(std::int64_t folderID, std::int64_t limit)
{
    return withCommittedRows([&](SQLiteConnection& db) { return IndexQueries::childFolders(db, folderID, limit); });
}

std::optional<RecordedItem> StorageDatabase::recordedItem(const std::string& path)
{
    return withCommittedRows([&](SQLiteConnection& db) { return RecordedItem::lookUp(db, path); });
}

std::optional<FolderItem> StorageDatabase::folder(const std::string& path)
{
    return withCommittedRows([&](SQLiteConnection& db) { return IndexQueries::folder(db, path); });
}

std::vector<FolderItem> StorageDatabase::largestFolders(std::int64_t limit, std::int64_t maxDepth)
{
    return withCommittedRows([&](SQLiteConnection& db) { return IndexQueries::largestFolders(db, limit, maxDepth); });
}

std::vector<FolderItem> StorageDatabase::folders(const std::string& name, bool outermostOnly, std::int64_t limit)
{
    return withCommittedRows(
        [&](SQLiteConnection& db) { return IndexQueries::folders(db, name, outermostOnly, limit); });
}

std::vector<FolderItem> StorageDatabase::restrictedFolders(std::int64_t limit)
{
    return withCommittedRows([&](SQLiteConnection& db) { return IndexQueries::restrictedFolders(db, limit); });
}

std::vector<CategoryUsage> StorageDatabase::categoryTotals()
{
    return withCommittedRows([](SQLiteConnection& db) { return IndexQueries::categoryTotals(db); });
}

ScanTotals StorageDatabase::totals()
{
    return withCommittedRows([](SQLiteConnection& db) { return IndexQueries::totals(db); });
}

std::optional<ScanRecord> StorageDatabase::lastScan()
{
    return withCommittedRows([](SQLiteConnection& db) { return IndexQueries::lastScan(db); });
}

// Any scan left 'running' by a run that ended before its finish is marked 'cancelled'. resumeScan
// can later set such a scan back to running.
void StorageDatabase::recoverInterruptedScans()
{
    withCommittedRowsToWrite(
        [](SQLiteConnection& db) { db.run("UPDATE scans SET status = 'cancelled' WHERE status = 'running'"); });
}

std::vector<StorageHistoryPoint> StorageDatabase::history(std::int64_t limit)
{
    return withCommittedRows([&](SQLiteConnection& db) { return IndexQueries::history(db, limit); });
}

std::vector<FileItem> StorageDatabase::searchFiles(const SearchQuery& query)
{
    return withCommittedRows([&](SQLiteConnection& db) { return SearchQuerySQL(db).files(query); });
}

std::vector<FolderItem> StorageDatabase::searchFolders(const SearchQuery& query)
{
    return withCommittedRows([&](SQLiteConnection& db) { return SearchQuerySQL(db).folders(query); });
}

std::vector<DuplicateCandidateSize> StorageDatabase::duplicateCandidateSizes(std::int64_t minimumSize,
                                                                             const std::optional<std::string>& within,
                                                                             const std::vector<std::string>& excluding,
                                                                             int limit)
{
    return withCommittedRows([&](SQLiteConnection& db) {
        return DuplicateCandidateSQL(db).candidateSizes(minimumSize, within, excluding, limit);
    });
}

std::vector<DuplicateCandidateFile> StorageDatabase::filesWithSize(std::int64_t size,
                                                                   const std::optional<std::string>& within,
                                                                   const std::vector<std::string>& excluding)
{
    return withCommittedRows(
        [&](SQLiteConnection& db) { return DuplicateCandidateSQL(db).files(size, within, excluding); });
}

std::int64_t StorageDatabase::databaseFileSize() const noexcept { return CacheMaintenance::fileSize(path_); }

// Pending rows are committed before the clear, so they cannot land after it.
void StorageDatabase::clearAll()
{
    withCompleteBatch([this](WriteBatch& batch) {
        batch.commit();
        CacheMaintenance::clear(batch);
    });
}
