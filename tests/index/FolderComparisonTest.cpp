#include "index/FolderComparison.h"
#include "index/ScanCacheTestSupport.h"

#include <functional>
#include <sqlite3.h>

class FolderComparisonTest : public ScanCacheFixture {};

namespace {

// What a scan reader sees: the committed rows, through a connection of its own.
std::optional<FolderDifferences> readBeside(const std::string& path, StorageDatabase& db,
                                            const DirectorySnapshot& snapshot)
{
    SQLiteConnection reader(path, SQLiteConnection::Access::readAlongside);
    const std::uint64_t rewrites = db.rewritesCommitted();
    return FolderComparison::compare(reader, snapshot, rewrites);
}

} // namespace

TEST_F(FolderComparisonTest, AComparisonReadBesideTheWriterStandsForTheStoredRows)
{
    std::vector<ScannedFile> files = {file("a", 4096), file("b", 8192), file("c", 1)};
    scanTree("/r", {{.path = "/r", .files = files}, {.path = "/r/s", .files = {}}, {.path = "/r/t", .files = {}}});
    const auto stored = db->folder("/r");

    auto scan = db->startScan({"/r"});
    auto same = folder("/r", std::nullopt, 0, files, {"s", "t"});
    same.folderID = scan.ensureRoot("/r", 1.0);
    auto read = readBeside(path(), *db, same);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->filesUnchanged());
    EXPECT_TRUE(read->rowCurrent);
    EXPECT_EQ(read->children.size(), 2u);
    // An unchanged folder costs the writer its stamp alone: no file and no other column is written.
    db->commit();
    for (const char* what : {"INSERT", "UPDATE", "DELETE"}) executeOutside(forbid(what, "files"));
    executeOutside("CREATE TRIGGER forbid_place AFTER UPDATE OF parent_id, name, depth, modified, direct_alloc, "
                   "direct_files ON folders BEGIN SELECT RAISE(ABORT, 'forbidden'); END;");
    const auto result = scan.syncDirectory(same, &*read);
    EXPECT_EQ(result, (DirectorySyncResult{
                          .folderID = stored->id,
                          .childIDs = {{"s", db->folder("/r/s")->id}, {"t", db->folder("/r/t")->id}},
                          .newChildIDs = {},
                      }));
    EXPECT_TRUE(read->stampLeft);
    db->commit();
    EXPECT_NE(committed("SELECT scan_id FROM folders WHERE path = '/r'"), scan.id());
    // Stamps are written many at a time; a short chunk repeats its last id.
    scan.stampVisited({stored->id, db->folder("/r/s")->id});
    db->commit();
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE scan_id = " + std::to_string(scan.id())), 2);
    executeOutside("DROP TRIGGER forbid_place; DROP TRIGGER forbid_INSERT_files; DROP TRIGGER forbid_UPDATE_files; "
                   "DROP TRIGGER forbid_DELETE_files;");

    // The differences it read are written as a sync of its own would write them.
    std::vector<ScannedFile> changed = {file("a", 4096), file("b", 12288), file("d", 5)};
    auto later = folder("/r", std::nullopt, 0, changed, {"s", "u"});
    later.folderID = stored->id;
    auto differences = readBeside(path(), *db, later);
    ASSERT_TRUE(differences);
    EXPECT_FALSE(differences->rowCurrent);
    const auto written = scan.syncDirectory(later, &*differences);
    EXPECT_FALSE(differences->stampLeft);
    EXPECT_EQ(written.newFiles, 1);
    EXPECT_EQ(written.changedFiles, 1);
    EXPECT_EQ(written.deletedFiles, 1);
    EXPECT_EQ(written.deletedFolders, 1);
    EXPECT_EQ(written.newChildIDs.size(), 1u);
    db->commit();
    EXPECT_EQ(committed("SELECT direct_alloc FROM folders WHERE path = '/r'"), 4096 + 12288 + 5);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE folder_id = " + std::to_string(stored->id)), 3);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/t'"), 0);

    // No row at the path: nothing to compare against.
    EXPECT_FALSE(readBeside(path(), *db, folder("/elsewhere", std::nullopt, 0)));
}

TEST_F(FolderComparisonTest, AComparisonIsSetAsideOnceOtherWritesMayHaveOvertakenIt)
{
    std::vector<ScannedFile> files = {file("a", 4096), file("b", 8192)};
    const auto expectRowsAfter = [&](const std::function<void()>& meanwhile, const char* what) {
        SCOPED_TRACE(what);
        db->clearAll();
        scanTree("/r", {{.path = "/r", .files = files}, {.path = "/r/s", .files = {file("x", 1)}}});
        auto scan = db->startScan({"/r"});
        auto same = folder("/r", std::nullopt, 0, files, {"s"});
        same.folderID = scan.ensureRoot("/r", 1.0);
        auto read = readBeside(path(), *db, same);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->filesUnchanged());
        meanwhile();
        const auto result = scan.syncDirectory(same, &*read);
        db->commit();
        // The rows the comparison took as stored are written again: the listing wins.
        EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE folder_id = " + std::to_string(result.folderID)), 2);
        EXPECT_EQ(committed("SELECT direct_alloc FROM folders WHERE path = '/r'"), 4096 + 8192);
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/s'"), 1);
        EXPECT_EQ(result.childIDs.count("s"), 1u);
    };
    // A file taken away (moved to the Trash) after the comparison was read, committed at once.
    expectRowsAfter([&] { db->removeItem("/r/a"); }, "removed and committed");
    // The same taken away before it was read, but still in the open batch, unseen by the reader.
    db->clearAll();
    scanTree("/r", {{.path = "/r", .files = files}, {.path = "/r/s", .files = {file("x", 1)}}});
    {
        auto scan = db->startScan({"/r"});
        auto same = folder("/r", std::nullopt, 0, files, {"s"});
        same.folderID = scan.ensureRoot("/r", 1.0);
        db->deleteSubtree("/r/s");   // in the open batch
        auto read = readBeside(path(), *db, same);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->children.size(), 1u);   // the reader still sees it
        const auto result = scan.syncDirectory(same, &*read);
        EXPECT_EQ(result.newChildIDs.size(), 1u);
        db->commit();
        EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/s'"), 1);
    }
    // The whole cache emptied meanwhile: the ids it read may come back for other rows.
    expectRowsAfter([&] { db->clearAll(); }, "cleared");
}

TEST_F(FolderComparisonTest, AComparisonStaysGoodWhileOtherFoldersLoseSubfolders)
{
    const std::vector<ScannedFile> files = {file("a", 4096)};
    scanTree("/r", {{.path = "/r", .files = {}},
                    {.path = "/r/k", .files = files},
                    {.path = "/r/k/x", .files = {}},
                    {.path = "/r/gone", .files = {file("g", 1)}}});
    auto scan = db->startScan({"/r"});
    const auto rootID = scan.ensureRoot("/r", 1.0);
    auto kept = folder("/r/k", rootID, 1, files, {"x"});
    kept.folderID = db->folder("/r/k")->id;
    auto read = readBeside(path(), *db, kept);
    ASSERT_TRUE(read);

    // The parent's sync finds a sibling gone, and a subfolder of the compared folder's sibling too.
    auto parent = folder("/r", std::nullopt, 0, {}, {"k"});
    parent.folderID = rootID;
    EXPECT_EQ(scan.syncDirectory(parent).deletedFolders, 1);
    db->commit();
    // Not the compared folder's rows: the comparison holds, and its stamp is all there is to write.
    scan.syncDirectory(kept, &*read);
    EXPECT_TRUE(read->stampLeft);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM folders WHERE path = '/r/gone'"), 0);
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files WHERE name = 'g'"), 0);
}

TEST_F(FolderComparisonTest, AReaderBesideTheWriterSeesEachCommitAndWritesNothing)
{
    scanTree("/r", {{.path = "/r", .files = {file("a", 1)}}});
    SQLiteConnection reader(path(), SQLiteConnection::Access::readAlongside);
    EXPECT_EQ(reader.scalarInt("SELECT COUNT(*) FROM files"), 1);
    scanTree("/r", {{.path = "/r", .files = {file("a", 1), file("b", 2)}}});
    EXPECT_EQ(reader.scalarInt("SELECT COUNT(*) FROM files"), 2);
    EXPECT_EQ(sqliteFailure([&] { reader.execute("DELETE FROM files;"); }).code() & 0xff, SQLITE_READONLY);
}
