/*
 * Exercises StorageDatabase's read queries on top of ScanCacheFixture. Rows come either from scans
 * (`startScan`/`syncDirectory` or `scanTree`) or from raw SQL through `executeOutside`. The raw
 * SQL writes values a scan would not, so the tests can check how stored data maps back into items.
 * Cases cover an empty cache, largest-file filters, value mapping, folder lists, overall totals,
 * history and recent files.
 */
#include "index/ScanCacheTestSupport.h"

#include <algorithm>

class IndexQueriesTest : public ScanCacheFixture {};

namespace {

// Sorted, so comparisons ignore the order `largestFiles` returns.
std::vector<std::string> folderPaths(const std::vector<FileItem>& files)
{
    std::vector<std::string> paths;
    for (const auto& f : files) paths.push_back(f.folderPath + "/" + f.name);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Keeps the returned order, so folder-list checks also check ordering.
std::vector<std::string> paths(const std::vector<FolderItem>& folders)
{
    std::vector<std::string> result;
    for (const auto& f : folders) result.push_back(f.path);
    return result;
}

} // namespace

TEST_F(IndexQueriesTest, AnEmptyIndexAnswersWithNothing)
{
    EXPECT_TRUE(db->largestFiles(10).empty());
    EXPECT_TRUE(db->rootFolders().empty());
    EXPECT_TRUE(db->largestFolders(10, 5).empty());
    EXPECT_TRUE(db->categoryTotals().empty());
    EXPECT_TRUE(db->history(10).empty());
    // An empty cache has no folder row even for "/", so the optional is empty.
    EXPECT_FALSE(db->folder("/"));
    EXPECT_FALSE(db->lastScan());
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 0,
                                        .folderCount = 0,
                                        .allocatedBytes = 0,
                                        .restrictedFolders = 0}));
}

TEST_F(IndexQueriesTest, LargestFilesStayInsideTheirSubtree)
{
    auto scan = db->startScan({"/"});
    auto media = file("movie", 900);
    media.category = StorageCategory::videos;
    scan.syncDirectory(folder("/Users", std::nullopt, 1, {file("u", 300)}));
    scan.syncDirectory(folder("/Users/me", std::nullopt, 2, {media, file("small", 10)}));
    // /Users2 and /Users.bak share the "/Users" prefix, so a subtree filter that matched by prefix
    // alone would wrongly include them.
    scan.syncDirectory(folder("/Users2", std::nullopt, 1, {file("u2", 500)}));
    scan.syncDirectory(folder("/Users.bak", std::nullopt, 1, {file("bak", 400)}));

    struct Case { std::optional<std::string> within; std::optional<StorageCategory> category; std::int64_t minimum;
                  std::vector<std::string> expected; };
    // The "/Users/" case expects nothing, so a trailing slash is not trimmed. The minimum of 300
    // keeps u at exactly 300, so the bound is inclusive.
    const Case cases[] = {
        {.within = "/",
         .category = std::nullopt,
         .minimum = 0,
         .expected = {"/Users.bak/bak", "/Users/me/movie", "/Users/me/small", "/Users/u", "/Users2/u2"}},
        {.within = "/Users",
         .category = std::nullopt,
         .minimum = 0,
         .expected = {"/Users/me/movie", "/Users/me/small", "/Users/u"}},
        {.within = "/Users/", .category = std::nullopt, .minimum = 0, .expected = {}},
        {.within = std::nullopt, .category = StorageCategory::videos, .minimum = 0, .expected = {"/Users/me/movie"}},
        {.within = "/Users", .category = std::nullopt, .minimum = 300, .expected = {"/Users/me/movie", "/Users/u"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folderPaths(db->largestFiles(10, c.category, c.within, c.minimum)), c.expected)
            << c.within.value_or("(anywhere)");
    }
    // Ranked by size across the whole cache: movie (900) and then u2 (500).
    const auto top = db->largestFiles(2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "movie");
    EXPECT_EQ(top[1].name, "u2");
    EXPECT_EQ(top[0].category, StorageCategory::videos);
}

TEST_F(IndexQueriesTest, StoredValuesMapByTheReadingRules)
{
    scanTree("/r", {{.path = "/r", .files = {file("plain", 10)}}});
    // The odd row holds values a scan would not write: zero and negative dates, a NULL date, and
    // an unknown category number 99.
    executeOutside("INSERT INTO files(folder_id, name, ext, size, alloc, counted_alloc, created, modified, accessed, "
                   "flags, category) SELECT id, 'odd', 'txt', 1, 20, 20, 0.0, -5.0, NULL, 5, 99 FROM folders;"
                   "INSERT INTO scans(started, status, roots) VALUES(NULL, NULL, '/a' || char(10) || char(10) || '/b');"
                   "INSERT INTO scans(started, status, roots) VALUES(3.0, 'Completed', NULL);"
                   "INSERT INTO category_totals VALUES(99, 5, 1);");
    // The odd row ranks first and maps its zero, negative and NULL dates to absent and category 99
    // to `other`.
    const auto odd = db->largestFiles(1).at(0);
    EXPECT_EQ(odd.name, "odd");
    EXPECT_FALSE(odd.created);
    EXPECT_FALSE(odd.modified);
    EXPECT_FALSE(odd.accessed);
    EXPECT_EQ(odd.flags.rawValue, 5);
    EXPECT_EQ(odd.category, StorageCategory::other);
    EXPECT_EQ(odd.fileExtension, "txt");
    EXPECT_EQ(odd.folderPath, "/r");
    const auto plain = db->largestFiles(2).at(1);
    EXPECT_EQ(plain.modified, 1000.0);

    // The last row inserted carries status text 'Completed' and NULL roots. It reads back as
    // failed, with no roots and no finish time.
    const auto last = db->lastScan();
    EXPECT_EQ(last->status, ScanRecord::Status::failed);
    EXPECT_TRUE(last->roots.empty());
    EXPECT_FALSE(last->finished);
    executeOutside("DELETE FROM scans WHERE status = 'Completed';");
    // The row with NULL status reads as failed. Its roots text splits on newlines with the empty
    // line dropped, and its NULL start becomes 0.
    const auto nullStatus = db->lastScan();
    EXPECT_EQ(nullStatus->status, ScanRecord::Status::failed);
    EXPECT_EQ(nullStatus->roots, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(nullStatus->started, 0.0);

    const auto usages = db->categoryTotals();
    EXPECT_EQ(usages.size(), 2u);   // the unknown category is still listed, as other
    EXPECT_TRUE(std::all_of(usages.begin(), usages.end(),
                            [](const CategoryUsage& u) { return u.category == StorageCategory::other; }));

    // A root folder has no parent id. The modified and last-scanned values come from what the scan
    // stored.
    const auto root = db->folder("/r");
    EXPECT_FALSE(root->parentID);
    EXPECT_EQ(root->modified, 500.0);
    EXPECT_TRUE(root->lastScanned);
}

TEST_F(IndexQueriesTest, FolderListsFollowDepthNameAndRestriction)
{
    scanTree("/w", {{.path = "/w", .files = {file("w", 1)}},
                    {.path = "/w/a", .files = {}},
                    {.path = "/w/a/node_modules", .files = {file("n1", 100)}},
                    {.path = "/w/a/node_modules/b", .files = {}},
                    {.path = "/w/a/node_modules/b/node_modules", .files = {file("n2", 50)}},
                    {.path = "/w/node_modulesX", .files = {file("x", 10)}}});

    // With 0 the list is empty; with 1 only the two folders directly under /w appear, the larger
    // first.
    EXPECT_TRUE(db->largestFolders(10, 0).empty());
    EXPECT_EQ(paths(db->largestFolders(10, 1)), (std::vector<std::string>{"/w/a", "/w/node_modulesX"}));
    // "node_modulesX" never matches, so the name match is exact. With `true`, the node_modules
    // nested inside another node_modules is left out.
    EXPECT_EQ(paths(db->folders("node_modules", true, 10)), std::vector<std::string>{"/w/a/node_modules"});
    EXPECT_EQ(paths(db->folders("node_modules", false, 10)),
              (std::vector<std::string>{"/w/a/node_modules", "/w/a/node_modules/b/node_modules"}));
    EXPECT_EQ(paths(db->childFolders(db->folder("/w")->id, 1)), std::vector<std::string>{"/w/a"});
    EXPECT_EQ(paths(db->rootFolders()), std::vector<std::string>{"/w"});

    // Three folders are flagged. With a limit of 2, `restrictedFolders` lists /w/a and
    // /w/node_modulesX, while `totals` counts all three.
    executeOutside("UPDATE folders SET restricted = 1 WHERE path IN ('/w/node_modulesX', '/w/a/node_modules/b', "
                   "'/w/a');");
    EXPECT_EQ(paths(db->restrictedFolders(2)), (std::vector<std::string>{"/w/a", "/w/node_modulesX"}));
    EXPECT_EQ(db->totals().restrictedFolders, 3);
}

TEST_F(IndexQueriesTest, TotalsCountRootsAsFolders)
{
    std::vector<Entry> first = {{.path = "/p", .files = {file("p", 1)}}};
    for (int i = 0; i < 10; ++i) first.push_back({.path = "/p/" + std::to_string(i), .files = {}});
    scanTree("/p", first);
    std::vector<Entry> second = {{.path = "/q", .files = {}}};
    for (int i = 0; i < 5; ++i) second.push_back({.path = "/q/" + std::to_string(i), .files = {file("q", 2)}});
    // Cancelled, so that /p stays a root beside /q.
    scanTree("/q", second, ScanRecord::Status::cancelled);
    // /p and its ten subfolders give 11 folders and one file of 1; /q and its five give 6 folders
    // and five files of 2. The sums are 6 files, 17 folders and 11 bytes.
    EXPECT_EQ(db->totals(), (ScanTotals{.fileCount = 6,
                                        .folderCount = 17,
                                        .allocatedBytes = 11,
                                        .restrictedFolders = 0}));
}

TEST_F(IndexQueriesTest, HistoryAndRecentFilesReturnTheNewest)
{
    // Inserted out of timestamp order, so the result shows `history` picks the newest three and
    // returns them oldest first.
    executeOutside("INSERT INTO history(timestamp, volume_total, volume_used, scanned_bytes) VALUES"
                   "(10, 1, 1, 1), (50, 5, 5, 5), (20, 2, 2, 2), (40, 4, 4, 4), (30, 3, 3, 3);");
    std::vector<double> dates;
    for (const auto& point : db->history(3)) dates.push_back(point.date);
    EXPECT_EQ(dates, (std::vector<double>{30, 40, 50}));

    auto scan = db->startScan({"/r"});
    scan.syncDirectory(folder("/r", std::nullopt, 0, {file("old", 900, 100.0), file("new", 800, 5000.0),
                                                     file("tiny", 1, 6000.0)}));
    // Old is dated before 1000.0 and tiny is below 10 in size, so only new remains.
    const auto recent = db->recentLargeFiles(1000.0, 10, 10);
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].name, "new");
}
