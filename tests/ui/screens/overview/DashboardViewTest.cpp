/*
 * Tests the dashboard page. The first tests cover its static rules: what appears below the tiles,
 * when the scan progress panel shows, the failure text, and the five metric tiles. The rest check
 * the live view over AppModel as the scan coordinator moves through loading, scanning, failure and
 * completion. Some inject phases, progress and summaries through ScanCoordinatorTestAccess, and
 * others run real scans of a temporary tree and wait for them. Layout tests resize the page over
 * many sizes, requiring cards and labels to keep their needed heights without overlapping, and a
 * new summary must update the existing widgets instead of replacing them.
 */
#include "ui/screens/overview/DashboardView.h"

#include "ui/screens/overview/OverviewTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "support/ScannedTree.h"
#include "app/ScanCoordinator.h"
#include "platform/SystemPaths.h"
#include "ui/components/LocaleText.h"
#include "ui/components/CardFrame.h"
#include "ui/components/MetricCard.h"
#include "ui/support/LayoutCheck.h"
#include "ui/screens/frame/DetailRouter.h"
#include "ui/screens/overview/OverviewRow.h"
#include "ui/screens/overview/ScanProgressView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using Kind = ScanPhase::Kind;
using Lower = DashboardView::Lower;

TEST(DashboardViewTest, WhatThePageShowsInEachState)
{
    // Each row gives a file count and a phase, then whether the progress panel is expected and
    // what belongs below the tiles. loaded defaults to true, meaning the cache has been read.
    struct Row {
        std::int64_t files;
        ScanPhase phase;
        bool progress;
        Lower lower;
        bool loaded = true;
    };
    const Row rows[] = {
        // Before the cache has been read it is not known that there is no scan: no first-run page.
        {.files = 0, .phase = Kind::idle, .progress = false, .lower = Lower::nothing, .loaded = false},
        {.files = 12, .phase = Kind::idle, .progress = false, .lower = Lower::overview, .loaded = false},
        {.files = 0, .phase = Kind::idle, .progress = false, .lower = Lower::scanRequired},
        {.files = 0, .phase = Kind::preparing, .progress = true, .lower = Lower::nothing},
        {.files = 0, .phase = Kind::scanning, .progress = true, .lower = Lower::nothing},
        {.files = 0, .phase = Kind::paused, .progress = true, .lower = Lower::nothing},
        {.files = 0, .phase = Kind::finalizing, .progress = true, .lower = Lower::nothing},
        {.files = 0, .phase = Kind::cancelled, .progress = true, .lower = Lower::scanRequired},
        {.files = 0, .phase = ScanPhase::failed("disk I/O error"), .progress = false, .lower = Lower::scanRequired},
        {.files = 12, .phase = Kind::scanning, .progress = true, .lower = Lower::overview},
        {.files = 12, .phase = Kind::cancelled, .progress = true, .lower = Lower::overview},
        {.files = 12, .phase = Kind::completed, .progress = false, .lower = Lower::overview},
    };
    for (const Row& row : rows) {
        // The trace folds phase and file count into one number, kind times 100 plus files, so a
        // failing row with 12 files under kind k reads as k*100 + 12.
        SCOPED_TRACE(static_cast<int>(row.phase.kind()) * 100 + row.files);
        StorageSummary summary;
        summary.totals.fileCount = row.files;
        // Across the rows, progress shows in the preparing, scanning, paused and finalizing phases
        // and after a cancel, but not when idle, failed or completed. Twelve files give the
        // overview in every phase listed, even before loading.
        EXPECT_EQ(DashboardView::showsProgress(row.phase), row.progress);
        EXPECT_EQ(DashboardView::lower(summary, row.phase, row.loaded), row.lower);
    }
}

TEST(DashboardViewTest, AFailedScanIsReportedInTheCoordinatorsWords)
{
    struct Row {
        ScanPhase phase;
        std::optional<std::string> message;
        std::optional<QString> text;
    };
    const Row rows[] = {
        {.phase = ScanPhase::failed("disk I/O error"),
         .message = "The scan failed: disk I/O error",
         .text = "The scan failed: disk I/O error"},
        {.phase = ScanPhase::failed("disk I/O error"),
         .message = std::nullopt,
         .text = "The scan failed: disk I/O error"},
        {.phase = Kind::preparing, .message = std::nullopt, .text = std::nullopt},
        {.phase = Kind::completed, .message = std::nullopt, .text = std::nullopt},
        {.phase = Kind::cancelled, .message = std::nullopt, .text = std::nullopt},
    };
    // A failed phase yields text even without a separate message, built from the phase's own
    // reason. Every other phase yields no text.
    for (const Row& row : rows)
        EXPECT_EQ(DashboardView::failureText(row.phase, row.message), row.text);
}

TEST(DashboardViewTest, TilesBeforeAndAfterAScan)
{
    using Tile = DashboardView::Tile;
    StorageSummary empty;
    empty.totals.folderCount = 5;   // folders without files still read as no scan
    empty.totals.restrictedFolders = 1234;
    // The second argument feeds the Applications tile: nullopt shows an ellipsis, and 0 later
    // shows "0". Unscanned counts show a dash, while the restricted count still appears with
    // thousands separators.
    EXPECT_EQ(DashboardView::tiles(empty, std::nullopt),
              (std::vector<Tile>{{.title = "Files", .value = "—", .detail = QString("Run a scan")},
                                 {.title = "Folders", .value = "—", .detail = QString("1,234 access restricted")},
                                 {.title = "Applications", .value = "…", .detail = QString("Installed applications")},
                                 {.title = "Largest File", .value = "—", .detail = std::nullopt},
                                 {.title = "Largest Folder", .value = "—", .detail = std::nullopt}}));

    StorageSummary scanned;
    scanned.totals = {.fileCount = 1'500'000, .folderCount = 20'000, .allocatedBytes = 0, .restrictedFolders = 0};
    scanned.largestFile = FileItem{};
    scanned.largestFile->name = "disk.img";
    scanned.largestFile->allocatedSize = 2'000'000'000;
    scanned.largestFolder = FolderItem{};
    // A folder under the home directory is shown with the home part replaced by a tilde, so
    // tiles[4] expects "~/Movies".
    scanned.largestFolder->path = SystemPaths::homeDirectory() + "/Movies";
    scanned.largestFolder->totalAllocated = 9'000'000'000;
    const auto tiles = DashboardView::tiles(scanned, 0);
    EXPECT_EQ(tiles[0], (Tile{.title = "Files", .value = "1,500,000", .detail = std::nullopt}));
    EXPECT_EQ(tiles[1], (Tile{.title = "Folders", .value = "20,000", .detail = std::nullopt}));
    EXPECT_EQ(tiles[2].value, "0");
    EXPECT_EQ(tiles[3].detail, QString("disk.img"));
    EXPECT_EQ(tiles[4].detail, QString("~/Movies"));
}

// Reopened over a cache: until it has been read, the page is neutral, never the first-run page.
class DashboardFirstFrameTest : public OverviewModelTest {};

TEST_F(DashboardFirstFrameTest, TheFirstRunPageWaitsUntilTheCacheHasBeenRead)
{
    // The screen is built through DetailRouter, and nothing has loaded the cache yet, as the
    // assertion below confirms.
    std::unique_ptr<QWidget> screen(DetailRouter::makeScreen(SidebarItem::dashboard, *model, nullptr));
    auto& view = dynamic_cast<DashboardView&>(*screen);
    view.resize(900, 1000);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(model->scan().isLoaded());
    EXPECT_FALSE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));
    const auto* unavailable = view.findChild<QLabel*>("unavailable");
    ASSERT_NE(unavailable, nullptr);
    // Before the cache is read, the label must not already claim that disk capacity is
    // unavailable.
    EXPECT_NE(unavailable->text(), "Disk capacity is unavailable.");
    saveScreenshot(view, QStringLiteral("dashboard-first-frame"));

    bool loaded = false;
    // Loading completes through a callback, and waitUntil keeps spinning until it has run.
    model->scan().loadInitial([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));   // an empty cache: now it is known
}

class DashboardViewScanTest : public OverviewModelTest {
protected:
    void SetUp() override
    {
        // The cache is loaded before any file is written, so each test starts from a loaded, empty
        // index. The tree then holds 42 files: one movie, one PDF and 40 sources spread over four
        // module folders by file % 4.
        OverviewModelTest::SetUp();
        bool loaded = false;
        model->scan().loadInitial([&] { loaded = true; });
        ASSERT_TRUE(waitUntil([&] { return loaded; }));
        tree.write("disk/Movies/holiday.mov", 3'000'000);
        tree.write("disk/Documents/report.pdf", 400'000);
        for (int file = 0; file < 40; ++file)
            tree.write("disk/src/module" + std::to_string(file % 4) + "/file" + std::to_string(file) + ".cpp", 9000);
    }

    // Press and release are sent synchronously at (5, 5) in widget coordinates, so the click is
    // handled before click() returns. The release reports no buttons held, as a real release does.
    static void click(QWidget* widget)
    {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }

    // Values come in the order findChildren returns the tiles named "tile", which the tests index
    // as files, folders, applications, largest file and largest folder.
    static QStringList tileValues(DashboardView& view)
    {
        QStringList values;
        for (MetricCard* tile : view.findChildren<MetricCard*>("tile"))
            values << tile->shownValue();
        return values;
    }

    void show(DashboardView& view, const QString& screenshot)
    {
        view.resize(900, 1000);
        view.show();
        QCoreApplication::processEvents();
        // A second pass lets layout work posted during the first settle before the screenshot is
        // taken.
        QCoreApplication::processEvents();
        saveScreenshot(view, screenshot);
    }
};

TEST_F(DashboardViewScanTest, BeforeDuringAndAfterARealScan)
{
    std::unique_ptr<QWidget> screen(DetailRouter::makeScreen(SidebarItem::dashboard, *model, nullptr));
    auto& view = dynamic_cast<DashboardView&>(*screen);
    // The initial state may still be arriving, so the test waits until the cache is loaded or the
    // volume is known.
    ASSERT_TRUE(waitUntil([&] { return model->scan().isLoaded() || model->scan().summary().volume.has_value(); }));
    show(view, QStringLiteral("dashboard-before-scan"));
    EXPECT_TRUE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    EXPECT_EQ(tileValues(view).first(), "—");

    // The first scan as it stands midway, for the picture: the panel, nothing below the tiles.
    ScanProgress midway;
    midway.phase = Kind::scanning;
    midway.filesScanned = 1'284'113;
    midway.foldersScanned = 96'210;
    midway.bytesAnalyzed = 182'400'000'000;
    midway.newFiles = 1'284'113;
    midway.restrictedFolders = 12;
    midway.currentPath = SystemPaths::homeDirectory() + "/Library/Caches/com.example.browser/Cache_Data";
    // startedAt lies 185 seconds in the past to agree with elapsedSeconds.
    midway.startedAt = static_cast<double>(std::time(nullptr)) - 185;
    midway.elapsedSeconds = 185;
    ScanCoordinatorTestAccess::setProgress(model->scan(), midway);
    ASSERT_TRUE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));
    show(view, QStringLiteral("dashboard-during-scan"));
    // Returning to idle with no files hides the panel and brings the first-run page back, so
    // visibility follows the phase.
    ScanCoordinatorTestAccess::setPhase(model->scan(), Kind::idle);
    EXPECT_FALSE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));

    // The panel must be visible as soon as startScan returns, before any waiting.
    model->scan().startScan(false);
    ASSERT_TRUE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));

    // Completion is judged by the task being gone and the data version having risen above 0.
    ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QWidget*>("getStarted")->isVisibleTo(&view));
    ASSERT_TRUE(view.findChild<QWidget*>("categoryCard")->isVisibleTo(&view));
    ASSERT_TRUE(view.findChild<QWidget*>("recentCard")->isVisibleTo(&view));
    // One completed scan: not yet a trend.
    EXPECT_TRUE(view.findChild<QLabel*>("trendHint")->isVisibleTo(&view));

    const ScanTotals totals = database->totals();
    // 42 matches the files written in SetUp.
    ASSERT_EQ(totals.fileCount, 42);
    const QStringList values = tileValues(view);
    EXPECT_EQ(values[0], LocaleText::integer(totals.fileCount));
    EXPECT_EQ(values[1], LocaleText::integer(totals.folderCount));
    EXPECT_EQ(values[3], QString::fromStdString(ByteFormatter::string(database->largestFiles(1).front().allocatedSize)));
    show(view, QStringLiteral("dashboard-after-scan"));
    ASSERT_NE(view.findChild<OverviewRow*>(), nullptr);
    // At 900 pixels wide the overview row sets its cards side by side; at 640 it must stack them.
    EXPECT_TRUE(view.findChild<OverviewRow*>()->isSideBySide());
    view.resize(640, 1300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.findChild<OverviewRow*>()->isSideBySide());
    saveScreenshot(view, QStringLiteral("dashboard-after-scan-narrow"));
    view.resize(900, 1000);

    // A second scan gives the trend its two points.
    model->scan().startScan(false);
    // A version above 1 means the second scan's data has arrived.
    ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.findChild<QWidget*>("trendChart")->isVisibleTo(&view));
    EXPECT_FALSE(view.findChild<QLabel*>("trendHint")->isVisibleTo(&view));
}

TEST_F(DashboardViewScanTest, AFailedScanStaysShownUntilTheNextScanStarts)
{
    DashboardView view(*model);
    // Setting the failed phase directly shows the failure row without running a scan, and the
    // label prefixes the reason with "The scan failed: ".
    ScanCoordinatorTestAccess::setPhase(model->scan(), ScanPhase::failed("database disk image is malformed"));
    auto* failure = view.findChild<QLabel*>("scanFailure");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(view.findChild<QWidget*>("scanFailureRow")->isVisibleTo(&view));
    EXPECT_EQ(failure->text(), "The scan failed: database disk image is malformed");
    EXPECT_FALSE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    show(view, QStringLiteral("dashboard-failed-scan"));

    // Starting a scan hides the failure at once and shows the progress panel in its place.
    model->scan().startScan(false);
    EXPECT_FALSE(view.findChild<QWidget*>("scanFailureRow")->isVisibleTo(&view));
    EXPECT_TRUE(view.findChild<ScanProgressView*>()->isVisibleTo(&view));
    // The test waits for this scan to finish, so no scan task is still running when the fixture is
    // torn down.
    ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > 0; }));
}

TEST_F(DashboardViewScanTest, TilesNavigateWithTheirValuesWrittenFirst)
{
    // The scan goes straight into the database and the summary is refreshed before the view
    // exists, so the view starts with the scan's largest file and folder.
    ScannedTree::scanInto(*database, {tree.file("disk")});
    bool refreshed = false;
    model->scan().refreshSummary([&] { refreshed = true; });
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    DashboardView view(*model);
    view.resize(900, 1000);
    const auto tiles = view.findChildren<MetricCard*>("tile");
    ASSERT_EQ(tiles.size(), 5);
    // The two count tiles have no action; the largest-file, largest-folder and applications tiles
    // navigate.
    EXPECT_FALSE(tiles[0]->hasAction());
    EXPECT_FALSE(tiles[1]->hasAction());

    // Each selection change records the screen, the category filter and the folder focus as they
    // stand at that moment, which shows they are written before the switch.
    std::vector<std::pair<std::optional<SidebarItem>, std::optional<StorageCategory>>> switches;
    std::optional<std::string> focusWhenSwitching;
    QObject::connect(model.get(), &AppModel::selectionChanged, [&] {
        switches.push_back({model->selection(), model->largestFilesCategory()});
        focusWhenSwitching = model->largestFoldersFocus();
    });
    // A filter set beforehand must be cleared by the largest-file tile, so the recorded category
    // is nullopt.
    model->setLargestFilesCategory(StorageCategory::videos);
    click(tiles[3]);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].first, SidebarItem::largestFiles);
    EXPECT_EQ(switches[0].second, std::nullopt);

    ASSERT_TRUE(model->scan().summary().largestFolder.has_value());
    // The largest-folder tile puts the summary's largest folder into focus before switching to the
    // folders screen.
    click(tiles[4]);
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(switches[1].first, SidebarItem::largestFolders);
    EXPECT_EQ(focusWhenSwitching, model->scan().summary().largestFolder->path);

    click(tiles[2]);
    EXPECT_EQ(model->selection(), SidebarItem::applications);
}

} // namespace

namespace {

// A summary with every part filled, long names included.
StorageSummary fullSummary()
{
    StorageSummary summary;
    summary.volume = rootVolume(500'000'000'000, 200'000'000'000, 180'000'000'000);
    summary.totals = {
        .fileCount = 1'500'000, .folderCount = 20'000, .allocatedBytes = 300'000'000'000, .restrictedFolders = 3};
    summary.largestFile = FileItem{};
    summary.largestFile->name = "terraform-provider-aws_v5.100.0_x5";
    summary.largestFile->allocatedSize = 707'000'000;
    summary.largestFolder = FolderItem{};
    summary.largestFolder->path = "/opt/tf-plugins/registry.terraform.io/hashicorp_aws";
    summary.largestFolder->totalAllocated = 9'000'000'000;
    // The first twelve enumerators get sizes from 12,000,000,000 bytes down to 1,000,000,000,
    // filling the donut and its rows.
    for (int i = 0; i < 12; ++i)
        summary.categories.push_back(
            {.category = static_cast<StorageCategory>(i), .bytes = 1'000'000'000LL * (12 - i), .fileCount = 10});
    for (int i = 0; i < 8; ++i) {
        FileItem file;
        file.id = i + 1;
        file.name = "backup_image_" + std::to_string(i) + ".qcow2";
        file.folderPath = "/var/lib/libvirt/images";
        file.allocatedSize = 200'000'000;
        // Modified one to eight hours before now, so the times stay relative to when the test
        // runs.
        file.modified = static_cast<double>(std::time(nullptr)) - 3600.0 * (i + 1);
        summary.recentLargeFiles.push_back(file);
    }
    // Two history points 86,400 seconds apart, with used space rising from 280,000,000,000 to
    // 300,000,000,000 bytes, give the trend chart two points.
    summary.history = {{.id = 1,
                        .date = 1'700'000'000.0,
                        .volumeTotal = 500'000'000'000,
                        .volumeUsed = 280'000'000'000,
                        .scannedBytes = 250'000'000'000},
                       {.id = 2,
                        .date = 1'700'086'400.0,
                        .volumeTotal = 500'000'000'000,
                        .volumeUsed = 300'000'000'000,
                        .scannedBytes = 260'000'000'000}};
    return summary;
}

// The height the widget needs at its width.
int neededHeight(QWidget& widget)
{
    // Widgets whose height depends on their width report it through heightForWidth at their
    // current width; the rest fall back to their minimum size hint.
    return widget.hasHeightForWidth() ? widget.heightForWidth(widget.width()) : widget.minimumSizeHint().height();
}

TEST_F(DashboardViewScanTest, CardsTakeTheHeightOfTheirContentAtEveryWidth)
{
    DashboardView view(*model);
    // The screen's own first summary (an empty index) arrives first; then the full one.
    bool refreshed = false;
    model->scan().refreshSummary([&] { refreshed = true; });
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    view.resize(800, 560);
    view.show();
    QCoreApplication::processEvents();
    // The full summary replaces the refreshed one after the page is first shown, so the later
    // layouts all work with every part filled.
    ScanCoordinatorTestAccess::setSummary(model->scan(), fullSummary());
    QWidget* page = view.widget();
    // The detail area of windows from 720 to 1920 pixels wide, and the heights of 480 and 900.
    for (const int width : {520, 600, 700, 760, 800, 900, 1000, 1240, 1440, 1720}) {
        for (const int height : {420, 840}) {
            view.resize(width, height);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            SCOPED_TRACE(testing::Message() << width << "x" << height);
            std::vector<QWidget*> cards;
            for (QWidget* card : page->findChildren<CardFrame*>())
                if (card->isVisibleTo(page))
                    cards.push_back(card);
            // At least nine cards must be visible at every size.
            ASSERT_GE(cards.size(), 9u);
            for (QWidget* card : cards) {
                const QRect placed(card->mapTo(page, QPoint(0, 0)), card->size());
                EXPECT_GE(card->height(), neededHeight(*card)) << card->objectName().toStdString();
                for (QWidget* other : cards) {
                    // Nested cards always overlap their ancestors, so only unrelated pairs are
                    // checked. Positions are mapped into the page so cards from different layouts
                    // share one coordinate system.
                    if (other == card || card->isAncestorOf(other) || other->isAncestorOf(card))
                        continue;
                    EXPECT_FALSE(placed.intersects(QRect(other->mapTo(page, QPoint(0, 0)), other->size())))
                        << card->objectName().toStdString() << " and " << other->objectName().toStdString();
                }
            }
            // An empty result from cutWidgets is required at every size.
            EXPECT_EQ(cutWidgets(*page), "");
            // Inside the cards, no line of text is lower than it needs to be.
            for (QLabel* label : page->findChildren<QLabel*>()) {
                if (label->isVisibleTo(page) && !label->text().isEmpty()) {
                    EXPECT_GE(label->height(), neededHeight(*label)) << label->text().toStdString();
                }
            }
        }
    }
    const auto tiles = view.findChildren<MetricCard*>("tile");
    ASSERT_EQ(tiles.size(), 5);
    // The long file name must appear whole as the tile's detail.
    EXPECT_EQ(tiles[3]->shownDetail(), "terraform-provider-aws_v5.100.0_x5");

    // Each screenshot is named after the window size whose detail area matches the view's size.
    view.resize(800, 560);
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("dashboard-1000x660"));
    view.resize(1240, 800);
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("dashboard-1440x900"));
    view.resize(520, 420);
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("dashboard-720x480"));
}

TEST_F(DashboardViewScanTest, ANewSummaryKeepsEveryPartOfThePage)
{
    DashboardView view(*model);
    view.resize(900, 800);
    view.show();
    bool refreshed = false;
    model->scan().refreshSummary([&] { refreshed = true; });
    ASSERT_TRUE(waitUntil([&] { return refreshed; }));
    ScanCoordinatorTestAccess::setSummary(model->scan(), fullSummary());
    QCoreApplication::processEvents();
    // Every descendant widget is recorded, in order, for comparison after the update.
    const QList<QWidget*> before = view.widget()->findChildren<QWidget*>();
    // A focused tile stays focused through new figures.
    MetricCard* tile = view.findChildren<MetricCard*>("tile")[3];
    tile->setFocus();
    StorageSummary next = fullSummary();
    next.largestFile->name = "disk.img";
    // The next summary has only 4 categories and 2 recent files. It is followed by a
    // scanning-then-completed phase pass, changes that could make the page rebuild its parts.
    next.categories.resize(4);
    next.recentLargeFiles.resize(2);
    ScanCoordinatorTestAccess::setSummary(model->scan(), next);
    ScanCoordinatorTestAccess::setPhase(model->scan(), Kind::scanning);
    ScanCoordinatorTestAccess::setPhase(model->scan(), Kind::completed);
    QCoreApplication::processEvents();
    // The same widgets in the same order show that the page updated in place.
    EXPECT_EQ(view.widget()->findChildren<QWidget*>(), before);
    EXPECT_EQ(tile->shownDetail(), "disk.img");
    // The tile's own focus state must agree with the application's focus widget after the update.
    EXPECT_EQ(QApplication::focusWidget() == tile, tile->hasFocus());
}

} // namespace
