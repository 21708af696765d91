/*
 * Checks FolderTotalsChanges against a full recount of the folder rows. Each case builds a
 * five-folder tree whose stored totals are correct. It then runs SQL writes while the connection's
 * row-change hook passes every change to `note`. After that, the object is asked whether it still
 * follows the tree (`holds`) and to `apply` the totals it moved. Stored totals are compared with a
 * recursive recount, and the reported restricted-folder change with the expected one. A second set
 * of writes moves, renumbers or reuses rows, writes more rows than the object holds, or leaves
 * orphans or loops; each of these must make `holds` or `apply` report failure.
 */
#include "index/FolderTotalsChanges.h"
#include "index/ScanCacheSchema.h"
#include "index/ScanCacheTestSupport.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

using Totals = FolderTotalsChanges::Totals;
using Statement = SQLiteConnection::Statement;

// Every folder's totals as a pass over the rows gives them, from their direct figures, by path.
std::map<std::string, Totals> rightTotals(SQLiteConnection& db)
{
    // One folder as read back: `parent` is empty for a row whose `parent_id` is NULL.
    struct Row {
        std::optional<std::int64_t> parent;
        std::string path;
        Totals direct;
    };
    // Keyed by id so that `total` can look up a folder and find its children by comparing `parent`
    // with an id.
    std::map<std::int64_t, Row> rows;
    db.query("SELECT id, parent_id, path, direct_alloc, direct_size, direct_files FROM folders", {}, [&](Statement& row) {
        rows[row.integer(0)] = {.parent = row.isNull(1) ? std::nullopt : std::optional(row.integer(1)),
                                .path = row.text(2),
                                .direct = {.alloc = row.integer(3), .size = row.integer(4), .files = row.integer(5)}};
    });
    // Declared as a `std::function` so the lambda can call itself. Each call scans every row for
    // children. A folder's total is its direct figures plus each child's total, with one extra dir
    // per direct child. For /r/a/c this gives 8+16=24 alloc, 240 size, 9 files and 1 dir.
    const std::function<Totals(std::int64_t)> total = [&](std::int64_t id) {
        Totals sum = rows.at(id).direct;
        for (const auto& [child, row] : rows)
            if (row.parent == id) {
                sum += total(child);
                ++sum.dirs;
            }
        return sum;
    };
    std::map<std::string, Totals> totals;
    // Keyed by path so the result compares directly with `storedTotals`. For /r this yields 31
    // alloc, 310 size, 15 files and 4 dirs.
    for (const auto& [id, row] : rows) totals[row.path] = total(id);
    return totals;
}

// Reads the stored total columns into the same path-keyed shape as `rightTotals`, so one
// `EXPECT_EQ` compares every folder at once.
std::map<std::string, Totals> storedTotals(SQLiteConnection& db)
{
    std::map<std::string, Totals> totals;
    db.query("SELECT path, total_alloc, total_size, total_files, total_dirs FROM folders", {}, [&](Statement& row) {
        totals[row.text(0)] = {
            .alloc = row.integer(1), .size = row.integer(2), .files = row.integer(3), .dirs = row.integer(4)};
    });
    return totals;
}

// /r (1) holds /r/a (2) and /r/b (3); /r/a holds /r/a/c (4), which holds /r/a/c/d (5), which is
// restricted. Each has files of its own, and the totals stored are right.
void makeTree(SQLiteConnection& db)
{
    // The direct alloc values 1, 2, 4, 8 and 16 are distinct powers of two, so any sum of them
    // names exactly the folders it counts.
    db.execute(ScanCacheSchema::script);
    db.execute("INSERT INTO folders(id, parent_id, path, name, restricted, direct_alloc, direct_size, direct_files) "
               "VALUES (1, NULL, '/r', 'r', 0, 1, 10, 1), (2, 1, '/r/a', 'a', 0, 2, 20, 2), "
               "(3, 1, '/r/b', 'b', 0, 4, 40, 3), (4, 2, '/r/a/c', 'c', 0, 8, 80, 4), "
               "(5, 4, '/r/a/c/d', 'd', 1, 16, 160, 5)");
    // Stores the recounted totals, so each case starts from a consistent tree and any mismatch
    // afterwards comes from the moved totals alone.
    for (const auto& [path, totals] : rightTotals(db))
        db.runValues("UPDATE folders SET total_alloc = ?, total_size = ?, total_files = ?, total_dirs = ? WHERE path = ?",
                     totals.alloc, totals.size, totals.files, totals.dirs, path);
}

// What the writes, made to the tree above, moved.
FolderTotalsChanges noteWrites(SQLiteConnection& db, const std::string& writes)
{
    // The tree is built before the tracker exists and before the hook is set, so setup writes are
    // never noted.
    makeTree(db);
    FolderTotalsChanges changes(db);
    db.onRowChange([&](const SQLiteConnection::RowChange& change) { changes.note(change); });
    db.execute(writes);
    // Clears the hook before `changes` is returned, so the lambda's reference to this local is not
    // used afterwards.
    db.onRowChange({});
    return changes;
}

} // namespace

TEST(FolderTotalsChangesTest, TheTotalsMovedByEachWriteAreThoseAPassOverEveryRowGives)
{
    struct Case {
        const char* what;
        std::string writes;
        // Expected change in the number of restricted folders; only /r/a/c/d starts restricted, so
        // removing it or clearing the flag gives -1.
        std::int64_t restrictedChange = 0;
    };
    const Case cases[] = {
        {.what = "a deep folder's files changed",
         .writes = "UPDATE folders SET direct_alloc = 100, direct_size = 7, direct_files = 9 WHERE id = 5"},
        {.what = "a subtree added as a scan adds it: bare rows first, then each row's own figures",
         .writes = "INSERT INTO folders(id, parent_id, path, name, depth) VALUES (6, 3, '/r/b/n', 'n', 2), "
                   "(7, 6, '/r/b/n/m', 'm', 3);"
                   "UPDATE folders SET direct_alloc = 32, direct_size = 3, direct_files = 1, total_alloc = 32, "
                   "total_size = 3, total_files = 1 WHERE id = 7;"
                   "UPDATE folders SET restricted = 1, direct_alloc = 64, direct_size = 6, direct_files = 2 WHERE id = 6",
         .restrictedChange = 1},
        {.what = "a subtree added in whole rows holding a leaf's totals",
         .writes = "INSERT INTO folders(id, parent_id, path, name, direct_alloc, direct_size, direct_files, "
                   "total_alloc, total_size, total_files) VALUES (6, 3, '/r/b/n', 'n', 32, 3, 1, 32, 3, 1), "
                   "(7, 6, '/r/b/n/m', 'm', 64, 6, 2, 64, 6, 2)"},
        {.what = "a subtree deleted from its top down",
         .writes = "DELETE FROM folders WHERE id = 4; DELETE FROM folders WHERE id = 5",
         .restrictedChange = -1},
        {.what = "a subtree deleted from its leaves up, after its figures changed",
         .writes = "UPDATE folders SET direct_alloc = 50 WHERE id = 4; UPDATE folders SET direct_files = 0 WHERE id = 5; "
                   "DELETE FROM folders WHERE id = 5; DELETE FROM folders WHERE id = 4",
         .restrictedChange = -1},
        {.what = "a row added and deleted again",
         .writes = "INSERT INTO folders(id, parent_id, path, name, direct_alloc) VALUES (6, 5, '/r/a/c/d/x', 'x', 99); "
                   "DELETE FROM folders WHERE id = 6"},
        {.what = "totals written by someone else",
         .writes = "UPDATE folders SET total_alloc = 0, total_size = 5, total_files = 0, total_dirs = 9 WHERE id = 2"},
        {.what = "a folder no longer restricted", .writes = "UPDATE folders SET restricted = 0", .restrictedChange = -1},
        {.what = "visit stamps alone", .writes = "UPDATE folders SET scan_id = 5, scanned_at = 1"},
    };
    // Each case gets a fresh in-memory database, so no case sees another's writes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SQLiteConnection db(":memory:");
        FolderTotalsChanges changes = noteWrites(db, c.writes);
        // `apply` runs only once `holds` confirms the noted changes can still be followed, and it
        // must succeed before totals are compared.
        ASSERT_TRUE(changes.holds());
        ASSERT_TRUE(changes.apply(db));
        EXPECT_EQ(storedTotals(db), rightTotals(db));
        EXPECT_EQ(changes.restrictedChange(), c.restrictedChange);
    }
}

TEST(FolderTotalsChangesTest, WritesThatLeaveTheTreeOtherThanByRowsAddedAndDeletedAreNotFollowed)
{
    struct Case {
        const char* what;
        std::string writes;
        // Cases with `holds` false must be refused at once; the others are caught only when
        // `apply` walks the parents and meets a missing row or a loop.
        bool holds;   // else found out only as the totals are moved
    };
    const Case cases[] = {
        {.what = "a folder moved under another parent", .writes = "UPDATE folders SET parent_id = 3 WHERE id = 4"},
        {.what = "a row given another id", .writes = "UPDATE folders SET id = 9 WHERE id = 5"},
        {.what = "an id used again",
         .writes = "DELETE FROM folders WHERE id = 5; INSERT INTO folders(id, parent_id, path, name) "
                   "VALUES (5, 2, '/r/a/e', 'e')"},
        {.what = "more folders written than it holds",
         .writes = "WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
                   "INSERT INTO folders(id, parent_id, path, name) SELECT i, 1, '/r/x' || i, 'x' FROM n"},
        {.what = "a folder deleted while its subfolder's row stays",
         .writes = "DELETE FROM folders WHERE id = 4",
         .holds = true},
        {.what = "a row added under a folder row that is not there",
         .writes = "INSERT INTO folders(id, parent_id, path, name, direct_alloc) VALUES (6, 42, '/x/y', 'y', 1)",
         .holds = true},
        {.what = "rows added whose parents make a loop",
         .writes = "INSERT INTO folders(id, parent_id, path, name, direct_alloc) VALUES (6, 7, '/x/y', 'y', 1), "
                   "(7, 6, '/x/z', 'z', 1)",
         .holds = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SQLiteConnection db(":memory:");
        FolderTotalsChanges changes = noteWrites(db, c.writes);
        EXPECT_EQ(changes.holds(), c.holds);
        // Whether or not `holds` caught it, `apply` must refuse every case here.
        EXPECT_FALSE(changes.apply(db));
    }
}
