/*
 * Walks through the program as a person would, over real files written into a test home. The
 * fixture builds those files, limits the scan to that home, hands its recording model to a new app
 * and scans from the toolbar button. One test then visits every selectable sidebar row in order,
 * checking the screen's class, expected texts, the absence of words from another system and, for
 * some screens, a drawing or ranking check. The other removes a file with Delete and the trash
 * sheet and follows it into the home's Trash. The free helpers read only what is visible and
 * return an empty result when all is well.
 */
#include "app/ApplicationsStore.h"
#include "app/ScanCoordinator.h"
#include "app/SystemMonitorStore.h"
#include "ui/components/CategoryDonutChart.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/MetricCard.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "ui/support/RealKeys.h"
#include "ui/screens/frame/ContentView.h"
#include "ui/screens/frame/KestrelmoorApp.h"
#include "ui/screens/frame/ScanToolbar.h"
#include "ui/screens/frame/TrashConfirmationSheet.h"
#include "ui/screens/system/TopProcessesList.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// Everything a person can read on the screen: labels, tiles, buttons, fields and
// the cells of the lists and tables that are shown.
QStringList visibleTexts(QWidget& screen)
{
    QStringList texts;
    // isVisibleTo judges each widget relative to the screen, so hidden pages and collapsed parts
    // inside it are skipped.
    const auto shown = [&](QWidget* widget) { return widget->isVisibleTo(&screen); };
    for (auto* label : screen.findChildren<QLabel*>())
        if (shown(label) && !label->text().isEmpty()) texts << label->text();
    for (auto* label : screen.findChildren<ElidedLabel*>())
        if (shown(label) && !label->text().isEmpty()) texts << label->text();
    for (auto* card : screen.findChildren<MetricCard*>())
        if (shown(card)) texts << card->shownValue() << card->shownDetail();
    for (auto* button : screen.findChildren<QAbstractButton*>())
        if (shown(button) && !button->text().isEmpty()) texts << button->text();
    for (auto* field : screen.findChildren<QLineEdit*>())
        if (shown(field) && !field->text().isEmpty()) texts << field->text();
    for (auto* view : screen.findChildren<QAbstractItemView*>()) {
        if (!shown(view) || !view->model()) continue;
        const QAbstractItemModel& model = *view->model();
        // Held in a std::function so the lambda can call itself. Each parent gives at most 200
        // rows, and only column 0 recurses while depth is below 2, so a tree contributes three
        // levels: top rows, their children and their grandchildren.
        const std::function<void(const QModelIndex&, int)> read = [&](const QModelIndex& parent, int depth) {
            for (int row = 0; row < std::min(model.rowCount(parent), 200); ++row)
                for (int column = 0; column < model.columnCount(parent); ++column) {
                    const QModelIndex index = model.index(row, column, parent);
                    const QString text = index.data(Qt::DisplayRole).toString();
                    if (!text.isEmpty()) texts << text;
                    if (column == 0 && depth < 2) read(index, depth + 1);
                }
        };
        read({}, 0);
    }
    return texts;
}

// Matches any part of a text, so "3.00 MB" is found inside a longer label.
bool shows(QWidget& screen, const QString& text)
{
    for (const QString& seen : visibleTexts(screen))
        if (seen.contains(text)) return true;
    return false;
}

// The Storage screen's donut, beside its table, drawn from the index's categories: what its
// picture must show once the screen's load has come back.
std::string donutFault(QWidget& screen)
{
    int shown = 0;
    for (auto* donut : screen.findChildren<CategoryDonutChart*>()) {
        if (!donut->isVisibleTo(&screen)) continue;
        ++shown;
        if (donut->usages().empty()) return "a donut has no categories yet";
        // The ring is read from the widget's rendered picture, so the check sees what is drawn
        // rather than the data alone.
        const QImage picture = donut->grab().toImage();
        const auto geometry = CategoryDonutChart::geometry(QRectF(donut->rect()), 0.62);
        // Halfway through the ring, straight above the centre: the first sector, in its colour.
        const QPoint ring(static_cast<int>(geometry.center.x()),
                          static_cast<int>(geometry.center.y() - (geometry.outerRadius + geometry.innerRadius) / 2));
        if (!picture.rect().contains(ring)) return "a donut has no room";
        // Saturation is on Qt's 0 to 255 scale; a point below 60 is grey or background, not a
        // coloured sector.
        if (picture.pixelColor(ring).hsvSaturation() < 60) return "a donut's ring is not drawn";
    }
    // Having no visible donut at all is also a fault.
    return shown ? std::string() : "no donut shown";
}

// Empty when the "PID n" lines shown name, largest first, the processes of the sample
// that use the most memory, whatever else runs on the machine; else what is wrong.
std::string rankingFault(QWidget& screen, const std::vector<ProcessSnapshot>& sample)
{
    static const QRegularExpression pidLine(QStringLiteral("^PID (\\d+)$"));
    std::map<std::int32_t, std::int64_t> memoryOf;
    // Each sampled process is keyed by pid with the value the list sorts by.
    for (const ProcessSnapshot& process : sample) memoryOf[process.pid] = process.memorySortKey();
    std::vector<std::int64_t> shown;
    std::set<std::int32_t> shownPids;
    for (const QString& text : visibleTexts(screen)) {
        const auto match = pidLine.match(text);
        if (!match.hasMatch()) continue;
        const std::int32_t pid = match.captured(1).toInt();
        // A shown pid absent from the sample means the list was not built from this sample.
        if (!memoryOf.contains(pid)) return "PID " + std::to_string(pid) + " is not in the sample";
        shown.push_back(memoryOf[pid]);
        shownPids.insert(pid);
    }
    // The count must be the sample size or the list's limit, whichever is smaller.
    if (shown.size() != std::min(sample.size(), TopProcessesList::limit))
        return std::to_string(shown.size()) + " processes shown of " + std::to_string(sample.size());
    // Reading the shown values backwards must give ascending order, so forwards they never rise;
    // equal neighbours pass, as in 900, 500, 500.
    if (!std::is_sorted(shown.rbegin(), shown.rend())) return "not largest first";
    // Any process left out with strictly more memory than the last one shown is wrongly left out;
    // ties with that last one are allowed.
    for (const auto& [pid, memory] : memoryOf)
        if (!shownPids.contains(pid) && !shown.empty() && memory > shown.back())
            return "PID " + std::to_string(pid) + " uses more memory than the last one shown";
    return {};
}

// The first shown text, tooltip or placeholder that names a thing of another system;
// empty when a Linux user meets none.
std::string foreignWord(QWidget& screen)
{
    static const QRegularExpression foreign(QStringLiteral(
        "\\bMac\\b|macOS|Finder|\u2318|\\.app\\b|~/Library|Library folder|Full Disk Access|Apple silicon|\\bIntel\\b|"
        "~/Movies|\\.dmg|ext:mov"));
    QStringList texts = visibleTexts(screen);
    // Tooltips come from every visible widget, including ones without text of their own.
    for (auto* widget : screen.findChildren<QWidget*>())
        if (widget->isVisibleTo(&screen)) texts << widget->toolTip();
    // Placeholders are read from every field, visible or not.
    for (auto* field : screen.findChildren<QLineEdit*>()) texts << field->placeholderText();
    // The processor's own name, as the system gives it, may well say Intel.
    for (auto* brand : screen.findChildren<QLabel*>(QStringLiteral("brand"))) texts.removeAll(brand->text());
    for (const QString& text : texts)
        if (foreign.match(text).hasMatch()) return text.toStdString();
    return {};
}

// The machine's own application list, as the program reads it.
class WalkThroughTest : public ::testing::Test, protected RecordingModel {
protected:
    WalkThroughTest() : RecordingModel([](const std::string&) { return new ApplicationsStore(); }) {}

    void SetUp() override
    {
        // Each file gets its own fill byte, so only the two beach.jpg copies share size and
        // content and form the single duplicate group; with the desktop entry below, nine files
        // are written, which the walk checks as the scanned file count.
        write("Documents/Video/holiday.mov", 3'000'000, 'm');
        write("Downloads/installer.iso", 2'000'000, 'i');
        write("Pictures/beach.jpg", 1'500'000, 'p');
        write("Pictures/Backup/beach.jpg", 1'500'000, 'p');
        write("Projects/site/package.json", 40, 'j');
        write("Projects/site/node_modules/left-pad/index.js", 120'000, 'n');
        write(".cache/com.example.walk/cache.db", 250'000, 'c');
        write(".cache/thumbnails/large/a.png", 90'000, 't');
        // home.write makes the empty file and the stream then fills it with a desktop entry whose
        // Name the Applications screen must show.
        std::ofstream(home.write(".local/share/applications/walk-editor.desktop", ""))
            << "[Desktop Entry]\nType=Application\nName=Walk Editor\nExec=/bin/true\n";

        // Stored before the app is created, so the app reads it at start.
        UserDefaults::standard().setValue(SettingsKey::hasSeenWelcome, true);
        // The scan covers only the test home, so what the screens show comes from these files
        // alone.
        model->scan().setRootsProvider([this] { return std::vector<std::string>{home.path()}; });
        // The model moves into the app; from here on it is reached through app->model().
        app = std::make_unique<KestrelmoorApp>(std::move(model));
    }

    void write(const std::string& relative, std::size_t size, char fill) const
    {
        // home.write creates the file and returns its path; the stream then replaces its content
        // with size copies of fill.
        std::ofstream(home.write(relative, "")) << std::string(size, fill);
    }

    ContentView& window() { return app->mainWindow(); }

    // Opens the window as a person sees it and scans with the toolbar's button.
    bool openAndScan()
    {
        // A fixed window size keeps layouts and screenshots comparable from run to run.
        window().resize(1200, 800);
        showActive(window());
        bool started = false;
        // start reports completion through its callback, and the scan button is clicked only after
        // that.
        app->model().start([&] { started = true; });
        if (!waitUntil([&] { return started; })) return false;
        window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QToolButton*>(QStringLiteral("scanButton"))->click();
        // A scan is finished when no task remains and the data version has risen to at least 1;
        // false means a wait timed out.
        return waitUntil([&] { return app->model().scan().task() == nullptr && app->model().scan().dataVersion() >= 1; });
    }

    std::unique_ptr<KestrelmoorApp> app;
};

// A person's walk: scan from the toolbar, then every sidebar row in order. Each
// row must show its own screen with what the scan found, never a stand-in.
TEST_F(WalkThroughTest, EverySidebarRowShowsItsScreenOverARealScan)
{
    ASSERT_TRUE(openAndScan());
    // Nine files were written in SetUp, and the scan must have found each of them.
    ASSERT_EQ(database->totals().fileCount, 9);

    // Builds an action for a stop: it clicks the first visible button with exactly that text, or
    // records a failure when none is found.
    const auto click = [](const QString& text) {
        return [text](QWidget& screen) {
            for (auto* button : screen.findChildren<QAbstractButton*>())
                if (button->text() == text && button->isVisibleTo(&screen)) return button->click();
            ADD_FAILURE() << "no button " << text.toStdString();
        };
    };
    // The test process's own pid, which the Running Apps stop filters for after switching to all
    // processes.
    const QString ownPid = QString::number(QCoreApplication::applicationPid());
    struct Stop {
        QString row;
        const char* screen;
        QStringList shown;
        std::function<void(QWidget&)> act = {};
        // What the screen must show that no fixed text says; empty when it holds.
        std::function<std::string(QWidget&)> fault = {};
    };
    const std::vector<Stop> walk{
        {.row = "Dashboard",
         .screen = "DashboardView",
         .shown = {"holiday.mov", "Photos", "Archives & Disk Images", "3.00 MB"}},
        {.row = "Storage",
         .screen = "StorageView",
         .shown = {"Pictures", "3.01 MB", "Kestrelmoor could read every scanned folder."},
         .act = {},
         .fault = donutFault},
        {.row = "Largest Files",
         .screen = "LargestFilesView",
         .shown = {"9 files · 8.49 MB", "installer.iso", "~/Documents/Video"}},
        {.row = "Largest Folders",
         .screen = "LargestFoldersView",
         .shown = {home.path().c_str(), "Documents", "Projects"}},
        {.row = "Developer Storage", .screen = "DeveloperStorageView", .shown = {"site/node_modules", "123 KB"}},
        {.row = "Duplicates",
         .screen = "DuplicateView",
         .shown = {"1 duplicate group", "2 copies · 1.50 MB each", "beach.jpg"},
         .act = click("Find Duplicates")},
        {.row = "Cleanup", .screen = "CleanupView", .shown = {"Application Data"}},
        {.row = "Search",
         .screen = "SearchView",
         .shown = {"installer.iso", "~/Downloads"},
         .act =
             [this](QWidget&) {
                 window().searchField()->setText(QStringLiteral("*.iso"));
                 emit window().searchField()->returnPressed();
             }},
        {.row = "Applications", .screen = "ApplicationsView", .shown = {"Walk Editor"}},
        {.row = "Running Apps",
         .screen = "RunningAppsView",
         .shown = {"kestrel_ui_tests", ownPid},
         .act =
             [&](QWidget& screen) {
                 screen.findChild<QComboBox*>()->setCurrentText(QStringLiteral("All Processes"));
                 screen.findChild<QLineEdit*>()->setText(ownPid);
             }},
        {.row = "Memory",
         .screen = "MemoryView",
         .shown = {"Total RAM", "Top Memory Users"},
         .act = {},
         .fault = [this](QWidget& screen) { return rankingFault(screen, app->model().monitor().processes()); }},
        {.row = "CPU", .screen = "CPUView", .shown = {"Overall CPU", "Top Processes", "Load Average"}},
        {.row = "Storage Access", .screen = "PermissionsView", .shown = {"Check Access", "~/.local/share/Trash"}},
        {.row = "Privacy", .screen = "PrivacyView", .shown = {QString::fromStdString(database->path())}},
        {.row = "Settings",
         .screen = "SettingsView",
         .shown = {"Excluded folders", "Update interval", QString::fromStdString(database->path())}},
    };

    QListWidget& sidebar = *window().sidebarList();
    QStringList visited;
    // Only selectable rows are visited; other rows are skipped.
    for (int i = 0; i < sidebar.count(); ++i) {
        QListWidgetItem* row = sidebar.item(i);
        if (row->flags() & Qt::ItemIsSelectable) visited << row->text();
    }
    QStringList planned;
    for (const Stop& stop : walk) planned << stop.row;
    // A row added to or moved in the sidebar makes this fail until the walk lists it in the same
    // place.
    ASSERT_EQ(visited, planned);    // every row, in the sidebar's order

    // The whole window, before any row is chosen, must hold no word from another system.
    EXPECT_EQ(foreignWord(window()), "");
    // The footer's promise is read whole in the sidebar's width.
    auto* offline = window().findChild<QToolButton*>(QStringLiteral("offlineButton"));
    ASSERT_NE(offline, nullptr);
    // The offline button must be at least as wide as its size hint so its text is not cut.
    EXPECT_GE(offline->width(), offline->sizeHint().width());
    int shot = 0;
    for (const Stop& stop : walk) {
        SCOPED_TRACE(stop.row.toStdString());
        // Selecting the row is what switches the window's current screen.
        sidebar.setCurrentItem(sidebar.findItems(stop.row, Qt::MatchExactly).front());
        QWidget* screen = window().currentScreen();
        ASSERT_NE(screen, nullptr);
        // The exact class name is compared, so any other screen type fails here.
        EXPECT_STREQ(screen->metaObject()->className(), stop.screen);
        if (stop.act) stop.act(*screen);
        // Screens fill in after loading, so each text is polled; on failure the message lists
        // everything visible.
        for (const QString& text : stop.shown)
            EXPECT_TRUE(waitUntil([&] { return shows(*screen, text); }))
                << "not shown: " << text.toStdString() << "\nshown: " << visibleTexts(*screen).join(" | ").toStdString();
        std::string foreign;
        // The lambda stores the last offending text so the failure message can show it.
        EXPECT_TRUE(waitUntil([&] { return (foreign = foreignWord(*screen)).empty(); }))
            << foreign;
        if (stop.fault) {
            std::string fault;
            EXPECT_TRUE(waitUntil([&] { return (fault = stop.fault(*screen)).empty(); }))
                << fault << "\nshown: " << visibleTexts(*screen).join(" | ").toStdString();
        }
        // Screenshots are numbered in walk order with two digits, e.g. walk-01-Dashboard.
        saveScreenshot(window(), QStringLiteral("walk-%1-%2").arg(++shot, 2, 10, QLatin1Char('0')).arg(stop.row));
    }
}

// The removal a person makes from Largest Files: select, Delete, confirm; the file
// lands in this home's Trash and leaves the list.
TEST_F(WalkThroughTest, AFileRemovedFromLargestFilesGoesToTheTrashAndLeavesTheList)
{
    ASSERT_TRUE(openAndScan());

    // The screen is chosen through the model rather than the sidebar.
    app->model().setSelection(SidebarItem::largestFiles);
    QWidget& screen = *window().currentScreen();
    QTableView* table = nullptr;
    // Every table on the screen is searched for a cell reading installer.iso, and that row is
    // selected; table stays null only if the wait times out.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* view : screen.findChildren<QTableView*>())
            for (int row = 0; row < view->model()->rowCount(); ++row)
                for (int column = 0; column < view->model()->columnCount(); ++column)
                    if (view->model()->index(row, column).data().toString() == "installer.iso") {
                        table = view;
                        table->selectRow(row);
                        return true;
                    }
        return false;
    }));
    // The window is made active again so the Delete key reaches the focused table.
    showActive(window());
    table->setFocus();
    typeKey(window(), Qt::Key_Delete);
    // On failure the message names the focused widget and any alert, showing where the key went.
    ASSERT_TRUE(waitUntil([&] { return window().trashSheet() != nullptr; }))
        << "focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
        << " alert " << (app->model().alert() ? app->model().alert()->message : std::string("none"));
    auto* move = window().trashSheet()->findChild<QPushButton*>(QStringLiteral("moveButton"));
    // Move is usable only once the sheet has finished judging.
    ASSERT_TRUE(waitUntil([&] { return move->isEnabled(); }));
    saveScreenshot(*window().trashSheet(), QStringLiteral("walk-trash-sheet"));
    move->click();

    const std::filesystem::path original = std::filesystem::path(home.path()) / "Downloads/installer.iso";
    ASSERT_TRUE(waitUntil([&] { return !std::filesystem::exists(original); }));
    // The file must be in the home's Trash, under .local/share/Trash/files, rather than merely
    // gone.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home.path()) / ".local/share/Trash/files/installer.iso"));
    EXPECT_FALSE(app->model().alert().has_value());
    // The list must drop installer.iso while still showing holiday.mov, so an emptied list does
    // not pass.
    EXPECT_TRUE(waitUntil([&] { return !shows(screen, "installer.iso") && shows(screen, "holiday.mov"); }));
}

} // namespace
