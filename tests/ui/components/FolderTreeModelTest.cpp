/*
 * Tests FolderTreeModel against a real scan cache. Each case writes files into one temp folder,
 * scans them into a StorageDatabase kept in another, and loads the model through a
 * FolderTreeReader, which is a set of replaceable read functions. The fixture's `counting` reader
 * wraps the child read to count reads per folder id. Its `gated` reader makes every read wait on a
 * HeldGate, so a case decides when each answer arrives. `lines` walks the whole model in pre-order
 * so that one snapshot can be compared with another.
 */
#include "ui/components/FolderTreeModel.h"

#include "index/SQLiteError.h"
#include "support/HeldGate.h"
#include "support/ScannedTree.h"
#include "support/TempDir.h"
#include "ui/support/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Row = FolderTreeModel::Row;

// One line of the whole tree read so far, in pre-order.
struct Line {
    std::string path;
    int depth = 0;
    // The total this row's share is measured against, copied from the model's Row: the opened
    // folder's own total, or its parent's total for children.
    std::int64_t parentTotal = 0;
    friend bool operator==(const Line&, const Line&) = default;
};

// A scan cache filled by scanning a small tree on disk:
//   root/Documents/{Reports, Notes}, root/Music, root/Empty
class FolderTreeModelTest : public ::testing::Test {
protected:
    FolderTreeModelTest() { ensureApplication(); }
    // No read of a case runs on past it, into a fixture gone.
    ~FolderTreeModelTest() override { EXPECT_TRUE(finishBackgroundWork()); }

    // By the bytes written, Music (90000) outweighs Documents (3000 + 20000 + 30000 + 100 =
    // 53100), and Reports (50000) outweighs Notes. The later checks that Music comes first under
    // root rest on this.
    void makeTree()
    {
        files.write("root/Documents/letter.txt", 3000);
        files.write("root/Documents/Reports/q1.pdf", 20000);
        files.write("root/Documents/Reports/q2.pdf", 30000);
        files.write("root/Documents/Notes/todo.md", 100);
        files.write("root/Music/song.mp3", 90000);
        files.makeFolder("root/Empty");
    }
    std::string path(const std::string& relative) const { return files.file(relative); }
    void scan(std::vector<std::string> roots) { ScannedTree::scanInto(*database, std::move(roots)); }
    // Dereferences without a check, so the folder must already be in the scan cache.
    FolderItem folder(const std::string& relative) const { return *database->folder(path(relative)); }
    QModelIndex at(const std::string& relative) const { return tree.indexOf(folder(relative).id); }

    // Reads from the scan cache, counting the reads of each folder's children.
    FolderTreeReader counting()
    {
        auto reader = FolderTreeReader::of(database);
        // Copied before the member is replaced, so the wrapper calls the real read and not itself.
        auto real = reader.childFolders;
        reader.childFolders = [this, real](std::int64_t id, std::int64_t limit) {
            {
                // The read can run off the test thread while `readsOf` or `forgetReads` runs on
                // it, so every access to `reads` takes this lock.
                std::lock_guard lock(readsMutex);
                ++reads[id];
            }
            return real(id, limit);
        };
        return reader;
    }
    int readsOf(const std::string& relative)
    {
        const std::int64_t id = folder(relative).id;
        std::lock_guard lock(readsMutex);
        // A folder that was never read has no entry; checking with `count` first returns 0 where
        // `at` would throw.
        return reads.count(id) ? reads.at(id) : 0;
    }
    void forgetReads()
    {
        std::lock_guard lock(readsMutex);
        reads.clear();
    }
    // Reads from the scan cache once `gate` opens, so that the test decides the order of
    // answers; the gate is unheld once the reads have answered and their work is dropped.
    FolderTreeReader gated(const HeldGate& gate)
    {
        auto reader = FolderTreeReader::of(database);
        // Wraps any read of any arity. The wrapper holds its own copy of the gate's passage, so it
        // still works after `gated` returns, and `passage()` blocks until the gate opens.
        auto hold = [passage = gate.passage()](auto read) {
            return [read, passage](auto... arguments) {
                passage();
                return read(arguments...);
            };
        };
        // All three reads are held, so no step of a load can answer before the case opens the
        // gate.
        reader.folder = hold(reader.folder);
        reader.rootFolders = hold(reader.rootFolders);
        reader.childFolders = hold(reader.childFolders);
        return reader;
    }

    void loadAndWait(FolderTreeReader reader, std::optional<std::string> focus = std::nullopt)
    {
        tree.load(std::move(reader), std::move(focus));
        // An ASSERT inside a helper returns only from the helper, so a timeout here is reported
        // and the case goes on.
        ASSERT_TRUE(waitUntil([&] { return !tree.isLoading(); }));
    }
    void loadAndWait(std::optional<std::string> focus = std::nullopt)
    {
        // Uses the counting reader by default, so that `readsOf` works after any plain load.
        loadAndWait(counting(), std::move(focus));
    }
    // Reads the folder's children and waits until they are in.
    void fetchAndWait(const std::string& relative)
    {
        const QModelIndex index = at(relative);
        // Checked first, so a folder that has already been read fails at once instead of waiting 5
        // s for an insert that never comes.
        ASSERT_TRUE(tree.canFetchMore(index)) << relative;
        // The spy is made before `fetchMore`, so an insert that arrives quickly is still caught.
        QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
        tree.fetchMore(index);
        ASSERT_TRUE(inserted.wait(5000)) << relative;
    }
    std::vector<Line> lines(const QModelIndex& parent = {}, int depth = 0) const
    {
        std::vector<Line> shown;
        for (int row = 0; row < tree.rowCount(parent); ++row) {
            const QModelIndex index = tree.index(row, 0, parent);
            const Row* line = tree.row(index);
            // Each row is followed at once by its whole subtree at depth + 1. This gives
            // pre-order, so any change of order or nesting changes the vector.
            shown.push_back({.path = line->folder.path, .depth = depth, .parentTotal = line->parentTotal});
            for (auto& child : lines(index, depth + 1))
                shown.push_back(std::move(child));
        }
        return shown;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> shown;
        for (const auto& line : lines())
            shown.push_back(line.path);
        return shown;
    }

    TempDir files;
    TempDir cacheFolder;
    // Shared, because readers made by `FolderTreeReader::of` hold the database too. It lives in
    // its own temp folder so that scanning `files` never reaches it.
    std::shared_ptr<StorageDatabase> database = std::make_shared<StorageDatabase>(cacheFolder.file("ScanCache.sqlite"));
    // Declared after the database and temp folders, so it is destroyed before them.
    FolderTreeModel tree;
    std::mutex readsMutex;
    std::map<std::int64_t, int> reads;
};

} // namespace

TEST_F(FolderTreeModelTest, EmptyIndexGivesAnEmptyTreeWithoutError)
{
    // The spy confirms that no rows are inserted, not just that none remain.
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    loadAndWait(std::string("/anywhere"));
    EXPECT_EQ(tree.rowCount(), 0);
    EXPECT_FALSE(tree.hasChildren());
    EXPECT_TRUE(tree.roots().empty());
    EXPECT_EQ(tree.focusPath(), std::nullopt);
    EXPECT_EQ(tree.error(), std::nullopt);
    EXPECT_EQ(inserted.count(), 0);
}

// What a load opens by itself, and what each line's share is measured against.
TEST_F(FolderTreeModelTest, ALoadOpensTheFocusOrTheOnlyRoot)
{
    makeTree();
    scan({path("root")});
    const FolderItem root = folder("root");
    const FolderItem documents = folder("root/Documents");
    // Uses the same limit of 500 that the model shows, so the expected children match what the
    // model reads.
    const auto rootChildren = database->childFolders(root.id, 500);
    const auto documentChildren = database->childFolders(documents.id, 500);

    struct Case {
        const char* name;
        std::optional<std::string> focus;
        std::string openedPath;
        FolderItem opened;
        std::vector<FolderItem> children;
        std::optional<std::string> focusPath;
    };
    const Case cases[] = {
        {.name = "the only root",
         .focus = std::nullopt,
         .openedPath = "root",
         .opened = root,
         .children = rootChildren,
         .focusPath = std::nullopt},
        {.name = "a focus found",
         .focus = path("root/Documents"),
         .openedPath = "root/Documents",
         .opened = documents,
         .children = documentChildren,
         .focusPath = path("root/Documents")},
        {.name = "a focus not indexed is forgotten",
         .focus = path("root/Gone"),
         .openedPath = "root",
         .opened = root,
         .children = rootChildren,
         .focusPath = std::nullopt},
    };
    for (const Case& c : cases) {
        // The spy and read counts are renewed for each case. All cases reload the same model, and
        // each load replaces the last one.
        QSignalSpy opened(&tree, &FolderTreeModel::opened);
        forgetReads();
        loadAndWait(c.focus);
        EXPECT_EQ(tree.roots(), std::vector<FolderItem>{c.opened}) << c.name;
        EXPECT_EQ(tree.focusPath(), c.focusPath) << c.name;
        // An opened folder is measured against its own total, and its children against it.
        std::vector<Line> expected{{.path = c.opened.path, .depth = 0, .parentTotal = c.opened.totalAllocated}};
        for (const auto& child : c.children)
            expected.push_back({.path = child.path, .depth = 1, .parentTotal = c.opened.totalAllocated});
        EXPECT_EQ(lines(), expected) << c.name;
        ASSERT_EQ(opened.count(), 1) << c.name;
        EXPECT_EQ(opened.first().first().value<QModelIndex>(), tree.indexOf(c.opened.id)) << c.name;
        // A load reads the folder it opens once, and no more.
        EXPECT_EQ(readsOf(c.openedPath), 1) << c.name;
    }
    // After the last case root is open, so `paths()[0]` is root and `[1]` is its largest child:
    // Music (90000) before Documents (53100).
    EXPECT_EQ(paths()[1], path("root/Music")) << "children follow in the index's order, largest first";
}

TEST_F(FolderTreeModelTest, SeveralRootsShareTheirSumAndWaitToBeRead)
{
    makeTree();
    scan({path("root/Documents"), path("root/Music"), path("root/Empty")});
    QSignalSpy opened(&tree, &FolderTreeModel::opened);
    loadAndWait();
    const auto roots = database->rootFolders();
    ASSERT_EQ(roots.size(), 3u);
    // With several roots, every top-level line is measured against their sum.
    const std::int64_t sum = roots[0].totalAllocated + roots[1].totalAllocated + roots[2].totalAllocated;
    std::vector<Line> expected;
    for (const auto& root : roots)
        expected.push_back({.path = root.path, .depth = 0, .parentTotal = sum});
    EXPECT_EQ(lines(), expected);
    // With more than one root and no focus, nothing is opened, so no children are read.
    EXPECT_EQ(readsOf("root/Documents"), 0);
    EXPECT_EQ(opened.count(), 0);
    // Only a folder with subfolders offers children.
    EXPECT_TRUE(tree.hasChildren(at("root/Documents")));
    EXPECT_TRUE(tree.canFetchMore(at("root/Documents")));
    // Music holds only a file, so it has no subfolders and offers nothing to fetch.
    EXPECT_FALSE(tree.hasChildren(at("root/Music")));
    EXPECT_FALSE(tree.canFetchMore(at("root/Music")));
}

TEST_F(FolderTreeModelTest, ChildrenAreReadOnceWhenAViewAsksForThem)
{
    makeTree();
    scan({path("root/Documents"), path("root/Music")});
    loadAndWait();
    const FolderItem documents = folder("root/Documents");
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    fetchAndWait("root/Documents");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first()[0].value<QModelIndex>(), at("root/Documents"));
    // `rowsInserted` carries the parent, the first row and the last row, inclusive, so rows 0 to 1
    // are Reports and Notes.
    EXPECT_EQ(inserted.first()[1].toInt(), 0);
    EXPECT_EQ(inserted.first()[2].toInt(), 1);
    EXPECT_EQ(tree.rowCount(at("root/Documents")), 2);
    EXPECT_EQ(tree.row(tree.index(0, 0, at("root/Documents")))->parentTotal, documents.totalAllocated);
    EXPECT_FALSE(tree.canFetchMore(at("root/Documents")));
    ASSERT_TRUE(tree.cachedChildren(documents.id).has_value());
    EXPECT_EQ(tree.cachedChildren(documents.id)->size(), 2u);

    // Asked again after `canFetchMore` turned false. Waiting for background work ensures that any
    // second read would be counted.
    tree.fetchMore(at("root/Documents"));
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(readsOf("root/Documents"), 1) << "read once";
    EXPECT_EQ(tree.cachedChildren(folder("root/Music").id), std::nullopt);
}

TEST_F(FolderTreeModelTest, AFolderShowsItsLargestFiveHundredChildren)
{
    // All 501 folders are empty except d7, so d7 sorts first and one folder falls beyond the limit
    // of 500.
    for (int i = 0; i < 501; ++i)
        files.makeFolder("big/d" + std::to_string(i));
    files.write("big/d7/heavy.bin", 50000);
    scan({path("big")});
    loadAndWait();
    ASSERT_EQ(tree.rowCount(at("big")), 500);
    EXPECT_EQ(tree.row(tree.index(0, 0, at("big")))->folder.path, path("big/d7"));
}

TEST_F(FolderTreeModelTest, AnOlderLoadAnsweringLastIsDropped)
{
    makeTree();
    scan({path("root")});
    HeldGate gateA, gateB;
    tree.load(gated(gateA), path("root/Music"));
    // One arrival means load A's first read is waiting at its gate.
    ASSERT_TRUE(waitUntil([&] { return gateA.arrivals() == 1; }));
    tree.load(gated(gateB), path("root/Documents"));
    // The newer load takes the focus at once, before any read has answered.
    EXPECT_EQ(tree.focusPath(), path("root/Documents"));

    gateA.open();
    ASSERT_TRUE(waitUntil([&] { return gateA.unheld(); }));
    // Delivers any queued answer from load A, so the checks below see it being dropped.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tree.isLoading());
    EXPECT_EQ(tree.rowCount(), 0);

    gateB.open();
    ASSERT_TRUE(waitUntil([&] { return !tree.isLoading(); }));
    EXPECT_EQ(tree.roots(), std::vector<FolderItem>{folder("root/Documents")});
    EXPECT_EQ(tree.focusPath(), path("root/Documents"));
    // Documents and its two subfolders, Reports and Notes.
    EXPECT_EQ(lines().size(), 3u);
}

// A read of children asked for before a reload may answer with what the index held
// before it: the reload reads that folder itself, and the older answer is dropped.
TEST_F(FolderTreeModelTest, AReloadTakesOverTheChildReadsUnderWay)
{
    makeTree();
    scan({path("root/Documents"), path("root/Music")});
    loadAndWait();
    HeldGate gate;
    const QModelIndex documents = at("root/Documents");
    // Left loading behind its gate; the index below still belongs to the previous tree.
    tree.load(gated(gate));
    // Asked for through the gated reader of the load under way.
    tree.fetchMore(documents);
    ASSERT_TRUE(waitUntil([&] { return gate.arrivals() >= 1; }));
    // The counting reader replaces the gated load while its child read is still held.
    loadAndWait();
    EXPECT_EQ(tree.rowCount(at("root/Documents")), 2) << "the reload read the folder asked for";
    const auto afterReload = lines();

    QSignalSpy changed(&tree, &QAbstractItemModel::rowsInserted);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return gate.unheld(); }));
    // Lets the older answer reach the model, which must ignore it.
    QCoreApplication::processEvents();
    EXPECT_EQ(lines(), afterReload);
    EXPECT_EQ(changed.count(), 0);
}

// A rescan reloads the same tree: folders that stay keep their items, so that views
// keep what is open and chosen; what is gone goes, what is new comes, a new order moves.
TEST_F(FolderTreeModelTest, AReloadUpdatesFoldersInPlaceByID)
{
    makeTree();
    scan({path("root")});
    loadAndWait();
    fetchAndWait("root/Documents");
    const QPersistentModelIndex documents(at("root/Documents"));
    const QPersistentModelIndex reports(at("root/Documents/Reports"));
    const QPersistentModelIndex notes(at("root/Documents/Notes"));
    const QPersistentModelIndex music(at("root/Music"));
    const std::int64_t documentsID = folder("root/Documents").id;
    const std::int64_t reportsID = folder("root/Documents/Reports").id;
    // Music (90000) is above Documents (53100) before the rescan.
    ASSERT_EQ(music.row(), 0);

    // Documents outgrows Music, Notes goes, Drafts comes.
    files.write("root/Documents/Reports/q3.pdf", 200000);
    std::filesystem::remove_all(path("root/Documents/Notes"));
    files.write("root/Documents/Drafts/d.txt", 10);
    scan({path("root")});
    QSignalSpy dataChanged(&tree, &QAbstractItemModel::dataChanged);
    forgetReads();
    loadAndWait();

    ASSERT_TRUE(documents.isValid());
    EXPECT_EQ(tree.row(documents)->folder.id, documentsID);
    EXPECT_EQ(documents.row(), 0) << "moved above Music";
    EXPECT_EQ(music.row(), 1);
    ASSERT_TRUE(reports.isValid());
    EXPECT_EQ(tree.row(reports)->folder.id, reportsID);
    EXPECT_EQ(tree.row(reports)->folder.totalAllocated, folder("root/Documents/Reports").totalAllocated);
    EXPECT_FALSE(notes.isValid()) << "a folder gone from the index is gone from the tree";
    EXPECT_TRUE(at("root/Documents/Drafts").isValid());
    EXPECT_EQ(readsOf("root"), 1) << "read before, so read again";
    EXPECT_EQ(readsOf("root/Documents"), 1) << "read before, so read again";
    // At least two rows show new totals; Documents and Reports both changed.
    EXPECT_GE(dataChanged.count(), 2) << "the new totals are shown";
}

TEST_F(FolderTreeModelTest, FailedReadsAreReportedAndReadAgain)
{
    makeTree();
    scan({path("root/Documents"), path("root/Music")});
    auto failing = FolderTreeReader::of(database);
    // Throws from the child read only, so a load with several roots succeeds and the failure
    // surfaces when a folder is fetched.
    failing.childFolders = [](std::int64_t, std::int64_t) -> std::vector<FolderItem> {
        throw SQLiteError(5, "database is locked");
    };
    failing.rootFolders = [] () -> std::vector<FolderItem> { throw SQLiteError(5, "database is locked"); };

    // A top level that cannot be read is an error, not an empty index.
    loadAndWait(failing);
    EXPECT_EQ(tree.rowCount(), 0);
    // The message is built from the SQLiteError's code and text.
    EXPECT_EQ(tree.error(), "SQLite error 5: database is locked");

    loadAndWait();
    EXPECT_EQ(tree.error(), std::nullopt);
    auto childrenFailing = FolderTreeReader::of(database);
    childrenFailing.childFolders = failing.childFolders;
    // Two roots and no focus mean this load reads no children, so the spy made after it misses
    // nothing.
    loadAndWait(childrenFailing);
    QSignalSpy failed(&tree, &FolderTreeModel::childReadFailed);
    tree.fetchMore(at("root/Documents"));
    ASSERT_TRUE(failed.wait(5000));
    EXPECT_EQ(failed.first().first().value<QModelIndex>(), at("root/Documents"));
    EXPECT_EQ(tree.rowCount(at("root/Documents")), 0);
    // A failed read leaves the folder unread, so the view can ask for it again.
    EXPECT_TRUE(tree.canFetchMore(at("root/Documents"))) << "read again when asked again";
    EXPECT_EQ(tree.error(), "SQLite error 5: database is locked");

    // The error stays until a load succeeds.
    loadAndWait();
    fetchAndWait("root/Documents");
    EXPECT_EQ(tree.rowCount(at("root/Documents")), 2);
    EXPECT_EQ(tree.error(), std::nullopt);
}

TEST_F(FolderTreeModelTest, AnIdenticalReloadChangesNothing)
{
    makeTree();
    scan({path("root")});
    // Documents is fetched, so the reload must also reread and compare an opened subfolder.
    loadAndWait();
    fetchAndWait("root/Documents");
    QSignalSpy rootsChanged(&tree, &FolderTreeModel::rootsChanged);
    QSignalSpy loadingChanged(&tree, &FolderTreeModel::isLoadingChanged);
    QSignalSpy inserted(&tree, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree, &QAbstractItemModel::rowsRemoved);
    QSignalSpy dataChanged(&tree, &QAbstractItemModel::dataChanged);
    QSignalSpy layoutChanged(&tree, &QAbstractItemModel::layoutChanged);
    loadAndWait();
    EXPECT_EQ(rootsChanged.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(layoutChanged.count(), 0);
    // Only the loading flag moves: once on, once off.
    EXPECT_EQ(loadingChanged.count(), 2);
}

TEST_F(FolderTreeModelTest, TopLevelTotalsOfZeroGiveAParentTotalOfZero)
{
    files.makeFolder("a");
    files.makeFolder("b");
    scan({path("a"), path("b")});
    loadAndWait();
    // A sum of 0 stays 0; share text for a zero total is checked in FolderTreeRowTest.
    EXPECT_EQ(lines(),
              (std::vector<Line>{{.path = path("a"), .depth = 0, .parentTotal = 0},
                                 {.path = path("b"), .depth = 0, .parentTotal = 0}}));
}

// The model tester reads every folder it can (it fetches what it finds) while loads,
// reads, reloads that move, change and take away folders, and a new focus go on.
TEST_F(FolderTreeModelTest, EveryChangeKeepsTheModelSound)
{
    // Fatal mode aborts on the first broken model rule. The tester also fetches every folder it
    // finds, so Documents is read without a fetch from this case.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    makeTree();
    scan({path("root")});
    loadAndWait();
    // Waits for the tester's own fetch of Documents instead of calling `fetchAndWait`, whose
    // `canFetchMore` check could fail once the tester has fetched it.
    ASSERT_TRUE(waitUntil([&] { return tree.cachedChildren(folder("root/Documents").id).has_value(); }));
    files.write("root/Documents/Reports/q3.pdf", 200000);
    std::filesystem::remove_all(path("root/Documents/Notes"));
    files.write("root/Documents/Drafts/d.txt", 10);
    scan({path("root")});
    loadAndWait();
    loadAndWait(path("root/Documents"));
    // A focus that is not indexed falls back to the only root, so root comes first again.
    loadAndWait(path("root/Gone"));
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(paths().front(), path("root"));
}
