#include "index/WriteBatch.h"

#include "index/FolderDigests.h"
#include "index/SQLiteConnection.h"

#include <utility>

WriteBatch::WriteBatch(SQLiteConnection& db, Clock clock)
    : db_(db), clock_(std::move(clock)), rowsMark_(FolderDigests::newRowsMark()), lastCommit_(now())
{
    // Emptying a whole table passes by the hook, which only clearing the cache or an old
    // layout does, and those empty the category totals with the file rows.
    db_.onRowWrite([this](SQLiteConnection::RowWrite write, std::string_view table) { noteRowWrite(write, table); });
}

WriteBatch::~WriteBatch()
{
    db_.onRowWrite({});
    db_.onRowChange({});
}

void WriteBatch::noteRowWrite(SQLiteConnection::RowWrite write, std::string_view table)
{
    const bool files = table == "files";
    if (files)
        ++fileRowWrites_;
    else if (write == SQLiteConnection::RowWrite::remove && table == "folders")
        folderRowRemoved_ = true;   // it can leave file rows without their folder
    if (ownRows_ && write != SQLiteConnection::RowWrite::update && (files || table == "folders")) {
        // Those of the open batch count once it is stored; a lost batch takes them along.
        RowCounts& counts = transaction_ ? ownRowsPending_ : *ownRows_;
        (files ? counts.files : counts.folders) += write == SQLiteConnection::RowWrite::insert ? 1 : -1;
    }
}

void WriteBatch::noteFileRowSumsTaken()
{
    sumsBase_ = SumsBase::stored;
    sumChanges_.clear();
    fileRowWrites_ = 0;
    notedFileRows_ = 0;
    folderRowRemoved_ = false;
}

void WriteBatch::startFileRowSumsFromEmpty()
{
    noteFileRowSumsTaken();
    sumsBase_ = SumsBase::empty;
}

void WriteBatch::noteFileRowAdded(std::int64_t category, std::int64_t counted)
{
    auto& change = sumChanges_[category];
    change.bytes += counted;
    ++change.files;
    ++notedFileRows_;
}

void WriteBatch::noteFileRowRemoved(std::int64_t category, std::int64_t counted)
{
    auto& change = sumChanges_[category];
    change.bytes -= counted;
    --change.files;
    ++notedFileRows_;
}

void WriteBatch::noteFileRowReplaced(std::int64_t storedCategory, std::int64_t storedCounted, std::int64_t category,
                                     std::int64_t counted)
{
    noteFileRowAdded(category, counted);
    noteFileRowRemoved(storedCategory, storedCounted);
    --notedFileRows_;   // one row written
}

std::optional<WriteBatch::TrackedSums> WriteBatch::trackedFileRowSums() const
{
    if (sumsBase_ == SumsBase::unknown || folderRowRemoved_ || fileRowWrites_ != notedFileRows_)
        return std::nullopt;
    return TrackedSums{.fromEmpty = sumsBase_ == SumsBase::empty, .changes = &sumChanges_};
}

std::chrono::steady_clock::time_point WriteBatch::now() const
{
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void WriteBatch::beginIfNeeded()
{
    if (transaction_) return;
    transaction_.emplace(db_);
    lastCommit_ = now();
    lookForForeignCommits();
}

void WriteBatch::lookForForeignCommits()
{
    // Commits of this connection leave the version alone.
    const std::int64_t version = db_.scalarInt("PRAGMA data_version");
    const bool moved = dataVersion_ && *dataVersion_ != version;
    dataVersion_ = version;
    // Without the triggers any commit may have written rows.
    if (!moved || (FolderDigests::tracksRewrites(db_) && FolderDigests::rowsMarked(db_, rowsMark_)))
        return;
    noteForeignCommit();
}

void WriteBatch::noteForeignCommit()
{
    ++foreignCommits_;
    // That commit is in every read begun from now on: unless this batch holds rewrites of its
    // own, those reads hold. Else every comparison up to this batch's commit would be stale,
    // and a folder handed over in parts lost.
    const bool ownRewritesPending = rewritesCommitted_.load(std::memory_order_relaxed) != rewrites_;
    noteRewrite();
    if (!ownRewritesPending) rewritesCommitted_.store(rewrites_, std::memory_order_release);
}

void WriteBatch::countOwnRows()
{
    ownRows_ = RowCounts{.files = db_.scalarInt("SELECT COUNT(*) FROM files"),
                         .folders = db_.scalarInt("SELECT COUNT(*) FROM folders")};
    ownRowsVersion_ = db_.scalarInt("PRAGMA data_version");
    ownRowsPending_ = {};
}

void WriteBatch::lookForForeignRows()
{
    // Where no other connection committed since they were counted, none wrote a row. Else a
    // count over the tables' pages, which decodes no row.
    if (!ownRows_ || db_.scalarInt("PRAGMA data_version") == ownRowsVersion_) {
        ownRows_.reset();
        return;
    }
    const bool foreign = db_.scalarInt("SELECT COUNT(*) FROM files") != ownRows_->files + ownRowsPending_.files ||
                         db_.scalarInt("SELECT COUNT(*) FROM folders") != ownRows_->folders + ownRowsPending_.folders;
    ownRows_.reset();
    if (foreign)
        noteForeignCommit();
}

void WriteBatch::commitIfNeeded()
{
    if (!transaction_) return;
    const auto age = now() - lastCommit_;
    if (pending_ > countLimit || age > ageLimit || (pending_ == 0 && age > stampsAgeLimit)) commit();
}

template <class Insert>
void WriteBatch::insertPending(Insert&& insert)
{
    try {
        insert();
    } catch (const SQLiteError&) {
        // The batch holds the syncs that listed the row's folder or wrote its files: committed
        // without it, they would stand for a folder the cache lacks. So the batch goes, as SQLite itself lets
        // it go on a full disk, and its writes count as lost.
        db_.rollback();
        resynchronize();
        throw;
    }
}

void WriteBatch::insertPendingFolderRows()
{
    insertPending([this] { pendingFolderRows_.insertAll(db_); });
}

void WriteBatch::completePendingFolderRow(const PendingFolderRows::WholeRow& row)
{
    if (pendingFolderRows_.complete(row))
        insertPending([this] { pendingFolderRows_.insertWhole(db_); });
}

void WriteBatch::commit()
{
    if (!transaction_) return;
    // Every listed subfolder of a synced folder has a row in what is committed.
    insertPendingFolderRows();
    for (std::size_t writes = 0; writes < trackingSuspended_.size(); ++writes)
        if (std::exchange(trackingSuspended_[writes], false))
            FolderDigests::resumeTracking(db_, static_cast<FolderDigests::BulkWrite>(writes));
    // Rewritten only where a write of rows dropped it, which spares a page of the log.
    if (!FolderDigests::rowsMarked(db_, rowsMark_))
        FolderDigests::markRows(db_, rowsMark_);
    transaction_->commit();
    transaction_.reset();
    if (ownRows_) {
        ownRows_->files += ownRowsPending_.files;
        ownRows_->folders += ownRowsPending_.folders;
    }
    ownRowsPending_ = {};
    pendingFolderRows_.committed();
    rewritesCommitted_.store(rewrites_, std::memory_order_release);
    pending_ = 0;
    lastCommit_ = now();
}

void WriteBatch::suspendTracking(FolderDigests::BulkWrite writes)
{
    beginIfNeeded();
    bool& suspended = trackingSuspended_[static_cast<std::size_t>(writes)];
    if (!suspended) suspended = FolderDigests::suspendTracking(db_, writes);
}

void WriteBatch::trackFolderTotals(std::int64_t restrictedFolders)
{
    forgetFolderTotals();
    folderTotals_.emplace(TrackedTotals{.changes = FolderTotalsChanges(db_), .restrictedFolders = restrictedFolders});
    db_.onRowChange([this](const SQLiteConnection::RowChange& change) {
        if (!writingStampsOnly_) folderTotals_->changes.note(change);
    });
}

void WriteBatch::forgetFolderTotals()
{
    db_.onRowChange({});
    folderTotals_.reset();
}

std::optional<WriteBatch::TrackedTotals> WriteBatch::takeFolderTotals()
{
    db_.onRowChange({});
    return std::exchange(folderTotals_, std::nullopt);
}

bool WriteBatch::resynchronize()
{
    // A statement that failed may have been told of rows it then left as they were.
    forgetFolderTotals();
    const bool wasOpen = transaction_.has_value();
    const bool open = !db_.isAutocommit();
    if (open && !transaction_) transaction_.emplace(db_, WriteTransaction::Adopt{});
    if (!open) {
        transaction_.reset();
        trackingSuspended_ = {};
    }
    if (open || !wasOpen) return false;
    pending_ = 0;
    ownRowsPending_ = {};
    ++lost_;
    pendingFolderRows_.lost();
    sumsBase_ = SumsBase::unknown;   // the lost rows were noted
    return true;
}
