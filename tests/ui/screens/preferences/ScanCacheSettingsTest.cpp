/*
 * Tests the scan-cache preferences section. It checks how the copied error log is formatted, that
 * the list shows at most 200 rows while copying takes every loaded entry, and when clearing is
 * offered. It also checks what a cancelled, confirmed or refused clear does to the database, the
 * scan state and the alert, and what the section shows without a database. Loads and clears finish
 * after the triggering call returns, so tests poll with waitUntil. shown() waits for the first
 * load, seen as a nonzero database size, before any test touches the section.
 */
#include "ui/screens/preferences/ScanCacheSettings.h"

#include "analysis/ByteFormatter.h"
#include "ui/screens/preferences/ScanErrorListModel.h"

#include "ui/screens/preferences/PreferencesTestSupport.h"

#include "app/QtText.h"
#include "index/SQLiteConnection.h"

#include "ui/components/ElidedLabel.h"

#include <QLabel>
#include <QAbstractItemModelTester>
#include <QListView>
#include <QPersistentModelIndex>
#include <QMessageBox>
#include <QPushButton>

namespace {

using Kind = ScanPhase::Kind;

class ScanCacheSettingsTest : public PreferencesTest {
protected:
    // Writes count error rows with paths item0 up to item(count-1); the copy test expects the last
    // one written to be listed first.
    void logErrors(int count)
    {
        for (int i = 0; i < count; ++i)
            database->logError(tree.file("disk/Projects/item" + std::to_string(i)), "Permission denied");
    }
    // A shown section with its first load in place.
    std::unique_ptr<ScanCacheSettings> shown()
    {
        auto view = std::make_unique<ScanCacheSettings>(*model);
        view->resize(560, 600);
        view->show();
        // EXPECT rather than ASSERT because the helper returns a value; on a timed-out wait the
        // view is still returned and the test fails at a later check.
        EXPECT_TRUE(waitUntil([&] { return view->databaseSize() > 0; }));
        return view;
    }
    static QPushButton* button(QWidget& view, const char* name)
    {
        // Yields null when no child has that object name; callers click the result without
        // checking it.
        return view.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static void confirm(ScanCacheSettings& view)
    {
        button(view, "clearCache")->click();
        // An ASSERT inside this void helper leaves only confirm, not the calling test, so the
        // click below is skipped but the test continues.
        ASSERT_NE(view.clearConfirmation(), nullptr);
        view.clearConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmClear"))->click();
    }
};

// Each case is checked alone and then all five together. Tabs, carriage returns, newlines and
// backslashes in a path or message become backslash sequences, so every entry stays one line of
// three tab-separated fields. Case 5's fractional date gives the same second as case 1, so
// fractions are dropped, and non-ASCII text passes through unchanged.
TEST_F(ScanCacheSettingsTest, TheCopiedLogKeepsOneEntryALineWhateverThePathsHold)
{
    struct Case {
        ScanErrorEntry entry;
        QString line;
    };
    const Case cases[] = {
        {.entry = {.id = 1, .date = 1741064767, .path = "/srv/plain", .message = "Permission denied"},
         .line = "2025-03-04T05:06:07Z\t/srv/plain\tPermission denied"},
        {.entry = {.id = 2, .date = 0, .path = "/srv/a\tb", .message = "m"},
         .line = "1970-01-01T00:00:00Z\t/srv/a\\tb\tm"},
        {.entry = {.id = 3, .date = 0, .path = "/srv/two\nlines", .message = "bad\r\nthing"},
         .line = "1970-01-01T00:00:00Z\t/srv/two\\nlines\tbad\\r\\nthing"},
        {.entry = {.id = 4, .date = 0, .path = "/srv/back\\slash\\t", .message = "m"},
         .line = "1970-01-01T00:00:00Z\t/srv/back\\\\slash\\\\t\tm"},
        {.entry = {.id = 5, .date = 1741064767.9, .path = "/srv/ünïcode", .message = "x"},
         .line = "2025-03-04T05:06:07Z\t/srv/ünïcode\tx"},
    };
    std::vector<ScanErrorEntry> all;
    QStringList lines;
    for (const Case& c : cases) {
        EXPECT_EQ(ScanCacheSettings::logText({c.entry}), c.line);
        all.push_back(c.entry);
        lines.append(c.line);
    }
    const QString text = ScanCacheSettings::logText(all);
    EXPECT_EQ(text, lines.join('\n'));
    // Five entries give four newlines, so no newline follows the last entry.
    EXPECT_EQ(text.count('\n'), 4);
    EXPECT_EQ(ScanCacheSettings::logText({}), "");
}

TEST_F(ScanCacheSettingsTest, ListsTwoHundredButCopiesEveryLoadedEntry)
{
    // 350 entries is more than the 200 rows the list shows.
    logErrors(350);
    auto view = shown();
    ASSERT_TRUE(waitUntil([&] { return view->errors().size() == 350; }));
    ScanErrorListModel& listed = *view->listedErrorsModel();
    // Warning mode reports model consistency breaks as warnings for the rest of the test,
    // including the row moves caused by the reloads below.
    QAbstractItemModelTester tester(&listed, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(view->findChild<QListView*>(QStringLiteral("errorList"))->model()->rowCount(), 200);
    EXPECT_EQ(listed.index(0, 0).data(Qt::ToolTipRole).toString(),
              QString::fromStdString(view->errors().front().path));
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("noErrors"))->isVisible());
    saveScreenshot(*view, QStringLiteral("scan-cache-settings"));
    button(*view, "copyLog")->click();
    ASSERT_EQ(desktop->copied.size(), 1u);
    const std::string& copied = desktop->copied.front();
    // 349 newlines means 350 lines: the copy holds every loaded entry, not only the 200 listed.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 349);
    // Newest first, with the full path.
    EXPECT_NE(copied.find(tree.file("disk/Projects/item349")), std::string::npos);
    EXPECT_LT(copied.find("item349"), copied.find("item0\t"));

    // A reload keeps the entries still listed as the same rows, and moves them down.
    const QPersistentModelIndex newest = listed.index(0, 0);
    const std::int64_t newestID = listed.rowAt(0).id;
    logErrors(50);
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->errors().size() == 400; }));
    EXPECT_EQ(listed.rowCount(), 200);
    // Fifty newer entries go above the old newest entry, so that entry moves from row 0 to row 50
    // while the list stays at 200 rows.
    EXPECT_EQ(listed.rowOfKey(newestID), 50);
    EXPECT_TRUE(newest.isValid());
    EXPECT_EQ(newest.row(), 50);

    logErrors(500);
    view->reload();
    // 900 entries are now logged, but the wait expects exactly 500 loaded.
    ASSERT_TRUE(waitUntil([&] { return view->errors().size() == 500; }));

    // Clearing only the log empties the entries, shows the empty-state label and hides the copy
    // button.
    button(*view, "clearLog")->click();
    ASSERT_TRUE(waitUntil([&] { return view->errors().empty(); }));
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("noErrors"))->isVisible());
    EXPECT_FALSE(button(*view, "copyLog")->isVisible());
}

TEST_F(ScanCacheSettingsTest, ClearingIsOfferedOnlyWhileNoScanRuns)
{
    auto view = shown();
    // The four phases of a running scan disable clearing; finished, cancelled, failed and idle
    // phases enable it.
    const std::pair<ScanPhase, bool> steps[] = {
        {Kind::preparing, false}, {Kind::scanning, false}, {Kind::paused, false},   {Kind::finalizing, false},
        {Kind::completed, true},  {Kind::cancelled, true}, {ScanPhase::failed("x"), true}, {Kind::idle, true},
    };
    for (const auto& [phase, enabled] : steps) {
        // Sets the phase without running a scan; the button is checked with no event pass in
        // between, so it must follow the phase at once.
        ScanCoordinatorTestAccess::setPhase(model->scan(), phase);
        EXPECT_EQ(button(*view, "clearCache")->isEnabled(), enabled) << static_cast<int>(phase.kind());
    }
}

TEST_F(ScanCacheSettingsTest, ConfirmingEmptiesTheCacheAndEveryScreenReloads)
{
    logErrors(3);
    // A resumable scan ID is planted so the test can check that a clear drops it.
    ScanCoordinatorTestAccess::setResumableScanID(model->scan(), 9);
    auto view = shown();
    ASSERT_TRUE(waitUntil([&] { return view->errors().size() == 3; }));
    const std::int64_t before = view->databaseSize();
    const int version = model->scan().dataVersion();

    // Cancelling changes nothing.
    button(*view, "clearCache")->click();
    view->clearConfirmation()->button(QMessageBox::Cancel)->click();
    // Lets the cancelled box close so that clearConfirmation() reads null again.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->clearConfirmation(), nullptr);
    EXPECT_EQ(model->scan().dataVersion(), version);
    EXPECT_GT(database->totals().fileCount, 0);

    confirm(*view);
    // While the clear runs, the button stays disabled and the size label shows the clearing text.
    EXPECT_FALSE(button(*view, "clearCache")->isEnabled());
    // The old size is not shown as if nothing were happening.
    auto* size = view->findChild<QLabel*>(QStringLiteral("cacheSize"));
    EXPECT_EQ(size->text(), ScanCacheSettings::clearingText());
    // A higher dataVersion is what the test takes as the signal for other screens to reload.
    ASSERT_TRUE(waitUntil([&] { return model->scan().dataVersion() > version && view->errors().empty(); }));
    // The new size arrives after the data version changes, so it is awaited on its own.
    ASSERT_TRUE(waitUntil([&] { return view->databaseSize() < before; }));
    EXPECT_EQ(size->text(), QString::fromStdString(ByteFormatter::string(view->databaseSize())));
    EXPECT_EQ(database->totals().fileCount, 0);
    EXPECT_EQ(model->scan().resumableScanID(), std::nullopt);
    EXPECT_TRUE(button(*view, "clearCache")->isEnabled());
    EXPECT_FALSE(model->alert().has_value());
}

TEST_F(ScanCacheSettingsTest, AFailedClearSaysWhyAndKeepsTheCache)
{
    // The trigger makes any delete from scans abort with that message, on the same cache file the
    // model opened, so the clear fails inside SQLite.
    SQLiteConnection(cache.file("ScanCache.sqlite"))
        .execute("CREATE TRIGGER refuse BEFORE DELETE ON scans "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    ScanCoordinatorTestAccess::setResumableScanID(model->scan(), 9);
    auto view = shown();
    const std::int64_t files = database->totals().fileCount;
    const int version = model->scan().dataVersion();
    confirm(*view);
    ASSERT_TRUE(waitUntil([&] { return model->alert().has_value(); }));
    EXPECT_EQ(model->alert()->title, "The scan cache could not be cleared");
    // The alert carries SQLite's own message, and the files, resumable ID and data version are all
    // left as they were.
    EXPECT_NE(model->alert()->message.find("database or disk is full"), std::string::npos);
    EXPECT_EQ(database->totals().fileCount, files);
    EXPECT_EQ(model->scan().resumableScanID(), 9);
    EXPECT_EQ(model->scan().dataVersion(), version);
}

TEST_F(ScanCacheSettingsTest, AScanStartedWhileTheQuestionWaitsRefusesTheClear)
{
    auto view = shown();
    button(*view, "clearCache")->click();
    // The scan starts after the question is shown but before it is answered, so the confirmation
    // must check the scan state again.
    model->scan().startScan(false);
    ASSERT_TRUE(model->scan().isScanActive());
    view->clearConfirmation()->findChild<QPushButton*>(QStringLiteral("confirmClear"))->click();
    // The refusal alert is expected at once, without any waiting.
    ASSERT_TRUE(model->alert().has_value());
    EXPECT_EQ(model->alert()->title, "The scan cache could not be cleared");
    // Waits for the scan to finish so it does not outlive the test; the files must still be in the
    // cache.
    ASSERT_TRUE(waitUntil([&] { return !model->scan().isScanActive(); }));
    EXPECT_GT(database->totals().fileCount, 0);
}

TEST_F(ScanCacheSettingsTest, WithoutADatabaseTheSectionsSayWhatIsMissing)
{
    // With no database, the location reads "Unavailable", the size reads "0 bytes", there is no
    // reveal button and the empty-error label is shown.
    auto bare = modelWithoutDatabase();
    ASSERT_EQ(bare->database(), nullptr);
    ScanCacheSettings view(*bare);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.findChild<ElidedLabel*>(QStringLiteral("cacheLocation"))->text(), "Unavailable");
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("cacheSize"))->text(), "0 bytes");
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("revealCache")), nullptr);
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("noErrors"))->isVisible());

    // Clearing says that there was nothing it could clear.
    confirm(view);
    ASSERT_TRUE(waitUntil([&] { return bare->alert().has_value(); }));
    EXPECT_EQ(bare->alert()->title, "The scan cache could not be cleared");
}

TEST_F(ScanCacheSettingsTest, RevealShowsTheCacheFile)
{
    auto view = shown();
    EXPECT_EQ(view->findChild<ElidedLabel*>(QStringLiteral("cacheLocation"))->text(), qstr(cache.file("ScanCache.sqlite")));
    button(*view, "revealCache")->click();
    ASSERT_EQ(desktop->revealed.size(), 1u);
    // Reveal hands the desktop exactly one list holding the single cache file path.
    EXPECT_EQ(desktop->revealed.front(), std::vector<std::string>{cache.file("ScanCache.sqlite")});
}

} // namespace
