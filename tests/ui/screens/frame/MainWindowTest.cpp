/*
 * Exercises the desktop app's main window through the widgets, model and commands a person would
 * use. The fixture launches the app against its own settings folder and a scan cache database in a
 * temporary directory. Its helpers read back what is on screen: the current screen's title,
 * sidebar rows, visible toolbar buttons, footer lines and the scan menu items. Tests change state
 * either through the model (selection, alert, scan progress via ScanCoordinatorTestAccess) or
 * through simulated clicks and keys, then compare the displayed text. Two plain tests check the
 * pure functions SidebarList::steppedRow and WindowPlacement::restored against tables of inputs.
 */
#include "ui/support/UiTestSupport.h"

#include "app/AppModel.h"
#include "app/ScanCoordinator.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "index/StorageDatabase.h"
#include "support/TestHome.h"
#include "support/TempDir.h"
#include "ui/screens/frame/ContentView.h"
#include "ui/screens/frame/KestrelmoorApp.h"
#include "ui/screens/frame/KestrelmoorCommands.h"
#include "ui/screens/frame/ScanToolbar.h"
#include "ui/screens/frame/SidebarList.h"
#include "ui/screens/frame/SidebarScanStatus.h"
#include "ui/screens/frame/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QListWidget>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <sys/stat.h>

namespace {

using Kind = ScanPhase::Kind;

// Each test gets a fresh settings folder, cache directory and launched app. The helpers below look
// up widgets by object name, so they depend on those names staying as they are.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared rather than owned by the app, so a test can relaunch the app against the same
        // cache, as the window-placement test does.
        database = std::make_shared<StorageDatabase>(cache.file("ScanCache.sqlite"));
        // Launched last, after both the settings folder and the database exist, since the app is
        // built on them.
        app = launchApp(settings, database);
    }

    // These accessors go through app, so they are usable only while an app is launched. After
    // app.reset() they must wait for the next launchApp.
    AppModel& model() { return app->model(); }
    ContentView& window() { return app->mainWindow(); }
    ScanCoordinator& scan() { return model().scan(); }

    // Looks for the QLabel named "screenTitle" inside whichever screen is current. It returns an
    // empty string when there is none, so a comparison fails instead of dereferencing null.
    QString screenTitle()
    {
        auto* title = window().currentScreen()->findChild<QLabel*>(QStringLiteral("screenTitle"));
        return title ? title->text() : QString();
    }
    // Exact text match on the sidebar's rows, headings included. It returns the first match, or
    // nullptr when no row has that text.
    QListWidgetItem* row(const QString& text)
    {
        const auto found = window().sidebarList()->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The toolbar buttons a person sees, in order.
    static QStringList toolbarButtons(ContentView& window)
    {
        // Buttons come in findChildren order. Visibility is judged relative to the toolbar, not
        // the screen, so the helper also works on a window that was never shown, as in the
        // missing-cache test. A disabled button reads, for example, "Scan Computer (disabled)".
        QStringList shown;
        for (auto* button : window.findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChildren<QToolButton*>())
            if (button->isVisibleTo(window.findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))))
                shown << button->text() + (button->isEnabled() ? "" : " (disabled)");
        return shown;
    }
    QStringList footerLines()
    {
        // The five labels are read in a fixed order, and only those visible within the status
        // widget count. The cancelled case in the phase test therefore yields "Last scan:
        // yesterday" followed by "Incomplete — resume available".
        QStringList lines;
        SidebarScanStatus* status = window().findChild<SidebarScanStatus*>(QStringLiteral("scanStatus"));
        for (const char* name : {"phaseLabel", "countLabel", "lastScanLabel", "incompleteLabel", "notScannedLabel"}) {
            auto* label = status->findChild<QLabel*>(QString::fromLatin1(name));
            if (label && label->isVisibleTo(status))
                lines << label->text();
        }
        return lines;
    }
    QStringList menuState()
    {
        // Always four entries: scan, resume, pause and cancel, in that order. The action's current
        // text is used, so the pause item shows as "Continue Scan" while paused.
        QStringList state;
        KestrelmoorCommands& c = app->commands();
        for (QAction* action : {c.scanAction(), c.resumeAction(), c.pauseAction(), c.cancelAction()})
            state << action->text() + (action->isEnabled() ? "" : " (disabled)");
        return state;
    }

    // Members are destroyed in reverse order, so app goes before database, cache and settings, and
    // never outlives the files it uses.
    SettingsFolder settings;
    TempDir cache;
    std::shared_ptr<StorageDatabase> database;
    std::unique_ptr<KestrelmoorApp> app;
};

TEST_F(MainWindowTest, EveryScreenShowsItsTitleAtItsTop)
{
    // Sized to the window's minimum, 720×480, so the title's position is checked where space is
    // tightest.
    window().resize(720, 480);
    window().show();
    for (const SidebarItem item : allSidebarItems()) {
        model().setSelection(item);
        // Lets the screen built for the new selection lay out before its title is measured.
        QCoreApplication::processEvents();
        QWidget& screen = *window().currentScreen();
        // title() gives UTF-8 bytes with a size; converting with that explicit size keeps the
        // expected text exact.
        const QString expected = QString::fromUtf8(title(item).data(), static_cast<qsizetype>(title(item).size()));
        // Each failure in this loop is labelled with the title of the screen being checked.
        SCOPED_TRACE(expected.toStdString());
        auto* heading = screen.findChild<QLabel*>(QStringLiteral("screenTitle"));
        // A missing title is recorded and the loop goes on, so the remaining screens are still
        // checked.
        if (!heading) {
            ADD_FAILURE() << "no title";
            continue;
        }
        EXPECT_EQ(heading->text(), expected);
        EXPECT_TRUE(heading->isVisibleTo(&screen));
        // Above everything else the screen shows, as on the other screens.
        EXPECT_LT(heading->mapTo(&screen, QPoint(0, 0)).y(), 40);
        // All screens share one heading weight; a plain or bold label would fail here.
        EXPECT_EQ(heading->font().weight(), QFont::DemiBold);
    }
}

TEST_F(MainWindowTest, TheSidebarShowsTheFourSectionsAndFollowsTheSelection)
{
    // Collects every row, headings included. Four of them (Overview, Disk, System, Preferences)
    // are section headings and the other fifteen are screens.
    QStringList rows;
    for (int i = 0; i < window().sidebarList()->count(); ++i)
        rows << window().sidebarList()->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"Overview", "Dashboard", "Storage", "Disk", "Largest Files", "Largest Folders",
                                 "Developer Storage", "Duplicates", "Cleanup", "Search", "System", "Applications",
                                 "Running Apps", "Memory", "CPU", "Preferences", "Storage Access", "Privacy",
                                 "Settings"}));
    EXPECT_EQ(window().windowTitle(), "Kestrelmoor");
    EXPECT_EQ(window().minimumSize(), QSize(720, 480));
    // With a fresh settings folder nothing is stored, so the window opens at the standard
    // 1000×660, not at its minimum.
    EXPECT_EQ(window().size(), QSize(1000, 660));
    EXPECT_EQ(screenTitle(), "Dashboard");
    EXPECT_TRUE(row("Dashboard")->isSelected());
    // Disk is a heading; headings carry no ItemIsSelectable flag.
    EXPECT_FALSE(row("Disk")->flags() & Qt::ItemIsSelectable);
}

TEST_F(MainWindowTest, ALaterAlertReplacesTheShownOneAndOnlyItsDismissalClearsTheModel)
{
    model().setAlert(AppAlert::make("First", "one"));
    // Held by QPointer so the check after processEvents can tell whether the first box was
    // deleted.
    QPointer<QMessageBox> first = window().alertBox();
    ASSERT_NE(first, nullptr);
    // A second alert arrives while the first is still shown. Its empty title must come through as
    // an empty text rather than something substituted.
    model().setAlert(AppAlert::make("", "two"));
    QMessageBox* second = window().alertBox();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->text(), "");
    EXPECT_EQ(second->informativeText(), "two");
    // Lets the replaced box's close or deletion happen before it is checked.
    QCoreApplication::processEvents();
    // Either outcome is accepted: the first box deleted (the pointer is null) or still alive but
    // hidden.
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_EQ(window().alertBox(), second);    // closing the replaced box left the new one alone
    // Closing the replaced box must not clear the model's alert, which is now the second one.
    ASSERT_TRUE(model().alert().has_value());
    EXPECT_EQ(model().alert()->message, "two");

    ASSERT_EQ(second->buttons().size(), 1);
    // Qt may insert '&' as a mnemonic marker in button text, so it is stripped before comparing.
    EXPECT_EQ(second->buttons().front()->text().remove('&'), "OK");
    second->buttons().front()->click();
    // Dismissal reaches the model through the event loop, hence the processEvents before checking
    // that both the alert and the window's box are gone.
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().alert().has_value());
    EXPECT_EQ(window().alertBox(), nullptr);
}

TEST_F(MainWindowTest, EachChangeOfSelectionBuildsAFreshScreenAndOnlyThen)
{
    window().show();
    // The launch selection is Dashboard; its screen is kept to prove that the next selection
    // builds a different widget.
    QWidget* dashboard = window().currentScreen();

    // Setting the list's current item is enough to move the model's selection and rebuild the
    // screen.
    window().sidebarList()->setCurrentItem(row("Memory"));
    EXPECT_EQ(model().selection(), SidebarItem::memory);
    EXPECT_EQ(screenTitle(), "Memory");
    QWidget* memory = window().currentScreen();
    EXPECT_NE(memory, dashboard);

    // The row already selected: the same screen stays.
    window().sidebarList()->setCurrentItem(row("Memory"));
    // Selecting the already selected row once more must not count as a change.
    row("Memory")->setSelected(true);
    EXPECT_EQ(window().currentScreen(), memory);

    // Whatever takes the list's selection away, it comes back and the screen stays.
    row("Memory")->setSelected(false);
    EXPECT_EQ(model().selection(), SidebarItem::memory);
    EXPECT_TRUE(row("Memory")->isSelected());
    EXPECT_EQ(window().currentScreen(), memory);
    // clearSelection is another way to empty the selection; the sidebar puts Memory back and keeps
    // its screen.
    window().sidebarList()->clearSelection();
    EXPECT_TRUE(row("Memory")->isSelected());
    EXPECT_EQ(window().currentScreen(), memory);
    // A real change rebuilds the screen again, so the pointer differs from the Memory one.
    window().sidebarList()->setCurrentItem(row("Dashboard"));
    EXPECT_EQ(model().selection(), SidebarItem::dashboard);
    EXPECT_NE(window().currentScreen(), memory);

    // Navigation from anywhere else moves the sidebar too.
    model().setSelection(SidebarItem::cpu);
    EXPECT_TRUE(row("CPU")->isSelected());
    EXPECT_EQ(screenTitle(), "CPU");

    // Submitting the search field, even empty, shows Search; a second submit
    // leaves that screen alone.
    emit window().searchField()->returnPressed();
    EXPECT_EQ(model().selection(), SidebarItem::search);
    QWidget* search = window().currentScreen();
    // Typing alone updates the model's search text; no submit is needed.
    window().searchField()->setText(QStringLiteral("*.zip"));
    EXPECT_EQ(model().searchText(), "*.zip");
    emit window().searchField()->returnPressed();
    EXPECT_EQ(window().currentScreen(), search);
    // The binding runs both ways: text set in the model appears in the field.
    model().setSearchText("size > 1 GB");
    EXPECT_EQ(window().searchField()->text(), "size > 1 GB");
    EXPECT_EQ(window().searchField()->placeholderText(), "Search: *.zip, node_modules, size > 1 GB");

    // The offline line leads to Privacy.
    window().findChild<SidebarScanStatus*>(QStringLiteral("scanStatus"))->findChild<QToolButton*>(QStringLiteral("offlineButton"))->click();
    EXPECT_EQ(model().selection(), SidebarItem::privacy);
    QCoreApplication::processEvents();
}

TEST(SidebarListSteps, TheNearestSelectableRowEachWay)
{
    // Rows as the sidebar has them: a heading, then its screens.
    const std::vector<bool> rows{false, true, true, false, true, false, false, true};
    // Each case gives a starting index, a direction (+1 down, -1 up) and the expected result. -1
    // means there is no selectable row that way.
    const struct {
        int from, direction, expected;
    } cases[] = {
        // down, over one heading or two
        {.from = 1, .direction = 1, .expected = 2},
        {.from = 2, .direction = 1, .expected = 4},
        {.from = 4, .direction = 1, .expected = 7},
        {.from = 7, .direction = 1, .expected = -1},
        // up; none above the first screen
        {.from = 7, .direction = -1, .expected = 4},
        {.from = 4, .direction = -1, .expected = 2},
        {.from = 1, .direction = -1, .expected = -1},
        // from outside: the first and the last
        {.from = -1, .direction = 1, .expected = 1},
        {.from = 8, .direction = -1, .expected = 7},
        // from a heading
        {.from = 0, .direction = 1, .expected = 1},
        {.from = 3, .direction = -1, .expected = 2},
        {.from = 5, .direction = 1, .expected = 7},
    };
    // steppedRow returns the nearest selectable row strictly past from. From 2 going down, index 3
    // is a heading, so the answer is 4. From 4 going down, 5 and 6 are skipped to reach 7. A start
    // of -1 or 8, outside the table, yields the first or the last screen.
    for (const auto& c : cases)
        EXPECT_EQ(SidebarList::steppedRow(rows, c.from, c.direction), c.expected) << c.from << " " << c.direction;
    // With no rows at all there is nothing to step to.
    EXPECT_EQ(SidebarList::steppedRow({}, -1, 1), -1);
}

// A person's clicks and keys on the sidebar: a heading is never selected, the keys
// step over headings, and the open screen with its state is kept.
TEST_F(MainWindowTest, HeadingsAreNeverSelectedAndTheOpenScreenStays)
{
    // Shown so the rows have geometry and the simulated mouse events reach the list.
    window().show();
    QListWidget& list = *window().sidebarList();
    // Item views take mouse input on their viewport, so every click below targets it rather than
    // the list itself.
    QWidget* viewport = list.viewport();
    const auto centre = [&](const QString& text) { return list.visualItemRect(row(text)).center(); };

    model().setSelection(SidebarItem::duplicates);
    // If the screen were rebuilt and the old one deleted, this QPointer would become null; the
    // check after the loop relies on that.
    QPointer<QWidget> duplicates = window().currentScreen();
    // Focus is placed now so the key presses later go to the list.
    list.setFocus();
    // None of these clicks may move the selection off Duplicates: clicks and double clicks on
    // headings, Ctrl+clicks that could toggle the selected row off or add a heading, and a click
    // in the viewport's bottom two pixels, which assumes the rows do not reach that far.
    const struct {
        const char* name;
        std::function<void()> act;
    } clicks[] = {
        {.name = "Overview", .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, centre("Overview")); }},
        {.name = "Disk", .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, centre("Disk")); }},
        {.name = "System", .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, centre("System")); }},
        {.name = "Preferences", .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, centre("Preferences")); }},
        {.name = "double click", .act = [&] { QTest::mouseDClick(viewport, Qt::LeftButton, {}, centre("Disk")); }},
        {.name = "Ctrl+click on the selected row",
         .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre("Duplicates")); }},
        {.name = "Ctrl+click on a heading",
         .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, centre("System")); }},
        {.name = "empty space",
         .act = [&] { QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 2)); }},
    };
    for (const auto& click : clicks) {
        click.act();
        QCoreApplication::processEvents();
        // After every click, four things must hold: the model still says Duplicates, the row is
        // selected, exactly one row is selected, and the screen widget is the same one.
        EXPECT_EQ(model().selection(), SidebarItem::duplicates) << click.name;
        EXPECT_TRUE(row("Duplicates")->isSelected()) << click.name;
        EXPECT_EQ(list.selectedItems().size(), 1) << click.name;
        EXPECT_EQ(window().currentScreen(), duplicates.data()) << click.name;
    }
    EXPECT_TRUE(duplicates);

    // Each case starts from a row and presses one key. Headings are stepped over, so Down from
    // Storage skips Disk. At either end the selection stays put: Up from Dashboard does not reach
    // the Overview heading. Home and End land on the first and last screens.
    const struct {
        const char* from;
        Qt::Key key;
        const char* to;
    } keys[] = {
        {.from = "Storage", .key = Qt::Key_Down, .to = "Largest Files"},
        {.from = "Largest Files", .key = Qt::Key_Up, .to = "Storage"},
        {.from = "Search", .key = Qt::Key_Down, .to = "Applications"},
        {.from = "CPU", .key = Qt::Key_Down, .to = "Storage Access"},
        {.from = "Storage Access", .key = Qt::Key_Up, .to = "CPU"},
        {.from = "Dashboard", .key = Qt::Key_Up, .to = "Dashboard"},
        {.from = "Settings", .key = Qt::Key_Down, .to = "Settings"},
        {.from = "Memory", .key = Qt::Key_Home, .to = "Dashboard"},
        {.from = "Memory", .key = Qt::Key_End, .to = "Settings"},
        {.from = "Storage", .key = Qt::Key_PageDown, .to = nullptr},
        {.from = "Settings", .key = Qt::Key_PageUp, .to = nullptr},
    };
    for (const auto& k : keys) {
        // setCurrentItem also moves the model's selection to the starting row before the key is
        // pressed.
        list.setCurrentItem(row(k.from));
        QTest::keyClick(&list, k.key);
        const QList<QListWidgetItem*> selected = list.selectedItems();
        // A wrong count makes the checks on selected.front() meaningless, so the test stops at the
        // first such case.
        ASSERT_EQ(selected.size(), 1) << k.from << " " << k.key;
        EXPECT_TRUE(selected.front()->flags() & Qt::ItemIsSelectable) << k.from << " " << k.key;
        EXPECT_EQ(list.currentItem(), selected.front()) << k.from << " " << k.key;
        if (k.to) {
            EXPECT_EQ(selected.front()->text(), k.to) << k.from << " " << k.key;
        }
        EXPECT_TRUE(model().selection().has_value());
    }
}

TEST_F(MainWindowTest, ScreenShortcutsGoByPositionInTheirList)
{
    const std::vector<QAction*>& actions = app->commands().screenActions();
    // Ten screens have shortcuts: Ctrl+1 to Ctrl+9 by position, then Ctrl+Alt+F for Search.
    ASSERT_EQ(actions.size(), 10u);
    const std::pair<const char*, SidebarItem> expected[] = {
        {"Ctrl+1", SidebarItem::dashboard}, {"Ctrl+2", SidebarItem::storage},
        {"Ctrl+3", SidebarItem::largestFiles}, {"Ctrl+4", SidebarItem::largestFolders},
        {"Ctrl+5", SidebarItem::applications}, {"Ctrl+6", SidebarItem::runningApps},
        {"Ctrl+7", SidebarItem::memory}, {"Ctrl+8", SidebarItem::cpu},
        {"Ctrl+9", SidebarItem::cleanup}, {"Ctrl+Alt+F", SidebarItem::search},
    };
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->shortcut(), QKeySequence(QString::fromLatin1(expected[i].first)));
        // Settings has no shortcut of its own, so starting from it makes each trigger a visible
        // change of selection.
        model().setSelection(SidebarItem::settings);
        actions[i]->trigger();
        EXPECT_EQ(model().selection(), expected[i].second) << expected[i].first;
        EXPECT_TRUE(actions[i]->isEnabled());
    }
    KestrelmoorCommands& c = app->commands();
    // The scan, resume, pause and cancel actions carry fixed shortcuts of their own.
    EXPECT_EQ(c.scanAction()->shortcut(), QKeySequence("Ctrl+R"));
    EXPECT_EQ(c.resumeAction()->shortcut(), QKeySequence("Ctrl+Shift+R"));
    EXPECT_EQ(c.pauseAction()->shortcut(), QKeySequence("Ctrl+Alt+P"));
    EXPECT_EQ(c.cancelAction()->shortcut(), QKeySequence("Ctrl+."));
}

// Shortcut texts are this desktop's ("Ctrl+R"), never another system's glyphs, and
// the desktop's Find key goes to the toolbar's search field.
TEST_F(MainWindowTest, ShortcutTextsAreTheDesktopsAndFindGoesToTheSearchField)
{
    window().resize(1000, 660);
    window().show();
    // The window is made active so that its window-level shortcuts receive key presses.
    QApplication::setActiveWindow(&window());
    QCoreApplication::processEvents();
    auto* scanButton = window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QToolButton*>(QStringLiteral("scanButton"));
    // The tooltip spells out the shortcut in this desktop's form, "Ctrl+R".
    EXPECT_EQ(scanButton->toolTip(), "Scan your computer (Ctrl+R). Only changes since the last scan are written.");

    // None of these strings may appear in any tooltip, button text, action text or native shortcut
    // text in the window.
    const QStringList foreignGlyphs{QStringLiteral("\u2318"), QStringLiteral("\u2325"), QStringLiteral("\u21E7"),
                                    QStringLiteral("Cmd"), QStringLiteral("Command-")};
    QStringList shown;
    for (QWidget* widget : window().findChildren<QWidget*>()) {
        shown << widget->toolTip();
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown << button->text();
    }
    for (QAction* action : window().findChildren<QAction*>())
        shown << action->text() << action->toolTip() << action->shortcut().toString(QKeySequence::NativeText);
    for (const QString& text : shown)
        for (const QString& glyph : foreignGlyphs)
            EXPECT_FALSE(text.contains(glyph)) << text.toStdString();

    // The Find key must work from several screens, not only from the one shown at launch.
    const struct {
        SidebarItem screen;
        const char* name;
    } from[] = {{.screen = SidebarItem::dashboard, .name = "dashboard"},
                {.screen = SidebarItem::settings, .name = "settings"},
                {.screen = SidebarItem::runningApps, .name = "running apps"}};
    for (const auto& start : from) {
        model().setSelection(start.screen);
        // Focus starts in the sidebar, so the check proves that Find moved it to the search field.
        window().sidebarList()->setFocus();
        QCoreApplication::processEvents();
        // Through the window, as a typed key comes, so that shortcuts see it first.
        QTest::keyClick(window().windowHandle(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), window().searchField()) << start.name;
    }
}

TEST(WindowPlacementRules, TheLastPlaceIsKeptOnAScreenThatIsThere)
{
    const QSize minimum(720, 480);
    const QSize standard(1000, 660);
    // Used as the sole screen in most cases. Centring a 900×600 window on it gives (1440−900)/2 =
    // 270 and (876−600)/2 = 138.
    const QRect laptop(0, 0, 1440, 876);         // the primary screen's available area
    const QRect monitor(1440, -200, 1920, 1080); // a second one to its right, higher up
    // restored(stored, screens, minimum, standard) returns a size and an optional position. With
    // nothing usable stored, or no screens, it returns the standard size and no position.
    const struct {
        const char* name;
        std::optional<QRect> stored;
        QList<QRect> screens;
        WindowPlacement expected;
    } cases[] = {
        {.name = "never stored",
         .stored = std::nullopt,
         .screens = {laptop},
         .expected = {.size = standard, .position = std::nullopt}},
        {.name = "an empty size",
         .stored = QRect(10, 10, 0, 0),
         .screens = {laptop},
         .expected = {.size = standard, .position = std::nullopt}},
        {.name = "no screen known",
         .stored = QRect(10, 10, 900, 600),
         .screens = {},
         .expected = {.size = standard, .position = std::nullopt}},
        {.name = "kept as it was",
         .stored = QRect(120, 80, 900, 600),
         .screens = {laptop},
         .expected = {.size = QSize(900, 600), .position = QPoint(120, 80)}},
        {.name = "on the second screen",
         .stored = QRect(1600, -100, 1200, 800),
         .screens = {laptop, monitor},
         .expected = {.size = QSize(1200, 800), .position = QPoint(1600, -100)}},
        {.name = "the second screen is gone",
         .stored = QRect(1600, -100, 1200, 800),
         .screens = {laptop},
         .expected = {.size = QSize(1200, 800), .position = QPoint(120, 38)}},
        {.name = "far off every screen",
         .stored = QRect(-5000, 9000, 900, 600),
         .screens = {laptop},
         .expected = {.size = QSize(900, 600), .position = QPoint(270, 138)}},
        {.name = "title bar above the screen",
         .stored = QRect(100, -400, 900, 600),
         .screens = {laptop},
         .expected = {.size = QSize(900, 600), .position = QPoint(270, 138)}},
        {.name = "partly off the right edge",
         .stored = QRect(1300, 100, 900, 600),
         .screens = {laptop},
         .expected = {.size = QSize(900, 600), .position = QPoint(540, 100)}},
        {.name = "larger than the screen",
         .stored = QRect(0, 0, 3000, 2000),
         .screens = {laptop},
         .expected = {.size = QSize(1440, 876), .position = QPoint(0, 0)}},
        {.name = "below the minimum size",
         .stored = QRect(50, 50, 300, 200),
         .screens = {laptop},
         .expected = {.size = minimum, .position = QPoint(50, 50)}},
        {.name = "a screen smaller than the minimum",
         .stored = QRect(0, 0, 900, 600),
         .screens = {QRect(0, 0, 640, 400)},
         .expected = {.size = minimum, .position = QPoint(0, 0)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowPlacement::restored(c.stored, c.screens, minimum, standard), c.expected) << c.name;
}

// Closed in one run, the window opens where it was in the next.
TEST_F(MainWindowTest, TheWindowOpensWithTheSizeAndPlaceItWasClosedWith)
{
    window().show();
    window().resize(760, 500);
    window().move(12, 34);
    QCoreApplication::processEvents();
    // Read back after the event loop, since the platform may adjust the position asked for. The
    // test compares against this value, not against (12, 34).
    const QPoint frame = window().pos();
    window().close();
    // Destroying the app ends this "run"; the relaunch reuses the same settings and database.
    app.reset();

    app = launchApp(settings, database);
    EXPECT_EQ(window().size(), QSize(760, 500));
    EXPECT_EQ(window().pos(), frame);
    EXPECT_FALSE(window().isMaximized());

    // A place no screen shows now: the window comes back onto the screen.
    UserDefaults::standard().setValue(ContentView::frameKey, QRect(-8000, -8000, 760, 500));
    app = launchApp(settings, database);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only containment in the primary screen's available area is checked, since the exact spot
    // depends on the test machine's screen.
    EXPECT_TRUE(screen.contains(QRect(window().pos(), window().size()))) << window().pos().x() << "," << window().pos().y();
    EXPECT_EQ(window().size(), QSize(760, 500));

    // A window closed maximized opens maximized, and keeps the size it had before.
    window().show();
    window().showMaximized();
    QCoreApplication::processEvents();
    window().close();
    app = launchApp(settings, database);
    EXPECT_TRUE(window().windowState() & Qt::WindowMaximized);
    // The stored frame still holds the pre-maximize 760×500, so un-maximizing can return to that
    // size.
    EXPECT_EQ(UserDefaults::standard().value(ContentView::frameKey).toRect().size(), QSize(760, 500));
}

TEST_F(MainWindowTest, TheFileMenuOpensOneSettingsWindowAndNoSecondMainWindow)
{
    // The first QMenu found under the menu bar is taken to be the File menu.
    QMenu* file = window().menuBar()->findChild<QMenu*>();
    ASSERT_NE(file, nullptr);
    QStringList items;
    QAction* settingsItem = nullptr;
    for (QAction* action : file->actions()) {
        if (action->isSeparator())
            continue;
        items << action->text();
        if (action->text() == "Settings…")
            settingsItem = action;
    }
    // Separators are skipped; these two are the only other items.
    EXPECT_EQ(items, (QStringList{"Settings…", "Quit Kestrelmoor"}));
    ASSERT_NE(settingsItem, nullptr);
    settingsItem->trigger();
    QPointer<QWidget> settingsWindow = app->settingsWindow();
    ASSERT_TRUE(settingsWindow);
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_EQ(settingsWindow->size(), QSize(600, 500));
    // A second trigger while the window is open must bring back the same window, not create
    // another.
    settingsItem->trigger();
    EXPECT_EQ(app->settingsWindow(), settingsWindow.data());
    settingsWindow->close();
    // Runs pending deleteLater calls, so the QPointer turning null shows the settings window was
    // deleted when closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(settingsWindow);
}

TEST_F(MainWindowTest, ToolbarFooterAndMenusFollowEveryPhase)
{
    // Until the cache has been read it is not known that nothing was scanned.
    EXPECT_EQ(footerLines(), QStringList{});
    // The footer can only say "Not scanned yet" once the cache has been read, so the test waits
    // for loadInitial's callback.
    bool loaded = false;
    scan().loadInitial([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    window().show();
    const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch());
    // Builds a last-scan record with a given status and finish time. The id is fixed at 5.
    auto record = [](ScanRecord::Status status, std::optional<double> finished) {
        ScanRecord r;
        r.id = 5;
        r.status = status;
        r.finished = finished;
        return r;
    };
    // One row per phase. It gives the state pushed into the coordinator and the toolbar buttons,
    // footer lines and menu states expected in return.
    struct Case {
        const char* name;
        ScanPhase phase;
        std::int64_t files;
        std::optional<std::int64_t> resumable;
        std::optional<ScanRecord> lastScan;
        QStringList toolbar;
        QStringList footer;
        QStringList menus;
    };
    const QStringList idleMenus{"Scan Computer", "Resume Previous Scan (disabled)", "Pause Scan (disabled)",
                                "Cancel Scan (disabled)"};
    const QStringList activeMenus{"Scan Computer (disabled)", "Resume Previous Scan (disabled)", "Pause Scan",
                                  "Cancel Scan"};
    const Case cases[] = {
        {.name = "idle",
         .phase = Kind::idle,
         .files = 0,
         .resumable = std::nullopt,
         .lastScan = std::nullopt,
         .toolbar = {"Scan Computer"},
         .footer = {"Not scanned yet"},
         .menus = idleMenus},
        {.name = "preparing",
         .phase = Kind::preparing,
         .files = 0,
         .resumable = std::nullopt,
         .lastScan = std::nullopt,
         .toolbar = {"Pause", "Cancel"},
         .footer = {"Scanning…", "0"},
         .menus = activeMenus},
        {.name = "scanning",
         .phase = Kind::scanning,
         .files = 1234567,
         .resumable = 5,
         .lastScan = std::nullopt,
         .toolbar = {"Pause", "Cancel"},
         .footer = {"Scanning…", "1,234,567"},
         .menus = activeMenus},
        {.name = "paused",
         .phase = Kind::paused,
         .files = 4200,
         .resumable = std::nullopt,
         .lastScan = std::nullopt,
         .toolbar = {"Continue", "Cancel"},
         .footer = {"Paused", "4,200"},
         .menus = {"Scan Computer (disabled)", "Resume Previous Scan (disabled)", "Continue Scan", "Cancel Scan"}},
        {.name = "finalizing",
         .phase = Kind::finalizing,
         .files = 9000,
         .resumable = std::nullopt,
         .lastScan = std::nullopt,
         .toolbar = {"Pause", "Cancel"},
         .footer = {"Finishing…", "9,000"},
         .menus = activeMenus},
        {.name = "completed",
         .phase = Kind::completed,
         .files = 9000,
         .resumable = std::nullopt,
         .lastScan = record(ScanRecord::Status::completed, now - 7300),
         .toolbar = {"Scan Computer"},
         .footer = {"Last scan: 2 hours ago"},
         .menus = idleMenus},
        {.name = "cancelled",
         .phase = Kind::cancelled,
         .files = 300,
         .resumable = 5,
         .lastScan = record(ScanRecord::Status::cancelled, now - 30 * 3600),
         .toolbar = {"Resume Scan", "Scan Computer"},
         .footer = {"Last scan: yesterday", "Incomplete — resume available"},
         .menus = {"Scan Computer", "Resume Previous Scan", "Pause Scan (disabled)", "Cancel Scan (disabled)"}},
        {.name = "failed",
         .phase = ScanPhase::failed("disk I/O error"),
         .files = 300,
         .resumable = 5,
         .lastScan = record(ScanRecord::Status::cancelled, std::nullopt),
         .toolbar = {"Resume Scan", "Scan Computer"},
         .footer = {"Not scanned yet"},
         .menus = {"Scan Computer", "Resume Previous Scan", "Pause Scan (disabled)", "Cancel Scan (disabled)"}},
    };
    for (const Case& c : cases) {
        StorageSummary summary;
        summary.lastScan = c.lastScan;
        // All three pieces of coordinator state are replaced for each case, so one case's summary
        // or resumable id cannot carry over into the next.
        ScanCoordinatorTestAccess::setSummary(scan(), summary);
        ScanCoordinatorTestAccess::setResumableScanID(scan(), c.resumable);
        ScanProgress progress;
        progress.phase = c.phase;
        progress.filesScanned = c.files;
        ScanCoordinatorTestAccess::setProgress(scan(), progress);

        EXPECT_EQ(toolbarButtons(window()), c.toolbar) << c.name;
        EXPECT_EQ(footerLines(), c.footer) << c.name;
        EXPECT_EQ(menuState(), c.menus) << c.name;
        // The toolbar's progress bar is visible exactly when isActive says the phase is active.
        const bool active = ScanCoordinator::isActive(c.phase);
        EXPECT_EQ(window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QProgressBar*>()->isVisibleTo(window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))), active)
            << c.name;
        QCoreApplication::processEvents();
        // Each phase's window is saved as an image named after the case.
        saveScreenshot(window(), QStringLiteral("window-") + QString::fromLatin1(c.name));
    }

    // Pause is offered while preparing but does nothing there.
    ScanCoordinatorTestAccess::setPhase(scan(), Kind::preparing);
    // The Pause button is clicked while preparing; the phase must stay preparing.
    window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QToolButton*>(QStringLiteral("pauseButton"))->click();
    EXPECT_EQ(scan().progress().phase.kind(), Kind::preparing);
}

TEST_F(MainWindowTest, TheLastScansAgeIsWordedAgainAsTimePasses)
{
    window().show();
    bool started = false;
    // The model is started and the test waits for its callback before it sets a summary.
    model().start([&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }));
    ScanRecord last;
    last.id = 1;
    last.status = ScanRecord::Status::completed;
    // 58 seconds in the past, so in about two seconds of real time the wording should cross into
    // minutes.
    last.finished = static_cast<double>(QDateTime::currentSecsSinceEpoch()) - 58;
    StorageSummary summary;
    summary.lastScan = last;
    ScanCoordinatorTestAccess::setSummary(scan(), summary);
    EXPECT_EQ(footerLines(), QStringList{"Last scan: 58 seconds ago"});

    // Nothing else changes: the footer's own clock moves the text on.
    window().findChild<SidebarScanStatus*>(QStringLiteral("scanStatus"))->findChild<QTimer*>()->setInterval(20);
    EXPECT_TRUE(waitUntil([&] { return footerLines() == QStringList{"Last scan: 1 minute ago"}; }))
        << footerLines().join(", ").toStdString();
}

TEST_F(MainWindowTest, WithoutAScanCacheScanningIsOfferedDisabled)
{
    TestHome home;
    // A file takes the place of the data folder, so the app has nowhere to keep a scan cache.
    home.write(".local/share/Kestrelmoor", "not a folder");
    // Built without a database; the test checks that the model really has none before going on.
    KestrelmoorApp bare(std::make_unique<AppModel>(nullptr, emptyApplicationsStore(settings.path())));
    ASSERT_EQ(bare.model().database(), nullptr);
    EXPECT_EQ(toolbarButtons(bare.mainWindow()), QStringList{"Scan Computer (disabled)"});
    // Both ways of starting a scan are tried, the toolbar button and the menu action. Neither may
    // create a task or leave the idle phase.
    bare.mainWindow().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QToolButton*>(QStringLiteral("scanButton"))->click();
    bare.commands().scanAction()->trigger();
    EXPECT_EQ(bare.model().scan().task(), nullptr);
    EXPECT_EQ(bare.model().scan().progress().phase.kind(), Kind::idle);
}

TEST_F(MainWindowTest, SettingsThatCannotBeUsedAreSaidOnceTheWindowIsShown)
{
    // A FIFO takes the place of the settings file. mkfifo must succeed or the rest of the test
    // means nothing.
    ASSERT_EQ(::mkfifo(settings.file("fifo.ini").c_str(), 0600), 0);
    // Points the standard defaults at the FIFO, so the app built next reads its settings from
    // there.
    settings.useForStandard("fifo.ini");
    KestrelmoorApp refused(std::make_unique<AppModel>(database, emptyApplicationsStore(settings.path())));
    refused.show();
    // The alert only appears once the window is shown, so the test waits for it rather than
    // checking at once.
    ASSERT_TRUE(waitUntil([&] { return refused.mainWindow().alertBox() != nullptr; }));
    EXPECT_EQ(refused.mainWindow().alertBox()->text(), "Your settings couldn't be used");
    EXPECT_TRUE(refused.mainWindow().alertBox()->informativeText().contains("fifo.ini is a FIFO"))
        << refused.mainWindow().alertBox()->informativeText().toStdString();
    // Points the standard defaults back at the normal file, so the FIFO is not used after this
    // test.
    settings.useForStandard();
}

TEST_F(MainWindowTest, AScanStartedFromTheToolbarRunsToTheEndWithTheFooterCounting)
{
    TempDir tree;
    // 40 folders of 50 files, 512 bytes each, make 2000 files. With readme.txt below, the expected
    // count is 2001.
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 50; ++file)
            tree.write("disk/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".bin", 512);
    tree.write("other/readme.txt", "hello");
    const std::vector<std::string> roots{tree.file("disk"), tree.file("other")};
    // Only these two temporary folders are scanned, so the totals are known in advance.
    scan().setRootsProvider([roots] { return roots; });
    window().show();
    bool started = false;
    model().start([&] { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }));

    QStringList counts;
    // Records each distinct count-label text seen while the scan is active. Repeated texts are
    // skipped, so the list shows how the count progressed.
    QObject::connect(&scan(), &ScanCoordinator::progressChanged, [&] {
        auto* count = window().findChild<SidebarScanStatus*>(QStringLiteral("scanStatus"))->findChild<QLabel*>(QStringLiteral("countLabel"));
        if (ScanCoordinator::isActive(scan().progress().phase) && (counts.isEmpty() || counts.back() != count->text()))
            counts << count->text();
    });
    window().findChild<ScanToolbar*>(QStringLiteral("scanToolbar"))->findChild<QToolButton*>(QStringLiteral("scanButton"))->click();
    // Checked right after the click: the toolbar switches to Pause and Cancel before the scan
    // ends.
    EXPECT_EQ(toolbarButtons(window()), (QStringList{"Pause", "Cancel"}));
    // Done means the task is gone and the data version has reached 1, the first data written since
    // this app launched.
    ASSERT_TRUE(waitUntil([&] { return scan().task() == nullptr && scan().dataVersion() == 1; }));

    EXPECT_EQ(scan().progress().phase.kind(), Kind::completed);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.front(), "0");
    // The count starts at "0" and ends at the full 2,001 files.
    EXPECT_EQ(counts.back(), "2,001");
    const QStringList footer = footerLines();
    ASSERT_EQ(footer.size(), 1);
    // The scan has just finished, so its age reads "now" or a few seconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last scan: (now|\\d+ seconds? ago)$")).match(footer.front()).hasMatch())
        << footer.front().toStdString();
    EXPECT_EQ(toolbarButtons(window()), QStringList{"Scan Computer"});
    // Both roots were recorded as folders and the totals hold all 2001 files.
    for (const std::string& root : roots)
        EXPECT_TRUE(database->folder(root).has_value()) << root;
    EXPECT_EQ(database->totals().fileCount, 2001);
    saveScreenshot(window(), QStringLiteral("window-after-scan"));
}

} // namespace
