/*
 * Tests FoldersWaitingForLinks, which holds ListedFolder records beyond a memory budget in a
 * scratch folder, or in memory where none can be made. takeEach hands them back in the order they
 * were added and empties the store. waitingFolder builds a folder that is fixed for each n, and
 * expectSame compares it field by field, so anything lost or altered while waiting shows up with
 * the n that failed. Stores are filled twice to check reuse, and the scratch folder must be empty
 * afterwards. A second test checks one folder far larger than the rest.
 */
#include "scanning/FoldersWaitingForLinks.h"
#include "support/ScratchPlaces.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// A folder with every field its sync after the walk reads set, differently for each `n`.
ListedFolder waitingFolder(int n)
{
    // Fields are driven by different moduli, so neighbouring n differ in many fields and every
    // optional field is both set and absent. For n = 6: parentID is absent (6 % 3 == 0), folderID
    // is 5006, there are 6 files and no subdirectories, and known is set (6 % 7 != 0).
    ListedFolder folder;
    DirectorySnapshot& snapshot = folder.snapshot;
    // Names grow by up to 49 extra characters, so variable-length strings of many sizes are
    // stored.
    snapshot.name = "folder " + std::to_string(n) + std::string(n % 50, 'x');
    snapshot.path = "/data/backup/" + snapshot.name;
    if (n % 3 != 0)
        snapshot.parentID = 1000 + n;
    if (n % 4 != 0)
        snapshot.folderID = 5000 + n;
    snapshot.depth = n % 7;
    snapshot.modified = 1.5e9 + n * 0.25;
    snapshot.isRestricted = n % 5 == 0;
    snapshot.category = static_cast<StorageCategory>(n % 4);
    snapshot.isNewRow = n % 2 == 0;
    snapshot.holdsNoFiles = n % 3 == 1;
    for (int i = 0; i < n % 40; ++i) {
        // File names carry runs of the byte 0xE9, above the ASCII range, and every field differs
        // per position.
        snapshot.files.push_back(ScannedFile{.name = "file-" + std::to_string(i) + std::string(i % 30, '\xe9'),
                                             .fileExtension = i % 2 == 0 ? "bin" : "",
                                             .size = 100 + i,
                                             .allocatedSize = 4096 * (i + 1),
                                             .countedAllocatedSize = i % 3 == 0 ? 0 : 4096 * (i + 1),
                                             .modified = 1.6e9 + i,
                                             .created = 1.4e9 - i,
                                             .accessed = 1.7e9 + 0.5 * i,
                                             .flags = FileItem::Flags{.rawValue = i % 8},
                                             .inode = 77'000'000'000ull + static_cast<std::uint64_t>(i),
                                             .category = static_cast<StorageCategory>(i % 5)});
        // Only odd positions get a link, so links point into the middle of the file list.
        if (i % 2 == 1)
            folder.links.push_back(ListedFolder::Link{.position = static_cast<std::size_t>(i),
                                                      .key = {.device = 2049, .inode = 88'000ull + i}});
    }
    for (int i = 0; i < n % 6; ++i)
        snapshot.subdirectories.push_back(ScannedSubdirectory{.name = "sub" + std::to_string(i), .modified = 1e9 + i});
    folder.countedBytes = 12345 + n;
    folder.digestKnown = n % 2 == 1;
    // The keys constant has its top bit set, so unsigned 64-bit values are tested.
    folder.parted = FolderDigests::FileSum{
        .keys = 0xfeedfacecafebeefull + n, .files = n, .directAlloc = 4096 * n, .directSize = 1000 * n};
    if (n % 5 != 0)
        folder.countedBefore = ListedFolder::Figures{.files = n, .bytes = 4096 * n};
    folder.lostBatchesBeforeParts = static_cast<std::uint64_t>(n % 3);
    folder.firstLink = 1'000'000'000'000ull + static_cast<std::uint64_t>(n) * 40;
    // When n % 7 == 0 there is no stored row. Otherwise its optional parentID and modified are set
    // or absent by their own moduli.
    if (n % 7 != 0) {
        const FolderDifferences::StoredRow row{.id = 5000 + n,
                                               .parentID = n % 2 == 0 ? std::nullopt : std::optional(1000 + n),
                                               .name = snapshot.name,
                                               .path = snapshot.path,
                                               .depth = n % 7,
                                               .modified = n % 3 == 0 ? std::nullopt : std::optional(1.5e9 + n),
                                               .restricted = n % 2,
                                               .category = n % 4,
                                               .directAlloc = 4096 * n,
                                               .directSize = 1000 * n,
                                               .directFiles = n % 40,
                                               .directDirs = n % 6,
                                               .digest = 0x0123456789abcdefull * n};
        folder.known = FolderDifferences::KnownRow{.row = row, .rewritesSeen = static_cast<std::uint64_t>(n % 4)};
    }
    return folder;
}

// Streaming n into each check names the folder that went wrong.
void expectSame(const ListedFolder& got, const ListedFolder& added, int n)
{
    const DirectorySnapshot& snapshot = got.snapshot;
    const DirectorySnapshot& expected = added.snapshot;
    EXPECT_EQ(snapshot.path, expected.path) << n;
    EXPECT_EQ(snapshot.name, expected.name) << n;
    EXPECT_EQ(snapshot.parentID, expected.parentID) << n;
    EXPECT_EQ(snapshot.folderID, expected.folderID) << n;
    EXPECT_EQ(snapshot.depth, expected.depth) << n;
    EXPECT_EQ(snapshot.modified, expected.modified) << n;
    EXPECT_EQ(snapshot.isRestricted, expected.isRestricted) << n;
    EXPECT_EQ(snapshot.category, expected.category) << n;
    EXPECT_EQ(snapshot.isNewRow, expected.isNewRow) << n;
    EXPECT_EQ(snapshot.holdsNoFiles, expected.holdsNoFiles) << n;
    EXPECT_EQ(snapshot.files, expected.files) << n;
    EXPECT_EQ(snapshot.subdirectories, expected.subdirectories) << n;
    EXPECT_EQ(got.countedBytes, added.countedBytes) << n;
    // ASSERT returns at once on a size mismatch, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(got.links.size(), added.links.size()) << n;
    for (std::size_t i = 0; i < got.links.size(); ++i) {
        EXPECT_EQ(got.links[i].position, added.links[i].position) << n;
        EXPECT_EQ(got.links[i].key, added.links[i].key) << n;
    }
    EXPECT_EQ(got.digestKnown, added.digestKnown) << n;
    EXPECT_EQ(got.parted.keys, added.parted.keys) << n;
    EXPECT_EQ(got.parted.files, added.parted.files) << n;
    EXPECT_EQ(got.parted.directAlloc, added.parted.directAlloc) << n;
    EXPECT_EQ(got.parted.directSize, added.parted.directSize) << n;
    EXPECT_EQ(got.countedBefore.has_value(), added.countedBefore.has_value()) << n;
    // Values are compared only when both are present. Presence itself was checked on the line
    // above.
    if (got.countedBefore && added.countedBefore) {
        EXPECT_EQ(got.countedBefore->files, added.countedBefore->files) << n;
        EXPECT_EQ(got.countedBefore->bytes, added.countedBefore->bytes) << n;
    }
    EXPECT_EQ(got.lostBatchesBeforeParts, added.lostBatchesBeforeParts) << n;
    EXPECT_EQ(got.firstLink, added.firstLink) << n;
    EXPECT_EQ(got.known, added.known) << n;
}

// Many more folders than the memory budget holds come back whole and in order, whether the
// overflow waits in the scratch file or, where none can be made, in memory; the store is empty
// after and can be filled again.
TEST(FoldersWaitingForLinks, GiveBackEveryFolderInOrderWhereverTheyWaited)
{
    const TempDir scratch;
    constexpr int count = 2500;   // about 4 MB
    for (const auto& c : scratchPlaces(scratch)) {
        SCOPED_TRACE(c.name);
        FoldersWaitingForLinks store(c.folder);
        // The second round shifts n by one, so its contents differ from the first and leftovers
        // from round 0 would be caught.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(store.empty());
            for (int n = 0; n < count; ++n)
                store.add(waitingFolder(n + round));
            EXPECT_EQ(store.size(), static_cast<std::size_t>(count));
            int n = 0;
            store.takeEach([&](ListedFolder& folder) {
                // Rebuilding the folder from n checks both the content and the order it comes back
                // in.
                expectSame(folder, waitingFolder(n + round), n);
                ++n;
            });
            EXPECT_EQ(n, count);
            EXPECT_TRUE(store.empty());
        }
        int none = 0;
        // A drained store calls the visitor for nothing.
        store.takeEach([&](ListedFolder&) { ++none; });
        EXPECT_EQ(none, 0);
        // Nothing is left behind in the scratch folder once the store is drained.
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    }
}

// A folder larger than the buffer that reads the scratch file back, among smaller ones.
TEST(FoldersWaitingForLinks, AFolderLargerThanTheBudgetComesBackWhole)
{
    const TempDir scratch;
    FoldersWaitingForLinks store(scratch.path());
    ListedFolder huge = waitingFolder(39);
    // About 12,000 names of over 100 bytes, more than a megabyte in one folder.
    for (int i = 0; i < 12'000; ++i)
        huge.snapshot.files.push_back(ScannedFile{.name = std::string(100, 'h') + std::to_string(i), .size = i});
    store.add(waitingFolder(1));
    store.add(huge);
    store.add(waitingFolder(2));
    std::vector<std::size_t> files;
    store.takeEach([&](ListedFolder& folder) { files.push_back(folder.snapshot.files.size()); });
    // waitingFolder(1) has 1 file and waitingFolder(2) has 2. The huge folder has 39 plus 12,000,
    // and it comes back whole, between the two.
    EXPECT_EQ(files, (std::vector<std::size_t>{1, huge.snapshot.files.size(), 2}));
}

} // namespace
