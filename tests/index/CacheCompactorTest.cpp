/*
 * Tests when the scan cache shrinks its database file and empties its write-ahead log.
 * CacheMaintenance's thresholds are checked on fixed byte counts; the fixture then scans a tree of
 * 12,000 files and rescans it with a quarter left, expecting the cache to compact on its own. A
 * CacheCompactor built directly takes a callback that decides whether the rewrite may run, and
 * holds the cache's writes while that callback is asking.
 */
#include "index/CacheCompactor.h"
#include "index/CacheMaintenance.h"
#include "index/ScanCacheTestSupport.h"
#include "support/Eventually.h"
#include "support/HeldGate.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class CacheCompactorTest : public ScanCacheFixture {
protected:
    // 10 folders of 1200 files give 12,000 rows in a full tree.
    static constexpr int folders = 10;
    static constexpr int filesPerFolder = 1200;

    // Folders of files under /r, of which every `keepEvery`th is there: enough rows that
    // the room they leave is worth compacting.
    static std::vector<Entry> tree(int keepEvery)
    {
        std::vector<Entry> entries = {{.path = "/r"}};
        for (int f = 0; f < folders; ++f) {
            Entry entry{.path = "/r/folder-" + std::to_string(f)};
            // Keeps files 0, keepEvery, 2 × keepEvery and so on: tree(4) keeps 300 per folder.
            for (int i = 0; i < filesPerFolder; i += keepEvery)
                entry.files.push_back(file("a-file-with-a-name-of-some-length-" + std::to_string(i) + ".txt", 4096));
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    // The database size in pages, read through a committed query.
    std::int64_t pages() { return committed("PRAGMA page_count"); }
    std::int64_t logBytes() const
    {
        struct stat info {};
        // The log sits next to the database with a "-wal" suffix; a missing log counts as empty.
        return ::stat((path() + "-wal").c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
    }
};

} // namespace

TEST(CacheMaintenance, CompactsAndEmptiesTheLogWhereThatGivesBackAFifthAndEnoughBytes)
{
    constexpr std::int64_t mb = 1 << 20;
    struct Case { CacheMaintenance::Room room; bool loose; bool logLarge; };
    const Case cases[] = {
        {.room = {.fileBytes = 10 * mb, .emptyBytes = 2 * mb + 1}, .loose = true, .logLarge = false},
        {.room = {.fileBytes = 10 * mb, .emptyBytes = 2 * mb}, .loose = false, .logLarge = false},
        {.room = {.fileBytes = mb, .emptyBytes = mb / 4 - 1, .logBytes = 8 * mb - 1},
         .loose = false,
         .logLarge = false},
        {.room = {.fileBytes = mb, .emptyBytes = mb / 4, .logBytes = 8 * mb}, .loose = true, .logLarge = true},
        {.room = {.fileBytes = 100 * mb, .emptyBytes = 19 * mb, .logBytes = 64 * mb}, .loose = false, .logLarge = true},
        {.room = {.fileBytes = 1000 * mb, .emptyBytes = 300 * mb, .logBytes = 64 * mb},
         .loose = true,
         .logLarge = false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CacheMaintenance::isLoose(c.room), c.loose) << c.room.fileBytes << " " << c.room.emptyBytes;
        EXPECT_EQ(CacheMaintenance::logIsLarge(c.room), c.logLarge) << c.room.fileBytes << " " << c.room.logBytes;
    }
}

TEST_F(CacheCompactorTest, TheScanAfterRowsWentLeavesTheFileCompactedAndItsLogEmpty)
{
    scanTree("/r", tree(1));
    db->waitForIndexes();
    const std::int64_t whole = pages();
    // Rescanning with a quarter of the files frees three rows in four, enough room to trigger
    // compaction.
    scanTree("/r", tree(4));
    EXPECT_TRUE(eventually([&] { return pages() < whole / 2 && logBytes() == 0; }))
        << pages() << " of " << whole << " pages, " << logBytes() << " bytes of log";
    // 12,000 / 4 = 3,000 rows remain.
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), folders * filesPerFolder / 4);
    // The next scan's writes wait for the rewrite, if it still runs, and find every row.
    scanTree("/r", tree(1));
    EXPECT_EQ(committed("SELECT COUNT(*) FROM files"), folders * filesPerFolder);
    EXPECT_EQ(db->folder("/r")->fileCount, folders * filesPerFolder);
}

TEST_F(CacheCompactorTest, RewritesOnlyWhenTheCacheLetsItAndHoldsItsWritesWhileItAsks)
{
    scanTree("/r", tree(1));
    db.reset();   // and with it the cache's own compactions
    // Frees three rows in four behind the cache's back, with no cache open to compact on its own.
    executeOutside("DELETE FROM files WHERE id % 4 <> 0;");
    const std::int64_t loose = pages();
    for (const bool allowed : {false, true}) {
        HeldGate asking;
        // The callback signals the gate and waits until it is opened, so the test can check the
        // compactor while it is asking.
        CacheCompactor compactor(path(), [&, pass = asking.passage()] {
            pass();
            return allowed;
        });
        // Waits until the compactor calls the callback.
        ASSERT_TRUE(asking.waitForArrivals(1));
        EXPECT_TRUE(compactor.holdsWrites());
        asking.open();
        compactor.waitForWrites();
        ASSERT_TRUE(eventually([&] { return compactor.isFinished(); }));
        // The file shrinks below half its pages only when the callback allowed the rewrite.
        EXPECT_EQ(pages() < loose / 2, allowed) << pages() << " of " << loose << " pages";
    }
}
