/*
 * Tests StorageAnalyzer::loadSummary and StorageSummary::unattributedBytes against a
 * StorageDatabase kept in a temporary folder. The helpers build ScannedFile records and a
 * VolumeInfo. They also replay a list of folders through beginScan, ensureRoot, syncDirectory and
 * finishScan as one completed scan. The summary tests then check totals, category order, the
 * largest file and folder, recent large files and scan history. A final table test checks that the
 * bytes left unattributed are clamped at zero and are absent when nothing is indexed or no volume
 * is known.
 */
#include "analysis/StorageAnalyzer.h"

#include "index/StorageDatabase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <map>

namespace {

// A fixed clock, so file ages measured in days against it are the same on every run; day is the
// number of seconds in one day.
constexpr double now = 1'800'000'000.0;
constexpr double day = 86'400.0;

// Size, allocated size and counted size all start from alloc; counted keeps its default of -1 to
// mean "same as alloc", and passing 0 models a file whose bytes belong to another entry. All three
// timestamps are set to modified.
ScannedFile file(std::string name, std::int64_t alloc, double modified, StorageCategory category,
                 std::int64_t counted = -1)
{
    ScannedFile f;
    f.name = std::move(name);
    f.size = alloc;
    f.allocatedSize = alloc;
    f.countedAllocatedSize = counted < 0 ? alloc : counted;
    f.modified = f.created = f.accessed = modified;
    f.category = category;
    return f;
}

struct Folder {
    std::string path;
    std::vector<ScannedFile> files;
    std::vector<std::string> children;
};

// Syncs the folders (parents first) as one completed scan of the first folder.
void index(StorageDatabase& db, const std::vector<Folder>& folders)
{
    // The scan must exist before the root is ensured and folders synced. ids maps each full path
    // to its folder ID, starting from the root's. Each sync returns its children's IDs, so a
    // folder listed before its parent makes ids.at throw std::out_of_range.
    const auto scan = db.beginScan({folders.front().path});
    std::map<std::string, std::int64_t> ids{{folders.front().path, db.ensureRoot(folders.front().path, 1.0)}};
    for (const Folder& folder : folders) {
        DirectorySnapshot s;
        s.path = folder.path;
        s.name = folder.path.substr(folder.path.rfind('/') + 1);
        // Depth counts slashes minus one: "/home" gives 0 and "/home/alice/Videos" gives 2.
        s.depth = static_cast<int>(std::count(folder.path.begin(), folder.path.end(), '/')) - 1;
        s.modified = 1.0;
        s.folderID = ids.at(folder.path);
        if (folder.path != folders.front().path)
            s.parentID = ids.at(folder.path.substr(0, folder.path.rfind('/')));
        s.files = folder.files;
        for (const auto& child : folder.children)
            s.subdirectories.push_back({.name = child, .modified = 1.0});
        for (const auto& [name, id] : db.syncDirectory(s, scan).childIDs)
            ids[folder.path + "/" + name] = id;
    }
    db.finishScan(scan, {folders.front().path}, ScanRecord::Status::completed, 1'000, 500, 0, 0, 0);
}

// Without `used`, a volume with no administrator's reserve: all that is not available is used.
VolumeInfo volume(std::int64_t total, std::int64_t strict, std::int64_t important,
                  std::optional<std::int64_t> used = std::nullopt)
{
    VolumeInfo v;
    v.name = "root";
    v.path = "/";
    v.totalCapacity = total;
    v.availableStrict = strict;
    v.availableForImportantUsage = important;
    // Used defaults to total minus the larger of the two available figures, floored at zero:
    // volume(1000, 100, 100) gives 900 used.
    v.usedCapacity = used.value_or(std::max<std::int64_t>(0, total - std::max(strict, important)));
    return v;
}

} // namespace

// An empty index leaves every field at its default except the volume, and with nothing indexed
// there is no unattributed figure.
TEST(StorageAnalyzer, EmptyIndexGivesTheEmptySummary)
{
    TempDir dir;
    StorageDatabase db(dir.file("ScanCache.sqlite"));
    const StorageSummary summary = StorageAnalyzer::loadSummary(db, volume(1000, 100, 100), now);
    StorageSummary expected;
    expected.volume = volume(1000, 100, 100);
    EXPECT_EQ(summary, expected);
    EXPECT_FALSE(summary.unattributedBytes());
}

TEST(StorageAnalyzer, SummarizesTheIndex)
{
    using C = StorageCategory;
    constexpr std::int64_t large = StorageAnalyzer::recentLargeFileMinimum;
    TempDir dir;
    StorageDatabase db(dir.file("ScanCache.sqlite"));
    std::vector<ScannedFile> videos;
    for (int i = 0; i < 9; ++i)   // nine qualify; only eight are kept
        videos.push_back(file("clip" + std::to_string(i) + ".mov", large + i, now - 29 * day, C::videos));
    // old.mov is the largest file but 31 days old, so it must not appear among recent files;
    // small.mov is one byte under the minimum, so it never qualifies.
    videos.push_back(file("old.mov", 5 * large, now - 31 * day, C::videos));
    videos.push_back(file("small.mov", large - 1, now - day, C::videos));
    index(db,
          {
              {.path = "/home", .files = {}, .children = {"alice"}},
              {.path = "/home/alice",
               .files = {file("notes.txt", 4096, now, C::documents)},
               .children = {"Videos", "Music"}},
              {.path = "/home/alice/Videos", .files = videos, .children = {}},
              // A second link whose bytes were counted elsewhere: its category holds no bytes.
              {.path = "/home/alice/Music", .files = {file("link.mp3", 4096, now, C::music, 0)}, .children = {}},
          });

    const StorageSummary summary = StorageAnalyzer::loadSummary(db, volume(2'000'000'000'000, 10, 10), now);
    // 9 clips, old.mov, small.mov, notes.txt and link.mp3 make 13 files; the four synced folders
    // make the folder count.
    EXPECT_EQ(summary.totals.fileCount, 13);
    EXPECT_EQ(summary.totals.folderCount, 4);

    // Music gets no category entry because its only file counts 0 bytes; videos hold far more
    // bytes than documents and come first.
    ASSERT_EQ(summary.categories.size(), 2u);
    EXPECT_EQ(summary.categories[0].category, C::videos);
    EXPECT_EQ(summary.categories[1].category, C::documents);

    ASSERT_TRUE(summary.largestFile);
    EXPECT_EQ(summary.largestFile->name, "old.mov");

    // /home/alice is larger but only two components deep; what fills it is shown instead.
    ASSERT_TRUE(summary.largestFolder);
    EXPECT_EQ(summary.largestFolder->path, "/home/alice/Videos");

    ASSERT_EQ(summary.recentLargeFiles.size(), 8u);
    // clip8.mov is the largest qualifying clip at large + 8 bytes, and it leads the list.
    EXPECT_EQ(summary.recentLargeFiles.front().name, "clip8.mov");
    for (const auto& f : summary.recentLargeFiles)
        EXPECT_NE(f.name, "old.mov");

    ASSERT_TRUE(summary.lastScan);
    EXPECT_EQ(summary.lastScan->status, ScanRecord::Status::completed);
    EXPECT_EQ(summary.history.size(), 1u);
    EXPECT_FALSE(summary.applicationCount);
}

// Here /home and /home/alice are the only folders, one and two components deep, so no folder
// qualifies; no volume is passed either.
TEST(StorageAnalyzer, NoFolderDeepEnoughGivesNoLargestFolder)
{
    TempDir dir;
    StorageDatabase db(dir.file("ScanCache.sqlite"));
    index(db,
          {{.path = "/home", .files = {}, .children = {"alice"}},
           {.path = "/home/alice", .files = {file("a", 4096, now, StorageCategory::other)}, .children = {}}});
    EXPECT_FALSE(StorageAnalyzer::loadSummary(db, std::nullopt, now).largestFolder);
}

// The expectations fit used capacity minus the smaller of indexed and categorized bytes, floored
// at zero. For example, volume(1000, 400, 450) has 550 used, and 550 - 300 gives 250. A missing
// volume or an empty index gives no value.
TEST(StorageSummary, UnattributedBytesAreNeverNegative)
{
    constexpr std::int64_t GB = 1'000'000'000;
    const struct {
        std::optional<VolumeInfo> volume;
        std::int64_t indexed;
        std::int64_t categorized;
        std::optional<std::int64_t> unattributed;
    } cases[] = {
        {.volume = volume(1000 * GB, 400 * GB, 450 * GB),
         .indexed = 300 * GB,
         .categorized = 320 * GB,
         .unattributed = 250 * GB},
        {.volume = volume(1000 * GB, 400 * GB, 450 * GB),
         .indexed = 600 * GB,
         .categorized = 620 * GB,
         .unattributed = 0},
        // categories below the index
        {.volume = volume(1000 * GB, 450 * GB, 400 * GB),
         .indexed = 100 * GB,
         .categorized = 50 * GB,
         .unattributed = 500 * GB},
        // more free than total
        {.volume = volume(1000 * GB, 2000 * GB, 0), .indexed = 1 * GB, .categorized = 1 * GB, .unattributed = 0},
        // nothing indexed yet
        {.volume = volume(1000 * GB, 0, 0), .indexed = 0, .categorized = 0, .unattributed = std::nullopt},
        // 270 GB of which 168 GB are the administrator's reserve: df's 22 GB used, not 190 GB.
        {.volume = volume(270 * GB, 80 * GB, 80 * GB, 22 * GB),
         .indexed = 20 * GB,
         .categorized = 20 * GB,
         .unattributed = 2 * GB},
        {.volume = volume(270 * GB, 80 * GB, 80 * GB, 22 * GB),
         .indexed = 30 * GB,
         .categorized = 30 * GB,
         .unattributed = 0},
        {.volume = std::nullopt, .indexed = 300 * GB, .categorized = 300 * GB, .unattributed = std::nullopt},
    };
    for (const auto& c : cases) {
        StorageSummary summary;
        summary.volume = c.volume;
        summary.totals.allocatedBytes = c.indexed;
        // Splitting into c / 2 and c - c / 2 keeps the sum exactly c.categorized even when it is
        // odd.
        summary.categories = {
            {.category = StorageCategory::videos, .bytes = c.categorized / 2, .fileCount = 1},
            {.category = StorageCategory::documents, .bytes = c.categorized - c.categorized / 2, .fileCount = 1}};
        // The indexed figure is streamed so a failure shows which case failed.
        EXPECT_EQ(summary.unattributedBytes(), c.unattributed) << c.indexed;
    }
}
