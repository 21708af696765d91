/*
 * Tests how a listing's digest stands in for a folder's stored rows. The fixture's syncWithDigests
 * stores /r and its two subfolders with digests made from one seed; readers built with
 * Access::readAlongside then compare listings against those rows, while executeOutside writes
 * through another connection to play a second writer. In folder_digests, positive folder_id rows
 * hold per-folder digests, folder_id 0 is the sums mark, the rowsMarks range holds a writer's rows
 * mark and anything below it is the totals mark. The later tests check which writes drop which of
 * these rows, and that a scan finishes as cancelled once its rows mark has gone.
 */
#include "index/FolderComparison.h"
#include "index/FolderDigests.h"
#include "index/ScanCacheTestSupport.h"

#include <functional>
#include <set>

// Each test gets its own database from ScanCacheFixture; syncWithDigests must run before any test
// reads seed as a scan's seed.
class FolderDigestsTest : public ScanCacheFixture {
protected:
    // /r with three files and the subfolders s and t, synced with their digests.
    void syncWithDigests()
    {
        // The seed is kept from this scan, because a digest made later matches a stored one only
        // when it is made with the same seed.
        auto scan = db->startScan({"/r"});
        seed = scan.digestSeed();
        auto top = same;
        top.folderID = scan.ensureRoot("/r", 1.0);
        // No comparison is passed, so the sync writes every row, and the listing's digest is
        // stored for the root.
        const auto result = scan.syncDirectory(top, nullptr, FolderDigests::of(seed, top));
        // Each subfolder named in the listing gets a row id from the parent's sync, then is synced
        // with the single file x and no subfolders, so s and t have equal listings but different
        // rows.
        for (const auto& [name, id] : result.childIDs) {
            auto child = folder("/r/" + name, top.folderID, 1, {file("x", 1)});
            child.folderID = id;
            scan.syncDirectory(child, nullptr, FolderDigests::of(seed, child));
        }
        // Finishing commits the scan, which sets the totals mark the later tests expect to find.
        scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});
    }
    // Counts digest and mark rows through the committed view, so rows still in the writer's open
    // batch are not counted.
    std::int64_t digestRows(const std::string& where) { return committed("SELECT COUNT(*) FROM folder_digests WHERE " + where); }
    // Every writing connection's rows mark.
    const std::string rowsMarks = "folder_id BETWEEN -4611686018427387904 AND -1";

    // Only a carries an explicit modified time and c has size 0, so the change cases below each
    // touch a field that starts from a known value.
    const std::vector<ScannedFile> files = {file("a", 4096, 1000.25), file("b", 8192), file("c", 0)};
    // The subfolders are listed as t then s, not in name order.
    const DirectorySnapshot same = folder("/r", std::nullopt, 0, files, {"t", "s"});
    // Zero until syncWithDigests or a test sets it; tests that never scan set it to 42 themselves.
    std::uint64_t seed = 0;
};

TEST_F(FolderDigestsTest, AListingGivesItsRowsDigestOnlyWhileNothingASyncWritesDiffers)
{
    // Set directly: digests are plain functions of seed and listing, so no scan is needed here.
    seed = 42;
    const std::uint64_t digest = FolderDigests::of(seed, same);
    EXPECT_NE(digest, FolderDigests::unknown);
    // Same listing, seed 43 instead of 42: the digest differs, so digests made under different
    // seeds never match by accident.
    EXPECT_NE(digest, FolderDigests::of(seed + 1, same));
    // Listed in another order, the files are the same files.
    auto reordered = same;
    std::reverse(reordered.files.begin(), reordered.files.end());
    // Reversing gives the order c, b, a; the digest still matches, so the file list is summed
    // without regard to order.
    EXPECT_EQ(FolderDigests::of(seed, reordered), digest);

    // Each case names one change to a copy of the listing, and the name is printed when its
    // expectation fails.
    struct Case {
        const char* what;
        std::function<void(DirectorySnapshot&)> change;
    };
    // Every field a sync writes for the folder or its files is covered, down to a 0.0004 change in
    // time and a file listed twice in place of another.
    const Case cases[] = {
        {.what = "a file grew", .change = [](auto& s) { s.files[1].size += 1; }},
        {.what = "a file's blocks changed", .change = [](auto& s) { s.files[1].allocatedSize += 4096; }},
        // Within the comparison's tolerance, but not the same time: the comparison decides.
        {.what = "a file's time moved a little", .change = [](auto& s) { s.files[0].modified += 0.0004; }},
        {.what = "a file became a further link", .change = [](auto& s) { s.files[0].countedAllocatedSize = 0; }},
        {.what = "a file got a flag", .change = [](auto& s) { s.files[2].flags.insert(FileItem::Flags::hidden); }},
        {.what = "another file took a name", .change = [](auto& s) { s.files[2].inode = 99; }},
        {.what = "a file was renamed", .change = [](auto& s) { s.files[2].name = "d"; }},
        {.what = "a file came", .change = [](auto& s) { s.files.push_back(ScanCacheFixture::file("d", 1)); }},
        {.what = "a file went", .change = [](auto& s) { s.files.pop_back(); }},
        {.what = "a file is listed twice", .change = [](auto& s) { s.files[2] = s.files[1]; }},
        {.what = "a subfolder came",
         .change = [](auto& s) { s.subdirectories.push_back({.name = "u", .modified = 600.0}); }},
        {.what = "a subfolder went", .change = [](auto& s) { s.subdirectories.pop_back(); }},
        {.what = "the folder's date moved", .change = [](auto& s) { s.modified += 1; }},
        {.what = "the folder cannot be read now", .change = [](auto& s) { s.isRestricted = true; }},
        {.what = "the folder's category changed", .change = [](auto& s) { s.category = StorageCategory::documents; }},
        {.what = "the folder is deeper", .change = [](auto& s) { s.depth = 1; }},
        {.what = "the folder is elsewhere", .change = [](auto& s) { s.path = "/q"; }},
    };
    // Each change is made on a fresh copy of same, so exactly one field differs from the listing
    // whose digest is expected to differ.
    for (const auto& c : cases) {
        auto changed = same;
        c.change(changed);
        EXPECT_NE(FolderDigests::of(seed, changed), digest) << c.what;
    }
}

// A FileSum takes files in parts, and of(seed, listing, sum) adds the files still in the listing,
// so a folder listed in pieces can get its digest without holding every file at once.
TEST_F(FolderDigestsTest, AListingSummedInPartsHasTheDigestOfTheWholeListing)
{
    seed = 42;
    // The positions of the files handed in each part; the last piece keeps the others.
    const std::vector<std::vector<std::vector<std::size_t>>> splits = {
        {{0}}, {{2}, {0}}, {{1, 2}}, {{0, 1, 2}}, {{2}, {1}, {0}}};
    // With split {{2}, {0}}, c and then a are added to the sum in two calls and b alone is left in
    // the listing; the result must equal the digest of all three.
    for (const auto& parts : splits) {
        FolderDigests::FileSum parted;
        std::set<std::size_t> handed;
        for (const auto& part : parts) {
            std::vector<ScannedFile> files;
            for (const std::size_t position : part) {
                files.push_back(same.files[position]);
                handed.insert(position);
            }
            // The part is added as its own vector, so parts of size one and of the whole listing
            // take the same path.
            parted.add(seed, files);
        }
        // The last listing keeps only the positions no part handed in; for {{0, 1, 2}} it holds no
        // files at all.
        auto last = same;
        last.files.clear();
        for (std::size_t position = 0; position < same.files.size(); ++position)
            if (!handed.contains(position))
                last.files.push_back(same.files[position]);
        EXPECT_EQ(FolderDigests::of(seed, last, parted), FolderDigests::of(seed, same)) << parts.size();
    }
}

// With the trigger that watches file rows dropped, the update to b leaves the stored digest in
// place, so the stored rows no longer match it.
TEST_F(FolderDigestsTest, AComparisonReadsNoFileRowWhereTheStoredDigestMatches)
{
    syncWithDigests();
    SQLiteConnection reader(path(), SQLiteConnection::Access::readAlongside);
    auto listed = same;
    // The root is compared with no parent id.
    listed.parentID = std::nullopt;
    // A row changed behind the digest's back: only a comparison that reads the rows finds it.
    executeOutside("DROP TRIGGER folder_digests_file_changed; UPDATE files SET size = 7 WHERE name = 'b';");
    // The listing's digest equals the stored one, so the comparison takes the files as unchanged
    // without reading them, and misses the changed size of b.
    const auto matched = FolderComparison::compare(reader, listed, 0, FolderDigests::of(seed, listed));
    ASSERT_TRUE(matched);
    EXPECT_TRUE(matched->filesUnchanged());
    EXPECT_EQ(matched->storedDigest, FolderDigests::of(seed, listed));
    // Subfolder rows are still read even though the file rows were skipped.
    EXPECT_EQ(matched->children.size(), 2u);

    // With FolderDigests::unknown nothing is taken on trust, the file rows are read, and b alone
    // shows up as differing.
    const auto compared = FolderComparison::compare(reader, listed, 0, FolderDigests::unknown);
    ASSERT_TRUE(compared);
    EXPECT_EQ(compared->files.size(), 1u);
}

// The parent is compared with rewrites 5, then each subfolder with 9, so the rewritesSeen of a
// result shows which read it rests on.
TEST_F(FolderDigestsTest, ASubfoldersComparisonTakesTheRowItsParentsReadOnlyWhileItsDigestIsTheListings)
{
    syncWithDigests();
    SQLiteConnection reader(path(), SQLiteConnection::Access::readAlongside);
    auto top = same;
    top.parentID = std::nullopt;
    const auto parent = FolderComparison::compare(reader, top, 5, FolderDigests::of(seed, top));
    ASSERT_TRUE(parent);
    // Pairs the row of a child read with the parent's comparison with the rewrite count that read
    // saw; an unknown name fails the test and yields an empty KnownRow.
    const auto rowOf = [&](const std::string& name) {
        for (const auto& child : parent->children)
            if (child.name == name)
                return FolderDifferences::KnownRow{.row = child, .rewritesSeen = parent->rewritesSeen};
        ADD_FAILURE() << name;
        return FolderDifferences::KnownRow{};
    };
    const FolderDifferences::KnownRow s = rowOf("s");
    const FolderDifferences::KnownRow t = rowOf("t");
    // Written since the parent's read: only a comparison that reads the row again sees it.
    executeOutside("UPDATE folders SET modified = 99 WHERE path = '/r/s'");
    // listed repeats what syncWithDigests stored for s; grown adds y, so its digest differs from
    // the stored one.
    auto listed = folder("/r/s", parent->folderID, 1, {file("x", 1)});
    auto grown = folder("/r/s", parent->folderID, 1, {file("x", 1), file("y", 1)});

    // Each case gives a listing of /r/s and perhaps a known row, and says whether the comparison
    // should take that row as its parent read it.
    struct Case {
        const char* what;
        const DirectorySnapshot& listing;
        const FolderDifferences::KnownRow* known;
        bool rowAsParentRead;
    };
    const Case cases[] = {
        {.what = "the listing's digest is the row's", .listing = listed, .known = &s, .rowAsParentRead = true},
        {.what = "no row known", .listing = listed, .known = nullptr, .rowAsParentRead = false},
        {.what = "the listing differs", .listing = grown, .known = &s, .rowAsParentRead = false},
        {.what = "another folder's row", .listing = listed, .known = &t, .rowAsParentRead = false},
    };
    // Every case compares /r/s with rewrites 9 and the listing's own digest.
    for (const auto& c : cases) {
        const auto read =
            FolderComparison::compare(reader, c.listing, 9, FolderDigests::of(seed, c.listing), {}, c.known);
        ASSERT_TRUE(read) << c.what;
        // In every case the result names s's row, even when the known row given is t's, so the row
        // is matched to the listing's path.
        EXPECT_EQ(read->folderID, s.row.id) << c.what;
        EXPECT_EQ(read->rowCurrent, c.rowAsParentRead) << c.what;
        // It holds only while neither read is stale: as long as the older one does.
        EXPECT_EQ(read->rewritesSeen, c.rowAsParentRead ? 5u : 9u) << c.what;
        // The listings of s have no subfolders, so there are no child rows to read.
        EXPECT_TRUE(read->children.empty()) << c.what;
    }

    // A folder that holds subfolders still reads their rows, for their own comparisons.
    const FolderDifferences::KnownRow r{
        .row = {.id = parent->folderID,
                .name = "r",
                .path = "/r",
                .modified = top.modified,
                .directAlloc = 4096 + 8192,
                .directSize = 4096 + 8192,
                .directFiles = 3,
                .directDirs = 2,
                .digest = FolderDigests::of(seed, top)},
        .rewritesSeen = 5};
    // The digest matches the known row, but /r holds subfolders, so their rows are read for their
    // own comparisons while the file rows are still skipped.
    const auto again = FolderComparison::compare(reader, top, 9, FolderDigests::of(seed, top), {}, &r);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->children.size(), 2u);
    EXPECT_TRUE(again->filesUnchanged());
}

// Each case starts from a fresh sync and a started scan, then makes one write from another
// connection and checks which of the four kinds of digest rows survive it.
TEST_F(FolderDigestsTest, AnyOtherWriteOfAFoldersRowsDropsItsDigestWhoeverWritesIt)
{
    struct Case {
        const char* what;
        std::string sql;
        bool digestKept;   // of /r
        bool sumsKept;
        bool rowsKept;     // the cache's writer's rows mark
        bool totalsKept;   // the totals mark, which the last finish set
    };
    const std::string r = "(SELECT id FROM folders WHERE path = '/r')";
    // The totals mark lies below the range of writers' rows marks.
    const std::string totalsMark = "folder_id < -4611686018427387904";
    const Case cases[] = {
        {.what = "a file row inserted",
         .sql =
             "INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc) VALUES(" + r + ", 'n', '', 1, 1, 1)",
         .digestKept = false,
         .sumsKept = false,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "a file row deleted",
         .sql = "DELETE FROM files WHERE name = 'a'",
         .digestKept = false,
         .sumsKept = false,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "a file row changed",
         .sql = "UPDATE files SET size = 7 WHERE name = 'a'",
         .digestKept = false,
         .sumsKept = false,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "a file moved here",
         .sql = "UPDATE files SET folder_id = " + r + " WHERE name = 'x'",
         .digestKept = false,
         .sumsKept = false,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "the folder's date",
         .sql = "UPDATE folders SET modified = 1 WHERE path = '/r'",
         .digestKept = false,
         .sumsKept = true,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "the folder's figures",
         .sql = "UPDATE folders SET direct_files = 9 WHERE path = '/r'",
         .digestKept = false,
         .sumsKept = true,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "the folder row deleted",
         .sql = "DELETE FROM folders WHERE path = '/r'",
         .digestKept = false,
         .sumsKept = false,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "a visit stamp",
         .sql = "UPDATE folders SET scan_id = 99",
         .digestKept = true,
         .sumsKept = true,
         .rowsKept = false,
         .totalsKept = true},
        {.what = "a subfolder moved",
         .sql = "UPDATE folders SET parent_id = NULL WHERE path = '/r/s'",
         .digestKept = true,
         .sumsKept = true,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "a folder row inserted",
         .sql = "INSERT INTO folders(path, name) VALUES('/elsewhere', 'elsewhere')",
         .digestKept = true,
         .sumsKept = true,
         .rowsKept = false,
         .totalsKept = false},
        {.what = "the totals",
         .sql = "UPDATE folders SET total_alloc = 1, total_files = 2",
         .digestKept = true,
         .sumsKept = true,
         .rowsKept = true,
         .totalsKept = false},
        {.what = "the error log",
         .sql = "INSERT INTO errors(timestamp, path, message) VALUES(1, '/x', 'y')",
         .digestKept = true,
         .sumsKept = true,
         .rowsKept = true,
         .totalsKept = true},
    };
    for (const auto& c : cases) {
        // Clearing first keeps rows and marks from the previous case out of the counts.
        db->clearAll();
        syncWithDigests();
        ASSERT_EQ(digestRows("folder_id = " + r), 1) << c.what;
        ASSERT_EQ(digestRows("folder_id = 0"), 1) << c.what;
        auto scan = db->startScan({"/r"});
        // Starting the scan commits, and that commit sets the rows mark this scan later checks.
        ASSERT_EQ(digestRows(rowsMarks), 1) << c.what;   // set by the last commit
        ASSERT_EQ(digestRows(totalsMark), 1) << c.what;
        executeOutside(c.sql);
        EXPECT_EQ(digestRows("folder_id = " + r), c.digestKept ? 1 : 0) << c.what;
        EXPECT_EQ(digestRows("folder_id = 0"), c.sumsKept ? 1 : 0) << c.what;
        EXPECT_EQ(digestRows(rowsMarks), c.rowsKept ? 1 : 0) << c.what;
        EXPECT_EQ(digestRows(totalsMark), c.totalsKept ? 1 : 0) << c.what;
        // The scan under way counts another writer's commit only where the mark went.
        const auto finished = scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});
        EXPECT_EQ(finished.status, c.rowsKept ? ScanRecord::Status::completed : ScanRecord::Status::cancelled)
            << c.what;
    }
}

// Bulk stamps drop every rows mark, the scan's own included, yet the stamp trigger stays in the
// schema, so stamps from other writers keep dropping marks.
TEST_F(FolderDigestsTest, StampsInBulkDropEveryRowsMarkAndLeaveTheirTriggerForOtherWriters)
{
    const std::string stampTrigger = "SELECT COUNT(*) FROM sqlite_master WHERE name = 'folder_digests_folder_stamped'";
    syncWithDigests();
    auto scan = db->startScan({"/r"});
    // Another writer's rows mark, which a stamp must drop as it does for any writer.
    executeOutside("INSERT INTO folder_digests(folder_id, digest) VALUES(-5, 0)");
    // Digest and sums rows are counted before the stamps, to check afterwards that stamping leaves
    // them as they were.
    const std::int64_t digests = digestRows("folder_id >= 0");
    scan.stampVisited({committed("SELECT id FROM folders WHERE path = '/r/s'"),
                       committed("SELECT id FROM folders WHERE path = '/r/t'")});
    db->commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE scan_id = (SELECT MAX(id) FROM scans)"), 2);
    EXPECT_EQ(digestRows("folder_id = -5"), 0);
    // The commit drops the other writer's mark and sets a new one for this scan, so exactly one is
    // left.
    EXPECT_EQ(digestRows(rowsMarks), 1);   // the scan's own, set by the commit
    EXPECT_EQ(digestRows("folder_id >= 0"), digests);
    EXPECT_EQ(committed(stampTrigger), 1);

    // Another writer's stamp still drops the scan's mark, which then counts its commit.
    executeOutside("UPDATE folders SET scan_id = 99 WHERE path = '/r'");
    EXPECT_EQ(digestRows(rowsMarks), 0);
    EXPECT_EQ(scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}}).status,
              ScanRecord::Status::cancelled);

    // Dropped only within a transaction, which gives it back when rolled back; never made
    // where it was not.
    SQLiteConnection own(path());
    own.execute("BEGIN IMMEDIATE");
    // The first call drops the stamp trigger and returns true; the second finds it already gone
    // and returns false.
    EXPECT_TRUE(FolderDigests::suspendTracking(own, FolderDigests::BulkWrite::stamps));
    EXPECT_FALSE(FolderDigests::suspendTracking(own, FolderDigests::BulkWrite::stamps));
    // Rolling back restores the dropped trigger, so a suspension never outlives a failed
    // transaction.
    own.rollback();
    EXPECT_EQ(committed(stampTrigger), 1);
    // After stopTracking, suspendTracking finds no trigger to drop, returns false, and the commit
    // leaves the schema with none.
    FolderDigests::stopTracking(own);
    own.execute("BEGIN IMMEDIATE");
    EXPECT_FALSE(FolderDigests::suspendTracking(own, FolderDigests::BulkWrite::stamps));
    own.execute("COMMIT");
    EXPECT_EQ(committed(stampTrigger), 0);
}

// The SQL turns the schema into an older set of triggers, or drops one; the next startScan and
// commit install the current nine and remove the old folder_digests_folder_moved.
TEST_F(FolderDigestsTest, ACacheWithAnEarlierSetOfTriggersKeepsItsDigestsUnlessOneThatDropsThemWasMissing)
{
    struct Case {
        const char* what;
        std::string sql;
        bool kept;   // the digests and the sums mark
    };
    // The older set's trigger on stamps dropped every mark, so its digests can be trusted and are
    // kept; a missing trigger on file rows means rows may have changed unseen, so digests and the
    // sums mark go.
    const Case cases[] = {
        {.what = "an earlier set, whose trigger on stamps dropped every mark",
         .sql = "DROP TRIGGER folder_digests_folder_relinked; DROP TRIGGER folder_digests_folder_stamped; "
                "DROP TRIGGER folder_digests_folder_totalled; CREATE TRIGGER folder_digests_folder_moved AFTER UPDATE "
                "OF parent_id, name, scan_id ON folders BEGIN DELETE FROM folder_digests WHERE folder_id < 0; END;",
         .kept = true},
        {.what = "a trigger on file rows missing",
         .sql = "DROP TRIGGER folder_digests_file_changed;",
         .kept = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        db->clearAll();
        syncWithDigests();
        const std::int64_t digests = digestRows("folder_id > 0");
        ASSERT_GT(digests, 0);
        // The totals mark set by the sync's finish is present before the schema is changed.
        ASSERT_EQ(digestRows("folder_id < -4611686018427387904"), 1);
        executeOutside(c.sql);
        // Starting a scan is what checks and reinstalls the triggers; the commit makes the result
        // visible to the committed view.
        db->startScan({"/r"});
        db->commit();
        EXPECT_EQ(digestRows("folder_id > 0"), c.kept ? digests : 0);
        EXPECT_EQ(digestRows("folder_id = 0"), c.kept ? 1 : 0);
        // The totals mark may stand for totals written while its trigger was missing.
        EXPECT_EQ(digestRows("folder_id < -4611686018427387904"), 0);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'folder_digests_%'"),
                  9);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM sqlite_master WHERE name = 'folder_digests_folder_moved'"), 0);
    }
}

// A bulk load removes bulkLoadDroppedTriggers of the nine triggers for its duration, so the
// digests it wrote are kept at finish only when no other connection committed rows in the
// meantime.
TEST_F(FolderDigestsTest, ABulkLoadKeepsTheDigestsItWroteUnlessAnotherWriterCommittedRows)
{
    // Written by another connection once the bulk load has committed /r; a bulk load's inserts
    // set off no trigger, whoever makes them.
    struct Case {
        const char* what;
        std::string sql;
        bool otherWriter;
    };
    const Case cases[] = {
        {.what = "nothing", .sql = "", .otherWriter = false},
        {.what = "the error log",
         .sql = "INSERT INTO errors(timestamp, path, message) VALUES(1, '/x', 'y')",
         .otherWriter = false},
        {.what = "a visit stamp", .sql = "UPDATE folders SET scan_id = 0", .otherWriter = true},
        {.what = "a file row inserted",
         .sql = "INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc) "
                "SELECT id, 'n', '', 1, 1, 1 FROM folders WHERE path = '/r'",
         .otherWriter = true},
        {.what = "a folder row inserted",
         .sql = "INSERT INTO folders(path, name) VALUES('/elsewhere', 'elsewhere')",
         .otherWriter = true},
        {.what = "a file row inserted for one deleted",
         .sql = "INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc) "
                "SELECT id, 'n', '', 1, 1, 1 FROM folders WHERE path = '/r'; DELETE FROM files WHERE name = 'a'",
         .otherWriter = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty cache, with a trigger that makes any insert of a file
        // named boom roll back the whole batch.
        db->clearAll();
        // Its own batch that SQLite rolls back counts no row as another writer's.
        executeOutside("CREATE TRIGGER failing BEFORE INSERT ON files WHEN NEW.name = 'boom' "
                       "BEGIN SELECT RAISE(ROLLBACK, 'lost'); END;");
        // Two roots: /r is written and committed, /q is the batch that gets rolled back.
        auto scan = db->startScan({"/r", "/q"});
        ASSERT_TRUE(scan.beginBulkLoad());
        EXPECT_EQ(committed("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name <> 'failing'"),
                  9 - static_cast<std::int64_t>(FolderDigests::bulkLoadDroppedTriggers));
        auto top = folder("/r", std::nullopt, 0, {file("a", 1)});
        top.folderID = scan.ensureRoot("/r", 1.0);
        // The digest of /r is stored during the bulk load and committed just below, before the
        // lost batch.
        scan.syncDirectory(top, nullptr, FolderDigests::of(scan.digestSeed(), top));
        db->commit();
        // The boom file makes this batch fail, so the sync throws and the lost batch count rises
        // by one without marking another writer.
        auto lost = folder("/q", std::nullopt, 0, {file("b", 1), file("boom", 1)});
        lost.folderID = scan.ensureRoot("/q", 1.0);
        const std::uint64_t lostBefore = scan.lostBatches();
        EXPECT_THROW(scan.syncDirectory(lost, nullptr, FolderDigests::of(scan.digestSeed(), lost)), SQLiteError);
        ASSERT_EQ(scan.lostBatches(), lostBefore + 1);
        executeOutside("DROP TRIGGER failing;");
        // The nothing case has empty SQL, which is skipped rather than run.
        if (!c.sql.empty()) executeOutside(c.sql);
        // Only /r is reported as a root, since /q never committed; finish restores all nine
        // triggers.
        scan.finish({.status = ScanRecord::Status::completed, .roots = {"/r"}});
        EXPECT_EQ(committed("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 9);
        // The digest of /r survives only when the other connection wrote no rows to files or
        // folders, the error log not counting, and the scan is cancelled when it did.
        EXPECT_EQ(digestRows("folder_id > 0"), c.otherWriter ? 0 : 1);
        EXPECT_EQ(db->lastScan()->status, c.otherWriter ? ScanRecord::Status::cancelled : ScanRecord::Status::completed);
    }
}
