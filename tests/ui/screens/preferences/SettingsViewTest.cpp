/*
 * Tests the settings form. Static helpers are checked as pure functions: excluded-list edits, the
 * system-folders label, interval rows and version text. Widget tests check wrapping of a long
 * label, that opening the form writes nothing, which user changes are written, that excluded rows
 * keep their identity, who owns the folder dialog, and that the settings window and sidebar use
 * the same view. Every view is built on one model and reads and writes UserDefaults::standard(),
 * so a change from one view is expected in another, mostly with no event pass in between. choose()
 * swaps the folder dialog for a callback that answers at once.
 */
#include "ui/screens/preferences/SettingsView.h"

#include "ui/screens/preferences/PreferencesTestSupport.h"

#include "app/QtText.h"
#include "platform/FileSystem.h"
#include "ui/components/WrappingCheckBox.h"
#include "ui/screens/frame/ContentView.h"
#include "ui/screens/preferences/ScanCacheSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsViewTest : public PreferencesTest {
protected:
    template <class T>
    static T* child(QWidget& view, const char* name)
    {
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    // Reads the stored list straight from the defaults, apart from what any view shows.
    static QStringList stored() { return UserDefaults::standard().stringListValue(SettingsKey::excludedPaths); }
    static void choose(SettingsView& view, QStringList folders)
    {
        // The replacement chooser calls back synchronously with folders; an empty list stands for
        // a cancelled dialog.
        view.setFolderChooser([folders](QWidget*, const auto& chosen) { chosen(folders); });
        view.findChild<QPushButton*>(QStringLiteral("addFolder"))->click();
    }
    static void removeRow(SettingsView& view, const QString& path)
    {
        // Only rows visible within the view count, so rows hidden or waiting for deletion are
        // skipped; a row is matched by its label's tooltip.
        for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("excludedRow")))
            if (row->isVisibleTo(&view) && row->findChild<QLabel*>()->toolTip() == path)
                return row->findChild<QToolButton*>(QStringLiteral("removeExcluded"))->click();
        // FAIL returns only from this helper, so the calling test goes on after reporting the
        // missing row.
        FAIL() << "no row for " << path.toStdString();
    }
};

TEST_F(SettingsViewTest, ExcludedListEditsArePureAndKeepOrder)
{
    struct Case {
        QStringList stored;
        QStringList chosen;
        QStringList added;
    };
    // Adding keeps the stored order and appends new choices in chosen order, dropping duplicates
    // both within the choice and against the stored list. In case 3, /c and /d follow /a and /b,
    // and the repeated /c and the already stored /b are dropped.
    const Case adds[] = {
        {.stored = {}, .chosen = {"/a"}, .added = {"/a"}},
        {.stored = {"/a"}, .chosen = {"/a"}, .added = {"/a"}},
        {.stored = {"/a", "/b"}, .chosen = {"/c", "/b", "/d", "/c"}, .added = {"/a", "/b", "/c", "/d"}},
        {.stored = {"/Users/x"}, .chosen = {"/users/x"}, .added = {"/Users/x", "/users/x"}},   // exact, case-sensitive
    };
    for (const Case& c : adds)
        EXPECT_EQ(SettingsView::addingExcluded(c.stored, c.chosen), c.added);
    // Removing drops every copy of the exact path, so the duplicated /a vanishes completely. The
    // next line shows the match is case-sensitive.
    EXPECT_EQ(SettingsView::removingExcluded({"/a", "/b", "/a", "/c"}, "/a"), (QStringList{"/b", "/c"}));
    EXPECT_EQ(SettingsView::removingExcluded({"/a"}, "/A"), QStringList{"/a"});
}

TEST_F(SettingsViewTest, SmallTextRulesOfTheForm)
{
    // With no folders, the plain label is used; otherwise the folders follow in parentheses,
    // comma-separated, in the given order.
    EXPECT_EQ(SettingsView::systemFoldersLabel({}), "Include system folders");
    EXPECT_EQ(SettingsView::systemFoldersLabel({"/usr"}), "Include system folders (/usr)");
    EXPECT_EQ(SettingsView::systemFoldersLabel({"/usr", "/System"}), "Include system folders (/usr, /System)");
    // A folder's name is no keyboard mnemonic.
    EXPECT_EQ(SettingsView::systemFoldersLabel({"/srv/R&D"}), "Include system folders (/srv/R&&D)");
    // All eleven folders are named; the label is never shortened.
    EXPECT_EQ(SettingsView::systemFoldersLabel({"/usr", "/boot", "/etc", "/lost+found", "/media", "/mnt", "/root",
                                                "/snap", "/srv", "/tmp", "/var"}),
              "Include system folders (/usr, /boot, /etc, /lost+found, /media, /mnt, /root, /snap, /srv, /tmp, /var)");
    // Only 1, 2 and 5 seconds have rows (0 to 2); any other value gives -1, meaning no row is
    // selected.
    const std::pair<double, int> rows[] = {{1.0, 0}, {2.0, 1}, {5.0, 2}, {3.0, -1}, {0.0, -1}, {0.5, -1}};
    for (const auto& [seconds, row] : rows)
        EXPECT_EQ(SettingsView::intervalRow(seconds), row) << seconds;
    // An empty version string shows an em dash.
    EXPECT_EQ(SettingsView::versionText(""), "—");
    EXPECT_EQ(SettingsView::versionText("0.1.0"), "0.1.0");
}

TEST_F(SettingsViewTest, TheSystemFoldersLabelNamesOnlyWhatThisMachinesScanAdds)
{
    // Reads this machine's real file system, so each returned folder must exist, and /System is
    // never among them.
    const std::vector<std::string> added = SettingsView::systemFoldersAdded(FileSystem::standard());
    for (const std::string& path : added) {
        EXPECT_EQ(::access(path.c_str(), F_OK), 0) << path;
        EXPECT_NE(path, "/System");
    }
    // On a merged-/usr system /bin lies inside /usr and adds nothing of its own.
    EXPECT_NE(std::find(added.begin(), added.end(), "/usr"), added.end());
    EXPECT_EQ(std::find(added.begin(), added.end(), "/bin"), added.end());

    SettingsView view(*model);
    auto* toggle = view.findChild<QCheckBox*>(QStringLiteral("includeSystem"));
    // The label starts as the plain text and is replaced later, so the test waits for it to
    // change.
    ASSERT_TRUE(waitUntil([&] { return toggle->text() != "Include system folders"; }));
    EXPECT_EQ(toggle->text(), SettingsView::systemFoldersLabel(added));
}

TEST_F(SettingsViewTest, ALongSystemFoldersListWrapsInsideANarrowColumn)
{
    SettingsView view(*model);
    auto* toggle = view.findChild<QCheckBox*>(QStringLiteral("includeSystem"));
    auto* next = view.findChild<QCheckBox*>(QStringLiteral("includeExternal"));
    toggle->setText(SettingsView::systemFoldersLabel({"/usr", "/boot", "/etc", "/lost+found", "/media", "/mnt",
                                                      "/old_root", "/root", "/run", "/snap", "/srv", "/tmp", "/var"}));
    // lines() exists only on WrappingCheckBox, so the cast must succeed before the label is
    // measured.
    const auto* wrapping = dynamic_cast<WrappingCheckBox*>(toggle);
    ASSERT_NE(wrapping, nullptr);
    view.show();
    for (const int width : {380, 420, 480, 600}) {
        view.resize(width, 700);
        SCOPED_TRACE(width);
        // The height for the new width comes through the layouts' posted requests, a pass or more.
        EXPECT_TRUE(waitUntil([&] {
            // The wait ends once the height has reached the number of lines times the font's line
            // height.
            return toggle->height() >= wrapping->lines(toggle->width()).size() * toggle->fontMetrics().height();
        }));
        // Inside the screen's width (no sideways scrolling to read it) and clear of the next row.
        EXPECT_LE(toggle->mapTo(&view, QPoint(toggle->width(), 0)).x(), width);
        EXPECT_LT(toggle->geometry().bottom(), next->geometry().top());
        // The whole text is drawn in that place, on as many lines as it takes, each line
        // broken between two folders.
        const QStringList lines = wrapping->lines(toggle->width());
        // Joining the lines with single spaces gives back the exact text, so breaks fall only on
        // spaces and no characters are lost.
        EXPECT_EQ(lines.join(QLatin1Char(' ')), toggle->text());
        EXPECT_GE(toggle->height(), lines.size() * toggle->fontMetrics().height());
        for (const QString& line : lines) {
            EXPECT_FALSE(line.endsWith(QLatin1Char('/'))) << line.toStdString();
            // Every line is narrower than the widget less 16 pixels.
            EXPECT_LT(toggle->fontMetrics().horizontalAdvance(line), toggle->width() - 16) << line.toStdString();
        }
        if (width == 380) saveScreenshot(view, QStringLiteral("settings-narrow-column"));
    }
}

TEST_F(SettingsViewTest, TwoViewsEditingTheExcludedListKeepEachOthersChanges)
{
    SettingsView window(*model);
    SettingsView sidebar(*model);
    choose(window, {"/srv/a"});
    // The sidebar's choice repeats /srv/a, which is stored only once; both views then show the
    // stored list.
    choose(sidebar, {"/srv/b", "/srv/a"});
    EXPECT_EQ(stored(), (QStringList{"/srv/a", "/srv/b"}));
    EXPECT_EQ(window.shownExcluded(), stored());
    EXPECT_EQ(sidebar.shownExcluded(), stored());

    removeRow(window, "/srv/a");
    // The sidebar adds to the stored list as it stands after the window's removal; if the removed
    // /srv/a came back, the expected list would not match.
    choose(sidebar, {"/srv/c"});
    EXPECT_EQ(stored(), (QStringList{"/srv/b", "/srv/c"}));
    EXPECT_EQ(window.shownExcluded(), stored());

    // A cancelled choice writes nothing; a duplicate choice still leaves the list whole.
    choose(window, {});
    // Choosing a folder that is already stored leaves the list unchanged.
    choose(window, {"/srv/b"});
    EXPECT_EQ(stored(), (QStringList{"/srv/b", "/srv/c"}));
    removeRow(sidebar, "/srv/b");
    removeRow(sidebar, "/srv/c");
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(window.shownExcluded().isEmpty());
    // Removed rows are deleted later, so posted deletions are flushed before the remaining row
    // widgets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.findChildren<QWidget*>(QStringLiteral("excludedRow")).isEmpty());
}

TEST_F(SettingsViewTest, OpeningSettingsWritesNoStoredValue)
{
    struct Case {
        const char* name;
        QVariantMap stored;
        int shownReaders;
        int shownInterval;
    };
    // Nothing stored shows 4 readers and row 1. A stored 12 shows as 8, 0 shows as 1, and
    // intervals of 3.0 or 0.25 select no row. None of these shown values may be written back.
    const Case cases[] = {
        {.name = "nothing stored", .stored = {}, .shownReaders = 4, .shownInterval = 1},
        {.name = "outside what the controls offer",
         .stored = {{SettingsKey::scanConcurrency, 12},
                    {SettingsKey::monitorInterval, 3.0},
                    {SettingsKey::includeExternalVolumes, false},
                    {SettingsKey::includeNetworkVolumes, true}},
         .shownReaders = 8,
         .shownInterval = -1},
        {.name = "below the stepper",
         .stored = {{SettingsKey::scanConcurrency, 0}, {SettingsKey::monitorInterval, 0.25}},
         .shownReaders = 1,
         .shownInterval = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses its own ini file, so values from one case cannot reach the next.
        settings.useForStandard(std::string(c.name) + ".ini");
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            UserDefaults::standard().setValue(it.key(), it.value());
        UserDefaults::standard().sync();
        // The file's bytes are captured after a sync, so any later write by the view shows as a
        // difference.
        const std::string before = [&] {
            std::ifstream in(settings.file(std::string(c.name) + ".ini"));
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();

        auto view = std::make_unique<SettingsView>(*model);
        view->resize(600, 500);
        view->show();
        // Gives deferred loads and signals 100 ms to run before the controls are read.
        letEventsRun(std::chrono::milliseconds(100));
        EXPECT_EQ(view->findChild<QSpinBox*>(QStringLiteral("concurrency"))->value(), c.shownReaders);
        EXPECT_EQ(view->findChild<QComboBox*>(QStringLiteral("interval"))->currentIndex(), c.shownInterval);
        // The view is destroyed before the comparison, so writes made during teardown would also
        // be caught.
        view.reset();

        UserDefaults::standard().sync();
        std::ifstream in(settings.file(std::string(c.name) + ".ini"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            EXPECT_EQ(UserDefaults::standard().value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(SettingsViewTest, ControlsWriteOnlyWhatTheUserChangedAndBothViewsFollow)
{
    SettingsView first(*model);
    SettingsView second(*model);
    auto* readers = child<QSpinBox>(first, "concurrency");
    // Stepping from the default 4 by two gives 6, which reaches the second view; stepping by ten
    // more stops at 8.
    readers->stepBy(2);
    EXPECT_EQ(UserDefaults::standard().integerValue(SettingsKey::scanConcurrency), 6);
    EXPECT_EQ(child<QSpinBox>(second, "concurrency")->value(), 6);
    readers->stepBy(10);
    EXPECT_EQ(UserDefaults::standard().integerValue(SettingsKey::scanConcurrency), 8);

    // Row 2 stores 5.0 seconds and selects the same row in the first view.
    child<QComboBox>(second, "interval")->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(UserDefaults::standard().doubleValue(SettingsKey::monitorInterval), 5.0);
    EXPECT_EQ(child<QComboBox>(first, "interval")->currentIndex(), 2);

    // Network volumes cannot be changed without external ones, and keep their value.
    auto* network = child<QCheckBox>(first, "includeNetwork");
    network->click();
    ASSERT_TRUE(UserDefaults::standard().boolValue(SettingsKey::includeNetworkVolumes));
    // Turning external volumes off disables the network checkbox, but its check and its stored
    // true both remain; turning external back on re-enables it.
    child<QCheckBox>(second, "includeExternal")->click();
    EXPECT_FALSE(UserDefaults::standard().boolValue(SettingsKey::includeExternalVolumes));
    EXPECT_FALSE(network->isEnabled());
    EXPECT_TRUE(network->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolValue(SettingsKey::includeNetworkVolumes));
    child<QCheckBox>(first, "includeExternal")->click();
    EXPECT_TRUE(network->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(second, "includeNetwork")->isChecked());
}

TEST_F(SettingsViewTest, ScreenshotOfTheFilledForm)
{
    database->logError(tree.file("disk/Projects/locked"), "Permission denied");
    // The tab in this path exercises the escaped form in the screenshot.
    database->logError(tree.file("disk/Movies/odd\tname"), "No such file or directory");
    UserDefaults::standard().setValue(SettingsKey::excludedPaths,
                                      QStringList{qstr(tree.file("disk/Movies")), QStringLiteral("/srv/backups")});
    SettingsView view(*model);
    view.resize(600, 1400);
    view.show();
    // Waits for the nested cache section to load both errors before the screenshot is taken.
    ASSERT_TRUE(waitUntil([&] { return view.findChild<ScanCacheSettings*>(QStringLiteral("scanCache"))->errors().size() == 2; }));
    letEventsRun(std::chrono::milliseconds(150));
    saveScreenshot(view, QStringLiteral("settings-view"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("version"))->text(), "—");
}

// A row whose path stays is the same row; rows stand in the stored order.
TEST_F(SettingsViewTest, ExcludedRowsAreKeptByTheirPath)
{
    SettingsView view(*model);
    view.resize(600, 700);
    view.show();
    // Only visible rows count, since a removed row can remain as a child until it is deleted.
    const auto rowOf = [&](const QString& path) -> QWidget* {
        for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("excludedRow")))
            if (row->isVisibleTo(&view) && row->findChild<QLabel*>()->toolTip() == path)
                return row;
        return nullptr;
    };
    // Rows are sorted by their vertical position in the view, which gives the order shown on
    // screen rather than the order of the child widgets.
    const auto shownOrder = [&] {
        std::vector<std::pair<int, QString>> rows;
        for (QWidget* row : view.findChildren<QWidget*>(QStringLiteral("excludedRow")))
            if (row->isVisibleTo(&view))
                rows.emplace_back(row->mapTo(&view, QPoint()).y(), row->findChild<QLabel*>()->toolTip());
        std::sort(rows.begin(), rows.end());
        QStringList paths;
        for (const auto& row : rows)
            paths << row.second;
        return paths;
    };
    choose(view, {"/srv/a", "/srv/b"});
    QCoreApplication::processEvents();
    QPointer<QWidget> a = rowOf("/srv/a");
    ASSERT_TRUE(a);
    // Focus is put on row a's remove button before the other edits.
    a->findChild<QToolButton*>()->setFocus();
    choose(view, {"/srv/c"});
    QCoreApplication::processEvents();
    removeRow(view, "/srv/b");
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After an add and a removal, row a is the same widget and was never deleted.
    EXPECT_EQ(rowOf("/srv/a"), a.data());
    EXPECT_TRUE(a);
    EXPECT_EQ(rowOf("/srv/b"), nullptr);
    EXPECT_EQ(shownOrder(), (QStringList{"/srv/a", "/srv/c"}));

    // Another view writes a new order: the rows follow it.
    UserDefaults::standard().setValue(SettingsKey::excludedPaths, QStringList{"/srv/c", "/srv/d", "/srv/a"});
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOrder(), (QStringList{"/srv/c", "/srv/d", "/srv/a"}));
    EXPECT_EQ(rowOf("/srv/a"), a.data());
}

// The folder dialog belongs to the screen: modal over its window, and gone with it.
TEST_F(SettingsViewTest, TheFolderDialogGoesWithItsScreen)
{
    // No chooser is set here, so the real file dialog runs and needs a real folder to select.
    TempDir folders;
    const std::string chosen = folders.file("Movies");
    ::mkdir(chosen.c_str(), 0700);
    auto view = std::make_unique<SettingsView>(*model);
    view->show();
    view->findChild<QPushButton*>(QStringLiteral("addFolder"))->click();
    QPointer<QFileDialog> dialog = view->findChild<QFileDialog*>(QStringLiteral("excludeDialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Exclude");
    dialog->selectFile(QString::fromStdString(chosen));
    // Accepting the dialog stores the selected folder.
    static_cast<QDialog*>(dialog.data())->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), QStringList{QString::fromStdString(chosen)});
    // The closed dialog is deleted later, so flushing deferred deletions must clear the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);

    // Left open when the screen goes: it goes too, and nothing is written.
    view->findChild<QPushButton*>(QStringLiteral("addFolder"))->click();
    dialog = view->findChild<QFileDialog*>(QStringLiteral("excludeDialog"));
    ASSERT_TRUE(dialog);
    // Destroying the view takes the open dialog with it and writes nothing.
    view.reset();
    EXPECT_FALSE(dialog);
    EXPECT_EQ(stored(), QStringList{QString::fromStdString(chosen)});
}

TEST_F(SettingsViewTest, TheSettingsWindowAndTheSidebarScreenAreBothSettingsViews)
{
    SettingsFolder appSettings;
    // Launches the app with its own settings folder and the test's database.
    auto app = launchApp(appSettings, database);
    app->model().setSelection(SidebarItem::settings);
    app->showSettings();
    QWidget* window = app->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(600, 500));
    auto* inWindow = window->findChild<SettingsView*>();
    auto* inMain = app->mainWindow().findChild<SettingsView*>();
    ASSERT_NE(inWindow, nullptr);
    ASSERT_NE(inMain, nullptr);
    // The chooser is set only on the window's view; the main window's view shows the result at
    // once.
    inWindow->setFolderChooser([](QWidget*, const auto& chosen) { chosen(QStringList{"/srv/media"}); });
    inWindow->findChild<QPushButton*>(QStringLiteral("addFolder"))->click();
    EXPECT_EQ(inMain->shownExcluded(), QStringList{"/srv/media"});
    letEventsRun(std::chrono::milliseconds(150));
    saveScreenshot(*window, QStringLiteral("settings-window"));
}

} // namespace
