#include "index/SQLiteConnection.h"
#include "index/StorageDatabase.h"
#include "scanning/FileScanner.h"
#include "scanning/ScanWriter.h"
#include "support/PrivateMount.h"
#include "support/TempDir.h"
#include "support/ScriptedFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int folderCount = 40;
constexpr int filesPerFolder = 100;

// Files of `size` bytes that hold no data, in a tree on a tmpfs of its own: making and
// removing tens of thousands of them then costs no disk, on a machine whose disk is busy.
void writeTree(const TempDir& tree, std::int64_t size, int folderCount = ::folderCount)
{
    for (int d = 0; d < folderCount; ++d) {
        const std::string folder = tree.makeFolder("root/d" + std::to_string(d));
        for (int f = 0; f < filesPerFolder; ++f) {
            const std::string path = folder + "/file-with-a-longer-name-" + std::to_string(f);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0) << path;
            ASSERT_EQ(::ftruncate(fd, size), 0) << path;
            ::close(fd);
        }
    }
}

// Fills the file system at `folder` until fewer than `left` bytes remain.
void fillUpTo(const std::string& folder, long long left)
{
    const std::string path = folder + "/filler";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const off_t filled = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(fd, filled - left), 0);
    ::close(fd);
}

std::int64_t filesOfSize(const std::string& cache, std::int64_t size)
{
    SQLiteConnection db(cache);
    return db.scalarInt("SELECT COUNT(*) FROM files WHERE size = " + std::to_string(size));
}


// A tree of files that hold no data and a cache of at most `cacheBytes`, each on a file system of
// its own while the value lives.
class TreeAndCache {
public:
    explicit TreeAndCache(long long cacheBytes, int folders = folderCount)
    {
        if (!PrivateMount::mountTmpfs(tree.path(), 64ll << 20))
            return;
        treeUnmounted_.emplace();
        treeUnmounted_->folder = tree.path();
        if (!PrivateMount::mountTmpfs(cacheFolder.path(), cacheBytes, "0777"))
            return;
        cacheUnmounted_.emplace();
        cacheUnmounted_->folder = cacheFolder.path();
        writeTree(tree, 100, folders);
    }

    bool mounted() const { return cacheUnmounted_.has_value(); }

    // The tree scanned once into the cache, with every index built: so many files have theirs
    // built behind the scan, and none is then left for a rescan to build before it writes.
    ScanOutcome scanOnce() const
    {
        StorageDatabase database(cache);
        FileScanner scanner(database, configuration);
        ScanOutcome outcome = scanner.scan(std::nullopt, {}, {});
        database.waitForIndexes();
        return outcome;
    }

    TempDir tree;
    TempDir cacheFolder;
    const std::string cache = cacheFolder.file("ScanCache.sqlite");
    const ScanConfiguration configuration{
        .roots = {tree.file("root")}, .maxConcurrency = 4, .homeDirectory = "/home/nobody"};

private:
    std::optional<PrivateMount::Unmounted> treeUnmounted_;
    std::optional<PrivateMount::Unmounted> cacheUnmounted_;
};

} // namespace

// The cache lives on a small file system of its own, which a rescan fills up. Whether even the
// failed scan's record then fits depends on where the disk filled: it is refused here, as
// another connection's trigger lets a test refuse a write.
TEST(FileScannerFullCacheTest, ARescanThatCouldNotSaveItsChangesIsNotCompletedAndSaysTheDiskIsFull)
{
    KESTREL_IN_PRIVATE_MOUNTS();
    const TreeAndCache disk(8ll << 20);
    ASSERT_TRUE(disk.mounted());
    ASSERT_EQ(disk.scanOnce().status, ScanRecord::Status::completed);
    ASSERT_EQ(StorageDatabase(disk.cache).history(10).size(), 1u);

    SQLiteConnection(disk.cache).execute("CREATE TRIGGER refused BEFORE UPDATE OF status ON scans "
                                    "WHEN NEW.status = 'failed' BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;");

    writeTree(disk.tree, 5000);
    ScanOutcome outcome;
    {
        StorageDatabase database(disk.cache);
        fillUpTo(disk.cacheFolder.path(), 64 * 1024);
        FileScanner scanner(database, disk.configuration);
        try {
            outcome = scanner.scan(std::nullopt, {}, {});
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the scan threw: " << error.what();
        }
        EXPECT_EQ(outcome.status, ScanRecord::Status::failed);
        EXPECT_EQ(outcome.progress.phase.kind(), ScanPhase::Kind::failed);
        ::unlink(disk.cacheFolder.file("filler").c_str());
        EXPECT_EQ(database.history(10).size(), 1u);
        // Left running, it is closed as cancelled when the program next starts.
        ASSERT_TRUE(database.lastScan());
        EXPECT_EQ(database.lastScan()->status, ScanRecord::Status::running);
        // The words say the disk is full, and which one.
        const std::string& said = outcome.progress.phase.message();
        EXPECT_NE(said.find("full"), std::string::npos) << said;
        EXPECT_NE(said.find(disk.cacheFolder.path()), std::string::npos) << said;
    }
    // What it claims changed is what the cache holds changed.
    EXPECT_EQ(outcome.progress.changedFiles, filesOfSize(disk.cache, 5000));
    EXPECT_LT(outcome.progress.changedFiles, folderCount * filesPerFolder);

    // With room again, the rescan finds the rest of the changes and completes.
    SQLiteConnection(disk.cache).execute("DROP TRIGGER refused;");
    StorageDatabase database(disk.cache);
    FileScanner scanner(database, disk.configuration);
    const ScanOutcome again = scanner.scan(std::nullopt, {}, {});
    EXPECT_EQ(again.status, ScanRecord::Status::completed);
    EXPECT_EQ(again.progress.changedFiles + outcome.progress.changedFiles, folderCount * filesPerFolder);
    EXPECT_EQ(filesOfSize(disk.cache, 5000), folderCount * filesPerFolder);
    EXPECT_EQ(database.history(10).size(), 2u);
}

// More changes than one write batch holds: the disk fills when a batch is committed while
// folders are still being written.
TEST(FileScannerFullCacheTest, ADiskThatFillsWhileFoldersAreWrittenEndsFailedClaimingOnlyStoredChanges)
{
    KESTREL_IN_PRIVATE_MOUNTS();
    // A quarter more changes than a batch holds.
    constexpr int folders = static_cast<int>(WriteBatch::countLimit / filesPerFolder * 5 / 4);
    const TreeAndCache disk(64ll << 20, folders);
    ASSERT_TRUE(disk.mounted());
    ASSERT_EQ(disk.scanOnce().status, ScanRecord::Status::completed);
    writeTree(disk.tree, 5000, folders);
    ScanOutcome outcome;
    {
        // Batches close by their size only: on a loaded machine, batches closed each second
        // would be small enough for the log to start over between them and the disk not fill.
        const auto start = std::chrono::steady_clock::now();
        StorageDatabase database(disk.cache, [start] { return start; });
        fillUpTo(disk.cacheFolder.path(), 64 * 1024);
        FileScanner scanner(database, disk.configuration);
        // Whether the finish's own writes fit in the log space the refused batch left depends
        // on where the disk filled, so the finish gets room back: the claims are under test.
        const std::string filler = disk.cacheFolder.file("filler");
        const auto freeAtFinish = [&](const ScanProgress& progress) {
            if (progress.phase.kind() == ScanPhase::Kind::finalizing) ::unlink(filler.c_str());
        };
        ASSERT_NO_THROW(outcome = scanner.scan(std::nullopt, {}, freeAtFinish));
        EXPECT_EQ(outcome.status, ScanRecord::Status::failed);
        // The folders whose writes the disk refused are counted as lost.
        EXPECT_GT(outcome.lostFolders, 0);
        EXPECT_NE(outcome.progress.phase.message().find("is full"), std::string::npos)
            << outcome.progress.phase.message();
        EXPECT_EQ(database.history(10).size(), 1u);
        ASSERT_TRUE(database.lastScan());
        EXPECT_EQ(database.lastScan()->status, ScanRecord::Status::failed);
        EXPECT_EQ(database.lastScan()->changedFiles, outcome.progress.changedFiles);
    }
    EXPECT_EQ(outcome.progress.changedFiles, filesOfSize(disk.cache, 5000));
    EXPECT_LT(outcome.progress.changedFiles, folders * filesPerFolder);
}

// A scan that cannot even begin, its cache's disk full before it writes a folder (here it must
// first build the index a rescan compares through, which a restart left unbuilt), says so as a
// scan that fills the disk on the way does.
TEST(FileScannerFullCacheTest, AScanThatCannotBeginOnAFullDiskSaysTheDiskIsFull)
{
    KESTREL_IN_PRIVATE_MOUNTS();
    const TreeAndCache disk(64ll << 20);
    ASSERT_TRUE(disk.mounted());
    ASSERT_EQ(disk.scanOnce().status, ScanRecord::Status::completed);
    StorageDatabase database(disk.cache);
    SQLiteConnection(disk.cache).execute("DROP INDEX files_folder;");
    fillUpTo(disk.cacheFolder.path(), 16 * 1024);
    FileScanner scanner(database, disk.configuration);
    try {
        scanner.scan(std::nullopt, {}, {});
        ADD_FAILURE() << "the scan began on a full disk";
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()).rfind("The disk that holds the scan cache (", 0), 0u) << error.what();
    }
    ::unlink(disk.cacheFolder.file("filler").c_str());
}

// A first scan, whose new folder rows wait for their own syncs: the disk fills at one of the
// commits its single reader leaves the writer idle for.
TEST(FileScannerFullCacheTest, AFirstScanOnADiskThatFillsStoresARowForEveryListedSubfolderOfWhatItSynced)
{
    KESTREL_IN_PRIVATE_MOUNTS();
    TempDir tree;
    TempDir cacheFolder;
    ASSERT_TRUE(PrivateMount::mountTmpfs(cacheFolder.path(), 64ll << 20, "0777"));
    const PrivateMount::Unmounted unmounted{cacheFolder.path()};
    int files = 0;
    const std::string longer(120, 'n');
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b)
            for (int f = 0; f < 60; ++f, ++files)
                tree.write("root/a" + std::to_string(a) + "/b" + std::to_string(b) + "/" + longer + std::to_string(f),
                           10);
    const ScanConfiguration configuration{
        .roots = {tree.file("root")}, .maxConcurrency = 1, .homeDirectory = "/home/nobody"};
    // Each top folder's read waits until the writer has committed the subtrees read before it
    // (the walk goes depth first); the disk fills at the fourth, so that three subtrees are
    // stored and the rest are refused, with room left for the scan's failed finish.
    const std::string cache = cacheFolder.file("ScanCache.sqlite");
    std::atomic<int> topFolders = 0;
    ScriptedFileSystem fileSystem;
    fileSystem.onRead = [&](const std::string& path) {
        if (path.find("/b") != std::string::npos || path.find("/a") == std::string::npos)
            return;
        std::this_thread::sleep_for(2 * ScanWriter::idleCommitDelay);
        if (++topFolders == 4)
            fillUpTo(cacheFolder.path(), 128 * 1024);
    };
    {
        StorageDatabase database(cache);
        FileScanner scanner(database, configuration, fileSystem);
        ScanOutcome outcome;
        ASSERT_NO_THROW(outcome = scanner.scan(std::nullopt, {}, {}));
        EXPECT_EQ(outcome.status, ScanRecord::Status::failed);
        EXPECT_NE(outcome.progress.phase.message().find("is full"), std::string::npos)
            << outcome.progress.phase.message();
        ::unlink(cacheFolder.file("filler").c_str());
    }
    {
        SQLiteConnection db(cache);
        EXPECT_GT(db.scalarInt("SELECT COUNT(*) FROM folders WHERE scan_id <> 0"), 0);
        // Every folder it stored as synced has rows for all its subfolders, each one once.
        EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM folders AS p WHERE p.scan_id <> 0 AND p.direct_dirs <> "
                               "(SELECT COUNT(*) FROM folders AS c WHERE c.parent_id = p.id)"),
                  0);
        EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM (SELECT path FROM folders GROUP BY path HAVING COUNT(*) > 1)"), 0);
        EXPECT_EQ(db.scalarInt("SELECT COUNT(*) FROM folders WHERE parent_id IS NOT NULL AND parent_id NOT IN "
                               "(SELECT id FROM folders)"),
                  0);
    }

    // With room again, a scan stores the whole tree.
    fileSystem.onRead = nullptr;
    StorageDatabase database(cache);
    FileScanner scanner(database, configuration, fileSystem);
    EXPECT_EQ(scanner.scan(std::nullopt, {}, {}).status, ScanRecord::Status::completed);
    const auto root = database.folder(tree.file("root"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fileCount, files);
    EXPECT_EQ(root->folderCount, 6 + 36);
}
