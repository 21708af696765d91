/*
 * Checks the storage overview screen in two ways. Pure figure functions are checked against case
 * tables: the used share of a volume, its symbol, and the counts of restricted folders. Fixture
 * tests build an AppModel that borrows a ScannedTree's cache and scans only a TestHome, then drive
 * StorageView through the screen before, during and after a scan, long restricted lists, an index
 * whose folder table is gone, and row clicks. They also cover the router, the categories card, and
 * the layout at several window sizes. Data always goes into the tree first, then finish(), then
 * announceData() so the coordinator holds a summary, and only then is a view built and settled,
 * because the view loads in the background.
 */
#include "ui/screens/overview/StorageView.h"

#include "ui/support/UiTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "support/ScannedTree.h"
#include "analysis/StorageSummary.h"
#include "analysis/VolumeService.h"
#include "app/AppModel.h"
#include "app/QtText.h"
#include "app/ScanCoordinator.h"
#include "app/SettingsKey.h"
#include "support/TestHome.h"
#include "app/UserDefaults.h"
#include "index/SQLiteConnection.h"
#include "ui/components/CategoryDonutChart.h"
#include "ui/components/ScanRequiredView.h"
#include "ui/components/SectionCard.h"
#include "ui/support/LayoutCheck.h"
#include "ui/screens/frame/DetailRouter.h"
#include "ui/screens/overview/CategoryOverview.h"
#include "ui/screens/overview/CategoryTable.h"
#include "ui/screens/overview/LocationRow.h"
#include "ui/components/PermissionHelpSheet.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace {

// The screen over a scan cache of its own and a home folder of its own, so the
// well-known folders are the test's.
class StorageViewTest : public ::testing::Test {
protected:
    // Settings are redirected before the model exists, so the model reads and writes the fixture's
    // own folder.
    void SetUp() override
    {
        useOwnSettings(settings);
        makeModel();
    }

    void makeModel()
    {
        // The old model goes first because it still borrows the old tree's database, which dies
        // when the tree is replaced on the next line.
        model.reset();
        tree = std::make_unique<ScannedTree>();
        // The tree owns its cache; the model only borrows it.
        std::shared_ptr<StorageDatabase> database(std::shared_ptr<StorageDatabase>(), &tree->database);
        model = std::make_unique<AppModel>(database, emptyApplicationsStore(settings.path()));
        // Scans walk only two folders of the test's home, so scanHome never touches the real
        // machine's files.
        model->scan().setRootsProvider([this] {
            return std::vector<std::string>{home.path() + "/Documents", home.path() + "/Downloads"};
        });
    }

    // Loads the summary of what the tree holds, as the end of a scan does.
    void announceData()
    {
        // The version is read before the change is signalled, so the wait below passes only once a
        // newer summary has been loaded.
        const int version = model->scan().dataVersion();
        model->scan().dataChanged();
        ASSERT_TRUE(waitUntil([&] { return model->scan().dataVersion() > version; }));
    }

    void scanHome()
    {
        const int version = model->scan().dataVersion();
        model->scan().startScan(false);
        // Both conditions are needed: the task can be gone before the summary that follows it has
        // been loaded and counted.
        ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > version; }));
    }

    static void settle(StorageView& view)
    {
        // The view loads its locations and restricted list off the main thread; nothing about them
        // can be checked until loading ends.
        ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    }

    // The rows of places in the test's home; the system's own places (/usr, /var/log...)
    // are listed as this machine has them.
    std::vector<std::string> locationNames(const StorageView& view) const
    {
        std::vector<std::string> names;
        // The trailing slash keeps out a sibling folder whose path merely starts with the home
        // path.
        for (auto* row : view.findChildren<LocationRow*>())
            if (row->location().path.starts_with(home.path() + "/"))
                names.push_back(row->location().name);
        return names;
    }

    static LocationRow* row(const StorageView& view, const std::string& name)
    {
        // Gives the first row with that exact display name, or nullptr when no row has it.
        for (auto* candidate : view.findChildren<LocationRow*>())
            if (candidate->location().name == name)
                return candidate;
        return nullptr;
    }

    // Whether the part is on the screen; parts made once are hidden while they do not apply.
    static bool isShown(const StorageView& view, const char* name)
    {
        // isVisibleTo the view rather than isVisible, so the answer does not depend on whether the
        // window itself is on screen.
        auto* part = view.findChild<QWidget*>(QLatin1String(name));
        return part && part->isVisibleTo(&view);
    }
    static bool scanRequiredShown(const StorageView& view)
    {
        auto* placeholder = view.findChild<ScanRequiredView*>();
        return placeholder && placeholder->isVisibleTo(&view);
    }

    static QString labelText(const StorageView& view, const char* name)
    {
        auto* label = view.findChild<QLabel*>(QLatin1String(name));
        // A label that is hidden reads as an empty QString. This is why the expected "more" text
        // of a short list is QString().
        return label && label->isVisibleTo(view.window()) ? label->text() : QString();
    }

    // The summary as it stands, with these category totals instead of its own.
    void showCategories(std::vector<CategoryUsage> categories)
    {
        // Starts from a copy of the current summary so only the categories differ; setting it
        // through the test access is what makes the view redraw its cards.
        StorageSummary summary = model->scan().summary();
        summary.categories = std::move(categories);
        ScanCoordinatorTestAccess::setSummary(model->scan(), summary);
    }

    static void show(StorageView& view)
    {
        // 900×1100 leaves room for every card; processEvents lets the show and layout events run
        // before anything is measured.
        view.resize(900, 1100);
        view.show();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order, so model goes before tree and never outlives the
    // database it borrows.
    SettingsFolder settings;
    TestHome home;
    std::unique_ptr<ScannedTree> tree;
    std::unique_ptr<AppModel> model;
};

// In every case here the bar's denominator, reachable, is the used figure plus the larger of the
// two available figures. For example, 22,000 + max(80,000, 80,000) = 102,000, so the fraction is
// 22/102 rather than 22,000 of the 270,000 total. A negative reported used figure counts as 0, and
// red starts only strictly above 0.9.
TEST(StorageViewFigures, VolumesAreMeasuredWithTheLargerAvailableFigure)
{
    struct Case {
        std::int64_t total;
        std::int64_t important;
        std::int64_t strict;
        std::int64_t reportedUsed;
        std::int64_t used;
        double fraction;
        bool red;
    };
    const Case cases[] = {
        // exactly 0.9 keeps the accent colour
        {.total = 1000,
         .important = 100,
         .strict = 50,
         .reportedUsed = 900,
         .used = 900,
         .fraction = 0.9,
         .red = false},
        // just above turns red
        {.total = 10'000,
         .important = 999,
         .strict = 0,
         .reportedUsed = 9001,
         .used = 9001,
         .fraction = 0.9001,
         .red = true},
        {.total = 1000, .important = 0, .strict = 400, .reportedUsed = 600, .used = 600, .fraction = 0.6, .red = false},
        // more available than capacity: nothing used
        {.total = 1000, .important = 1500, .strict = 0, .reportedUsed = 0, .used = 0, .fraction = 0.0, .red = false},
        // no capacity: an empty bar
        {.total = 0, .important = 0, .strict = 0, .reportedUsed = 0, .used = 0, .fraction = 0.0, .red = false},
        {.total = -5, .important = 0, .strict = 0, .reportedUsed = 0, .used = 0, .fraction = 0.0, .red = false},
        // df's used and share on a disk with a large administrator's reserve, not total minus available.
        {.total = 270'000,
         .important = 80'000,
         .strict = 80'000,
         .reportedUsed = 22'000,
         .used = 22'000,
         .fraction = 22.0 / 102.0,
         .red = false},
        // only the reserve left: full for this user
        {.total = 1000, .important = 0, .strict = 0, .reportedUsed = 950, .used = 950, .fraction = 1.0, .red = true},
        {.total = 1000, .important = 0, .strict = 0, .reportedUsed = -3, .used = 0, .fraction = 0.0, .red = false},
    };
    // Each case fills all four inputs, since used, fraction and reachable are all read from the
    // same VolumeInfo.
    for (const Case& c : cases) {
        VolumeInfo volume;
        volume.totalCapacity = c.total;
        volume.availableForImportantUsage = c.important;
        volume.availableStrict = c.strict;
        volume.usedCapacity = c.reportedUsed;
        SCOPED_TRACE(c.total);
        EXPECT_EQ(StorageView::used(volume), c.used);
        EXPECT_DOUBLE_EQ(StorageView::fraction(volume), c.fraction);
        EXPECT_EQ(StorageView::isNearlyFull(StorageView::fraction(volume)), c.red);
        // The line over the bar tells the bar's own figure.
        const std::int64_t reachable = StorageView::reachable(volume);
        // A reachable of zero (no capacity, or a negative total) must give an empty bar rather
        // than a division by zero; the usage text shows that same zero.
        EXPECT_DOUBLE_EQ(reachable > 0 ? double(c.used) / double(reachable) : 0.0, c.fraction);
        EXPECT_EQ(StorageView::usageText(volume),
                  QString::fromStdString(ByteFormatter::string(c.used) + " of " + ByteFormatter::string(reachable) +
                                         " used"));
    }
    // 38.9 GB used plus 63 GB available gives the 101.9 GB in the text, not the 270.6 GB capacity.
    VolumeInfo reserved;
    reserved.totalCapacity = 270'600'000'000;
    reserved.availableForImportantUsage = reserved.availableStrict = 63'000'000'000;
    reserved.usedCapacity = 38'900'000'000;
    EXPECT_EQ(StorageView::usageText(reserved), QStringLiteral("38.9 GB of 101.9 GB used"));
}

// The cases require this precedence: root always gives the internal filled symbol, otherwise
// either removable or ejectable gives the external one, and neither gives the plain internal
// symbol.
TEST(StorageViewFigures, TheVolumeSymbolFollowsRootThenRemovable)
{
    struct Case {
        bool root;
        bool removable;
        bool ejectable;
        std::string symbol;
    };
    const Case cases[] = {
        {.root = true, .removable = true, .ejectable = true, .symbol = "internaldrive.fill"},
        {.root = false, .removable = true, .ejectable = false, .symbol = "externaldrive.fill"},
        {.root = false, .removable = false, .ejectable = true, .symbol = "externaldrive.fill"},
        {.root = false, .removable = false, .ejectable = false, .symbol = "internaldrive"},
    };
    for (const Case& c : cases) {
        VolumeInfo volume;
        volume.isRootFileSystem = c.root;
        volume.isRemovable = c.removable;
        volume.isEjectable = c.ejectable;
        EXPECT_EQ(StorageView::symbolName(volume), c.symbol);
    }
}

// The cases fit shown = min(listed, 25) and more = max(total, listed) − shown. For example, 200
// listed against a total of 1000 gives 25 shown and 975 more, while 3 listed against a total of 0
// gives 3 shown and 0 more.
TEST(StorageViewFigures, FurtherRestrictedFoldersAreCountedFromTheIndexTotal)
{
    struct Case {
        std::size_t listed;
        std::int64_t total;
        int shown;
        std::int64_t more;
    };
    const Case cases[] = {
        {.listed = 0, .total = 0, .shown = 0, .more = 0},
        {.listed = 25, .total = 25, .shown = 25, .more = 0},
        {.listed = 26, .total = 26, .shown = 25, .more = 1},
        {.listed = 200, .total = 200, .shown = 25, .more = 175},
        // a total read before the list still counts what is listed
        {.listed = 200, .total = 1000, .shown = 25, .more = 975},
        {.listed = 3, .total = 0, .shown = 3, .more = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(StorageView::shownRestrictedCount(c.listed), c.shown);
        EXPECT_EQ(StorageView::moreRestrictedCount(c.listed, c.total), c.more);
    }
}

TEST_F(StorageViewTest, BeforeDuringAndAfterAScanWithFiguresFromTheIndex)
{
    // Documents holds two files, one in a subfolder, and Downloads one; all three are under the
    // scan roots.
    home.write("Documents/report.pdf", std::string(40'000, 'r'));
    home.write("Documents/notes/today.txt", std::string(9'000, 'n'));
    home.write("Downloads/setup.iso", std::string(300'000, 'i'));
    // Desktop exists on disk but lies outside the roots, so it can only appear as an unscanned
    // row.
    std::filesystem::create_directories(home.path() + "/Desktop");

    StorageView view(*model);
    show(view);
    settle(view);
    // With no scan yet, the placeholder stands and the locations card stays hidden.
    EXPECT_TRUE(scanRequiredShown(view));
    EXPECT_FALSE(isShown(view, "locationsCard"));
    // Free space moves on its own; the volumes themselves must agree.
    std::vector<std::string> mounted;
    for (const VolumeInfo& volume : VolumeService::mountedVolumes())
        mounted.push_back(volume.path);
    std::vector<std::string> shown;
    for (const VolumeInfo& volume : view.volumes())
        shown.push_back(volume.path);
    EXPECT_EQ(shown, mounted);
    int volumeRows = 0;
    // Rows are counted by visibility because rows once made may stay hidden.
    for (QWidget* volumeRow : view.findChildren<QWidget*>("volumeRow"))
        volumeRows += volumeRow->isVisibleTo(&view) ? 1 : 0;
    EXPECT_EQ(volumeRows, static_cast<int>(view.volumes().size()));
    saveScreenshot(view, QStringLiteral("storage-before-scan"));

    // The phase is forced only for the screenshot, and set back to idle before the real scan
    // starts.
    ScanCoordinatorTestAccess::setPhase(model->scan(), ScanPhase::Kind::scanning);
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("storage-during-scan"));
    ScanCoordinatorTestAccess::setPhase(model->scan(), ScanPhase::Kind::idle);

    scanHome();
    settle(view);
    QCoreApplication::processEvents();
    EXPECT_FALSE(scanRequiredShown(view));
    auto* table = view.findChild<CategoryTable*>();
    ASSERT_NE(table, nullptr);
    // The table's figures come from the index's own category totals, not from anything the view
    // computes.
    EXPECT_EQ(table->categories(), tree->database.categoryTotals());

    // Home folders in their fixed order; Desktop exists but was not scanned, the
    // others of the list are on neither disk nor index.
    EXPECT_EQ(locationNames(view), (std::vector<std::string>{"Downloads", "Documents", "Desktop"}));
    EXPECT_EQ(row(view, "Documents")->folder(), tree->database.folder(home.path() + "/Documents"));
    // report.pdf and notes/today.txt give 2, so files in subfolders count towards the folder.
    EXPECT_EQ(row(view, "Documents")->folder()->fileCount, 2);
    EXPECT_EQ(row(view, "Desktop")->folder(), std::nullopt);
    // Nothing was restricted and the list was read, so the all-readable note shows and the failure
    // note does not.
    EXPECT_TRUE(isShown(view, "allReadable"));
    EXPECT_FALSE(isShown(view, "restrictedFailure"));
    saveScreenshot(view, QStringLiteral("storage-after-scan"));
    // The detail column of the smallest window.
    view.resize(520, 900);
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("storage-after-scan-narrow"));
}

TEST_F(StorageViewTest, RestrictedFoldersBeyondTheListAreCountedFromTheIndex)
{
    struct Case {
        int restricted;
        int rows;
        QString more;
    };
    // With 26 folders, 25 rows are shown plus "…and 1 more"; with 230, 25 rows plus 230 − 25 = 205
    // more.
    const Case cases[] = {{.restricted = 25, .rows = 25, .more = QString()},
                          {.restricted = 26, .rows = 25, .more = "…and 1 more"},
                          {.restricted = 230, .rows = 25, .more = "…and 205 more"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restricted);
        // A fresh tree and model for each case, so restricted records from the previous case do
        // not add up.
        makeModel();
        tree->record(home.path() + "/Documents", 4096);
        for (int index = 0; index < c.restricted; ++index)
            tree->record("/restricted/folder" + std::to_string(1000 + index), 0, 1'700'000'000, true);
        // finish() comes before announceData(), so the summary that gets loaded includes these
        // records.
        tree->finish();
        announceData();

        StorageView view(*model);
        show(view);
        settle(view);
        QCoreApplication::processEvents();
        EXPECT_EQ(view.restricted().total, c.restricted);
        int rows = 0;
        // Only visible rows count, since rows beyond the shown number may exist but stay hidden.
        for (QWidget* restrictedRow : view.findChildren<QWidget*>("restrictedRow"))
            rows += restrictedRow->isVisibleTo(&view) ? 1 : 0;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(labelText(view, "moreRestricted"), c.more);
        EXPECT_FALSE(isShown(view, "allReadable"));
        if (c.restricted == 230)
            saveScreenshot(view, QStringLiteral("storage-restricted"));
    }
}

TEST_F(StorageViewTest, AListThatCouldNotBeReadIsNotShownAsEverythingReadable)
{
    std::filesystem::create_directories(home.path() + "/Documents");
    tree->record(home.path() + "/Documents", 4096);
    tree->finish();
    announceData();
    // The table is dropped after the summary has loaded, so the screen has scan data while its own
    // queries for restricted folders and folder rows fail.
    SQLiteConnection(tree->cacheFolder.file("ScanCache.sqlite")).execute("DROP TABLE folders");

    StorageView view(*model);
    show(view);
    settle(view);
    QCoreApplication::processEvents();
    // The failure is reported as its own state instead of as an empty list, which would read as
    // everything readable.
    EXPECT_TRUE(view.restricted().failed);
    EXPECT_EQ(labelText(view, "restrictedFailure"), "The list of restricted folders could not be read.");
    EXPECT_FALSE(isShown(view, "allReadable"));
    // A failed folder lookup counts as no row: the folder exists, so it is listed unscanned.
    EXPECT_EQ(locationNames(view), std::vector<std::string>{"Documents"});
    EXPECT_EQ(row(view, "Documents")->folder(), std::nullopt);
}

TEST_F(StorageViewTest, ARestrictedLocationOpensTheHelpAndAnyOtherOpensTheLargestFolders)
{
    std::filesystem::create_directories(home.path() + "/Desktop");
    // A restricted record under home lists as the user's Library, which opens the permission help
    // instead of a folder view.
    tree->record(home.path() + "/Library", 8192, 1'700'000'000, true);
    // Indexed but gone from disk since: still listed with what the index holds.
    tree->record(home.path() + "/Music", 2048);
    tree->finish();
    announceData();
    // Confirms that Music exists only in the index before the view is built.
    ASSERT_FALSE(std::filesystem::exists(home.path() + "/Music"));

    StorageView view(*model);
    show(view);
    settle(view);
    EXPECT_EQ(locationNames(view), (std::vector<std::string>{"Desktop", "Music", "Library (User)"}));
    EXPECT_EQ(row(view, "Music")->folder()->totalAllocated, 2048);

    // Selection is set to storage first, so the later switch to largest folders can only come from
    // the row click.
    model->setSelection(SidebarItem::storage);
    row(view, "Library (User)")->click();
    ASSERT_NE(view.permissionHelp(), nullptr);
    EXPECT_TRUE(view.permissionHelp()->isVisible());
    // The restricted row's click changes neither the selection nor the focus.
    EXPECT_EQ(model->selection(), SidebarItem::storage);
    EXPECT_EQ(model->largestFoldersFocus(), std::nullopt);
    // Rejecting closes the sheet; the pointer is cleared later, hence the wait before the button
    // is tried.
    view.permissionHelp()->reject();

    row(view, "Desktop")->click();
    EXPECT_EQ(model->largestFoldersFocus(), home.path() + "/Desktop");
    EXPECT_EQ(model->selection(), SidebarItem::largestFolders);

    // The button under the restricted list opens the same sheet.
    ASSERT_TRUE(waitUntil([&] { return view.permissionHelp() == nullptr; }));
    // Finding the button by name assumes it exists while restricted folders are listed.
    view.findChild<QPushButton*>("grantAccessButton")->click();
    ASSERT_NE(view.permissionHelp(), nullptr);
    EXPECT_TRUE(view.permissionHelp()->isVisible());
}

TEST_F(StorageViewTest, WithoutScanDataThePlaceholderStandsEvenWithLocations)
{
    // One indexed folder, so the view has at least one location before the summary is emptied.
    tree->record(home.path() + "/Documents", 4096);
    tree->finish();
    announceData();
    StorageView view(*model);
    settle(view);
    ASSERT_FALSE(view.locations().empty());
    ASSERT_FALSE(scanRequiredShown(view));

    // An empty summary counts as no scan data, even though the locations are still known.
    ScanCoordinatorTestAccess::setSummary(model->scan(), StorageSummary{});
    QCoreApplication::processEvents();
    EXPECT_TRUE(scanRequiredShown(view));
    EXPECT_FALSE(isShown(view, "locationsCard"));
}

TEST_F(StorageViewTest, OnlyTheNewestLoadIsStoredAndAClosedScreenReceivesNothing)
{
    tree->record(home.path() + "/Documents", 4096);
    tree->finish();
    announceData();

    StorageView view(*model);
    // The index changes while the first load may still run; the reload that follows wins.
    tree->scanID = 0;
    tree->record("/restricted/late", 0, 1'700'000'000, true);
    view.reload();
    settle(view);
    // Exactly one restricted folder, the late one, proves the stored result is the reload's and
    // not a mix of both loads.
    EXPECT_EQ(view.restricted().total, 1);
    ASSERT_EQ(view.restricted().folders.size(), 1U);
    EXPECT_EQ(view.restricted().folders.front().path, "/restricted/late");

    // Loads of a screen closed at once have nowhere to go.
    for (int screen = 0; screen < 5; ++screen)
        delete new StorageView(*model);
    // The pending loads must finish without delivering to any of the deleted views.
    EXPECT_TRUE(finishBackgroundWork());
}

TEST_F(StorageViewTest, TheRouterBuildsTheStorageScreen)
{
    // No parent is given, so unique_ptr owns and deletes the screen.
    std::unique_ptr<QWidget> screen(DetailRouter::makeScreen(SidebarItem::storage, *model, nullptr));
    EXPECT_NE(qobject_cast<StorageView*>(screen.get()), nullptr);
}

} // namespace

namespace {

TEST_F(StorageViewTest, TheCategoriesCardShowsTheOverviewOfTwelveThenADividerThenTheTable)
{
    tree->record(home.path() + "/Documents", 4096);
    tree->finish();
    announceData();
    StorageView view(*model);
    show(view);
    settle(view);
    std::vector<CategoryUsage> categories;
    // raw 1 to 14 gives bytes from 19 GB down to 6 GB, one billion less per step, and file counts
    // 10 to 140.
    for (int raw = 1; raw <= 14; ++raw)
        categories.push_back({.category = static_cast<StorageCategory>(raw),
                              .bytes = 1'000'000'000LL * (20 - raw),
                              .fileCount = raw * 10});
    showCategories(categories);
    QCoreApplication::processEvents();

    auto* card = view.findChild<SectionCard*>("categoriesCard");
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisibleTo(&view));
    CategoryOverview* overview = view.findChild<CategoryOverview*>(QStringLiteral("categoryOverview"));
    // The overview lists at most 12 categories, while the table below still holds all 14.
    ASSERT_EQ(overview->rows().size(), 12u);
    EXPECT_EQ(view.findChild<CategoryTable*>(QStringLiteral("categoryTable"))->categories().size(), 14u);
    auto* chart = overview->findChild<CategoryDonutChart*>();
    ASSERT_TRUE(chart && chart->isVisibleTo(&view));
    // The donut's second centre line is the scanned total, formatted as the table formats bytes.
    EXPECT_EQ(chart->centerLines().second, qstr(ByteFormatter::string(CategoryOverview::scannedTotal(categories))));
    // The donut beside its list, then the divider, then the table.
    const auto top = [&](QWidget* widget) { return widget->mapTo(card, QPoint(0, 0)).y(); };
    QFrame* line = nullptr;
    // The divider is the horizontal line that shares the overview's parent; the last match wins.
    for (QFrame* frame : card->findChildren<QFrame*>())
        if (frame->parentWidget() == overview->parentWidget() && frame->frameShape() == QFrame::HLine)
            line = frame;
    ASSERT_NE(line, nullptr);
    EXPECT_LT(chart->mapTo(card, QPoint(0, 0)).x(), overview->rows().front()->mapTo(card, QPoint(0, 0)).x());
    // Vertical order is checked by top edges mapped into the card, each one at or below the bottom
    // of the part above it.
    EXPECT_GE(top(line), top(chart) + chart->height());
    EXPECT_GE(top(view.findChild<CategoryTable*>(QStringLiteral("categoryTable"))), top(line) + line->height());

    // A new scan's summary is shown in the same cards and rows.
    const QList<QWidget*> before = card->findChildren<QWidget*>();
    categories.pop_back();
    // Dropping the last category and rotating the rest gives 13 categories in a new order; the
    // existing rows and cards are reused to show them.
    std::rotate(categories.begin(), categories.begin() + 1, categories.end());
    showCategories(categories);
    QCoreApplication::processEvents();
    for (QWidget* widget : card->findChildren<QWidget*>())
        EXPECT_TRUE(before.contains(widget)) << widget->objectName().toStdString();
    saveScreenshot(view, QStringLiteral("storage-categories"));
}

TEST_F(StorageViewTest, NothingIsCutFromTheSmallestWindowToTheLargest)
{
    home.write("Documents/report.pdf", std::string(40'000, 'r'));
    home.write("Downloads/setup.iso", std::string(300'000, 'i'));
    tree->record(home.path() + "/Documents", 4096);
    tree->record("/restricted/a_folder_with_a_long_name_of_its_own/and_more", 0, 1'700'000'000, true);
    tree->finish();
    announceData();
    StorageView view(*model);
    show(view);
    settle(view);
    std::vector<CategoryUsage> categories;
    // 26 categories with near-equal 123 GB figures and seven-digit counts are wider than real
    // data, to stress every column.
    for (int raw = 0; raw < 26; ++raw)
        categories.push_back(
            {.category = static_cast<StorageCategory>(raw), .bytes = 123'456'789'000LL - raw, .fileCount = 1'234'567});
    // The summary changes are processed by the event loop inside the size loop below, before
    // anything is measured.
    showCategories(categories);
    // The volumes' footnote and the restricted folders' text speak of this system.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains("macOS")) << label->text().toStdString();
    }
    // The detail area of windows of 720x480, 1000x660, 1440x900 and 1920x1080.
    const struct { QSize size; const char* name; } sizes[] = {
        {.size = {520, 420}, .name = "storage-720x480"}, {.size = {800, 600}, .name = "storage-1000x660"},
        {.size = {1240, 840}, .name = "storage-1440x900"}, {.size = {1720, 1020}, .name = "storage-1920x1080"}};
    for (const auto& size : sizes) {
        view.resize(size.size);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        SCOPED_TRACE(size.name);
        // The scroll area's page is what must fit; its width may not pass the view's.
        QWidget* page = view.findChild<QScrollArea*>()->widget();
        // cutWidgets reports every widget drawn smaller than it needs, and gives an empty string
        // when none is cut.
        EXPECT_EQ(cutWidgets(*page), "");
        EXPECT_LE(page->width(), view.width());
        for (QWidget* card : page->findChildren<SectionCard*>())
            if (card->isVisibleTo(page)) {
                // A visible card must never be squeezed below its own minimum size hint.
                EXPECT_GE(card->height(), card->minimumSizeHint().height()) << card->objectName().toStdString();
            }
        // The category table within the page, its figures' headings whole, its rows whole.
        auto* table = view.findChild<CategoryTable*>(QStringLiteral("categoryTable"));
        // The table's right edge, mapped into the page, must stay within the page's width.
        EXPECT_LE(table->mapTo(page, QPoint(table->width(), 0)).x(), page->width());
        for (int column = 0; column < 4; ++column) {
            // Each of the first four columns must be at least as wide as its header needs, so no
            // heading is cut.
            EXPECT_GE(table->columnWidth(column), table->horizontalHeader()->sectionSizeHint(column)) << column;
        }
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            // The cast reaches QAbstractItemView's own sizeHintForRow, so each row is compared
            // with the height its content asks for.
            EXPECT_GE(table->rowHeight(row), static_cast<const QAbstractItemView*>(table)->sizeHintForRow(row)) << row;
        }
        saveScreenshot(view, QString::fromLatin1(size.name));
    }
}

} // namespace
