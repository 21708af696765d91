/*
 * Exercises FolderAnalyzer's walk on real temporary trees and its index-backed lookups, checking
 * allocated and logical byte totals, file and folder counts, restricted folders, missing paths and
 * cancellation. Expected figures come separately from lstat, through allocatedBytes and
 * logicalBytes. Several tests hand the walk a DirectoryReader over PartlyForeignFileSystem, which
 * makes named folders refuse listing or appear on another device, so error handling and the device
 * rule can be checked without real mounts. One test runs inside a private mount namespace and
 * passes its counts out through a file. Another sizes a deep tree under a lowered descriptor
 * limit.
 */
#include "scanning/FolderAnalyzer.h"

#include "index/StorageDatabase.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "support/PrivateMount.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "DeepTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Bytes on disk: st_blocks counts 512-byte units, whatever st_blksize is. lstat measures a symlink
// itself, not its target. EXPECT is used because ASSERT cannot return a value, so after a failed
// lstat the zeroed struct yields 0.
std::int64_t allocatedBytes(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return static_cast<std::int64_t>(info.st_blocks) * 512;
}

// For a symlink, lstat's st_size is the length of the target path text, not the size of the
// target.
std::int64_t logicalBytes(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_size;
}

// The real file system, except that chosen folders refuse listing and chosen folders (and
// everything in them) appear to lie on another device. Folders are known by name: the walk
// opens them inside their parents.
struct PartlyForeignFileSystem : FileSystem {
    // Matched by last path component only, so a refusal hits every folder of that name anywhere in
    // the tree.
    std::map<std::string, int> refusals;    // folder name -> errno
    std::set<std::string> foreignFolders;   // folder names
    // Added to the device number reported for foreign entries, and taken off again before the real
    // read, so the real file system only ever sees true devices.
    static constexpr std::uint64_t shift = 1000;

    // Trace for "mounted": while "tree" is read, the entry "mounted" is reported on device+1000
    // and its inode is recorded. When the walk later opens it, that inode is found in shifted_,
    // the shift is undone for the real read, and every entry inside is shifted and recorded too.
    // Nested folders therefore stay foreign.
    FolderRead readFolder(const FolderLocation& location, const EntryVisitor& visit) const override
    {
        const std::string name = Paths::lastComponent(location.path);
        if (const auto refusal = refusals.find(name); refusal != refusals.end())
            return FolderRead{.failure = refusal->second, .self = std::nullopt, .handle = nullptr, .gaps = {}};
        FolderLocation real = location;
        // The location carries the inode from the parent's listing, which is how a foreign folder
        // is recognised when it is opened.
        const bool foreign = shifted_.count(location.inode) > 0;
        if (foreign)
            real.device -= shift;
        return FileSystem::readFolder(real, [&](std::string_view entry, const FileStatus& status) {
            FileStatus changed = status;
            if (foreign || foreignFolders.count(std::string(entry))) {
                changed.device += shift;
                // Entries are recorded whether or not they are folders. Only folders are opened
                // later, so only their inodes are looked up.
                shifted_.insert(status.inode);
            }
            visit(entry, changed);
        });
    }

private:
    // Mutable because readFolder is const but has to remember which folders it has shown as
    // foreign.
    mutable std::set<std::uint64_t> shifted_;   // inodes of the folders shown on another device
};

} // namespace

TEST(FolderAnalyzer, SingleItemsAndMissingPaths)
{
    TempDir dir;
    const auto file = dir.write("ten-blocks.bin", 5000);
    const auto empty = dir.makeFolder("empty");
    dir.write("big/a.bin", 100000);
    const auto link = dir.file("link-to-big");
    fs::create_directory_symlink(dir.file("big"), link);

    // A missing path yields an all-default result, not an error.
    EXPECT_EQ(FolderAnalyzer::size(dir.file("missing"), true), FolderSizeResult{});

    const auto one = FolderAnalyzer::size(file, true);
    EXPECT_EQ(one,
              (FolderSizeResult{.allocatedSize = allocatedBytes(file),
                                .logicalSize = 5000,
                                .fileCount = 1,
                                .folderCount = 0,
                                .restrictedFolderCount = 0,
                                .exists = true,
                                .wasCancelled = false}));

    // The directory symlink is counted as one file of its own size. It is not followed into "big"
    // and its 100000 bytes.
    const auto linked = FolderAnalyzer::size(link, true);
    EXPECT_EQ(linked,
              (FolderSizeResult{.allocatedSize = allocatedBytes(link),
                                .logicalSize = logicalBytes(link),
                                .fileCount = 1,
                                .folderCount = 0,
                                .restrictedFolderCount = 0,
                                .exists = true,
                                .wasCancelled = false}));

    // The starting folder is not counted in folderCount, so an empty folder gives all zeros but
    // exists.
    EXPECT_EQ(FolderAnalyzer::size(empty, true),
              (FolderSizeResult{.allocatedSize = 0,
                                .logicalSize = 0,
                                .fileCount = 0,
                                .folderCount = 0,
                                .restrictedFolderCount = 0,
                                .exists = true,
                                .wasCancelled = false}));

    const auto fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO exists but adds no file and no bytes.
    EXPECT_EQ(FolderAnalyzer::size(fifo, true),
              (FolderSizeResult{.allocatedSize = 0,
                                .logicalSize = 0,
                                .fileCount = 0,
                                .folderCount = 0,
                                .restrictedFolderCount = 0,
                                .exists = true,
                                .wasCancelled = false}));
}

TEST(FolderAnalyzer, CountsHardLinksOnceAndUnreadableFolders)
{
    TempDir dir;
    const auto original = dir.write("tree/one.bin", 1 << 20);
    ASSERT_EQ(::link(original.c_str(), dir.file("tree/two.bin").c_str()), 0);
    dir.write("tree/locked/hidden.bin", 4096);
    dir.write("tree/open/small.txt", "hello");
    fs::create_symlink("one.bin", dir.file("tree/alias"));

    PartlyForeignFileSystem system;
    system.refusals["locked"] = EACCES;
    system.refusals["open"] = ENOENT;   // vanished while walking: not restricted
    // A default stop token can never be stopped. Trace: one.bin, two.bin and alias give three
    // files, while hidden.bin and small.txt are never seen. Logical size counts both hard links (2
    // MiB) plus the alias, but the shared inode is allocated only once. Both refused folders count
    // as folders, and only the EACCES one counts as restricted.
    const auto result = FolderAnalyzer::size(dir.file("tree"), true, {}, DirectoryReader(system));

    EXPECT_EQ(result.fileCount, 3);
    EXPECT_EQ(result.logicalSize, 2 * (1 << 20) + logicalBytes(dir.file("tree/alias")));
    EXPECT_EQ(result.allocatedSize, allocatedBytes(original) + allocatedBytes(dir.file("tree/alias")));
    EXPECT_EQ(result.folderCount, 2);
    EXPECT_EQ(result.restrictedFolderCount, 1);
    EXPECT_TRUE(result.exists);
    EXPECT_FALSE(result.wasCancelled);
}

TEST(FolderAnalyzer, AFolderThatCanBeListedButNotEnteredCountsAsRestricted)
{
    // Permission bits do not bind a privileged user, so the check needs an unprivileged run. When
    // the call returns true, this run does nothing more.
    if (runAgainUnprivileged())
        return;
    TempDir dir;
    dir.write("tree/seen.bin", 4096);
    dir.write("tree/listed-only/unseen.bin", 4096);
    // Mode 0644 drops the execute bit: the folder's names can be listed, but nothing inside can be
    // reached.
    ASSERT_EQ(::chmod(dir.file("tree/listed-only").c_str(), 0644), 0);
    const auto result = FolderAnalyzer::size(dir.file("tree"), true);
    ::chmod(dir.file("tree/listed-only").c_str(), 0755);
    // Only seen.bin is counted. listed-only counts once as a folder and once as restricted.
    EXPECT_EQ(result.fileCount, 1);
    EXPECT_EQ(result.folderCount, 1);
    EXPECT_EQ(result.restrictedFolderCount, 1);
}

TEST(FolderAnalyzer, AFolderMountedInsideItselfIsCountedOnce)
{
    TempDir dir;
    dir.write("tree/sub/only.bin", 4096);
    dir.makeFolder("tree/sub/loop");
    // The closure only returns a failure message, so the counts travel back through this file.
    const std::string figures = dir.file("figures");
    const PrivateMount::Result result = PrivateMount::run({}, [&]() -> std::string {
        // The bind mount makes tree/sub/loop show "tree" again, a cycle the walk must not follow.
        if (::mount(dir.file("tree").c_str(), dir.file("tree/sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "the bind mount failed";
        const auto sized = FolderAnalyzer::size(dir.file("tree"), true);
        std::ofstream(figures) << sized.fileCount << " " << sized.folderCount << " " << sized.restrictedFolderCount;
        return "";
    });
    // Skipped, not failed, where a private mount namespace cannot be made.
    if (!result.ran)
        GTEST_SKIP() << "bind mounts need a private mount namespace (" << result.skipReason << ")";
    ASSERT_EQ(result.failure, "");
    std::int64_t files = -1, folders = -1, restricted = -1;
    std::ifstream(figures) >> files >> folders >> restricted;
    // One file and one folder ("sub"): the looped copy of the top folder adds nothing and is not
    // restricted.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(folders, 1);
    EXPECT_EQ(restricted, 0);
}

TEST(FolderAnalyzer, OtherVolumesAndTheirInodes)
{
    TempDir dir;
    const auto file = dir.write("tree/a.bin", 64 * 1024);
    dir.write("tree/mounted/b.bin", 32 * 1024);
    // The same inode number behind a mount point is a different file.
    ASSERT_EQ(::link(file.c_str(), dir.file("tree/mounted/a-again.bin").c_str()), 0);

    PartlyForeignFileSystem system;
    system.foreignFolders = {"mounted"};
    const DirectoryReader reader(system);

    // With true the walk stays on the starting device. "mounted" seems foreign, so neither it nor
    // its two files is counted.
    const auto staying = FolderAnalyzer::size(dir.file("tree"), true, {}, reader);
    EXPECT_EQ(staying.fileCount, 1);
    EXPECT_EQ(staying.folderCount, 0);
    EXPECT_EQ(staying.allocatedSize, allocatedBytes(file));

    // Crossing devices, a.bin is counted twice: a-again.bin has the same inode but a different
    // device, so a different key.
    const auto crossing = FolderAnalyzer::size(dir.file("tree"), false, {}, reader);
    EXPECT_EQ(crossing.fileCount, 3);
    EXPECT_EQ(crossing.folderCount, 1);
    EXPECT_EQ(crossing.allocatedSize,
              2 * allocatedBytes(file) + allocatedBytes(dir.file("tree/mounted/b.bin")));

    // On one device the second link is not counted again.
    EXPECT_EQ(FolderAnalyzer::size(dir.file("tree"), false).allocatedSize,
              allocatedBytes(file) + allocatedBytes(dir.file("tree/mounted/b.bin")));
}

TEST(FolderAnalyzer, StopsEvery256FoldersWithWhatItCounted)
{
    TempDir dir;
    // 300 subfolders, each holding one file of one byte.
    for (int i = 0; i < 300; ++i)
        dir.write("tree/f" + std::to_string(i) + "/x", "1");

    std::stop_source stopped;
    // The stop is requested before the call, so the walk halts at its first check, which comes
    // every 256 folders taken.
    stopped.request_stop();
    // The top folder is the first taken; 254 subfolders are read before the 256th is taken.
    const auto partial = FolderAnalyzer::size(dir.file("tree"), true, stopped.get_token());
    EXPECT_TRUE(partial.wasCancelled);
    EXPECT_TRUE(partial.exists);
    // Folders taken: the top first, then subfolders 2 to 256, and the check fires when the 256th
    // is taken. That leaves the top plus 254 subfolders read, so 254 files. All 300 folders were
    // already counted from the top's listing.
    EXPECT_EQ(partial.fileCount, 254);
    EXPECT_EQ(partial.folderCount, 300);

    const auto whole = FolderAnalyzer::size(dir.file("tree"), true);
    EXPECT_FALSE(whole.wasCancelled);
    EXPECT_EQ(whole.fileCount, 300);
}

TEST(FolderAnalyzer, ScannedFoldersComeFromTheIndex)
{
    TempDir dir;
    StorageDatabase database(dir.file("cache.sqlite"));
    // The path does not exist on disk, so a matching result can only have come from the database.
    const std::string root = "/nowhere-on-disk/Tool.app";
    const auto scanID = database.beginScan({root});
    DirectorySnapshot snapshot;
    snapshot.path = root;
    snapshot.name = "Tool.app";
    // Restricted in the snapshot, which is why the expected result below carries
    // restrictedFolderCount 1.
    snapshot.isRestricted = true;
    snapshot.files.push_back({.name = "Tool",
                              .fileExtension = "",
                              .size = 700,
                              .allocatedSize = 4096,
                              .countedAllocatedSize = 4096,
                              .modified = 1,
                              .created = 1,
                              .accessed = 1,
                              .flags = {},
                              .inode = 11,
                              .category = StorageCategory::applications});
    // "Contents" is recorded only as a name inside its parent and never synced itself.
    snapshot.subdirectories.push_back({.name = "Contents", .modified = 1});
    database.syncDirectory(snapshot, scanID);
    // The scan ends as cancelled, yet the root row still has lastScanned set, as the next
    // assertion requires.
    database.finishScan(scanID, {root}, ScanRecord::Status::cancelled, 0, 0, 0, 0, 0);

    const auto row = database.folder(root);
    ASSERT_TRUE(row && row->lastScanned);
    const FolderSizeResult fromRow{.allocatedSize = row->totalAllocated,
                                   .logicalSize = row->totalSize,
                                   .fileCount = row->fileCount,
                                   .folderCount = row->folderCount,
                                   .restrictedFolderCount = 1,
                                   .exists = true,
                                   .wasCancelled = false};
    EXPECT_EQ(fromRow.fileCount, 1);
    // The pointer and the reference forms must agree with the row's totals.
    EXPECT_EQ(FolderAnalyzer::cachedOrCalculatedSize(root, &database), fromRow);
    EXPECT_EQ(FolderAnalyzer::indexedSize(root, database), fromRow);

    // Known but never read, or not known at all: measured on disk.
    ASSERT_TRUE(database.folder(root + "/Contents"));
    // Contents has a row but was never read, and it is not on disk either, so the result is the
    // default one.
    EXPECT_EQ(FolderAnalyzer::cachedOrCalculatedSize(root + "/Contents", &database), FolderSizeResult{});
    const auto onDisk = dir.write("real/file.txt", "abc");
    EXPECT_EQ(FolderAnalyzer::cachedOrCalculatedSize(dir.file("real"), &database).fileCount, 1);
    // With or without a database, a real folder is measured on disk: "abc" gives 3 bytes.
    EXPECT_EQ(FolderAnalyzer::cachedOrCalculatedSize(dir.file("real"), nullptr).logicalSize, 3);
}

TEST(FolderAnalyzer, SizesDeepTreesWhole)
{
    TempDir dir;
    const std::string top = dir.file("deep");
    DeepTree::buildPastTheLimits(top);
    // Expected totals are taken before the descriptor limit is lowered.
    const DeepTree::Totals expected = DeepTree::walk(top);
    FolderSizeResult sized;
    {
        // The braces confine the limit object to the size call.
        const DeepTree::LowDescriptorLimit limit(128);
        sized = FolderAnalyzer::size(top, true);
    }
    EXPECT_EQ(
        (DeepTree::Totals{.files = sized.fileCount, .folders = sized.folderCount, .allocated = sized.allocatedSize}),
        expected);
    EXPECT_EQ(sized.restrictedFolderCount, 0);
    // The expectation assumes every file DeepTree builds holds 3000 bytes.
    EXPECT_EQ(sized.logicalSize, expected.files * 3000);
    EXPECT_TRUE(sized.exists);
    EXPECT_FALSE(sized.wasCancelled);
    DeepTree::remove(top);
}
