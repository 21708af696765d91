#pragma once

#include "index/FolderDigests.h"
#include "index/FolderTotalsChanges.h"
#include "index/PendingFolderRows.h"
#include "index/SQLiteConnection.h"
#include "index/WriteTransaction.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

// Groups a scan's writes into large transactions: opened by the first write, committed
// between folders when big or old enough, and always before anything is read. Holds the
// folder rows a first scan keeps waiting (see PendingFolderRows), which go in before a commit.
//
// Terms:
// - a lost batch: an open batch that SQLite rolled back as a whole (a full disk, an I/O
//   error) or that a waiting row could not join; every write in it is gone;
// - a rewrite: a write to a folder's rows other than that folder's own sync (a removal, a
//   subtree deleted or moved), after which a comparison read before it may be stale;
// - the file row sums: the per-category sums over every file row, which a finish can take
//   from the writes it noted instead of reading every row.
class WriteBatch {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Due from the 100000th counted write on, or when older than a second. A rescan that changes
    // files scattered over the cache rewrites the same index pages at every commit: at one
    // commit in five, a rescan after 1% of a million files changed takes about 7% less time.
    static constexpr std::int64_t countLimit = 99999;
    static constexpr std::chrono::milliseconds ageLimit{1000};
    // A batch of visit stamps alone is due sooner: its pages, the folder rows in the order of
    // the walk, are seldom written again by a later batch, and what it leaves to the last
    // commit the finish waits for.
    static constexpr std::chrono::milliseconds stampsAgeLimit{100};

    // An empty clock means the steady clock.
    WriteBatch(SQLiteConnection& db, Clock clock = {});
    ~WriteBatch();

    void beginIfNeeded();
    void commitIfNeeded();
    void commit();
    void count(std::int64_t writes = 1) { pending_ += writes; }

    // Notes a write to a folder's rows other than that folder's own sync: a removal, a subtree
    // deleted or moved. A comparison read from the committed rows before such a write may
    // be stale; see rewritesCommitted().
    void noteRewrite() { ++rewrites_; }
    std::uint64_t rewrites() const { return rewrites_; }
    // The rewrites noted as of what is committed: at the last batch's commit, and at another
    // connection's commit once noted while this batch holds none of its own. Safe from any
    // thread: a reader that loads it before reading committed rows sees all of them when it
    // equals rewrites().
    std::uint64_t rewritesCommitted() const { return rewritesCommitted_.load(std::memory_order_acquire); }

    // Commits of other connections that wrote file or folder rows, told by this connection's
    // rows mark (see FolderDigests), which each commit sets, or by a bulk load's row counts:
    // seen as each batch begins or at a look of the caller's, each look that finds any counts
    // one, and notes a rewrite, since comparisons read before them may be stale.
    std::uint64_t foreignCommits() const { return foreignCommits_; }
    void lookForForeignCommits();
    // A bulk load's inserts set off no trigger, whoever makes them (see FolderDigests), so the
    // rows mark misses another connection's inserts then. Its own rows are counted instead,
    // from the tables' counts as it begins; at its finish, with the batch open, tables that
    // hold other counts were written by another connection, which counts as a foreign commit.
    void countOwnRows();
    void lookForForeignRows();

    // After a failure: SQLite rolls a whole transaction back on errors such as a full disk or
    // an I/O error, so the batch state is taken from the connection. Returns true when an
    // open batch was lost that way.
    bool resynchronize();

    // Whether the sums the finish takes over every file row (orphaned rows removed, category
    // totals) still hold: no file row has been added, changed or removed, and no folder row
    // removed, through this connection since a finish stored them. Not known for a cache
    // just opened, which another program may have written.
    bool fileRowSumsCurrent() const
    {
        return sumsBase_ == SumsBase::stored && fileRowWrites_ == 0 && !folderRowRemoved_;
    }
    // By the finish, once the batch holding the sums it took is committed.
    void noteFileRowSumsTaken();

    // How the category sums move with the file rows a sync writes, noted once each row is
    // written, so that a finish can add that to the stored sums instead of reading every row.
    struct CategoryChange {
        std::int64_t bytes = 0;
        std::int64_t files = 0;
    };
    using CategoryChanges = std::map<std::int64_t, CategoryChange>;
    void noteFileRowAdded(std::int64_t category, std::int64_t counted);
    void noteFileRowRemoved(std::int64_t category, std::int64_t counted);
    void noteFileRowReplaced(std::int64_t storedCategory, std::int64_t storedCounted, std::int64_t category,
                             std::int64_t counted);
    // With the files table empty: the sums start from nothing, whatever was stored.
    void startFileRowSumsFromEmpty();
    // After a rollback of writes that were noted.
    void forgetFileRowSums() { sumsBase_ = SumsBase::unknown; }
    struct TrackedSums {
        bool fromEmpty = false;   // else from the sums the last finish stored
        const CategoryChanges* changes = nullptr;
    };
    // Only while every file row written since the sums were taken (or started from empty) was
    // noted, no folder row went (it may leave file rows behind) and no batch was lost.
    std::optional<TrackedSums> trackedFileRowSums() const;

    // How the folder totals move, told by every write to folder rows through this connection
    // since a session opened on totals that stood (see FolderTotalsChanges); forgotten with
    // any failure. Taking them ends the telling.
    struct TrackedTotals {
        FolderTotalsChanges changes;
        std::int64_t restrictedFolders = 0;   // as the totals stood
    };
    // Fails with SQLiteError.
    void trackFolderTotals(std::int64_t restrictedFolders);
    void forgetFolderTotals();
    std::optional<TrackedTotals> takeFolderTotals();
    // While one lives, writes go untold: for the statements that write visit stamps alone,
    // which move no total.
    class StampsOnly {
    public:
        explicit StampsOnly(bool& writing) : writing_(writing) { writing_ = true; }
        ~StampsOnly() { writing_ = false; }
        StampsOnly(const StampsOnly&) = delete;
        StampsOnly& operator=(const StampsOnly&) = delete;

    private:
        bool& writing_;
    };
    [[nodiscard]] StampsOnly writingStampsOnly() { return StampsOnly(writingStampsOnly_); }

    // Folder rows given ids and not inserted yet. Anything that reads folder rows through the
    // connection, or writes them other than by a sync, inserts them first.
    PendingFolderRows& pendingFolderRows() { return pendingFolderRows_; }
    // A row that cannot go in loses the open batch, and then fails with SQLiteError.
    void insertPendingFolderRows();
    // A waiting row made whole by its own sync (PendingFolderRows::complete), which goes in
    // with the next whole rows; fails like insertPendingFolderRows().
    void completePendingFolderRow(const PendingFolderRows::WholeRow& row);

    // Before stamps or totals in bulk: see FolderDigests::suspendTracking; the commit resumes it.
    void suspendTracking(FolderDigests::BulkWrite writes);

    // Folder rows that visit stamps moved to a scan's id from another, counted as their
    // statements ran, lost batches' included: a caller sets them against lostBatches().
    void noteVisitsStamped(std::int64_t rows) { visitsStamped_ += rows; }
    std::int64_t visitsStamped() const { return visitsStamped_; }

    // How many open batches SQLite has rolled back so far: their writes are gone.
    std::uint64_t lostBatches() const { return lost_; }
    bool isOpen() const { return transaction_.has_value(); }
    SQLiteConnection& connection() { return db_; }

private:
    void noteForeignCommit();
    std::chrono::steady_clock::time_point now() const;
    // Runs an insert of pending folder rows; one that fails loses the open batch.
    template <class Insert>
    void insertPending(Insert&& insert);
    void noteRowWrite(SQLiteConnection::RowWrite write, std::string_view table);

    SQLiteConnection& db_;
    Clock clock_;
    std::optional<WriteTransaction> transaction_;
    std::int64_t pending_ = 0;
    std::int64_t visitsStamped_ = 0;
    // The triggers dropped in the open batch, by BulkWrite, to be made again before its
    // commit; a rollback makes them again itself, and resynchronize() then clears this.
    std::array<bool, FolderDigests::bulkWrites> trackingSuspended_{};
    std::uint64_t lost_ = 0;
    std::uint64_t rewrites_ = 0;
    std::atomic<std::uint64_t> rewritesCommitted_{0};
    std::optional<std::int64_t> dataVersion_;   // as last looked at
    const std::int64_t rowsMark_;               // see FolderDigests
    std::uint64_t foreignCommits_ = 0;
    struct RowCounts {
        std::int64_t files = 0;
        std::int64_t folders = 0;
    };
    std::optional<RowCounts> ownRows_;   // committed, while a bulk load counts them
    RowCounts ownRowsPending_;           // in the open batch
    std::int64_t ownRowsVersion_ = 0;    // the data version as they were counted
    std::chrono::steady_clock::time_point lastCommit_;
    // What the sums since the last finish start from: not known for a cache just opened.
    enum class SumsBase { unknown, stored, empty };
    SumsBase sumsBase_ = SumsBase::unknown;
    CategoryChanges sumChanges_;
    std::int64_t fileRowWrites_ = 0;   // seen by SQLite
    std::int64_t notedFileRows_ = 0;   // noted by the syncs
    bool folderRowRemoved_ = false;
    PendingFolderRows pendingFolderRows_;
    std::optional<TrackedTotals> folderTotals_;
    bool writingStampsOnly_ = false;
};
