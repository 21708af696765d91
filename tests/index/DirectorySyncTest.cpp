/*
 * Exercises DirectorySync through ScanSession. Each test builds a stored tree with scanTree or
 * with earlier syncs, starts a scan, and feeds folder snapshots to syncDirectory or
 * syncSubfolders. It then checks the returned DirectorySyncResult counts and ids against rows read
 * back through db or, after a commit, through committed queries. A snapshot carries a path, parent
 * id, depth, files and subfolder names, and optionally a folderID and an isNewRow mark taken from
 * an earlier sync's childIDs. Triggers created through executeOutside turn forbidden writes into
 * aborts, which is how several tests show that a sync left rows alone; finish then sums the totals
 * and prunes what a scan did not visit.
 */
#include "index/DirectorySync.h"
#include "index/ScanCacheTestSupport.h"

#include <algorithm>

class DirectorySyncTest : public ScanCacheFixture {};

// An unchanged rescan must leave file rows and the folder's figures as they are and move only
// scan_id. Any other write would hit one of the triggers below and abort the sync.
TEST_F(DirectorySyncTest, ResyncOfAnUnchangedFolderWritesOnlyItsVisitStamp)
{
    std::vector<ScannedFile> files = {file("a", 4096), file("b", 8192)};
    // /r holds a and b plus the subfolder s with c, and the commit makes all of it visible before
    // the triggers are created.
    scanTree("/r", {{.path = "/r", .files = files}, {.path = "/r/s", .files = {file("c", 1)}}});
    db->commit();
    // forbid is run for inserts, updates and deletes on files, so the resync is checked against
    // file rows as well as against the folder columns.
    for (const char* what : {"INSERT", "UPDATE", "DELETE"}) executeOutside(forbid(what, "files"));
    // Even with no comparison read before: any other column written would drop the marks
    // that let the finish take the totals as they stand.
    executeOutside("CREATE TRIGGER forbid_figures BEFORE UPDATE OF parent_id, name, depth, modified, restricted, "
                   "category, direct_alloc, direct_size, direct_files, direct_dirs ON folders "
                   "BEGIN SELECT RAISE(ABORT, 'forbidden'); END;");

    auto scan = db->startScan({"/r"});
    // The same two files and the same subfolder s, at depth 0 with no parent.
    auto again = folder("/r", std::nullopt, 0, files, {"s"});
    // ensureRoot gives the snapshot the stored id of /r, so the sync works on that row and makes
    // no new one.
    again.folderID = scan.ensureRoot("/r", 1.0);
    const auto result = scan.syncDirectory(again);
    // All counts are zero, s maps to its stored id and newChildIDs is empty, so nothing was
    // created or removed.
    EXPECT_EQ(result, (DirectorySyncResult{.folderID = again.folderID.value(),
                                           .childIDs = {{"s", db->folder("/r/s")->id}},
                                           .newFiles = 0,
                                           .changedFiles = 0,
                                           .deletedFiles = 0,
                                           .deletedFolders = 0,
                                           .newChildIDs = {}}));
    db->commit();
    // scan_id is the one column allowed to move, and after the commit it holds this scan's id.
    EXPECT_EQ(committed("SELECT scan_id FROM folders WHERE path = '/r'"), scan.id());
}

// Each case starts from an empty database and stores the single file f (4096 bytes, modified
// 1000.0). It then syncs the altered listing and checks which of the new, changed and deleted
// counts moved.
TEST_F(DirectorySyncTest, FileDifferencesAreDetectedExactly)
{
    const auto base = file("f", 4096, 1000.0);
    struct Case {
        const char* what;
        std::function<void(std::vector<ScannedFile>&)> change;
        int newFiles, changedFiles, deletedFiles;
    };
    // A shift of 0.0004 in modified counts as unchanged and a shift of 0.001 counts as changed, so
    // the tolerance lies between the two. A zero counted allocation, a link flag or a new inode
    // each mark a change even at equal size and time. A rename shows up as one new file plus one
    // deleted file.
    const Case cases[] = {
        {.what = "time within tolerance",
         .change = [](auto& f) { f[0].modified += 0.0004; },
         .newFiles = 0,
         .changedFiles = 0,
         .deletedFiles = 0},
        {.what = "time beyond tolerance",
         .change = [](auto& f) { f[0].modified += 0.001; },
         .newFiles = 0,
         .changedFiles = 1,
         .deletedFiles = 0},
        {.what = "now a further hard link",
         .change = [](auto& f) { f[0].countedAllocatedSize = 0; },
         .newFiles = 0,
         .changedFiles = 1,
         .deletedFiles = 0},
        {.what = "gained a link, still carrying its size", .change = [](auto& f) {
             // Flagged as a hard link but still counted at its full allocation, so only the flag
             // and the inode differ from the stored row.
             f[0].flags.insert(FileItem::Flags::hardLink);
             f[0].inode = 77;
         }, .newFiles = 0, .changedFiles = 1, .deletedFiles = 0},
        {.what = "another file of equal size and time in its place",
         .change = [](auto& f) { f[0].inode = 78; },
         .newFiles = 0,
         .changedFiles = 1,
         .deletedFiles = 0},
        {.what = "grown",
         .change = [](auto& f) { f[0].size += 1; },
         .newFiles = 0,
         .changedFiles = 1,
         .deletedFiles = 0},
        {.what = "renamed",
         .change = [](auto& f) { f[0].name = "g"; },
         .newFiles = 1,
         .changedFiles = 0,
         .deletedFiles = 1},
        {.what = "gone", .change = [](auto& f) { f.clear(); }, .newFiles = 0, .changedFiles = 0, .deletedFiles = 1},
        {.what = "added",
         .change = [&](auto& f) { f.push_back(file("h", 1)); },
         .newFiles = 1,
         .changedFiles = 0,
         .deletedFiles = 0},
    };
    for (const auto& c : cases) {
        // clearAll empties the store, so the first sync of every case writes f afresh.
        db->clearAll();
        auto scan = db->startScan({"/r"});
        scan.syncDirectory(folder("/r", std::nullopt, 0, {base}));
        std::vector<ScannedFile> files = {base};
        c.change(files);
        const auto result = scan.syncDirectory(folder("/r", std::nullopt, 0, files));
        EXPECT_EQ(result.newFiles, c.newFiles) << c.what;
        EXPECT_EQ(result.changedFiles, c.changedFiles) << c.what;
        EXPECT_EQ(result.deletedFiles, c.deletedFiles) << c.what;
        // largestFiles returning exactly as many rows as the listing holds shows that no stale row
        // stayed and no duplicate was written.
        EXPECT_EQ(db->largestFiles(10).size(), files.size()) << c.what;
    }
}

TEST_F(DirectorySyncTest, HardLinksCountOnceInFolderTotals)
{
    // The second name of the link has counted allocation 0, so folder totals take its 4096 bytes
    // only once, through orig.
    auto second = file("link", 4096);
    second.countedAllocatedSize = 0;
    second.flags = FileItem::Flags::hardLink;
    auto first = file("orig", 4096);
    first.flags = FileItem::Flags::hardLink;
    scanTree("/r", {{.path = "/r", .files = {file("x", 100)}},
                    {.path = "/r/a", .files = {first}},
                    {.path = "/r/b", .files = {second}}});

    const auto root = db->folder("/r");
    // 100 from x plus 4096 from orig, and the link's counted 0 adds nothing.
    EXPECT_EQ(root->totalAllocated, 100 + 4096);
    // Sizes are summed over all three files, with no link rule: 99 + 4095 + 4095.
    EXPECT_EQ(root->totalSize, 99 + 4095 + 4095);
    // The only file of /r/b is the counted-zero link, so its direct allocation is 0.
    EXPECT_EQ(db->folder("/r/b")->directAllocated, 0);
    // Category totals also use counted bytes: 4196 over the 3 files.
    EXPECT_EQ(db->categoryTotals(), (std::vector<CategoryUsage>{{.category = StorageCategory::other,
                                                                 .bytes = 4196,
                                                                 .fileCount = 3}}));
    // Listings show the real allocation of each link.
    EXPECT_EQ(db->largestFiles(1, std::nullopt, std::string("/r/b")).at(0).allocatedSize, 4096);
}

TEST_F(DirectorySyncTest, RepeatedRepairedNamesMatchOneRowEach)
{
    // Two byte-distinct names that both read as "a\uFFFD" once repaired.
    const std::string repaired = "a\xEF\xBF\xBD";
    // Two file entries with the same name and the subfolder d listed twice. The sync must keep one
    // row for each file entry but only one folder row for d.
    std::vector<ScannedFile> files = {file(repaired, 10), file(repaired, 20)};
    auto scan = db->startScan({"/r"});
    const auto first = scan.syncDirectory(folder("/r", std::nullopt, 0, files, {"d", "d"}));
    EXPECT_EQ(first.newFiles, 2);
    // Both d entries map to a single child id.
    EXPECT_EQ(first.childIDs.size(), 1u);

    // Each rescan of the same listing must pair every entry with its own row, so nothing comes out
    // as new, changed or deleted.
    for (int rescan = 0; rescan < 3; ++rescan) {
        const auto again = scan.syncDirectory(folder("/r", std::nullopt, 0, files, {"d", "d"}));
        EXPECT_EQ(again.newFiles + again.changedFiles + again.deletedFiles, 0) << rescan;
        EXPECT_EQ(again.childIDs, first.childIDs);
    }
    db->commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 2);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/d'"), 1);
    // The duplicate subfolder is recorded among the recent errors under /r/d, with the fixed
    // duplicateFolderMessage.
    const auto logged = db->recentErrors(10);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].path, "/r/d");
    EXPECT_EQ(logged[0].message, DirectorySync::duplicateFolderMessage);

    // One of the two gone: exactly one row goes with it.
    const auto fewer = scan.syncDirectory(folder("/r", std::nullopt, 0, {file(repaired, 20)}));
    // The remaining size-20 entry is matched to the size-20 row: the size-10 row is the one
    // deleted, and no row is counted as changed.
    EXPECT_EQ(fewer.deletedFiles, 1);
    EXPECT_EQ(fewer.changedFiles, 0);
}

TEST_F(DirectorySyncTest, ChildFoldersAreAddedFoundAndRemoved)
{
    // Under the root, childPath adds no second slash.
    EXPECT_EQ(DirectorySync::childPath("/", "tmp"), "/tmp");
    EXPECT_EQ(DirectorySync::childPath("/private", "tmp"), "/private/tmp");

    scanTree("/r", {{.path = "/r", .files = {}},
                    {.path = "/r/gone", .files = {file("g", 1)}},
                    {.path = "/r/gone/a", .files = {file("ga", 1)}},
                    {.path = "/r/gone/a/b", .files = {file("gab", 1)}},
                    {.path = "/r/stay", .files = {file("s", 1)}}});
    auto scan = db->startScan({"/r"});
    auto root = folder("/r", std::nullopt, 0, {}, {"stay", "new"});
    root.folderID = scan.ensureRoot("/r", 1.0);
    const auto result = scan.syncDirectory(root);
    // gone and both folders below it are removed: 3 folders.
    EXPECT_EQ(result.deletedFolders, 3);
    EXPECT_EQ(result.childIDs.at("stay"), db->folder("/r/stay")->id);
    const auto added = db->folder("/r/new");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id, result.childIDs.at("new"));
    // The new row takes the modified time that its subfolder entry carried in the snapshot, 600.0.
    EXPECT_EQ(added->modified, 600.0);
    EXPECT_FALSE(db->folder("/r/gone/a/b"));
    // Only s under /r/stay is left; g, ga and gab went with their folders.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(DirectorySyncTest, ARowMadeByTheScanShowsItsOwnFiguresAtOnceAndAnOlderRowKeepsItsTotalsUntilTheFinish)
{
    scanTree("/r", {{.path = "/r", .files = {}}, {.path = "/r/a", .files = {file("a1", 4096)}}});
    auto scan = db->startScan({"/r"});
    auto root = folder("/r", std::nullopt, 0, {}, {"a", "b"});
    root.folderID = scan.ensureRoot("/r", 1.0);
    // The root now lists a, which is stored, and b, which is not, so made.childIDs holds the kept
    // id for a and a fresh id for b.
    const auto made = scan.syncDirectory(root);

    // A new leaf's figures are its whole subtree's: right before the finish gets to them.
    auto fresh = folder("/r/b", root.folderID, 1, {file("b1", 8192), file("b2", 4096)});
    fresh.folderID = made.childIDs.at("b");
    fresh.isNewRow = true;
    scan.syncDirectory(fresh);
    // 8192 + 4096 = 12288 over its 2 files, written by its own sync.
    EXPECT_EQ(db->folder("/r/b")->totalAllocated, 12288);
    EXPECT_EQ(db->folder("/r/b")->fileCount, 2);

    // A stored folder's totals are its subtree's from the last finish: a rescan must not let
    // them drop to its own files midway.
    auto older = folder("/r/a", root.folderID, 1, {file("a1", 4096), file("a2", 4096)});
    older.folderID = made.childIDs.at("a");
    scan.syncDirectory(older);
    // a2 is stored, but the totals stay at the 4096 of the last finish, both on /r/a and on /r.
    EXPECT_EQ(db->folder("/r/a")->totalAllocated, 4096);
    EXPECT_EQ(db->folder("/r")->totalAllocated, 4096);

    // finish sums every subtree again from the stored rows.
    scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}, .volumeTotal = 1000, .volumeUsed = 500});
    EXPECT_EQ(db->folder("/r/a")->totalAllocated, 8192);
    EXPECT_EQ(db->folder("/r/b")->totalAllocated, 12288);
    // /r = 8192 from a plus 12288 from b = 20480, over 2 subfolders.
    EXPECT_EQ(db->folder("/r")->totalAllocated, 20480);
    EXPECT_EQ(db->folder("/r")->folderCount, 2);
}

TEST_F(DirectorySyncTest, WritingOnlySubfoldersLeavesTheFoldersFilesFiguresAndStampAlone)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 10), file("b", 20)}},
                    {.path = "/r/gone", .files = {}},
                    {.path = "/r/stay", .files = {file("s", 1)}}});
    db->commit();
    // Inserts and updates on file rows are forbidden, so syncSubfolders must not touch the file
    // rows of /r.
    for (const char* what : {"INSERT", "UPDATE"}) executeOutside(forbid(what, "files"));
    const auto rootID = db->folder("/r")->id;
    const auto stayID = db->folder("/r/stay")->id;

    auto scan = db->startScan({"/r"});
    // Its files are left out of the listing, as those of a folder whose files wait.
    auto root = folder("/r", std::nullopt, 0, {}, {"stay", "new"});
    root.folderID = scan.ensureRoot("/r", 1.0);
    // Only the child folders are reconciled: gone is removed and new is created under /r.
    const auto result = scan.syncSubfolders(root);
    const auto added = db->folder("/r/new");
    ASSERT_TRUE(added);
    EXPECT_EQ(result, (DirectorySyncResult{.folderID = rootID,
                                           .childIDs = {{"stay", stayID}, {"new", added->id}},
                                           .newFiles = 0,
                                           .changedFiles = 0,
                                           .deletedFiles = 0,
                                           .deletedFolders = 1,
                                           .newChildIDs = {added->id}}));
    EXPECT_EQ(added->parentID, rootID);
    EXPECT_FALSE(db->folder("/r/gone"));
    // The earlier files keep their count (2) and their rows, even though the snapshot's file list
    // was empty.
    EXPECT_EQ(db->folder("/r")->directFileCount, 2);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE folder_id = " + std::to_string(rootID)), 2);
    EXPECT_FALSE(scan.visitedChildren(rootID));   // not stamped: a resumed scan reads it again

    // Without an id the folder is found by its path, inside the open batch.
    auto stay = folder("/r/stay", rootID, 1, {}, {"inner"});
    const auto placed = scan.syncSubfolders(stay);
    EXPECT_EQ(placed.folderID, stayID);
    // inner is not in the committed data yet, but db->folder already sees it, so the new row sits
    // in the scan's uncommitted batch.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/stay/inner'"), 0);
    EXPECT_EQ(db->folder("/r/stay/inner")->id, placed.childIDs.at("inner"));
}

TEST_F(DirectorySyncTest, SubtreeDeletionKeepsSiblingsWithSharedPrefixes)
{
    auto scan = db->startScan({"/"});
    // No snapshot has an id, so each folder is placed by its path, all at depth 0, with one file
    // each.
    for (const char* path : {"/a", "/a/b", "/a/b/c", "/ab", "/a0", "/a.bak"}) {
        scan.syncDirectory(folder(path, std::nullopt, 0, {file("f", 1)}));
    }
    // 3 for /a, /a/b and /a/b/c. The siblings all begin with the text /a, and '.' and '0' sort
    // just either side of '/', so only the path followed by '/' marks the subtree.
    EXPECT_EQ(db->deleteSubtree("/a"), 3);
    for (const char* kept : {"/ab", "/a0", "/a.bak"}) EXPECT_TRUE(db->folder(kept)) << kept;
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 3);
    // Deleting from / takes the three siblings that are left, and after the commit no file row or
    // folder row remains.
    EXPECT_EQ(db->deleteSubtree("/"), 3);
    db->commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files") + committed("SELECT COUNT(*) FROM folders"), 0);
}

TEST_F(DirectorySyncTest, StaleFolderIdsFallBackToThePath)
{
    scanTree("/r", {{.path = "/r", .files = {}},
                    {.path = "/r/a", .files = {file("a", 1)}},
                    {.path = "/r/b", .files = {file("b", 1)}}});
    const auto aID = db->folder("/r/a")->id;
    const auto bID = db->folder("/r/b")->id;
    // The subtree of /r/a is removed, so aID now points at no row.
    db->deleteSubtree("/r/a");

    auto scan = db->startScan({"/r"});
    struct Case { const char* path; std::int64_t staleID; };
    // A vanished row, and an id that now belongs to another folder.
    const Case cases[] = {{.path = "/r/a", .staleID = aID}, {.path = "/r/c", .staleID = bID}};
    for (const auto& c : cases) {
        auto snapshot = folder(c.path, db->folder("/r")->id, 1, {file("new", 5)});
        snapshot.folderID = c.staleID;
        // In both cases the sync falls back to the path. The row found or made there takes the
        // file, and the result carries that row's id instead of the stale one.
        const auto result = scan.syncDirectory(snapshot);
        const auto stored = db->folder(c.path);
        ASSERT_TRUE(stored) << c.path;
        EXPECT_EQ(result.folderID, stored->id);
        EXPECT_EQ(db->largestFiles(10, std::nullopt, std::string(c.path)).size(), 1u) << c.path;
    }
    // /r/b keeps its path, so bID was not taken over and moved to /r/c.
    EXPECT_EQ(db->folder("/r/b")->path, "/r/b");
    // No file row points at a folder id that has no row.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE folder_id NOT IN (SELECT id FROM folders)"), 0);
}

// The Trash removes a folder whose subfolders are on their way to the writer: their syncs
// write nothing, neither under the gone id nor under another folder that takes it next.
TEST_F(DirectorySyncTest, AFolderWhoseParentRowWentMeanwhileIsLeftOutWithNothingWritten)
{
    scanTree("/r", {{.path = "/r", .files = {}}, {.path = "/r/p", .files = {}}, {.path = "/r/p/old", .files = {}}});
    const auto rootID = db->folder("/r")->id;
    const auto parentID = db->folder("/r/p")->id;
    auto scan = db->startScan({"/r"});
    auto parent = folder("/r/p", rootID, 1);
    parent.folderID = parentID;
    parent.subdirectories = {{.name = "new"}, {.name = "old"}};
    // The parent sync makes a row for new and keeps the row of old. Then /r/p and its whole
    // subtree are removed while both children still wait for their own sync.
    const auto placed = scan.syncDirectory(parent);
    ASSERT_EQ(placed.newChildIDs.size(), 1u);
    db->removeItem("/r/p");

    const auto child = [&](const std::string& name) {
        auto snapshot = folder("/r/p/" + name, parentID, 2, {file("f", 7)});
        snapshot.folderID = placed.childIDs.at(name);
        // Only new is marked as a row this scan made.
        snapshot.isNewRow = name == "new";
        return snapshot;
    };
    // Both kinds of child throw ParentRowGone: the row the scan made and the row stored before.
    EXPECT_THROW(scan.syncDirectory(child("new")), DirectorySync::ParentRowGone);
    EXPECT_THROW(scan.syncDirectory(child("old")), DirectorySync::ParentRowGone);
    // The gone id taken by another folder, as SQLite gives the highest id again.
    db->commit();
    executeOutside("INSERT INTO folders(id, parent_id, path, name, depth) VALUES(" + std::to_string(parentID) + ", " +
                   std::to_string(rootID) + ", '/r/q', 'q', 1)");
    // Even with parentID now naming /r/q, the sync throws, so it does not go by the id alone.
    EXPECT_THROW(scan.syncDirectory(child("old")), DirectorySync::ParentRowGone);
    db->commit();
    // None of the three attempts wrote anything under /r/p or any file row.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path LIKE '/r/p%'"), 0);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), 0);
}

// In a rescan, another writer may write under a row this scan made before that folder's own
// sync: the sync finds those rows, as it would under any other row.
TEST_F(DirectorySyncTest, ANewRowThatAnotherWriterFilledMeanwhileIsSetAgainstItsRows)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    const auto rootID = db->folder("/r")->id;
    auto scan = db->startScan({"/r"});
    auto root = folder("/r", std::nullopt, 0, {file("a", 1)});
    root.folderID = rootID;
    root.subdirectories = {{.name = "new"}};
    const auto placed = scan.syncDirectory(root);
    ASSERT_EQ(placed.newChildIDs.size(), 1u);
    // newChildIDs holds exactly the one row this sync created for new.
    const std::int64_t newID = placed.newChildIDs.front();
    db->commit();
    const std::string id = std::to_string(newID);
    // After the commit, rows are written under newID from outside: two files, one of them missing
    // from the coming listing, and then a subfolder stray.
    executeOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, flags, inode, category) "
                   "VALUES(" + id + ", 'stray.bin', 'bin', 1, 4096, 4096, 0, 0, 0), (" + id +
                   ", 'kept.txt', 'txt', 1, 4096, 4096, 0, 0, 0)");
    executeOutside("INSERT INTO folders(parent_id, path, name, depth) VALUES(" + id + ", '/r/new/stray', 'stray', 2)");
    ASSERT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/new/stray'"), 1);

    auto child = folder("/r/new", rootID, 1, {file("kept.txt", 5)});
    child.folderID = newID;
    child.isNewRow = true;
    // isNewRow does not skip the comparison: the rows found under the id are matched like any
    // other folder's rows.
    const auto result = scan.syncDirectory(child);
    db->commit();
    // stray.bin is deleted, kept.txt counts as changed rather than new (alloc 4096 becomes 5), and
    // stray, which is missing from the snapshot, is removed.
    EXPECT_EQ(result.deletedFiles, 1);
    EXPECT_EQ(result.newFiles, 0);
    EXPECT_EQ(result.changedFiles, 1);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE folder_id = " + id), 1);
    EXPECT_EQ(committed("SELECT alloc FROM files WHERE folder_id = " + id), 5);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/new/stray'"), 0);
}

TEST_F(DirectorySyncTest, AFolderRowTakesTheSnapshotsPlaceWhateverItHeld)
{
    scanTree("/r", {{.path = "/r", .files = {}}, {.path = "/r/a", .files = {}}});
    const auto rootID = db->folder("/r")->id;
    const auto aID = db->folder("/r/a")->id;
    // Rows left behind by moves and renames; the last one already matches.
    const char* stale[] = {"UPDATE folders SET parent_id = NULL WHERE path = '/r/a'",
                           "UPDATE folders SET depth = 7 WHERE path = '/r/a'",
                           "UPDATE folders SET name = 'old' WHERE path = '/r/a'", "SELECT 1"};
    // Each round commits, changes one column of /r/a from outside and resyncs /r/a with its stored
    // id. The last round, SELECT 1, changes nothing.
    for (const char* change : stale) {
        db->commit();
        executeOutside(change);
        auto scan = db->startScan({"/r"});
        auto snapshot = folder("/r/a", rootID, 1, {file("f", 3)});
        snapshot.folderID = aID;
        // The stored id is kept every time, and no new row is made.
        EXPECT_EQ(scan.syncDirectory(snapshot).folderID, aID) << change;
        db->commit();
        const std::string row = " FROM folders WHERE id = " + std::to_string(aID);
        // parent_id, depth and name are all set back from the snapshot, scan_id moves to this
        // scan, and direct_alloc takes the 3 bytes of f. The comparison name = 'a' reads back 1
        // when it holds.
        EXPECT_EQ(committed("SELECT parent_id" + row), rootID) << change;
        EXPECT_EQ(committed("SELECT depth" + row), 1) << change;
        EXPECT_EQ(committed("SELECT name = 'a'" + row), 1) << change;
        EXPECT_EQ(committed("SELECT scan_id" + row), scan.id()) << change;
        EXPECT_EQ(committed("SELECT direct_alloc" + row), 3) << change;
    }
}

TEST_F(DirectorySyncTest, AFormerRootMovesUnderItsNewParentWithItsDepths)
{
    // /r/a is scanned first as a root of its own, so its row sits at depth 0 and b sits at depth
    // 1.
    scanTree("/r/a", {{.path = "/r/a", .files = {file("x", 1)}}, {.path = "/r/a/b", .files = {file("y", 2)}}});
    const auto formerRoot = db->folder("/r/a")->id;

    auto scan = db->startScan({"/r"});
    auto root = folder("/r", std::nullopt, 0, {file("z", 4)}, {"a"});
    root.folderID = scan.ensureRoot("/r", 1.0);
    const auto result = scan.syncDirectory(root);
    // The root sync takes the former root's row as its child a and makes no new row.
    EXPECT_EQ(result.childIDs.at("a"), formerRoot);
    // Cancelled before /r/a is read again: its subtree must still sum up correctly.
    scan.finish({.status = ScanRecord::Status::cancelled, .roots = {"/r"}});
    // Even after a cancelled finish, a is at depth 1 and b at depth 2.
    EXPECT_EQ(committed("SELECT depth FROM folders WHERE path = '/r/a'"), 1);
    EXPECT_EQ(committed("SELECT depth FROM folders WHERE path = '/r/a/b'"), 2);
    // 4 from z plus 1 from x plus 2 from y = 7.
    EXPECT_EQ(db->folder("/r")->totalAllocated, 7);
    EXPECT_EQ(db->largestFolders(10, 1).size(), 1u);

    // Becoming a root again lifts the subtree back up.
    scan.ensureRoot("/r/a", 1.0);
    db->commit();
    // Once committed, ensureRoot on /r/a has put b back at depth 1.
    EXPECT_EQ(committed("SELECT depth FROM folders WHERE path = '/r/a/b'"), 1);
}

TEST_F(DirectorySyncTest, EverySubfolderOfALargeFolderGetsItsOwnRowAndID)
{
    // More subfolders than one statement writes at a time, one of them a former root
    // whose row is kept: the ids after it must not shift onto their neighbours.
    scanTree("/r/c37", {{.path = "/r/c37", .files = {file("x", 1)}}, {.path = "/r/c37/d", .files = {}}});
    const auto formerRoot = db->folder("/r/c37")->id;

    auto scan = db->startScan({"/r"});
    auto root = folder("/r", std::nullopt, 0);
    // Eighty subfolders, c0 to c79, each with modified 600 + i.
    for (int i = 0; i < 80; ++i) root.subdirectories.push_back({.name = "c" + std::to_string(i),
                                                                .modified = 600.0 + i});
    root.folderID = scan.ensureRoot("/r", 1.0);
    const auto result = scan.syncDirectory(root);
    db->commit();

    ASSERT_EQ(result.childIDs.size(), 80u);
    // c37 keeps the former root's id, and the other 79 ids come back sorted and without it.
    EXPECT_EQ(result.childIDs.at("c37"), formerRoot);
    ASSERT_EQ(result.newChildIDs.size(), 79u);
    EXPECT_TRUE(std::is_sorted(result.newChildIDs.begin(), result.newChildIDs.end()));
    EXPECT_EQ(std::count(result.newChildIDs.begin(), result.newChildIDs.end(), formerRoot), 0);
    for (int i = 0; i < 80; ++i) {
        const std::string name = "c" + std::to_string(i);
        const auto id = result.childIDs.at(name);
        SCOPED_TRACE(name);
        // Each id names exactly the row with its own path, its own name, depth 1 and parent /r, so
        // no id slid onto a neighbour.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE id = " + std::to_string(id) + " AND path = '/r/" + name +
                            "' AND name = '" + name + "' AND depth = 1 AND parent_id = " +
                            std::to_string(*root.folderID)),
                  1);
        // The modified time of c37 is not checked, since its row is the one kept from the earlier
        // scan.
        if (i != 37) {
            EXPECT_EQ(db->folder("/r/" + name)->modified, 600.0 + i);
        }
    }
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE parent_id = " + std::to_string(*root.folderID)), 80);
    // The former root's child d goes down with it to depth 2.
    EXPECT_EQ(committed("SELECT depth FROM folders WHERE path = '/r/c37/d'"), 2);
}

TEST_F(DirectorySyncTest, AFailedSyncLeavesTheFolderUnvisitedAndStopsThePruning)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}},
                    {.path = "/r/s", .files = {file("b", 2)}},
                    {.path = "/r/s/t", .files = {file("c", 4)}}});
    db->commit();
    // From now on, inserting a file named poison aborts.
    executeOutside("CREATE TRIGGER poison BEFORE INSERT ON files WHEN NEW.name = 'poison' "
                   "BEGIN SELECT RAISE(ABORT, 'poisoned'); END;");

    auto scan = db->startScan({"/r"});
    const auto rootID = scan.ensureRoot("/r", 1.0);
    auto root = folder("/r", std::nullopt, 0, {file("a", 1)}, {"s"});
    root.folderID = rootID;
    scan.syncDirectory(root);
    auto sub = folder("/r/s", rootID, 1, {file("b", 2), file("poison", 8)}, {"t"});
    sub.folderID = db->folder("/r/s")->id;
    // The second file of /r/s hits the trigger, and RAISE(ABORT) reaches the caller as SQLite
    // result code 19, SQLITE_CONSTRAINT.
    EXPECT_EQ(sqliteFailure([&] { scan.syncDirectory(sub); }).code(), 19);
    // A resumed scan must read the half-written folder again.
    EXPECT_FALSE(scan.visitedChildren(sub.folderID.value()));
    // The root's own sync had already succeeded, so only /r/s is left unvisited.
    EXPECT_TRUE(scan.visitedChildren(rootID));

    // A completed finish after the failure keeps /r/s/t and still counts all 3 files, so that scan
    // prunes nothing.
    scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});
    EXPECT_TRUE(db->folder("/r/s/t"));
    EXPECT_EQ(db->totals().fileCount, 3);

    // A later scan without failures prunes what it did not visit.
    auto clean = db->startScan({"/r"});
    auto rootAgain = folder("/r", std::nullopt, 0, {file("a", 1)}, {"s"});
    rootAgain.folderID = clean.ensureRoot("/r", 1.0);
    clean.syncDirectory(rootAgain);
    // Only the root's own file a remains counted: 1 file of 1 byte.
    EXPECT_EQ(clean.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}}).totals,
              (ScanTotals{.fileCount = 1, .folderCount = 1, .allocatedBytes = 1, .restrictedFolders = 0}));
}

TEST_F(DirectorySyncTest, StoredFilesAreMatchedWhateverTheListingOrder)
{
    const std::vector<ScannedFile> stored = {file("a", 1), file("b", 2), file("c", 3), file("d", 4)};
    struct Case {
        const char* what;
        std::vector<ScannedFile> listing;
        int newFiles, changedFiles, deletedFiles;
    };
    auto grownC = file("c", 30);
    // The same four files in every arrangement must be matched by name, not by position.
    // Reordering alone changes nothing, an insert or removal at the front shifts no other match,
    // and c grown to 30 and moved last counts as one change.
    const Case cases[] = {
        {.what = "same order", .listing = stored, .newFiles = 0, .changedFiles = 0, .deletedFiles = 0},
        {.what = "reversed",
         .listing = {stored[3], stored[2], stored[1], stored[0]},
         .newFiles = 0,
         .changedFiles = 0,
         .deletedFiles = 0},
        {.what = "one inserted at the front",
         .listing = {file("z", 9), stored[0], stored[1], stored[2], stored[3]},
         .newFiles = 1,
         .changedFiles = 0,
         .deletedFiles = 0},
        {.what = "first one gone",
         .listing = {stored[1], stored[2], stored[3]},
         .newFiles = 0,
         .changedFiles = 0,
         .deletedFiles = 1},
        {.what = "changed in the middle, then moved",
         .listing = {stored[0], stored[1], stored[3], grownC},
         .newFiles = 0,
         .changedFiles = 1,
         .deletedFiles = 0},
        {.what = "renamed in place",
         .listing = {stored[0], file("bb", 2), stored[2], stored[3]},
         .newFiles = 1,
         .changedFiles = 0,
         .deletedFiles = 1},
    };
    for (const auto& c : cases) {
        db->clearAll();
        auto scan = db->startScan({"/r"});
        scan.syncDirectory(folder("/r", std::nullopt, 0, stored));
        const auto result = scan.syncDirectory(folder("/r", std::nullopt, 0, c.listing));
        EXPECT_EQ(result.newFiles, c.newFiles) << c.what;
        EXPECT_EQ(result.changedFiles, c.changedFiles) << c.what;
        EXPECT_EQ(result.deletedFiles, c.deletedFiles) << c.what;
        db->commit();
        // The rows afterwards equal the listing in number, in distinct names and in summed
        // allocation, so a row rewritten with a neighbour's values would show.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), static_cast<std::int64_t>(c.listing.size())) << c.what;
        EXPECT_EQ(committed("SELECT COUNT(DISTINCT name) FROM files"), static_cast<std::int64_t>(c.listing.size()))
            << c.what;
        std::int64_t alloc = 0;
        for (const auto& f : c.listing) alloc += f.allocatedSize;
        EXPECT_EQ(committed("SELECT SUM(alloc) FROM files"), alloc) << c.what;
    }
}

TEST_F(DirectorySyncTest, EveryFileOfALargeFolderGetsItsOwnRow)
{
    // Files whose every column differs from the next one's, more of them than one
    // statement writes at a time.
    const auto listing = [](int count, std::int64_t grow) {
        std::vector<ScannedFile> files;
        for (int i = 0; i < count; ++i) {
            auto f = file("f" + std::to_string(i) + ".e" + std::to_string(i % 7), 4096 * (i + 1), 1000.0 + i);
            f.fileExtension = "e" + std::to_string(i % 7);
            f.size += grow;
            f.countedAllocatedSize = i % 3 == 0 ? 0 : f.allocatedSize;
            f.created = 2000.0 + i;
            f.accessed = 3000.0 + i;
            f.flags = FileItem::Flags{i % 16};
            f.inode = static_cast<std::uint64_t>(7000 + i);
            f.category = i % 2 ? StorageCategory::photos : StorageCategory::documents;
            files.push_back(f);
        }
        return files;
    };
    // One text per row, so that a row written with another file's values shows.
    const auto stored = [&] {
        db->commit();
        // A second connection reads the committed rows ordered by id, so the expected rows must
        // come in listing order.
        SQLiteConnection observer(path());
        std::vector<std::string> rows;
        observer.query("SELECT name, ext, size, alloc, counted_alloc, modified, created, accessed, flags, inode, "
                       "category FROM files ORDER BY id",
                       {}, [&](SQLiteConnection::Statement& row) {
                           std::string text;
                           // All 11 columns are read as text and joined with '|'.
                           for (int column = 0; column < 11; ++column) text += row.text(column) + "|";
                           rows.push_back(text);
                       });
        return rows;
    };
    const auto expected = [](const std::vector<ScannedFile>& files) {
        std::vector<std::string> rows;
        for (const auto& f : files) {
            const auto real = [](double value) {
                char text[32];
                // Reals are written with one decimal, as a stored real such as 1000.0 reads back
                // as text.
                std::snprintf(text, sizeof text, "%.1f", value);
                return std::string(text);
            };
            rows.push_back(f.name + "|" + f.fileExtension + "|" + std::to_string(f.size) + "|" +
                           std::to_string(f.allocatedSize) + "|" + std::to_string(f.countedAllocatedSize) + "|" +
                           real(f.modified) + "|" + real(f.created) + "|" + real(f.accessed) + "|" +
                           std::to_string(f.flags.rawValue) + "|" + std::to_string(f.inode) + "|" +
                           std::to_string(rawValue(f.category)) + "|");
        }
        return rows;
    };

    // Runs once for a stored row and once with isNewRow set; both must write all 75 files intact.
    for (const bool newRow : {false, true}) {
        db->clearAll();
        auto scan = db->startScan({"/r"});
        const auto first = listing(75, 0);
        auto snapshot = folder("/r", std::nullopt, 0, first);
        snapshot.folderID = scan.ensureRoot("/r", 1.0);
        snapshot.isNewRow = newRow;
        EXPECT_EQ(scan.syncDirectory(snapshot).newFiles, 75) << newRow;
        EXPECT_EQ(stored(), expected(first)) << newRow;
    }

    // A rescan with 40 files more and every stored one changed, in one indexed column, in
    // several, or in none: the new ones are written in chunks between the updates.
    auto again = listing(115, 0);
    for (std::size_t i = 0; i < 75; ++i) {
        auto& f = again[i];
        // The bits of i % 8 choose which indexed columns move: 1 the size, 2 the allocation, 4 the
        // category. When i % 8 is 0, none of them moves.
        if (i % 8 & 1) f.size += 1;
        if (i % 8 & 2) f.allocatedSize += 4096;
        if (i % 8 & 4) f.category = StorageCategory::archives;
        // Counted allocation follows the allocation, so no file keeps a zero from the first
        // listing.
        f.countedAllocatedSize = f.allocatedSize;
        f.modified += 0.5;   // so that every one is written
        f.created += 0.5;
        f.flags = FileItem::Flags{f.flags.rawValue ^ 1};
    }
    // A fresh scan goes straight to the resync, with no ensureRoot.
    const auto result = db->startScan({"/r"}).syncDirectory(folder("/r", std::nullopt, 0, again));
    EXPECT_EQ(result.newFiles, 40);
    EXPECT_EQ(result.changedFiles, 75);
    EXPECT_EQ(stored(), expected(again));
    // The indexes agree with the rows.
    SQLiteConnection observer(path());
    // archives is given to each i in 0..74 with i % 8 in 4..7. That is four in each of the 9 full
    // groups of 8, which makes 36, and 72, 73 and 74 fall on 0..2.
    EXPECT_EQ(observer.scalarInt("SELECT COUNT(*) FROM files INDEXED BY files_category WHERE category = " +
                                 std::to_string(rawValue(StorageCategory::archives))),
              36);
    // integrity_check reporting nothing but 'ok' means every index agrees with its table.
    EXPECT_EQ(observer.scalarInt("SELECT value FROM (SELECT COUNT(*) AS value FROM pragma_integrity_check "
                                 "WHERE integrity_check <> 'ok')"),
              0);
}

TEST_F(DirectorySyncTest, AChangedFileRowHoldsTheListingWhicheverIndexedColumnsMoved)
{
    auto base = file("f.txt", 4096, 1000.0);
    base.fileExtension = "txt";
    // The result always changes the unindexed columns, and changes size, allocation or category
    // only when asked.
    const auto moved = [&](bool size, bool alloc, bool category) {
        ScannedFile f = base;
        f.modified += 5;
        f.accessed += 6;
        f.created += 7;
        f.countedAllocatedSize = 0;
        f.flags = FileItem::Flags::hardLink;
        f.inode = 99;
        if (size) f.size += 10;
        if (alloc) f.allocatedSize += 4096;
        if (category) f.category = StorageCategory::documents;
        return f;
    };
    // keys runs over all 8 combinations: bit 1 is size, bit 2 is allocation, bit 4 is category. 0
    // moves no indexed column, yet the file still counts as changed.
    for (int keys = 0; keys < 8; ++keys) {
        SCOPED_TRACE(keys);
        db->clearAll();
        auto scan = db->startScan({"/r"});
        scan.syncDirectory(folder("/r", std::nullopt, 0, {base}));
        const ScannedFile now = moved(keys & 1, keys & 2, keys & 4);
        EXPECT_EQ(scan.syncDirectory(folder("/r", std::nullopt, 0, {now})).changedFiles, 1);
        db->commit();
        const auto column = [&](const std::string& name) {
            return committed("SELECT " + name + " FROM files WHERE name = 'f.txt'");
        };
        EXPECT_EQ(column("size"), now.size);
        EXPECT_EQ(column("alloc"), now.allocatedSize);
        EXPECT_EQ(column("counted_alloc"), 0);
        // Each time read back shows its shift from 1000: modified +5, accessed +6, created +7.
        EXPECT_EQ(column("CAST(modified AS INTEGER)"), 1005);
        EXPECT_EQ(column("CAST(created AS INTEGER)"), 1007);
        EXPECT_EQ(column("CAST(accessed AS INTEGER)"), 1006);
        EXPECT_EQ(column("flags"), FileItem::Flags::hardLink.rawValue);
        EXPECT_EQ(column("inode"), 99);
        EXPECT_EQ(column("category"), rawValue(now.category));
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE ext = 'txt'"), 1);
        // The indexes agree with the rows.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files INDEXED BY files_size WHERE size = " + std::to_string(now.size)), 1);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files INDEXED BY files_alloc WHERE alloc = " +
                            std::to_string(now.allocatedSize)), 1);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files INDEXED BY files_category WHERE category = " +
                            std::to_string(rawValue(now.category))), 1);
    }
}
