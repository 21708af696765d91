/*
 * Tests the applications screen and its parts: AppRow filtering, sorting and usage texts, the
 * chart's choice of bars, and the ColumnWidths arithmetic. It also checks that
 * ApplicationsTableModel keeps rows and selection keyed by each application's own ID. For
 * ApplicationsView it covers the context menu, the inspector panel, the banner, the system-apps
 * toggle and the column layout at several sizes. Screen tests build AppFixtures and a Screen, then
 * poll until the asynchronous listing and sizing have arrived before acting. The suite() listing
 * puts two desktop entries in one folder, so rows must be told apart by ID, not by path.
 */
#include "ui/screens/system/ApplicationsView.h"

#include "AppFixtures.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "ui/components/SizeBarChart.h"
#include "ui/screens/system/AppDetailView.h"
#include "ui/screens/system/ApplicationsTableModel.h"

#include "ui/screens/system/ColumnWidths.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Only name, path, size and process count are set, and the path is derived from the name.
AppRow row(std::string name, std::optional<std::int64_t> size, int processes = 0)
{
    AppRow r;
    r.info.name = name;
    r.info.path = "/apps/" + name;
    r.size = size;
    r.usage.processCount = processes;
    return r;
}

// Collects row names in order, so a test can compare an ordering as one vector.
std::vector<std::string> names(const std::vector<AppRow>& rows)
{
    std::vector<std::string> result;
    for (const auto& r : rows)
        result.push_back(r.info.name);
    return result;
}

// The fixtures' applications: Demo measures 48 MB, every other 730 MB.
struct Screen : RecordingModel {
    explicit Screen(const AppFixtures& fixtures)
        : RecordingModel([&fixtures](const std::string&) {
              // Any path containing demo gets the smaller size. A suite() listing has no such
              // path, so every one of its folders gets the larger size.
              return fixtures.store([](const std::string& path) -> std::optional<std::int64_t> {
                  return path.find("demo") != std::string::npos ? 48'000'000 : 730'000'000;
              });
          })
    {
    }
};

} // namespace

TEST(AppRow, FiltersByNameOrBundleIdInAnyCaseAsTyped)
{
    std::vector<ApplicationInfo> apps(4);
    apps[0].name = "Photo Editor", apps[0].path = "/a";
    // Mail matches edit only through its bundle identifier, and Text Pad is the only system app.
    apps[1].name = "Mail", apps[1].path = "/b", apps[1].bundleIdentifier = "org.example.EditMail";
    apps[2].name = "Text Pad", apps[2].path = "/c", apps[2].isSystemApp = true;
    apps[3].name = "Calc", apps[3].path = "/d";
    const struct {
        QString filter;
        bool system;
        std::vector<std::string> kept;
    } cases[] = {
        {.filter = "edit", .system = true, .kept = {"Photo Editor", "Mail"}},
        {.filter = "EDIT", .system = true, .kept = {"Photo Editor", "Mail"}},
        {.filter = " ", .system = true, .kept = {"Photo Editor", "Text Pad"}},
        {.filter = "", .system = false, .kept = {"Photo Editor", "Mail", "Calc"}},
        {.filter = "", .system = true, .kept = {"Photo Editor", "Mail", "Text Pad", "Calc"}},
    };
    // A filter of one space is matched as typed, not trimmed, so only names containing a space
    // remain. With system apps off, Text Pad is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(names(AppRow::rows(apps, {}, {}, c.filter, c.system)), c.kept) << c.filter.toStdString();
}

TEST(AppRow, MissingFiguresSortBelowPresentOnes)
{
    std::vector<AppRow> rows{row("atlas", std::nullopt), row("Zebra", 10), row("mid", 0, 1)};
    // Sorting by size, largest first, gives Zebra (10), mid (0), then atlas, whose missing size
    // sorts below 0 instead of counting as zero.
    AppRow::sort(rows, AppRow::Column::size, false);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Zebra", "mid", "atlas"}));
    // The ascending name sort puts Zebra before atlas, so uppercase letters sort ahead of
    // lowercase here.
    AppRow::sort(rows, AppRow::Column::application, true);
    EXPECT_EQ(names(rows), (std::vector<std::string>{"Zebra", "atlas", "mid"}));
    // Only mid has a process, so it leads the memory sort over rows with no usage figures.
    AppRow::sort(rows, AppRow::Column::memory, false);
    EXPECT_EQ(rows.front().info.name, "mid");
    rows[0].info.developer = "Zed";
    AppRow::sort(rows, AppRow::Column::developer, true);
    EXPECT_EQ(rows.front().info.name, "mid"); // no developer sorts as "~", after letters
    // The size total skips atlas's missing size: 10 + 0 gives 10 bytes. After the resize only mid
    // remains, giving the singular app and 0 bytes.
    EXPECT_EQ(ApplicationsView::countText(rows), QStringLiteral("3 apps \u00b7 10 bytes"));
    rows.resize(1);
    EXPECT_EQ(ApplicationsView::countText(rows), QStringLiteral("1 app \u00b7 0 bytes"));
}

TEST(AppRow, UsageCellsTellNotRunningRestrictedAndValues)
{
    AppRow r = row("x", 1);
    // A row with no processes shows a dash. When every process is restricted the cell reads
    // Restricted, and with one readable process of two the values show, CPU to one decimal.
    EXPECT_EQ(ApplicationsTableModel::usageText(r, AppRow::Column::memory), QStringLiteral("\u2014"));
    r.usage = {.processCount = 2, .memoryBytes = 0, .cpuPercent = 0.0, .restrictedProcessCount = 2, .pids = {1, 2}};
    EXPECT_EQ(ApplicationsTableModel::usageText(r, AppRow::Column::cpu), QStringLiteral("Restricted"));
    r.usage = {
        .processCount = 2, .memoryBytes = 2'500'000, .cpuPercent = 12.34, .restrictedProcessCount = 1, .pids = {1, 2}};
    EXPECT_EQ(ApplicationsTableModel::usageText(r, AppRow::Column::memory), QStringLiteral("2.50 MB"));
    EXPECT_EQ(ApplicationsTableModel::usageText(r, AppRow::Column::cpu), QStringLiteral("12.3%"));
}

TEST(ApplicationsView, ChartTakesTheFifteenLargestTiesInTableOrder)
{
    std::vector<AppRow> rows;
    // app0 and app1 have no size. For the others the size is i % 3, so sizes cycle 2, 0, 1 from
    // app2 onwards.
    for (int i = 0; i < 20; ++i)
        rows.push_back(row("app" + std::to_string(i), i < 2 ? std::nullopt : std::optional<std::int64_t>(i % 3)));
    // The six rows of size 2 (app2, app5, and so on) come first, then the six of size 1, then
    // three of size 0, for 15 bars. Ties keep table order, and rows with no size are never
    // charted.
    const auto items = ApplicationsView::chartItems(rows);
    ASSERT_EQ(items.size(), 15u);
    EXPECT_EQ(items[0].label, "app2");
    EXPECT_EQ(items[1].label, "app5");
    for (const auto& item : items)
        EXPECT_NE(item.label, "app0");
}

TEST(ApplicationsView, MenuActsOnTheRowUnderThePointerAndSelectsIt)
{
    AppFixtures fixtures;
    Screen screen(fixtures);
    ApplicationsView view(*screen.model);
    // The listing and the sizing arrive asynchronously; both must be complete before rows are
    // indexed.
    ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3 && screen.model->apps().sizingProgress().done == 3; }));
    view.setSelection(view.displayedRows()[0].id());
    // A row of -1, meaning no row under the pointer, gives a menu with no actions.
    std::unique_ptr<QMenu> empty(view.contextMenu(-1, &view));
    EXPECT_TRUE(empty->actions().isEmpty());
    std::unique_ptr<QMenu> menu(view.contextMenu(2, &view));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Show in File Manager"));
    // The third action copies the row's path through the recording desktop.
    menu->actions()[2]->trigger();
    ASSERT_EQ(screen.desktop->copied.size(), 1u);
    EXPECT_EQ(screen.desktop->copied[0], view.displayedRows()[2].info.path);
    // The row the menu acts on is the one shown selected.
    EXPECT_EQ(view.selection(), view.displayedRows()[2].id());
    // revealRow asks the desktop to show the row's path in the file manager.
    view.revealRow(1);
    EXPECT_EQ(screen.desktop->revealed, (std::vector<std::vector<std::string>>{{view.displayedRows()[1].info.path}}));
}

TEST(ApplicationsView, AdoptsAnArrivingApplicationOnceAndOpensTheInspector)
{
    AppFixtures fixtures;
    Screen screen(fixtures);
    // The model's pending path is taken by the view when it is built and cleared at once, even
    // though the listing does not yet hold that application.
    screen.model->setSelectedApplicationPath(fixtures.named("Demo").path);
    ApplicationsView view(*screen.model);
    EXPECT_EQ(screen.model->selectedApplicationPath(), std::nullopt);
    EXPECT_TRUE(view.showInspector());
    // The listing arrives after the screen: the row is selected once it is there.
    ASSERT_TRUE(waitUntil([&] { return view.selection() == fixtures.named("Demo").id(); }));
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->application().name, "Demo");

    // The table's selection is the one selection: a row filtered out is no longer selected.
    view.setFilter(QStringLiteral("edit"));
    EXPECT_EQ(names(view.displayedRows()), std::vector<std::string>{"Editor"});
    EXPECT_EQ(view.selection(), std::nullopt);
    EXPECT_TRUE(view.showInspector());
    // Clearing the filter brings Demo's row back but not its selection.
    view.setFilter({});
    EXPECT_EQ(view.selection(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen.model->apps().sizingProgress().done == 3; }));
    view.setShowChart(true);
    view.resize(1100, 700);
    saveScreenshot(view, QStringLiteral("ApplicationsView"));
}

TEST(ApplicationsView, HidingTheBannerLasts)
{
    AppFixtures fixtures;
    Screen screen(fixtures);
    {
        ApplicationsView view(*screen.model);
        ASSERT_NE(view.findChild<QFrame*>(QStringLiteral("explanationBanner")), nullptr);
        view.findChild<QFrame*>(QStringLiteral("explanationBanner"))->findChild<QToolButton*>(QStringLiteral("hideBanner"))->click();
        EXPECT_TRUE(view.findChild<QFrame*>(QStringLiteral("explanationBanner"))->isHidden());
    }
    ApplicationsView again(*screen.model);
    EXPECT_EQ(again.findChild<QFrame*>(QStringLiteral("explanationBanner")), nullptr);
}

namespace {

TEST(ApplicationsView, TheSystemAppsToggleShowsOnlyWhenItCanHideSomething)
{
    for (const bool withSystemApp : {false, true}) {
        AppFixtures fixtures;
        // The system flag is set before the Screen is built, so the store lists the changed
        // applications.
        fixtures.apps[1].isSystemApp = withSystemApp;
        Screen screen(fixtures);
        ApplicationsView view(*screen.model);
        ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
        QCheckBox* toggle = nullptr;
        for (auto* box : view.findChildren<QCheckBox*>())
            if (box->text() == "System apps") toggle = box;
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->isVisibleTo(&view), withSystemApp);
    }
}

} // namespace

namespace {

// Two programs of one suite under /opt: one folder, two desktop entries.
std::vector<ApplicationInfo> suite()
{
    // The first two share /opt/suite, while the viewer's path is its own desktop file. Suite
    // Draw's long version string is the one the column tests require to fit whole.
    std::vector<ApplicationInfo> apps(3);
    const char* const names[] = {"Suite Draw", "Suite Write", "Viewer"};
    const char* const ids[] = {"suite-draw.desktop", "suite-write.desktop", "viewer.desktop"};
    for (std::size_t i = 0; i < apps.size(); ++i) {
        apps[i].name = names[i];
        apps[i].path = i < 2 ? "/opt/suite" : "/usr/share/applications/viewer.desktop";
        apps[i].desktopEntryID = ids[i];
        apps[i].desktopEntryPath = std::string("/usr/share/applications/") + ids[i];
        apps[i].version = i == 0 ? "1:2.38.1-5+deb12u1" : "7.0";
    }
    return apps;
}

std::vector<std::string> ids(const std::vector<AppRow>& rows)
{
    std::vector<std::string> result;
    for (const auto& r : rows)
        result.push_back(r.id());
    return result;
}

} // namespace

TEST(ApplicationsTableModel, RowsAreTheApplicationsOwnEvenWhenTheyShareAFolder)
{
    ensureApplication();
    ApplicationsTableModel model;
    // In fatal mode the tester checks the model's consistency through every setRows and sort below
    // and aborts on the first breach.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&model);
    const auto apps = suite();
    model.setRows(AppRow::rows(apps, {}, {}, {}, true));
    ASSERT_EQ(model.rowCount(), 3);
    // rowOf finds a row by application ID, not by path, so the two suite entries are kept apart.
    const int write = *model.rowOf("suite-write.desktop");
    selection.setCurrentIndex(model.index(write, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    // Sizes arrive, a process starts, the order changes, a row goes and comes back.
    std::unordered_map<std::string, FolderSizeResult> sizes;
    // The size is keyed by the shared folder, and the running process's executable lies under it.
    sizes["/opt/suite"].allocatedSize = 900;
    ProcessSnapshot running;
    running.pid = 77;
    running.executablePath = "/opt/suite/bin/write";
    model.setRows(AppRow::rows(apps, sizes, {running}, {}, true));
    model.sort(static_cast<int>(AppRow::Column::application), Qt::DescendingOrder);
    EXPECT_EQ(ids(model.rows()), (std::vector<std::string>{"viewer.desktop", "suite-write.desktop", "suite-draw.desktop"}));
    // Filtering on write removes the other rows, and the next call brings them back. The current
    // index must still land on Suite Write afterwards.
    model.setRows(AppRow::rows(apps, sizes, {running}, QStringLiteral("write"), true));
    model.setRows(AppRow::rows(apps, sizes, {running}, {}, true));
    const AppRow& current = model.rows()[static_cast<std::size_t>(selection.currentIndex().row())];
    EXPECT_EQ(current.info.name, "Suite Write");
    EXPECT_EQ(current.usage.processCount, 1);

    // A new listing with another version redraws the row.
    auto updated = apps;
    updated[1].version = "7.1";
    model.setRows(AppRow::rows(updated, sizes, {running}, {}, true));
    // Column 1 shows the version, which is redrawn for a row whose ID is unchanged.
    EXPECT_EQ(model.data(model.index(*model.rowOf("suite-write.desktop"), 1), Qt::DisplayRole).toString(), "7.1");
}

TEST(ApplicationsView, ClickingAnEntryOfASharedFolderSelectsThatEntry)
{
    AppFixtures fixtures;
    fixtures.apps = suite();
    Screen screen(fixtures);
    ApplicationsView view(*screen.model);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
    QTableView* table = view.table();
    // Each click on a row of the shared folder selects that entry's ID, and the detail panel shows
    // the same entry.
    for (const std::string id : {"suite-write.desktop", "suite-draw.desktop"}) {
        const int row = *static_cast<ApplicationsTableModel*>(table->model())->rowOf(id);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
        EXPECT_EQ(view.selection(), id);
        ASSERT_NE(view.detail(), nullptr);
        EXPECT_EQ(view.detail()->application().id(), id);
    }
    // Ctrl+click takes the row out of the selection.
    const int row = table->currentIndex().row();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table->visualRect(table->model()->index(row, 0)).center());
    // The Ctrl-click on the current row deselects it, leaving no selection.
    EXPECT_EQ(view.selection(), std::nullopt);
}

TEST(ApplicationsView, DetailsShowsAndHidesThePanelWithOneClickEach)
{
    // The test runs at two window widths, each with fresh fixtures and a fresh screen.
    for (const int width : {1000, 1400}) {
        AppFixtures fixtures;
        Screen screen(fixtures);
        ApplicationsView view(*screen.model);
        view.resize(width, 700);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
        QToolButton* details = nullptr;
        for (auto* button : view.findChildren<QToolButton*>())
            if (button->text() == "Details") details = button;
        ASSERT_NE(details, nullptr);
        QSplitter* split = nullptr;
        for (auto* candidate : view.findChildren<QSplitter*>())
            if (candidate->orientation() == Qt::Horizontal) split = candidate;
        ASSERT_NE(split, nullptr);
        // Shown is in view with room of its own, not merely visible: the splitter may give it no width.
        const auto panelShown = [&] {
            QWidget* panel = view.detail() ? view.detail()->parentWidget() : nullptr;
            return panel && panel->isVisible() && split->sizes().value(1) >= 280;
        };
        QTableView* table = view.table();
        // Clicking a row opens the panel and checks Details without a separate click on Details.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
        QCoreApplication::processEvents();
        EXPECT_TRUE(panelShown()) << width;
        EXPECT_TRUE(details->isChecked()) << width;
        // The user drags the divider as far right as it goes.
        split->setSizes({split->width(), 0});
        QCoreApplication::processEvents();
        EXPECT_TRUE(panelShown()) << width;
        // Clicks alternate: click 0 closes the panel, click 1 reopens it, and so on. A reopened
        // panel must get at least 280 pixels even though it was dragged to zero before.
        for (int click = 0; click < 4; ++click) {
            details->click();
            QCoreApplication::processEvents();
            const bool open = click % 2 == 1;
            EXPECT_EQ(details->isChecked(), open) << width << " click " << click;
            EXPECT_EQ(panelShown(), open) << width << " click " << click;
        }
        saveScreenshot(view, QStringLiteral("ApplicationsView-details-%1").arg(width));
    }
}

TEST(ColumnWidths, TheFlexibleColumnTakesWhatTheOthersLeaveTheOthersWhatTheyHold)
{
    const struct {
        int available, others, minimum, expected;
    } flexible[] = {{.available = 900, .others = 500, .minimum = 130, .expected = 400},
                    {.available = 500, .others = 500, .minimum = 130, .expected = 130},
                    {.available = 600, .others = 470, .minimum = 130, .expected = 130},
                    {.available = 601, .others = 470, .minimum = 130, .expected = 131}};
    // flexibleWidth returns what is left after the other columns, but never less than the minimum:
    // 900 − 500 = 400, while 500 − 500 = 0 becomes 130, and 601 − 470 = 131.
    for (const auto& c : flexible)
        EXPECT_EQ(ColumnWidths::flexibleWidth(c.available, c.others, c.minimum), c.expected) << c.available;
    const struct {
        int cells, title, expected;
    } fitted[] = {{.cells = 30, .title = 40, .expected = 50},
                  {.cells = 120, .title = 70, .expected = 120},
                  {.cells = 300, .title = 70, .expected = 220},
                  {.cells = 60, .title = 90, .expected = 90}};
    // Each expected value is the larger of the cell and title widths held within 50 and 220: 40
    // rises to 50, 300 is cut to 220, and 90 stays 90.
    for (const auto& c : fitted)
        EXPECT_EQ(ColumnWidths::fittedWidth(c.cells, c.title, {.minimum = 50, .ideal = 80, .maximum = 220}), c.expected)
            << c.cells << " " << c.title;
}

TEST(ApplicationsView, ColumnsGiveTheirRoomToTheNameAndShowTheWholeVersion)
{
    AppFixtures fixtures;
    fixtures.apps = suite();
    Screen screen(fixtures);
    ApplicationsView view(*screen.model);
    ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
    QTableView* table = view.table();
    const int version = static_cast<int>(AppRow::Column::version);
    const int architecture = static_cast<int>(AppRow::Column::architecture);
    const int application = static_cast<int>(AppRow::Column::application);
    const QFontMetrics metrics(table->font());
    // The sizes run from narrow to wide. The version column must fit the long Debian-style version
    // at each size, the architecture column stays at 140 or less, and the name keeps at least 130.
    for (const QSize size : {QSize(500, 420), QSize(780, 560), QSize(1220, 840), QSize(1700, 1020)}) {
        view.resize(size);
        view.show();
        QCoreApplication::processEvents();
        EXPECT_GE(table->columnWidth(version), metrics.horizontalAdvance(QStringLiteral("1:2.38.1-5+deb12u1"))) << size.width();
        EXPECT_LE(table->columnWidth(architecture), 140) << size.width();
        EXPECT_GE(table->columnWidth(application), 130) << size.width();
        // From 780 pixels on, every column is in view: nothing scrolls sideways.
        if (size.width() >= 780) {
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << size.width();
        }
        saveScreenshot(view, QStringLiteral("ApplicationsView-%1x%2").arg(size.width()).arg(size.height()));
    }
}

TEST(ApplicationsView, TheNameTakesTheRoomTheDividerGivesTheTable)
{
    AppFixtures fixtures;
    fixtures.apps = suite();
    Screen screen(fixtures);
    ApplicationsView view(*screen.model);
    view.resize(1400, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
    QTableView* table = view.table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.detail() && view.detail()->isVisible());
    QSplitter* split = nullptr;
    for (auto* candidate : view.findChildren<QSplitter*>())
        if (candidate->orientation() == Qt::Horizontal) split = candidate;
    ASSERT_NE(split, nullptr);
    const int application = static_cast<int>(AppRow::Column::application);
    const int version = static_cast<int>(AppRow::Column::version);
    // The user drags the divider both ways; the name follows, the others keep what they hold.
    for (const int panel : {420, 280, 360}) {
        // Panel widths of 420, 280 and 360 give the table more room, then less, then more again.
        split->setSizes({split->width() - panel, panel});
        QCoreApplication::processEvents();
        int others = 0;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            if (column != application) others += table->columnWidth(column);
        // The name column gets the viewport width minus all other columns, with 130 as its floor.
        EXPECT_EQ(table->columnWidth(application), std::max(130, table->viewport()->width() - others)) << panel;
        EXPECT_GE(table->columnWidth(version),
                  QFontMetrics(table->font()).horizontalAdvance(QStringLiteral("1:2.38.1-5+deb12u1")));
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << panel;
    }
    saveScreenshot(view, QStringLiteral("ApplicationsView-details-dragged-1400"));
}

TEST(ApplicationsView, WithDetailsAtAThousandPixelsTheNameIsShownWhole)
{
    AppFixtures fixtures;
    fixtures.apps = suite();
    fixtures.apps[1].name = "ImageMagick (color depth=q16)";
    Screen screen(fixtures);
    ApplicationsView view(*screen.model);
    // The detail area of a window 1000 pixels wide.
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.displayedRows().size() == 3; }));
    QTableView* table = view.table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(1, 0)).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.detail() && view.detail()->isVisible());
    const int application = static_cast<int>(AppRow::Column::application);
    // The others scroll into view; the name, read first, is not cut.
    QAbstractItemView& asView = *table;
    // sizeHintForColumn is called through a QAbstractItemView reference, where it is public. The
    // virtual call still reaches the table's own width hint.
    EXPECT_GE(table->columnWidth(application), asView.sizeHintForColumn(application));
    saveScreenshot(view, QStringLiteral("ApplicationsView-details-1000-name"));

    // A click far right in a row selects it without scrolling the names out of sight, and the
    // table stays at its start when Details closes again.
    const int last = table->model()->columnCount() - 1;
    // The table is scrolled so the last column of row 2 is in view before it is clicked.
    table->scrollTo(table->model()->index(2, last));
    const QPoint far = table->visualRect(table->model()->index(2, last)).center();
    ASSERT_TRUE(table->viewport()->rect().contains(far));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, far);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.selection(), view.displayedRows()[2].id());
    // The click selects the row but moves the current index to column 0, which scrolls the names
    // back into view.
    EXPECT_EQ(table->currentIndex().column(), 0);
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
    // Closing the inspector widens the table, and the horizontal scroll position must stay at the
    // start.
    view.setShowInspector(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
}

