/*
 * Checks what finishing a scan leaves in the cache: subtree totals on the folder rows, the scan
 * record, history points and category sums. Most tests build a tree with the fixture's scanTree,
 * which calls startScan, ensureRoot, syncDirectory and finish in that order. Many then change rows
 * on a separate connection, as a batch lost half way or another program would, and finish again.
 * Triggers that abort an UPDATE or INSERT show which rows a finish writes, and reads on a second
 * connection see only committed rows. Only a completed scan prunes unvisited or orphaned folders.
 */
#include "index/FolderDigests.h"
#include "index/ScanCacheSchema.h"
#include "index/ScanFinish.h"
#include "index/ScanCacheTestSupport.h"
#include "support/CategorySums.h"

// Adds nothing; the fixture's constructor already opens a cache in a fresh temporary folder for
// each test.
class ScanFinishTest : public ScanCacheFixture {};

TEST_F(ScanFinishTest, TotalsAreSubtreeSumsAfterTheFinish)
{
    // Each level holds a file twice the size of the one above it, and /r/z is empty, so every
    // subtree sum differs.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}},
                    {.path = "/r/a", .files = {file("b", 2)}},
                    {.path = "/r/a/b", .files = {file("c", 4)}},
                    {.path = "/r/z", .files = {}}});
    struct Expected { const char* path; std::int64_t alloc, files, dirs; };
    // folderCount counts the folders below, not the folder itself: /r has /r/a, /r/a/b and /r/z,
    // so 3, and 1 + 2 + 4 = 7 bytes.
    const Expected expected[] = {{.path = "/r", .alloc = 7, .files = 3, .dirs = 3},
                                 {.path = "/r/a", .alloc = 6, .files = 2, .dirs = 1},
                                 {.path = "/r/a/b", .alloc = 4, .files = 1, .dirs = 0},
                                 {.path = "/r/z", .alloc = 0, .files = 0, .dirs = 0}};
    for (const auto& e : expected) {
        const auto stored = db->folder(e.path);
        ASSERT_TRUE(stored) << e.path;
        EXPECT_EQ(stored->totalAllocated, e.alloc) << e.path;
        EXPECT_EQ(stored->fileCount, e.files) << e.path;
        EXPECT_EQ(stored->folderCount, e.dirs) << e.path;
    }
    const auto scan = db->lastScan();
    EXPECT_EQ(scan->status, ScanRecord::Status::completed);
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = scan->fileCount,
                                        .folderCount = scan->folderCount,
                                        .allocatedBytes = scan->bytes,
                                        .restrictedFolders = 0}));
    // The cache-wide folderCount includes the root, so 4 where /r's own row says 3.
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 3,
                                        .folderCount = 4,
                                        .allocatedBytes = 7,
                                        .restrictedFolders = 0}));
    // One completed finish adds one history point.
    EXPECT_EQ(db->history(10).size(), 1u);

    // A second finish rewrites no folder row.
    executeOutside("CREATE TRIGGER frozen BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'frozen'); END;");
    // The trigger aborts any UPDATE on folders, so this second finish of the same scan would throw
    // if it rewrote a folder row; it must still return the same totals.
    EXPECT_EQ(db->finishScan(scan->id, {"/r"}, ScanRecord::Status::completed, 0, 0, 0, 0, 0),
              (ScanTotals{.fileCount = 3, .folderCount = 4, .allocatedBytes = 7, .restrictedFolders = 0}));
}

TEST_F(ScanFinishTest, EveryFolderOfALargeTreeGetsItsOwnTotals)
{
    // More folders than one statement updates at a time, each with figures of its own; the
    // second scan changes every third one only, so the rows written are not neighbours.
    const auto tree = [](int grow) {
        // The root's single 1-byte file is why the expected root total starts at 1.
        std::vector<Entry> entries = {{.path = "/r", .files = {file("top", 1)}}};
        for (int i = 0; i < 70; ++i) {
            const std::string child = "/r/c" + std::to_string(i);
            // Child i holds files of alloc and 2·alloc, and its subfolder d holds alloc + 7. grow
            // is added only when i is a multiple of 3. For c0 with no grow, alloc is 4096, so its
            // total is 4·4096 + 7 = 16391.
            const std::int64_t alloc = 4096 * (i + 1) + (i % 3 == 0 ? grow : 0);
            entries.push_back({.path = child, .files = {file("f", alloc), file("g", 2 * alloc)}});
            entries.push_back({.path = child + "/d", .files = {file("h", alloc + 7)}});
        }
        return entries;
    };
    const auto check = [&](int grow) {
        std::int64_t all = 1;
        for (int i = 0; i < 70; ++i) {
            const std::string child = "/r/c" + std::to_string(i);
            SCOPED_TRACE(child);
            const std::int64_t alloc = 4096 * (i + 1) + (i % 3 == 0 ? grow : 0);
            const auto stored = db->folder(child);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->totalAllocated, 4 * alloc + 7);
            // file() makes each size one below its allocation, so three files take 3 off: 16388
            // for c0.
            EXPECT_EQ(stored->totalSize, 4 * alloc + 7 - 3);
            EXPECT_EQ(stored->fileCount, 3);
            EXPECT_EQ(stored->folderCount, 1);
            EXPECT_EQ(db->folder(child + "/d")->totalAllocated, alloc + 7);
            all += 4 * alloc + 7;
        }
        EXPECT_EQ(db->folder("/r")->totalAllocated, all);
        // 70 children and their 70 subfolders d.
        EXPECT_EQ(db->folder("/r")->folderCount, 140);
    };
    scanTree("/r", tree(0));
    check(0);
    // Only c0, c3, … c69 grow: alloc rises by 512, so their totals rise by 4·512 = 2048. Every
    // other child must keep the figures from the first scan.
    scanTree("/r", tree(512));
    check(512);
}

TEST_F(ScanFinishTest, TotalsHoldThroughPrunedFoldersAFormerRootAndAFolderWhoseParentIsGone)
{
    // Keeps only the children whose index is a multiple of every: 40 children for 1, 14 for 3, 7
    // for 6. Each has a file of 4096·(i + 1) bytes and a subfolder d with 7 bytes.
    const auto tree = [](int every) {
        std::vector<Entry> entries = {{.path = "/r", .files = {file("top", 1)}}};
        for (int i = 0; i < 40; ++i) {
            if (i % every != 0) continue;
            const std::string child = "/r/c" + std::to_string(i);
            entries.push_back({.path = child, .files = {file("f", 4096 * (i + 1))}});
            entries.push_back({.path = child + "/d", .files = {file("g", 7)}});
        }
        return entries;
    };
    const auto expectTotals = [&](int every) {
        // Each kept child adds two folders and two files. With the root's folder and its one file,
        // both cache-wide counts come to folders + 1, which is 81 for tree(1).
        std::int64_t all = 1, folders = 0;
        for (int i = 0; i < 40; ++i) {
            const std::string child = "/r/c" + std::to_string(i);
            SCOPED_TRACE(child);
            const auto stored = db->folder(child);
            ASSERT_EQ(stored.has_value(), i % every == 0);
            if (!stored) continue;
            EXPECT_EQ(stored->totalAllocated, 4096 * (i + 1) + 7);
            EXPECT_EQ(stored->folderCount, 1);
            all += 4096 * (i + 1) + 7;
            folders += 2;
        }
        EXPECT_EQ(db->folder("/r")->totalAllocated, all);
        EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 1 + folders,
                                            .folderCount = folders + 1,
                                            .allocatedBytes = all,
                                            .restrictedFolders = 0}));
    };

    scanTree("/r", tree(1));
    expectTotals(1);
    // A former root that only a share past the first holds is left unvisited and goes.
    scanTree("/opt", {{.path = "/opt", .files = {file("o", 8)}},
                      {.path = "/opt/x", .files = {file("p", 8)}}}, ScanRecord::Status::cancelled);
    // Keeping only every third child removes the other children's rows. This completed scan of /r
    // also removes /opt, which it never visits.
    scanTree("/r", tree(3));
    EXPECT_FALSE(db->folder("/opt/x"));
    expectTotals(3);

    // A visited row whose parent is gone, at the far end of the ids.
    executeOutside("INSERT INTO folders(id, parent_id, path, name, scan_id, direct_alloc) VALUES(987653, 987000, "
                   "'/r/lost', 'lost', " + std::to_string(db->lastScan()->id + 1) + ", 64)");
    scanTree("/r", tree(6));
    EXPECT_FALSE(db->folder("/r/lost"));
    expectTotals(6);
}

TEST_F(ScanFinishTest, OnlyACompletedScanPrunes)
{
    // /r/old holds 2 bytes, and /opt and /opt/x hold 8 each. The cancelled /opt scan leaves those
    // rows in place as a second root.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}, {.path = "/r/old", .files = {file("b", 2)}}});
    scanTree("/opt", {{.path = "/opt", .files = {file("o", 8)}},
                      {.path = "/opt/x", .files = {file("p", 8)}}}, ScanRecord::Status::cancelled);

    // Neither /r/old nor the former root /opt is visited by these scans.
    struct Case { ScanRecord::Status status; bool pruned; };
    const Case cases[] = {{.status = ScanRecord::Status::cancelled, .pruned = false},
                          {.status = ScanRecord::Status::failed, .pruned = false},
                          {.status = ScanRecord::Status::completed, .pruned = true}};
    // The cancelled and failed cases run first, because the completed one removes the rows the
    // others expect to find.
    for (const auto& c : cases) {
        const auto historyBefore = db->history(100).size();
        auto scan = db->startScan({"/r"});
        // The root lists old as a subfolder, but no snapshot of it is synced, so /r/old stays
        // unvisited.
        auto root = folder("/r", std::nullopt, 0, {file("a", 1)}, {"old"});
        root.folderID = scan.ensureRoot("/r", 1.0);
        scan.syncDirectory(root);
        const auto totals = scan.finish({.status = c.status, .roots = {"/r"}, .volumeTotal = 100, .volumeUsed = 50}).totals;
        const std::string label(rawValue(c.status));
        EXPECT_EQ(db->folder("/r/old").has_value(), !c.pruned) << label;
        EXPECT_EQ(db->folder("/opt/x").has_value(), !c.pruned) << label;
        // Kept rows still count: 1 in /r, 2 in /r/old and 16 under /opt make 19. After pruning,
        // only /r's 1 byte is left.
        EXPECT_EQ(totals.allocatedBytes, c.pruned ? 1 : 1 + 2 + 16) << label;
        // Only the completed finish adds a history point.
        EXPECT_EQ(db->history(100).size(), historyBefore + (c.pruned ? 1 : 0)) << label;
        const auto record = db->lastScan();
        EXPECT_EQ(record->status, c.status) << label;
        EXPECT_TRUE(record->finished) << label;
        // The files here keep the default category, so the first category row carries all the
        // counted bytes.
        EXPECT_EQ(db->categoryTotals().at(0).bytes, totals.allocatedBytes) << label;
    }
    // The newest point is the completed case's, with its volume figures and the 1 byte left after
    // pruning.
    const auto point = db->history(1).at(0);
    EXPECT_EQ(point.volumeTotal, 100);
    EXPECT_EQ(point.volumeUsed, 50);
    EXPECT_EQ(point.scannedBytes, 1);
}

TEST_F(ScanFinishTest, AFolderWithAMissingParentAddsNothingUpward)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    auto scan = db->startScan({"/r"});
    scan.syncDirectory(folder("/r/lost", scan.ensureRoot("/r", 1.0), 1, {file("l", 64)}));
    // The commit ends this connection's write, so the outside connection can change the row.
    db->commit();
    executeOutside("UPDATE folders SET parent_id = 424242 WHERE path = '/r/lost'");   // its parent's row gone
    // Cancelled, so the now orphaned /r/lost is totalled but not removed.
    scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});
    // It keeps its own 64-byte total, and none of it reaches /r, which stays at its own 1 byte.
    EXPECT_EQ(db->folder("/r/lost")->totalAllocated, 64);
    EXPECT_EQ(db->folder("/r")->totalAllocated, 1);
}

TEST_F(ScanFinishTest, TheFinishCountsOnlyTreesThatReachARootAndWritesTheAllocatedTotalOnlyWhereItMoved)
{
    // /r and /r/s each hold 4096 allocated bytes, 4095 in size by file(); /r/t is empty.
    scanTree("/r", {{.path = "/r", .files = {file("a", 4096)}},
                    {.path = "/r/s", .files = {file("b", 4096)}},
                    {.path = "/r/t", .files = {}}});
    auto scan = db->startScan({"/r"});
    const auto rootID = scan.ensureRoot("/r", 1.0);
    // A folder whose parent row is gone, and a folder that cannot be read.
    scan.syncDirectory(folder("/r/lost", rootID, 1, {file("l", 8192)}));
    db->commit();
    executeOutside("UPDATE folders SET parent_id = 424242 WHERE path = '/r/lost'");
    // Giving the snapshot the stored row's id marks that existing /r/t row restricted.
    auto refused = folder("/r/t", rootID, 1);
    refused.isRestricted = true;
    refused.folderID = db->folder("/r/t")->id;
    scan.syncDirectory(refused);
    // One byte more in /r/s: the sizes move up the tree, the allocated totals stay.
    auto grown = folder("/r/s", rootID, 1, {file("b", 4096)});
    // Size becomes 4096 while the allocation stays 4096, so only the size totals should move.
    grown.files[0].size += 1;
    grown.folderID = db->folder("/r/s")->id;
    scan.syncDirectory(grown);
    db->commit();
    // The trigger aborts any total_alloc write except on /r/lost. The finish must leave every
    // other allocated total as it stands.
    executeOutside("CREATE TRIGGER steady AFTER UPDATE OF total_alloc ON folders WHEN NEW.path <> '/r/lost' "
                   "BEGIN SELECT RAISE(ABORT, 'total_alloc rewritten'); END;");

    const auto totals = scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}}).totals;
    // Under /r the count is /r, /r/s and /r/t, files a and b, 8192 bytes and the restricted /r/t.
    // /r/lost's file and its 8192 bytes reach no root and are left out.
    EXPECT_EQ(totals, (ScanTotals{.fileCount = 2, .folderCount = 3, .allocatedBytes = 8192, .restrictedFolders = 1}));
    EXPECT_EQ(totals, db->totals());
    // The size total did move: 4095 from a plus 4096 from the grown b.
    EXPECT_EQ(db->folder("/r")->totalSize, 4095 + 4096);
    EXPECT_EQ(db->folder("/r/lost")->totalAllocated, 8192);
}

TEST_F(ScanFinishTest, TheFinishLeavesNoFileWithoutItsFolderAndCategoriesAddUpLikeTheFolders)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}, {.path = "/r/a", .files = {file("b", 2)}}});
    // Rows left by a batch that was lost half way: files of a folder row that is gone, and
    // a folder whose parent row is gone.
    const auto stray = [&] {
        // A file row whose folder id matches no folder.
        writeRowsOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, category) "
                         "VALUES(999999, 'ghost.iso', 'iso', 5000000, 5000000, 5000000, 0);");
        // A folder whose parent id matches no folder; the next statement gives it one file of its
        // own.
        writeRowsOutside("INSERT INTO folders(parent_id, path, name, depth, direct_alloc, total_alloc) "
                         "VALUES(424242, '/elsewhere/orphan', 'orphan', 3, 64, 64);");
        writeRowsOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, category) "
                         "SELECT id, 'o', '', 64, 64, 64, 0 FROM folders WHERE path = '/elsewhere/orphan';");
    };
    const auto categoryBytes = [&] {
        std::int64_t sum = 0;
        for (const auto& usage : db->categoryTotals()) sum += usage.bytes;
        return sum;
    };

    // Any finish drops the files without a folder.
    stray();
    // A cancelled finish with nothing synced still drops the ghost file, but keeps the orphan
    // folder and its file.
    auto scan = db->startScan({"/r"});
    scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});
    EXPECT_EQ(db->largestFiles(10).size(), 3u);   // a, b and the orphan folder's file

    // A completed one also drops the folders no tree reaches, so that the categories count
    // exactly the files the roots' totals count.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}, {.path = "/r/a", .files = {file("b", 2)}}});
    // The completed scan removes the orphan folder together with its file.
    EXPECT_FALSE(db->folder("/elsewhere/orphan").has_value());
    EXPECT_EQ(db->largestFiles(10).size(), 2u);
    // The category bytes now equal the root's total exactly: 1 + 2 = 3.
    EXPECT_EQ(categoryBytes(), db->folder("/r")->totalAllocated);
    EXPECT_EQ(categoryBytes(), 3);
}

TEST_F(ScanFinishTest, AScanOfAFolderInsideAFormerRootKeepsThatFolder)
{
    const std::vector<Entry> whole = {{.path = "/r", .files = {file("a", 1)}},
                                      {.path = "/r/a", .files = {file("b", 2)}},
                                      {.path = "/r/a/b", .files = {file("c", 4)}},
                                      {.path = "/r/a/b/c", .files = {file("d", 8)}},
                                      {.path = "/r/a/bb", .files = {file("e", 16)}}};
    scanTree("/r", whole);
    // A completed scan whose root lies inside the former root /r.
    const auto scanID = scanTree("/r/a/b", {{.path = "/r/a/b", .files = {file("c", 4)}},
                                            {.path = "/r/a/b/c", .files = {file("d", 8)}}});

    struct Expected { const char* path; bool kept; };
    // Every row outside the new root goes, even /r and /r/a above it, while the new root's own
    // subtree stays.
    const Expected expected[] = {{.path = "/r", .kept = false},
                                 {.path = "/r/a", .kept = false},
                                 {.path = "/r/a/bb", .kept = false},
                                 {.path = "/r/a/b", .kept = true},
                                 {.path = "/r/a/b/c", .kept = true}};
    for (const auto& e : expected) EXPECT_EQ(db->folder(e.path).has_value(), e.kept) << e.path;
    const auto root = db->folder("/r/a/b");
    ASSERT_TRUE(root);
    // The kept root loses its parent link, as its parent's row is gone.
    EXPECT_FALSE(root->parentID);
    // 4 bytes from /r/a/b plus 8 from /r/a/b/c.
    EXPECT_EQ(root->totalAllocated, 12);
    EXPECT_EQ(root->fileCount, 2);
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 2,
                                        .folderCount = 2,
                                        .allocatedBytes = 12,
                                        .restrictedFolders = 0}));
    const auto scan = db->lastScan();
    EXPECT_EQ(scan->id, scanID);
    EXPECT_EQ(scan->fileCount, 2);
    EXPECT_EQ(db->history(1).at(0).scannedBytes, 12);
    // Read on a separate connection, these show that the finish committed both its pruning and its
    // sums.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 2);
    EXPECT_EQ(committed("SELECT SUM(bytes) FROM category_totals"), 12);

    // Scanning the outer folder again takes the inner one back below it.
    scanTree("/r", whole);
    // The completed scan of /r links the inner folder's existing row under /r/a again, and the
    // totals return to 1 + 2 + 4 + 8 + 16 = 31 over five folders.
    EXPECT_EQ(db->folder("/r/a/b")->parentID, db->folder("/r/a")->id);
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 5,
                                        .folderCount = 5,
                                        .allocatedBytes = 31,
                                        .restrictedFolders = 0}));
}

TEST_F(ScanFinishTest, CategoryTotalsHoldExactlyTheRowsOfAGroupingOverTheFiles)
{
    auto doc = file("d.pdf", 100);
    doc.category = StorageCategory::documents;
    auto linked = file("l.pdf", 50);
    linked.category = StorageCategory::documents;
    // A second documents file whose counted allocation is 0 while its allocation is 50.
    linked.countedAllocatedSize = 0;
    auto photo = file("p.jpg", 7);
    photo.category = StorageCategory::photos;
    scanTree("/r", {{.path = "/r", .files = {doc, linked, photo, file("x", 3)}},
                    {.path = "/r/s", .files = {file("y", 5)}}});
    // The counted allocation of 9 on this row exceeds its allocation of 1, and the row still needs
    // a category row of its own.
    writeRowsOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, category) "
                     "VALUES(1, 'odd', '', 1, 1, 9, 977)");   // a category no build knows
    auto scan = db->startScan({"/r"});
    scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});

    // The stored table must equal a grouping over the file rows, in four categories: documents,
    // photos, the default of the unset files, and 977.
    const CategorySums sums = categorySums(path());
    EXPECT_EQ(sums.stored, sums.ofFileRows);
    EXPECT_EQ(sums.stored.size(), 4u);
}

namespace {

// One line per schema object: its type, its name and its SQL, or nothing where it has none.
// Ordered by name, so two readings compare line by line.
const std::string schemaSQL = "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name";

} // namespace

TEST_F(ScanFinishTest, AFirstScanLoadsWithoutItsUnorderedIndexesAndEndsWithTheWholeSchema)
{
    // The schema of a newly opened cache, which every case below must come back to.
    const auto full = committedTexts(schemaSQL);
    // Tables, indexes, those of meta.key and folders.path, the folder digests' table and triggers.
    ASSERT_EQ(full.size(), 7u + 8u + 2u + 1u + 9u);
    struct Case {
        const char* what;
        bool filesBefore;
        bool finish;   // else the program stops before the finish and opens the cache again
    };
    const Case cases[] = {{.what = "empty cache", .filesBefore = false, .finish = true},
                          {.what = "cache with files", .filesBefore = true, .finish = true},
                          {.what = "stopped before the finish", .filesBefore = false, .finish = false}};
    for (const auto& c : cases) {
        // clearAll empties the cache, so each case starts from the same state.
        db->clearAll();
        if (c.filesBefore) scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
        auto scan = db->startScan({"/r"});
        // Bulk loading starts only on a cache without files, and only once per scan; the second
        // call reports false either way.
        EXPECT_EQ(scan.beginBulkLoad(), !c.filesBefore) << c.what;
        EXPECT_FALSE(scan.beginBulkLoad()) << c.what;
        // While loading, the schema lacks the bulk-load indexes and the folder digests' triggers
        // dropped for it; with files, nothing is dropped.
        EXPECT_EQ(committedTexts(schemaSQL).size(),
                  full.size() - (c.filesBefore ? 0
                                               : ScanCacheSchema::bulkLoadIndexes.size() +
                                                     FolderDigests::bulkLoadDroppedTriggers))
            << c.what;
        auto root = folder("/r", std::nullopt, 0, {file("a", 1), file("b", 2)});
        root.folderID = scan.ensureRoot("/r", 1.0);
        scan.syncDirectory(root);
        if (c.finish) {
            EXPECT_EQ(scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}}).totals,
                      (ScanTotals{.fileCount = 2, .folderCount = 1, .allocatedBytes = 3, .restrictedFolders = 0}))
                << c.what;
        } else {
            // Committing and reopening without a finish stands for a program stopped before its
            // finish.
            db->commit();
            reopen();
        }
        // Built behind the finish, or behind the opening.
        db->waitForIndexes();
        // Both ways, the schema ends identical to the full one, SQL text included.
        EXPECT_EQ(committedTexts(schemaSQL), full) << c.what;
        EXPECT_EQ(db->largestFiles(10).size(), 2u) << c.what;
    }
}

TEST_F(ScanFinishTest, AFirstScanWhoseFinishFailsAfterTheIndexesStillGetsThemFromTheNextFinish)
{
    const auto full = committedTexts(schemaSQL);
    // A write that fails once the indexes are built, as on a disk that fills up there.
    executeOutside("CREATE TRIGGER no_room BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    auto scan = db->startScan({"/r"});
    ASSERT_TRUE(scan.beginBulkLoad());
    auto root = folder("/r", std::nullopt, 0, {file("a", 1), file("b", 2)});
    root.folderID = scan.ensureRoot("/r", 1.0);
    scan.syncDirectory(root);
    // The trigger makes the history insert fail, so the finish throws instead of returning.
    EXPECT_THROW(scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}}), SQLiteError);

    executeOutside("DROP TRIGGER no_room;");
    // A later completed scan must still restore every dropped index and trigger.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1), file("b", 2)}}});
    db->waitForIndexes();
    // The no_room trigger was dropped before this scan, so the schema can compare equal to the
    // original.
    EXPECT_EQ(committedTexts(schemaSQL), full);
}

TEST_F(ScanFinishTest, FileRowsWhoseFolderIsGoneLeaveWithTheFinishAndCountInNoCategory)
{
    // Run once for a cancelled finish and once for a completed one, each from an emptied cache.
    for (const auto status : {ScanRecord::Status::cancelled, ScanRecord::Status::completed}) {
        db->clearAll();
        auto photo = file("p.jpg", 7);
        photo.category = StorageCategory::photos;
        scanTree("/r", {{.path = "/r", .files = {file("a", 1), photo}}, {.path = "/r/s", .files = {file("b", 2)}}});
        // Rows left by a removal that stopped half way: their folders are gone, one of them
        // with an id between those of live folders.
        writeRowsOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, category) VALUES"
                         "(987654, 'x', '', 5, 5, 5, 5), (987654, 'y', '', 6, 6, 6, 0),"
                         "((SELECT MAX(id) FROM folders) - 0, 'z', '', 1, 1, 1, 0);"
                         "DELETE FROM folders WHERE path = '/r/s';"
                         "INSERT INTO folders(id, parent_id, path, name) VALUES(987653, 1, '/r/t', 't');");
        // x and y point at a folder id that no row has. z takes the largest folder id, /r/s's,
        // just before /r/s is deleted. /r/t then takes an id above it, so z's folder id lies
        // between live ids.
        if (status == ScanRecord::Status::completed) {
            scanTree("/r", {{.path = "/r", .files = {file("a", 1), photo}}});
        } else {
            auto scan = db->startScan({"/r"});
            scan.finish({.status = status, .roots = {"/r"}});
        }
        // Only a and the photo remain: b lost its folder with /r/s, and x, y and z had none.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 2) << rawValue(status);
        EXPECT_EQ(db->totals().fileCount, 2) << rawValue(status);
        const std::vector<CategoryUsage> expected = {{.category = StorageCategory::photos, .bytes = 7, .fileCount = 1},
                                                     {.category = StorageCategory::other, .bytes = 1, .fileCount = 1}};
        // x's category 5 and its 5 bytes count nowhere; a's 1 byte falls under other.
        EXPECT_EQ(db->categoryTotals(), expected) << rawValue(status);
    }
}

TEST_F(ScanFinishTest, CategoriesStayWhenNothingChangedAndAreTakenAgainAfterChangesAStoppedScanStored)
{
    auto photo = file("p.jpg", 7);
    photo.category = StorageCategory::photos;
    const auto categories = [&](std::int64_t photoBytes) {
        return std::vector<CategoryUsage>{{.category = StorageCategory::photos, .bytes = photoBytes, .fileCount = 1},
                                          {.category = StorageCategory::other, .bytes = 1, .fileCount = 1}};
    };
    scanTree("/r", {{.path = "/r", .files = {file("a", 1), photo}}});
    // A second identical scan, so the category sums stand with nothing changed.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1), photo}}});
    EXPECT_EQ(db->categoryTotals(), categories(7));

    // A scan that stored a change and ended before its finish, as when the program is killed.
    auto stopped = db->startScan({"/r"});
    // The photo grows to 70 counted bytes in a scan that is synced and committed but never
    // finished.
    photo.size = 69;
    photo.allocatedSize = photo.countedAllocatedSize = 70;
    auto snapshot = folder("/r", std::nullopt, 0, {file("a", 1), photo});
    snapshot.folderID = db->folder("/r")->id;
    stopped.syncDirectory(snapshot);
    db->commit();
    // Reopening drops the stopped scan's handle, as a killed program would.
    reopen();

    // The next scan meets nothing new, yet counts what the stopped one stored.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1), photo}}});
    // The rescan's photo matches what is stored, yet the sums and the root take the stored change:
    // 70 bytes, and 1 + 70 = 71.
    EXPECT_EQ(db->categoryTotals(), categories(70));
    EXPECT_EQ(db->folder("/r")->totalAllocated, 71);

    // A removal between scans counts too.
    db->removeItem("/r/p.jpg");
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    // Only a's category row remains; the photos row is removed rather than left at zero.
    EXPECT_EQ(db->categoryTotals(), (std::vector<CategoryUsage>{{.category = StorageCategory::other,
                                                                 .bytes = 1,
                                                                 .fileCount = 1}}));
}

TEST_F(ScanFinishTest, AFolderWhoseParentIdMatchesNoFolderIsAnOrphanEvenAtZero)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    // Stamped by the coming scan, so that only its missing parent marks it.
    writeRowsOutside("INSERT INTO folders(parent_id, path, name, depth, direct_alloc, total_alloc, scan_id) "
                     "VALUES(0, '/elsewhere/zero', 'zero', 1, 5, 5, (SELECT MAX(id) + 1 FROM scans));");
    // Parent id 0 matches no folder row, so the completed scan removes the row, and its 5 bytes
    // never reach the totals.
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    EXPECT_FALSE(db->folder("/elsewhere/zero").has_value());
    EXPECT_EQ(db->totals().allocatedBytes, 1);
}

TEST_F(ScanFinishTest, NotedCategoryChangesAddToTheStoredSumsOrAreRefusedWhenTheyCannotBeTheRows)
{
    // A plain connection, so addCategoryChanges works on the table directly, outside any scan.
    SQLiteConnection db(path());
    // Category 1 with 100 bytes in 2 files, and category 2 with 50 bytes in 1 file.
    db.execute("DELETE FROM category_totals; INSERT INTO category_totals VALUES(1, 100, 2), (2, 50, 1);");
    using Changes = WriteBatch::CategoryChanges;
    const auto stored = [&] {
        std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> result;
        db.query("SELECT category, bytes, files FROM category_totals ORDER BY category", {},
                 [&](SQLiteConnection::Statement& r) { result.emplace_back(r.integer(0), r.integer(1), r.integer(2)); });
        return result;
    };
    using Rows = std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>;

    // A category emptied goes, a new one comes.
    ASSERT_TRUE(ScanFinish::addCategoryChanges(
        db, false,
        Changes{{1, {.bytes = -30, .files = 1}}, {2, {.bytes = -50, .files = -1}}, {7, {.bytes = 9, .files = 1}}}));
    // Category 1 becomes 100 − 30 = 70 bytes in 2 + 1 = 3 files. Category 2 reaches 0 and 0, so
    // its row goes. Category 7 arrives with 9 bytes in 1 file.
    EXPECT_EQ(stored(), (Rows{{1, 70, 3}, {7, 9, 1}}));
    // From nothing, the stored sums do not count.
    ASSERT_TRUE(ScanFinish::addCategoryChanges(db, true, Changes{{3, {.bytes = 5, .files = 2}}}));
    EXPECT_EQ(stored(), (Rows{{3, 5, 2}}));
    // Fewer than no files, or bytes without a file: the table stays as it was.
    EXPECT_FALSE(ScanFinish::addCategoryChanges(db, false, Changes{{3, {.bytes = -5, .files = -3}}}));
    EXPECT_FALSE(ScanFinish::addCategoryChanges(db, false, Changes{{3, {.bytes = -4, .files = -2}}}));
    // The first change would leave 2 − 3 files; the second would leave 5 − 4 = 1 byte in 2 − 2 = 0
    // files. Neither leaves a trace.
    EXPECT_EQ(stored(), (Rows{{3, 5, 2}}));
}

TEST_F(ScanFinishTest, EveryFolderGetsItsSubtreeTotalsWhateverTheOrderOfTheIds)
{
    // Folder rows as another program or an older scan may leave them, each with one file of
    // `alloc` bytes and stale totals; a cancelled finish only totals them.
    struct Row {
        std::int64_t id;
        std::optional<std::int64_t> parent;
        const char* path;
        std::int64_t alloc;
        bool restricted = false;
    };
    struct Expected {
        const char* path;
        std::int64_t alloc, dirs;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        std::vector<Expected> expected;
        ScanTotals totals;
    };
    // In case one, /r/a sums 2 + 8 + 32 = 42 over two subfolders. In case two, ids do not follow
    // depth, as /r is id 4, yet /r/a sums 4 + 1 + 2 = 7. In case three, /r/x and /r/y point at ids
    // 9 and 8 that no row has, so /r gets 1 + 2 + 4 + 32 = 39, while /r/x still sums its own
    // subtree, 8 + 64 = 72.
    const Case cases[] = {
        {.what = "every subfolder after its parent",
         .rows = {{.id = 1, .parent = std::nullopt, .path = "/r", .alloc = 1},
                  {.id = 2, .parent = 1, .path = "/r/a", .alloc = 2},
                  {.id = 3, .parent = 1, .path = "/r/b", .alloc = 4, .restricted = true},
                  {.id = 4, .parent = 2, .path = "/r/a/c", .alloc = 8},
                  {.id = 5, .parent = 3, .path = "/r/b/d", .alloc = 16},
                  {.id = 6, .parent = 4, .path = "/r/a/c/e", .alloc = 32}},
         .expected = {{.path = "/r", .alloc = 63, .dirs = 5},
                      {.path = "/r/a", .alloc = 42, .dirs = 2},
                      {.path = "/r/b", .alloc = 20, .dirs = 1},
                      {.path = "/r/a/c", .alloc = 40, .dirs = 1},
                      {.path = "/r/a/c/e", .alloc = 32, .dirs = 0}},
         .totals = {.fileCount = 6, .folderCount = 6, .allocatedBytes = 63, .restrictedFolders = 1}},
        {.what = "a former root below a root made after it",
         .rows = {{.id = 1, .parent = 3, .path = "/r/a/b", .alloc = 1},
                  {.id = 2, .parent = 1, .path = "/r/a/b/c", .alloc = 2, .restricted = true},
                  {.id = 3, .parent = 4, .path = "/r/a", .alloc = 4},
                  {.id = 4, .parent = std::nullopt, .path = "/r", .alloc = 8},
                  {.id = 5, .parent = 4, .path = "/r/z", .alloc = 16}},
         .expected = {{.path = "/r", .alloc = 31, .dirs = 4},
                      {.path = "/r/a", .alloc = 7, .dirs = 2},
                      {.path = "/r/a/b", .alloc = 3, .dirs = 1}},
         .totals = {.fileCount = 5, .folderCount = 5, .allocatedBytes = 31, .restrictedFolders = 1}},
        {.what = "folders whose parent rows are gone, amid the others",
         .rows = {{.id = 1, .parent = std::nullopt, .path = "/r", .alloc = 1},
                  {.id = 2, .parent = 1, .path = "/r/a", .alloc = 2},
                  {.id = 7, .parent = 1, .path = "/r/b", .alloc = 4},
                  {.id = 10, .parent = 9, .path = "/r/x", .alloc = 8, .restricted = true},
                  {.id = 11, .parent = 8, .path = "/r/y", .alloc = 16},
                  {.id = 12, .parent = 7, .path = "/r/b/c", .alloc = 32},
                  {.id = 13, .parent = 10, .path = "/r/x/d", .alloc = 64}},
         .expected = {{.path = "/r", .alloc = 39, .dirs = 3},
                      {.path = "/r/b", .alloc = 36, .dirs = 1},
                      {.path = "/r/x", .alloc = 72, .dirs = 1},
                      {.path = "/r/y", .alloc = 16, .dirs = 0}},
         .totals = {.fileCount = 4, .folderCount = 4, .allocatedBytes = 39, .restrictedFolders = 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        std::string script;
        for (const auto& row : c.rows) {
            const std::string id = std::to_string(row.id);
            // Every total starts at a stale 999, so only a recomputation gives the expected
            // figures. Direct size equals alloc, and each folder holds one file.
            script += "INSERT INTO folders(id, parent_id, path, name, restricted, direct_alloc, direct_size, "
                      "direct_files, total_alloc, total_size, total_files, total_dirs) VALUES(" +
                      id + ", " + (row.parent ? std::to_string(*row.parent) : "NULL") + ", '" + row.path + "', 'n', " +
                      (row.restricted ? "1" : "0") + ", " + std::to_string(row.alloc) + ", " +
                      std::to_string(row.alloc) + ", 1, 999, 999, 999, 999);"
                      "INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc) VALUES(" +
                      id + ", 'f', '', " + std::to_string(row.alloc) + ", " + std::to_string(row.alloc) + ", " +
                      std::to_string(row.alloc) + ");";
        }
        // The rows are written outside and the cache is reopened, so the finish meets them as
        // stored.
        writeRowsOutside(script);
        auto scan = db->startScan({"/r"});
        EXPECT_EQ(scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}}).totals, c.totals);
        for (const auto& e : c.expected) {
            const auto stored = db->folder(e.path);
            ASSERT_TRUE(stored) << e.path;
            EXPECT_EQ(stored->totalAllocated, e.alloc) << e.path;
            EXPECT_EQ(stored->totalSize, e.alloc) << e.path;
            // One file per folder, so a subtree holds one file more than it has subfolders.
            EXPECT_EQ(stored->fileCount, e.dirs + 1) << e.path;
            EXPECT_EQ(stored->folderCount, e.dirs) << e.path;
        }
        // A second finish finds every total right and writes none, not even for a moment.
        executeOutside("CREATE TRIGGER frozen BEFORE UPDATE ON folders BEGIN SELECT RAISE(ABORT, 'frozen'); END;");
        auto again = db->startScan({"/r"});
        // The same totals come back with the frozen trigger in place, so no folder row was
        // updated.
        EXPECT_EQ(again.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}}).totals, c.totals);
        // Dropped, so the next case's clearAll and scan can write folders again.
        executeOutside("DROP TRIGGER frozen;");
    }
}

TEST_F(ScanFinishTest, ARescanThatStampedEveryRowItselfKeepsTheStandingTotalsWhileAnyOtherRescanTotalsAndPrunes)
{
    // Selects the marker row in folder_digests that every finish leaves.
    const std::string totalsMark = "folder_id < -4611686018427387904";
    struct Case {
        const char* what;
        std::string before;                              // another program's write, committed first
        std::vector<std::vector<std::string>> stamps;    // a statement's worth each
        bool standing;
        std::int64_t rootAlloc;
        bool pruned;                                     // /r/b
    };
    // Standing totals show as restrictedFolders 5, the digest planted on the mark; a counting pass
    // finds no restricted folder and gives 0. Stamping other than exactly once per row, or any
    // outside write since the last finish, forces the pass.
    const Case cases[] = {
        {.what = "every row stamped once",
         .stamps = {{"/r", "/r/a"}, {"/r/b"}},
         .standing = true,
         .rootAlloc = 7,
         .pruned = false},
        {.what = "a row stamped twice and another never",
         .stamps = {{"/r", "/r/a"}, {"/r/a"}},
         .standing = false,
         .rootAlloc = 3,
         .pruned = true},
        {.what = "every row stamped after a folder's figures changed",
         .before = "UPDATE folders SET direct_alloc = 10 WHERE path = '/r/b'",
         .stamps = {{"/r", "/r/a", "/r/b"}},
         .standing = false,
         .rootAlloc = 13,
         .pruned = false},
        {.what = "every row stamped after a root's total was written",
         .before = "UPDATE folders SET total_alloc = 99 WHERE path = '/r'",
         .stamps = {{"/r", "/r/a", "/r/b"}},
         .standing = false,
         .rootAlloc = 7,
         .pruned = false},
        {.what = "every row stamped after a row was added and deleted",
         .before = "INSERT INTO folders(path, name) VALUES('/q', 'q'); DELETE FROM folders WHERE path = '/q'",
         .stamps = {{"/r", "/r/a", "/r/b"}},
         .standing = false,
         .rootAlloc = 7,
         .pruned = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        scanTree("/r", {{.path = "/r", .files = {file("a", 1)}},
                        {.path = "/r/a", .files = {file("b", 2)}},
                        {.path = "/r/b", .files = {file("c", 4)}}});
        // A completed scan leaves exactly one mark row.
        ASSERT_EQ(committed("SELECT COUNT(*) FROM folder_digests WHERE " + totalsMark), 1);
        // Standing totals are read from the mark, which tells them from a pass's count.
        executeOutside("UPDATE folder_digests SET digest = 5 WHERE " + totalsMark);
        // Another program's write, committed before the scan starts.
        if (!c.before.empty()) executeOutside(c.before);
        auto scan = db->startScan({"/r"});
        for (const auto& paths : c.stamps) {
            std::vector<std::int64_t> ids;
            for (const auto& path : paths) ids.push_back(db->folder(path)->id);
            // Each call stands for one statement's worth of stamps, and the case decides which ids
            // are stamped how often.
            scan.stampVisited(ids);
        }
        const auto totals = scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}}).totals;
        EXPECT_EQ(totals.restrictedFolders, c.standing ? 5 : 0);
        // Pruning /r/b gives 1 + 2 = 3; a direct 10 on /r/b gives 1 + 2 + 10 = 13; otherwise the
        // pass restores 7, even over a written 99.
        EXPECT_EQ(totals.allocatedBytes, c.rootAlloc);
        EXPECT_EQ(db->folder("/r")->totalAllocated, c.rootAlloc);
        EXPECT_EQ(db->folder("/r/b").has_value(), !c.pruned);
        EXPECT_EQ(totals.folderCount, c.pruned ? 2 : 3);
        // Every finish leaves the mark for the next one.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folder_digests WHERE " + totalsMark), 1);
    }
}

TEST_F(ScanFinishTest, ACompletedRescanOnStandingTotalsMovesThemByItsOwnWritesAndReadsNoOtherRow)
{
    struct Case {
        const char* what;
        std::vector<Entry> rescan;
        ScanRecord::Status status;
        std::int64_t rootAlloc;
        std::optional<std::int64_t> bAlloc;   // /r/b's total
        std::int64_t restricted;   // as the mark holds them after
    };
    // The rescan with /r/a's file grown from 2 to 3 bytes.
    const std::vector<Entry> changed = {{.path = "/r", .files = {file("a", 1)}},
                                        {.path = "/r/a", .files = {file("b", 3)}},
                                        {.path = "/r/b", .files = {file("c", 4)}}};
    const Case cases[] = {
        {.what = "a file changed",
         .rescan = changed,
         .status = ScanRecord::Status::completed,
         .rootAlloc = 8,
         .bAlloc = 40,
         .restricted = 5},
        {.what = "a folder gone",
         .rescan = {{.path = "/r", .files = {file("a", 1)}}, {.path = "/r/a", .files = {file("b", 2)}}},
         .status = ScanRecord::Status::completed,
         .rootAlloc = 3,
         .restricted = 5},
        {.what = "a file changed in a scan that stopped, which totals every folder",
         .rescan = changed,
         .status = ScanRecord::Status::cancelled,
         .rootAlloc = 8,
         .bAlloc = 4,
         .restricted = 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        scanTree("/r", {{.path = "/r", .files = {file("a", 1)}},
                        {.path = "/r/a", .files = {file("b", 2)}},
                        {.path = "/r/b", .files = {file("c", 4)}}});
        // A total and a count that only a pass over every row would set right, while the mark
        // says the totals stand.
        executeOutside("UPDATE folders SET total_alloc = 40 WHERE path = '/r/b';"
                       "INSERT OR REPLACE INTO folder_digests(folder_id, digest) VALUES(-4611686018427387905, 5)");
        // The outside writes above leave a wrong 40 on /r/b and a mark that says the totals stand,
        // with a count of 5.
        scanTree("/r", c.rescan, c.status);
        // Completed rescans move the root only by their own changes: 7 + 1 = 8, or 7 − 4 = 3 with
        // /r/b gone. They never read back or fix the wrong 40. The cancelled one totals every
        // folder, so /r/b gets its true 4.
        EXPECT_EQ(db->folder("/r")->totalAllocated, c.rootAlloc);
        const auto b = db->folder("/r/b");
        EXPECT_EQ(b ? std::optional(b->totalAllocated) : std::nullopt, c.bAlloc);
        // Counted again by a pass; else moved by the writes, and marked for the next finish.
        EXPECT_EQ(committed("SELECT digest FROM folder_digests WHERE folder_id = -4611686018427387905"), c.restricted);
    }
}
