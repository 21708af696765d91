/*
 * Exercises the buffer that holds new folder rows during a first scan: each row gets the next id
 * at once, waits until its own sync makes it whole or a batch needs it bare, and is then written.
 * The first test drives the buffer by hand against an in-memory schema and checks ids, waiting,
 * batching of whole rows and what a lost batch takes. The fixture drives a scan session folder by
 * folder through its syncs. Its tests compare waiting rows with the bare insert followed by an
 * update, check what readers see mid-scan, check a former root moved under a parent, and check
 * recovery after failed writes.
 */
#include "index/PendingFolderRows.h"
#include "index/FolderDigests.h"
#include "index/ScanCacheSchema.h"
#include "index/ScanCacheTestSupport.h"

#include <algorithm>
#include <functional>
#include <sqlite3.h>

using namespace std::chrono_literals;

TEST(PendingFolderRowsTest, RowsWaitUnderIdsInSequenceAndGoInWholeOrBareInThatOrder)
{
    // An in-memory database with the full schema and digest table, so insertAll can be checked row
    // by row without a file.
    SQLiteConnection db(":memory:");
    db.execute(ScanCacheSchema::script);
    FolderDigests::create(db);
    PendingFolderRows rows;
    // Before start the buffer knows no parent id, so nothing may wait and no id can be given.
    EXPECT_FALSE(rows.mayWait("/r/a"));
    EXPECT_EQ(rows.nextID(), std::nullopt);

    // Started from id 7 with the paths already stored: /r/old is one of them, so it must be
    // inserted at once and never waits.
    rows.start(7, {"/r", "/r/old"});
    EXPECT_FALSE(rows.mayWait("/r/old"));
    EXPECT_TRUE(rows.mayWait("/r/a"));
    // The third argument is the length of the last path component: 1 for "a" and 2 for "bb" below,
    // as waiting(10)->name() confirms. Ids follow on from 7, so the first added row gets 8.
    EXPECT_EQ(rows.add(7, "/r/a", 1, 1, 10.0), 8);
    EXPECT_EQ(rows.nextID(), 9);
    // used(9) takes id 9 for a row written directly, so the next add skips it and gives 10.
    rows.used(9);   // a row inserted at once between them
    EXPECT_EQ(rows.add(7, "/r/bb", 2, 1, 20.0), 10);
    // A row's parent may itself be a waiting row: /r/a/c hangs under 8, which is not stored yet.
    EXPECT_EQ(rows.add(8, "/r/a/c", 1, 2, 30.0), 11);
    ASSERT_TRUE(rows.waiting(10));
    EXPECT_EQ(rows.waiting(10)->name(), "bb");
    EXPECT_FALSE(rows.waiting(9));
    // By its own sync: it waits no longer, and goes in whole with the next whole rows.
    EXPECT_FALSE(rows.complete({.id = 10,
                                .modified = 21.0,
                                .restricted = true,
                                .scanID = 3,
                                .scannedAt = 99.0,
                                .category = 4,
                                .directAlloc = 4096,
                                .directSize = 100,
                                .directFiles = 2,
                                .directDirs = 0,
                                .digest = 1234}));
    // complete returns false here because one whole row is fewer than a statement's worth.
    EXPECT_FALSE(rows.waiting(10));
    // Completing an id that never waited does nothing and reports no batch due.
    EXPECT_FALSE(rows.complete({.id = 9}));   // never waiting
    EXPECT_FALSE(rows.empty());

    // Bare rows go in with zero scan fields. The whole row carries its sync's values, including
    // the modified time 21.0 that replaced 20.0. Its totals equal its direct figures (4096, 100,
    // 2) because no subfolder adds to them.
    rows.insertAll(db);
    EXPECT_TRUE(rows.empty());
    std::vector<std::string> stored;
    db.query("SELECT id || ' ' || parent_id || ' ' || path || ' ' || name || ' ' || depth || ' ' || modified || ' ' || "
             "restricted || ' ' || scan_id || ' ' || category || ' ' || direct_alloc || ' ' || total_alloc || ' ' || "
             "total_size || ' ' || total_files FROM folders ORDER BY id",
             {}, [&](SQLiteConnection::Statement& row) { stored.push_back(row.text(0)); });
    // The concatenated columns are id, parent, path, name, depth, modified, restricted, scan id,
    // category, direct alloc, total alloc, total size and total files, in that order.
    EXPECT_EQ(stored, (std::vector<std::string>{"8 7 /r/a a 1 10.0 0 0 0 0 0 0 0",
                                                "10 7 /r/bb bb 1 21.0 1 3 4 4096 4096 100 2",
                                                "11 8 /r/a/c c 2 30.0 0 0 0 0 0 0 0"}));
    // Only a whole row gets its digest stored. The bare row 8 reads back as
    // FolderDigests::unknown.
    EXPECT_EQ(FolderDigests::stored(db, 10), 1234u);
    EXPECT_EQ(FolderDigests::stored(db, 8), FolderDigests::unknown);
    // Rows are dropped from the buffer once inserted, so a second insertAll writes nothing and the
    // count stays at 3.
    rows.insertAll(db);   // nothing twice
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM folders"), 3);

    // A statement's worth of whole rows is told, and goes in at once.
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < PendingFolderRows::wholeRowsPerStatement; ++i)
        ids.push_back(rows.add(7, "/r/many" + std::to_string(i), 5 + (i > 9), 1, 0));
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(rows.complete({.id = ids[i], .digest = 7}), i + 1 == ids.size()) << i;
    rows.insertWhole(db);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM folders WHERE name LIKE 'many%' AND id IN "
                           "(SELECT folder_id FROM folder_digests WHERE digest = 7)"),
              static_cast<std::int64_t>(ids.size()));

    // A lost batch takes every id given since the last commit, waiting, whole or not.
    rows.committed();
    // kept is given and then committed, so a later loss cannot take it. gone and goneWhole come
    // after that commit point.
    const auto kept = rows.add(7, "/r/d", 1, 1, 0);
    rows.committed();
    const auto gone = rows.add(7, "/r/e", 1, 1, 0);
    const auto goneWhole = rows.add(7, "/r/g", 1, 1, 0);
    rows.complete({.id = goneWhole});
    // lost drops every row given since the last committed, whether still waiting or already whole,
    // and records their ids so wasLost can answer for them.
    rows.lost();
    EXPECT_FALSE(rows.waiting(gone));
    EXPECT_TRUE(rows.wasLost(gone));
    EXPECT_TRUE(rows.wasLost(goneWhole));
    EXPECT_FALSE(rows.wasLost(kept));
    // Row 8 was inserted long before and never given since a commit point, so it is not reported
    // lost.
    EXPECT_FALSE(rows.wasLost(8));
    EXPECT_TRUE(rows.empty());
    rows.insertAll(db);
    EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM folders WHERE path IN ('/r/e', '/r/g')"), 0);
    // Lost ids are not reused: the counter continues past goneWhole.
    EXPECT_EQ(rows.add(7, "/r/f", 1, 1, 0), goneWhole + 1);   // never given twice
}

namespace {

// A first scan driven by hand, folder by folder, as the scanner syncs it.
class PendingFolderRowsSyncTest : public ScanCacheFixture {
protected:
    // Starts a scan of /r into the emptied cache; with `firstScan`, as the scanner starts a
    // first one.
    std::int64_t begin(bool firstScan = true)
    {
        // Each run starts from an empty cache, so earlier cases or loop turns leave nothing
        // behind.
        db->clearAll();
        scan = db->startScan({"/r"});
        if (firstScan) {
            // Only a first scan enters bulk load, which is what makes new rows wait in the buffer.
            // Without it, rows are inserted bare and updated later.
            EXPECT_TRUE(scan->beginBulkLoad());
        }
        rootID = scan->ensureRoot("/r", 1.0);
        return scan->id();
    }

    DirectorySyncResult syncRoot(std::vector<ScannedFile> files, std::vector<std::string> subfolders)
    {
        auto root = folder("/r", std::nullopt, 0, std::move(files), std::move(subfolders));
        // The root keeps the id ensureRoot gave it rather than one from a parent's sync.
        root.folderID = rootID;
        root.holdsNoFiles = true;
        return scan->syncDirectory(root);
    }

    // The subfolder `name` of a folder synced with `parent`, with the id that sync gave it.
    static DirectorySnapshot child(const DirectorySyncResult& parent, const std::string& parentPath, int depth,
                                   const std::string& name, std::vector<ScannedFile> files = {},
                                   std::vector<std::string> subfolders = {})
    {
        auto snapshot =
            folder(parentPath + "/" + name, parent.folderID, depth, std::move(files), std::move(subfolders));
        // newChildIDs is searched with binary_search, so this relies on the sync returning those
        // ids in ascending order.
        const auto& made = parent.newChildIDs;
        // at() throws if the parent's sync gave no id for the name, which catches a test asking
        // for a subfolder it never listed.
        snapshot.folderID = parent.childIDs.at(name);
        snapshot.isNewRow = std::binary_search(made.begin(), made.end(), *snapshot.folderID);
        snapshot.holdsNoFiles = true;
        return snapshot;
    }

    // Every committed folder row, all its columns but the time of writing, by path.
    std::map<std::string, std::string> folderRows()
    {
        // A second connection on the cache file sees only what has been committed, not the
        // writer's open batch.
        SQLiteConnection observer(path());
        std::map<std::string, std::string> rows;
        // scanned_at is compared with NULL instead of read, so that the time of writing does not
        // make two otherwise equal runs differ.
        observer.query("SELECT d.path, d.id, IFNULL(p.path, '-'), d.name, d.depth, d.modified, d.restricted, "
                       "d.scan_id, d.scanned_at IS NULL, d.category, d.direct_alloc, d.direct_size, d.direct_files, "
                       "d.direct_dirs, d.total_alloc, d.total_size, d.total_files, d.total_dirs "
                       "FROM folders d LEFT JOIN folders p ON p.id = d.parent_id",
                       {}, [&](SQLiteConnection::Statement& row) {
                           std::string text;
                           // Columns 1 to 17 follow the path, which serves as the map key.
                           for (int column = 1; column < 18; ++column) text += row.text(column) + " ";
                           rows[row.text(0)] = text;
                       });
        return rows;
    }

    std::int64_t rowsAt(const std::string& folderPath)
    {
        // The path is spliced into the SQL text, so it must hold no quote; the test paths here
        // never do.
        return committed("SELECT COUNT(*) FROM folders WHERE path = '" + folderPath + "'");
    }

    std::optional<ScanSession> scan;
    std::int64_t rootID = 0;
};

} // namespace

TEST_F(PendingFolderRowsSyncTest, EachNewRowGoesInOnceHoldingWhatTheInsertAndUpdateBeforeLeft)
{
    // The same walk, written with rows that wait and with rows inserted bare and then updated.
    std::map<std::string, std::string> beforeFinish[2];
    std::map<std::string, std::string> afterFinish[2];
    // The first turn writes with waiting rows and the second with bare inserts plus updates. The
    // maps are indexed by the bool so the two turns can be compared.
    for (const bool firstScan : {true, false}) {
        SCOPED_TRACE(firstScan);
        begin(firstScan);
        if (firstScan) {
            db->commit();
            // After the root is committed, the trigger aborts any update of a non-root row. A
            // first scan must therefore write each new row once, complete.
            executeOutside("CREATE TRIGGER once BEFORE UPDATE ON folders WHEN OLD.parent_id IS NOT NULL "
                           "BEGIN SELECT RAISE(ABORT, 'written twice'); END;");
        }
        // The roots' subfolders plus "never-read", which is listed but never synced, give the five
        // rows expected below: /r, /r/a, /r/b, /r/a/c, /r/b/never-read.
        const auto root = syncRoot({file("x", 100)}, {"a", "b"});
        auto aFolder = child(root, "/r", 1, "a", {file("y", 4096), file("z", 8192)}, {"c"});
        aFolder.isRestricted = true;
        aFolder.category = StorageCategory::photos;
        aFolder.modified = 777.0;
        const auto a = scan->syncDirectory(aFolder);
        scan->syncDirectory(child(root, "/r", 1, "b", {file("w", 1)}, {"never-read"}));
        scan->syncDirectory(child(a, "/r/a", 2, "c"));
        db->commit();
        beforeFinish[firstScan] = folderRows();
        // The trigger goes before finish, so only the writes made during the syncs are held to
        // once.
        if (firstScan) executeOutside("DROP TRIGGER once;");
        scan->finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});
        afterFinish[firstScan] = folderRows();
    }
    EXPECT_EQ(beforeFinish[true].size(), 5u);
    // Both ways of writing must leave identical committed rows, before and after finish.
    EXPECT_EQ(beforeFinish[true], beforeFinish[false]);
    EXPECT_EQ(afterFinish[true], afterFinish[false]);
}

TEST_F(PendingFolderRowsSyncTest, WhateverReadsFolderRowsMidScanFindsARowForEveryListedSubfolder)
{
    DirectorySyncResult root;
    struct Case {
        const char* what;
        std::function<void()> read;
        // True only where the read itself syncs c, so c's row is already whole when checked.
        bool cWhole;   // c's own sync came first
    };
    const Case cases[] = {
        {.what = "a commit while the writer waits", .read = [&] { db->commit(); }, .cWhole = false},
        {.what = "a screen's query",
         .read = [&] { EXPECT_EQ(db->childFolders(rootID, 10).size(), 3u); },
         .cWhole = false},
        {.what = "a resumed scan's look at a folder it synced",
         .read = [&] {
             const auto visited = scan->visitedChildren(rootID);
             ASSERT_TRUE(visited);
             EXPECT_EQ(visited->children.size(), 3u);
             db->commit();
         },
         .cWhole = false},
        {.what = "a file removed", .read = [&] { db->removeItem("/r/x"); }, .cWhole = false},
        {.what = "a batch come due at another folder's sync",
         .read = [&] {
             // Advancing the fixture clock past one second makes c's sync the one at which a batch
             // comes due.
             clock += 1001ms;
             scan->syncDirectory(child(root, "/r", 1, "c"));
         },
         .cWhole = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        begin();
        root = syncRoot({file("x", 100)}, {"a", "b", "c"});
        // Each read makes the waiting rows go in. Afterwards a and b must already be committed as
        // bare rows under the root.
        c.read();
        for (const char* name : {"a", "b"}) {
            const std::string row = " FROM folders WHERE path = '/r/" + std::string(name) + "'";
            EXPECT_EQ(committed("SELECT COUNT(*)" + row), 1) << name;
            EXPECT_EQ(committed("SELECT parent_id" + row), rootID) << name;
            EXPECT_EQ(committed("SELECT depth" + row), 1) << name;
            EXPECT_EQ(committed("SELECT modified = 600.0" + row), 1) << name;   // the listing's date
            EXPECT_EQ(committed("SELECT scan_id" + row), 0) << name;            // not visited yet
        }
        // c got a scan id only in the case where its own sync ran before the check.
        EXPECT_EQ(committed("SELECT scan_id FROM folders WHERE path = '/r/c'"), c.cWhole ? scan->id() : 0);

        // A row inserted bare is completed by its own sync, as before.
        scan->syncDirectory(child(root, "/r", 1, "a", {file("y", 4096)}));
        db->commit();
        EXPECT_EQ(rowsAt("/r/a"), 1);
        EXPECT_EQ(committed("SELECT scan_id FROM folders WHERE path = '/r/a'"), scan->id());
        EXPECT_EQ(committed("SELECT total_alloc FROM folders WHERE path = '/r/a'"), 4096);
        // The folder's own modified time from its sync, 500, replaces the listing's 600 that the
        // bare row held.
        EXPECT_EQ(committed("SELECT modified FROM folders WHERE path = '/r/a'"), 500);
        scan->finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});
    }
}

TEST_F(PendingFolderRowsSyncTest, ASubfolderAtTheSamePathAsAStoredRootMovesUnderItsParentWithItsID)
{
    struct Case {
        const char* what;
        bool withSubfolderRow;   // the former root's own subfolder is stored too
    };
    for (const auto& c : {Case{.what = "only root rows stored", .withSubfolderRow = false},
                          Case{.what = "a subfolder row stored", .withSubfolderRow = true}}) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        // A former scan of /r/a, which held no files: the next scan is a first one still.
        auto former = db->startScan({"/r/a"});
        // With subfolder k, the former scan also stores a child row under /r/a that the new scan
        // will never visit.
        auto formerRoot = folder("/r/a", std::nullopt, 0, {}, c.withSubfolderRow ? std::vector<std::string>{"k"}
                                                                                  : std::vector<std::string>{});
        formerRoot.folderID = former.ensureRoot("/r/a", 1.0);
        former.syncDirectory(formerRoot);
        former.finish({.status = ScanRecord::Status::completed, .roots = {"/r/a"}});
        const auto formerID = db->folder("/r/a")->id;

        scan = db->startScan({"/r"});
        ASSERT_TRUE(scan->beginBulkLoad());
        rootID = scan->ensureRoot("/r", 1.0);
        const auto root = syncRoot({}, {"a", "b"});
        // The subfolder at /r/a takes over the stored root's id instead of getting a new one, so
        // only b counts as new.
        EXPECT_EQ(root.childIDs.at("a"), formerID);
        EXPECT_EQ(root.newChildIDs, std::vector<std::int64_t>{root.childIDs.at("b")});
        // b's id is given after both existing rows, so it is larger than either.
        EXPECT_GT(root.childIDs.at("b"), std::max(formerID, rootID));
        scan->syncDirectory(child(root, "/r", 1, "a", {file("y", 10)}));
        scan->syncDirectory(child(root, "/r", 1, "b", {file("z", 20)}));
        scan->finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});

        const auto moved = db->folder("/r/a");
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->parentID, rootID);
        EXPECT_EQ(committed("SELECT depth FROM folders WHERE path = '/r/a'"), 1);
        EXPECT_EQ(db->folder("/r/b")->totalAllocated, 20);
        // The root's total, 30, is a's 10 plus b's 20, so the moved row is counted under its new
        // parent.
        EXPECT_EQ(db->folder("/r")->totalAllocated, 30);
        // Three rows remain, /r, /r/a and /r/b: finish removed the former root's unvisited child
        // k.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folders"), 3);   // the unvisited /r/a/k went
    }
}

TEST_F(PendingFolderRowsSyncTest, AFailedWriteLeavesNoWaitingRowTakenForWrittenAndNoneWrittenTwice)
{
    struct Case {
        const char* what;
        const char* trigger;
        bool syncFails;     // a's own sync
        bool commitFails;   // the commit after it
    };
    // Each case fails the batch that holds a's sync in a different place: inside the sync, or at
    // the commit when whole or waiting rows go in.
    const Case cases[] = {
        // SQLite undoes the whole open batch, as on a full disk or an I/O error.
        {.what = "the batch lost at a file of a's", .trigger = "BEFORE INSERT ON files WHEN NEW.name = 'boom' "
                                            "BEGIN SELECT RAISE(ROLLBACK, 'lost'); END;",
         .syncFails = true, .commitFails = false},
        // Whole rows go in together, later: the batch that holds a's sync cannot be committed
        // without its row, so it goes.
        {.what = "a's whole row refused", .trigger = "BEFORE INSERT ON folders WHEN NEW.name = 'a' AND NEW.scan_id <> 0 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         .syncFails = false, .commitFails = true},
        // The same for a row that waits, which goes in bare.
        {.what = "a waiting row refused", .trigger = "BEFORE INSERT ON folders WHEN NEW.name = 'inner' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
         .syncFails = false, .commitFails = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        // The trigger is made on a separate connection before the scan starts, so it is in force
        // for every write of the case.
        executeOutside(std::string("CREATE TRIGGER failing ") + c.trigger);
        begin();
        // Committing right after begin puts the root row outside the batch that will be lost, so
        // /r survives it, as checked after finish.
        db->commit();
        const auto lostBefore = scan->lostBatches();
        const auto root = syncRoot({file("x", 1)}, {"a", "b"});
        const auto a = child(root, "/r", 1, "a", {file("boom", 5)}, {"inner"});
        if (c.syncFails) {
            EXPECT_THROW(scan->syncDirectory(a), SQLiteError);
        } else {
            scan->syncDirectory(a);
        }
        if (c.commitFails) {
            EXPECT_THROW(db->commit(), SQLiteError);
        } else {
            db->commit();
        }
        // Each failure costs exactly one batch, whichever step threw.
        EXPECT_EQ(scan->lostBatches() - lostBefore, 1u);
        // b's row went with the batch: its sync must not act as if it were there.
        EXPECT_THROW(scan->syncDirectory(child(root, "/r", 1, "b", {file("f", 7)})), SQLiteError);
        db->commit();
        EXPECT_EQ(rowsAt("/r/a"), 0);
        EXPECT_EQ(rowsAt("/r/a/inner"), 0);
        EXPECT_EQ(rowsAt("/r/b"), 0);
        // Even the root's file x went, because it was written in the same lost batch.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 0);
        // No path may be stored twice and no row may point at a missing parent, whatever part of
        // the batch survived.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM (SELECT path FROM folders GROUP BY path HAVING COUNT(*) > 1)"), 0);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folders AS f WHERE parent_id IS NOT NULL AND "
                            "NOT EXISTS (SELECT 1 FROM folders AS p WHERE p.id = f.parent_id)"),
                  0);

        // The finish does not take the scan for whole, and a sync of the root gives the lost
        // subfolders rows again.
        scan->finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});
        EXPECT_TRUE(db->folder("/r"));
        executeOutside("DROP TRIGGER failing;");
        // A rescan without the trigger gives the lost subfolders rows again. /r's total then
        // counts only a's file y of 3.
        scanTree("/r", {{.path = "/r", .files = {}},
                        {.path = "/r/a", .files = {file("y", 3)}},
                        {.path = "/r/b", .files = {}}});
        EXPECT_EQ(db->folder("/r")->totalAllocated, 3);
        EXPECT_EQ(rowsAt("/r/a"), 1);
    }
}
