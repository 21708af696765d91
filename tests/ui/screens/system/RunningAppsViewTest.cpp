/*
 * Tests RunningAppsView at two levels. Its static helpers are checked first: visible() filters by
 * scope, owner and text while keeping the sampler's order; emptyText() explains an empty table;
 * selectedProcess() picks a process from the selection; dialogTitle() words the confirmations. The
 * rest builds the view on a RecordingModel and uses real children running /usr/bin/sleep: it
 * checks the confirmation dialogs and the signal each child receives, the failure alerts, that
 * dialogs are destroyed with the view, and the context menu. It also checks that the store samples
 * only while a view exists, that the selection survives samples, and how Bring to Front behaves
 * against FakeProcessWindows.
 */
#include "ui/screens/system/RunningAppsView.h"

#include "AppFixtures.h"
#include "support/FakeProcessWindows.h"
#include "app/support/AppTestSupport.h"
#include "app/system/ProcessMonitor.h"
#include "app/system/RunningApplications.h"
#include "app/SystemMonitorStore.h"
#include "platform/ProcessSignaller.h"
#include "support/ChildProcess.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "ui/screens/system/ProcessTableView.h"
#include "ui/screens/system/ProcessTableModel.h"
#include "ui/components/EmptyStateView.h"
#include "ui/screens/system/ProcessTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Scope = RunningAppsView::Scope;

// An absent uid means the owner is unknown; that differs from uid 0, and the scope tests rely on
// the difference.
ProcessSnapshot process(std::int32_t pid, std::string name, std::optional<std::uint32_t> uid,
                        std::optional<std::string> session = std::nullopt)
{
    ProcessSnapshot snapshot;
    snapshot.pid = pid;
    snapshot.name = std::move(name);
    snapshot.ownerUID = uid;
    snapshot.sessionAppID = std::move(session);
    return snapshot;
}

// Finds a dialog button by its text, or returns null so that the callers' ASSERT_NE stops the
// test.
QAbstractButton* button(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* candidate : box.buttons())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// The view, its monitor's processes filled by real samples, narrowed to the child (and to
// whatever else has its pid in its name or pid).
struct ChildOnScreen {
    // The view is declared before pid, so it is built first; scope "all" plus a filter on the
    // pid's digits leaves the child's row visible once a sample lists it, and the wait confirms
    // that.
    explicit ChildOnScreen(RecordingModel& fixture, const ChildProcess& child) : view(*fixture.model), pid(child.pid())
    {
        view.setScope(Scope::all);
        view.setFilter(QString::number(pid));
        EXPECT_TRUE(waitUntil([&] { return view.table().tableModel().rowOf(pid) >= 0; }));
    }
    // The row is looked up again on every call, so the snapshot comes from the latest sample.
    ProcessSnapshot shown() const { return view.table().tableModel().processAt(view.table().tableModel().rowOf(pid)); }
    RunningAppsView view;
    pid_t pid;
};

// Apps scope keeps only pid 123, the one with a session id that is owned by the current uid 1000;
// pid 900 (owner 0) and pid 901 (no owner) are left out. Mine keeps the three uid-1000 rows in
// their input order.
TEST(RunningAppsView, ScopeAndFilterKeepTheSamplersOrder)
{
    const std::vector<ProcessSnapshot> processes = {
        process(123, "Safari", 1000, "org.example.Safari"), process(7, "worker123", 1000),
        process(900, "Safari", 0, "org.example.Safari"),     process(901, "Safari", std::nullopt, "org.example.Safari"),
        process(55, "bash", 1000),
    };
    struct Case {
        Scope scope;
        QString filter;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {.scope = Scope::apps, .filter = "", .expected = {123}},
        {.scope = Scope::mine, .filter = "", .expected = {123, 7, 55}},
        {.scope = Scope::all, .filter = "", .expected = {123, 7, 900, 901, 55}},
        {.scope = Scope::all, .filter = "safari", .expected = {123, 900, 901}},
        {.scope = Scope::all, .filter = "123", .expected = {123, 7}},
        {.scope = Scope::all, .filter = " 55", .expected = {}},
        {.scope = Scope::all, .filter = "55", .expected = {55}},
    };
    // Filters match names without regard to case ("safari" finds all three) and match pids as text
    // ("123" finds pid 123 and "worker123"); " 55", with its leading space, matches nothing.
    for (const auto& c : cases)
        EXPECT_EQ(pids(RunningAppsView::visible(processes, c.scope, c.filter, 1000, {})), c.expected)
            << RunningAppsView::title(c.scope).toStdString() << " '" << c.filter.toStdString() << "'";

    // For the administrator, kernel threads are the system's, not "My Processes".
    auto kthreadd = process(2, "kthreadd", 0);
    // Pid 30's parent is kthreadd and it has no executable path, which is what separates it from
    // pid 40 below.
    auto worker = process(30, "kworker/0:1", 0);
    worker.parentPID = 2;
    auto shell = process(40, "bash", 0);
    shell.parentPID = 2; // started from a kernel helper, yet a program with an executable
    shell.executablePath = "/usr/bin/bash";
    const std::vector<ProcessSnapshot> asRoot = {process(1, "systemd", 0), kthreadd, worker, shell};
    // For uid 0, Mine drops kthreadd and its child with no executable, but keeps pid 40, which has
    // an executable path.
    EXPECT_EQ(pids(RunningAppsView::visible(asRoot, Scope::mine, "", 0, {})), (std::vector<std::int32_t>{1, 40}));
    EXPECT_EQ(pids(RunningAppsView::visible(asRoot, Scope::all, "", 0, {})), (std::vector<std::int32_t>{1, 2, 30, 40}));
}

// emptyText returns a title and a body; not yet sampled gives the reading title whatever the
// scope, a filter gives "No Matches", and otherwise the title depends on the scope.
TEST(RunningAppsView, AnEmptyTableSaysWhy)
{
    struct Case {
        Scope scope;
        QString filter;
        bool sampled;
        QString title;
    } cases[] = {
        {.scope = Scope::apps, .filter = "", .sampled = false, .title = QStringLiteral("Reading Processes\u2026")},
        {.scope = Scope::apps, .filter = "", .sampled = true, .title = QStringLiteral("No Apps Running")},
        {.scope = Scope::mine, .filter = "zzz", .sampled = true, .title = QStringLiteral("No Matches")},
        {.scope = Scope::all, .filter = "", .sampled = true, .title = QStringLiteral("No Processes")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunningAppsView::emptyText(c.scope, c.filter, c.sampled).first, c.title) << c.filter.toStdString();
    // The empty Apps body points to the "My Processes" scope, and the No Matches body quotes the
    // filter text.
    EXPECT_TRUE(RunningAppsView::emptyText(Scope::apps, "", true).second.contains(QStringLiteral("“My Processes”")));
    EXPECT_TRUE(RunningAppsView::emptyText(Scope::mine, "zzz", true).second.contains(QStringLiteral("“zzz”")));

    // No installed applications and no session scopes: "Apps" lists nothing and says why.
    RecordingModel fixture;
    // A filter that matches nothing keeps the table empty while the first sample arrives, so the
    // No Matches state is reached whatever runs on the machine.
    RunningAppsView view(*fixture.model);
    view.setFilter(QStringLiteral("no such process name"));
    view.setScope(Scope::apps);
    ASSERT_TRUE(waitUntil([&] { return fixture.model->monitor().lastProcessSample().has_value(); }));
    view.setFilter({});
    // The machine running the test may have session apps, so the "No Apps Running" state is
    // checked only when the table really is empty.
    if (view.table().model()->rowCount() == 0) {
        EXPECT_TRUE(view.emptyState().isVisibleTo(&view));
        EXPECT_EQ(view.emptyState().title(), "No Apps Running");
    }
    view.setFilter(QStringLiteral("no such process name"));
    EXPECT_TRUE(view.emptyState().isVisibleTo(&view));
    EXPECT_EQ(view.emptyState().title(), "No Matches");
    view.resize(720, 420);
    saveScreenshot(view, QStringLiteral("RunningAppsView-empty"));
}

TEST(RunningAppsView, ToolbarActsOnTheFirstSelectedInSamplersOrderAndDialogsNameTheProcess)
{
    const std::vector<ProcessSnapshot> visible = {process(3, "c", 1), process(1, "a", 1), process(2, "b", 1)};
    // The first selected process in the visible order wins: visible order 3, 1, 2 with {1, 2}
    // selected gives 1, and a selection that matches no row gives null.
    EXPECT_EQ(RunningAppsView::selectedProcess(visible, {1, 2})->pid, 1);
    EXPECT_EQ(RunningAppsView::selectedProcess(visible, {9}), nullptr);

    const auto mail = process(812, "Mail", 1);
    EXPECT_EQ(RunningAppsView::dialogTitle(mail, false), "Quit “Mail”?");
    // A force quit also names the PID in its title.
    EXPECT_EQ(RunningAppsView::dialogTitle(mail, true), "Force quit “Mail” (PID 812)?");
}

TEST(RunningAppsView, QuitAndForceQuitEndARealChildAfterConfirmation)
{
    RecordingModel fixture;
    // A fresh child for each mode, so each quit meets a running process.
    for (const bool force : {false, true}) {
        ChildProcess child("/usr/bin/sleep");
        ChildOnScreen screen(fixture, child);
        screen.view.requestQuit({screen.shown()}, force);
        QMessageBox* box = screen.view.confirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), RunningAppsView::dialogTitle(screen.shown(), force));
        // Named with its PID, as two processes may share a name; sleep has no window
        // to ask, so a plain quit promises no save prompt.
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("“sleep” (PID %1)\n\n").arg(child.pid())
                      + (force ? "The process stops immediately. Unsaved work will be lost."
                               : "The app is asked to stop and may not offer to save. Unsaved work may be lost."));
        // The buttons are looked up by text; clicking the action sends SIGTERM for Quit or SIGKILL
        // for Force Quit, and the test reads the signal from the child's exit.
        QAbstractButton* act = button(*box, force ? "Force Quit" : "Quit");
        ASSERT_NE(act, nullptr);
        ASSERT_NE(button(*box, "Cancel"), nullptr);
        act->click();
        EXPECT_EQ(child.endingSignal(), force ? SIGKILL : SIGTERM);
        EXPECT_EQ(screen.view.errorAlert(), nullptr);
    }
}

TEST(RunningAppsView, QuitFailuresAreReportedInTheAlert)
{
    RecordingModel fixture;
    ChildProcess child("/usr/bin/sleep");
    ChildOnScreen screen(fixture, child);
    // Moving the start ticks by 100 keeps the live child's pid but describes a different process,
    // which is the replaced case.
    auto replaced = screen.shown();
    ASSERT_TRUE(replaced.startTicks);
    replaced.startTicks = *replaced.startTicks + 100;
    // When basicInfo can't read this process, the test falls back to the child's snapshot with
    // this process's pid put in.
    auto self = screen.shown();
    self.pid = ::getpid();

    struct Case {
        ProcessSnapshot named;
        std::string message;
    } cases[] = {
        {.named = replaced, .message = ProcessSignaller::replacedText},
        {.named = ProcessMonitor().basicInfo(::getpid()).value_or(self),
         .message = "This is Kestrelmoor itself. Use Kestrelmoor ▸ Quit instead."},
    };
    // Each refusal is checked for both plain and forced quits, and the alert's title, text and OK
    // button stay the same for both.
    for (const auto& c : cases) {
        for (const bool force : {false, true}) {
            screen.view.terminate({c.named}, force);
            QMessageBox* alert = screen.view.errorAlert();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), "Couldn't quit the process");
            EXPECT_EQ(alert->informativeText().toStdString(), c.message);
            ASSERT_NE(button(*alert, "OK"), nullptr);
        }
    }
    // None of the refused requests reached the child, so it is still running.
    EXPECT_TRUE(child.isRunning());

    // The snapshot is taken while the child still runs; after the kill and reap, terminating it
    // reports the ended text.
    const auto shown = screen.shown();
    ::kill(child.pid(), SIGKILL);
    child.reap();
    screen.view.terminate({shown}, false);
    ASSERT_NE(screen.view.errorAlert(), nullptr);
    EXPECT_EQ(screen.view.errorAlert()->informativeText(), ProcessSignaller::endedText);

    // A hundred failures keep the alert and its button on the screen: every line scrolls in the details.
    std::vector<ProcessSnapshot> many;
    // Pids from 999'999'000 upward, all under the "gone" name, make a hundred failures.
    for (int i = 0; i < 100; ++i) many.push_back(process(999'999'000 + i, "gone", 0));
    screen.view.terminate(many, false);
    QMessageBox* alert = screen.view.errorAlert();
    ASSERT_NE(alert, nullptr);
    // One failure per line: a hundred lines joined by 99 newlines.
    EXPECT_EQ(alert->detailedText().count(QLatin1Char('\n')), 99);
    alert->adjustSize();
    // Listing the failures in the details keeps the alert under 480 pixels tall.
    EXPECT_LT(alert->sizeHint().height(), 480);
}

TEST(RunningAppsView, ClosingWithItsDialogsOpenTouchesNothingGone)
{
    RecordingModel fixture;
    auto view = std::make_unique<RunningAppsView>(*fixture.model);
    view->show();
    auto gone = process(999'999'999, "gone", 0);
    view->terminate({gone}, false);
    view->requestQuit({gone}, false);
    // QPointer clears itself when its object is deleted, so these show whether the view's
    // destruction took both dialogs with it.
    const QPointer<QMessageBox> alert = view->errorAlert();
    const QPointer<QMessageBox> confirmation = view->confirmation();
    ASSERT_TRUE(alert && confirmation);
    view.reset();
    EXPECT_FALSE(alert);
    EXPECT_FALSE(confirmation);
}

// The three children share the name "sleep", so that filter shows all three; two are selected and
// the third is used as the row outside the selection.
TEST(RunningAppsView, ContextMenuActsOnTheSelectionItOpensInElseSelectsTheRowAlone)
{
    RecordingModel fixture;
    ChildProcess first("/usr/bin/sleep");
    ChildProcess second("/usr/bin/sleep");
    ChildProcess outside("/usr/bin/sleep");
    RunningAppsView view(*fixture.model);
    view.setScope(Scope::all);
    view.setFilter("sleep");
    // Rows are looked up by pid each time, because samples can reorder them.
    const auto rowOf = [&](pid_t pid) { return view.table().tableModel().rowOf(pid); };
    ASSERT_TRUE(waitUntil([&] { return rowOf(first.pid()) >= 0 && rowOf(second.pid()) >= 0 && rowOf(outside.pid()) >= 0; }));
    view.table().setSelectedPids({first.pid(), second.pid()});
    const auto texts = [](QMenu& menu) {
        QStringList all;
        for (QAction* action : menu.actions()) all << action->text();
        return all;
    };
    const auto item = [](QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions())
            if (action->text() == text) return action;
        return static_cast<QAction*>(nullptr);
    };

    // A row outside the selection: that process alone, which becomes the selection.
    std::unique_ptr<QMenu> menu(view.table().menuForRow(rowOf(outside.pid())));
    // The empty string is the menu's separator.
    ASSERT_TRUE(menu);
    // A command-line tool with no window: no Bring to Front.
    EXPECT_EQ(texts(*menu), (QStringList{"Show in File Manager", "Copy Path", "", "Quit…", "Force Quit…"}));
    item(*menu, "Quit…")->trigger();
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Quit “sleep”?"));
    button(*view.confirmation(), "Quit")->click();
    EXPECT_EQ(outside.endingSignal(), SIGTERM);
    EXPECT_TRUE(first.isRunning());
    EXPECT_TRUE(second.isRunning());
    EXPECT_EQ(view.table().selectedPids(), std::set<std::int32_t>{outside.pid()});
    view.table().setSelectedPids({first.pid(), second.pid()});

    // A row inside it: both selected processes, one shared path copied once.
    menu.reset(view.table().menuForRow(rowOf(second.pid())));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu), (QStringList{"Show in File Manager", "Copy Path", "", "Quit…", "Force Quit…"}));
    // The two selected processes share one executable path, so Copy Path copies it a single time.
    item(*menu, "Copy Path")->trigger();
    EXPECT_EQ(fixture.desktop->copied, std::vector<std::string>{"/usr/bin/sleep"});
    item(*menu, "Force Quit…")->trigger();
    ASSERT_NE(view.confirmation(), nullptr);
    // With several targets the title counts them, and the body names each one with its PID.
    EXPECT_EQ(view.confirmation()->text(), "Force quit 2 processes?");
    EXPECT_TRUE(view.confirmation()->informativeText().contains(QStringLiteral("“sleep” (PID %1)").arg(first.pid())));
    EXPECT_TRUE(view.confirmation()->informativeText().contains(QStringLiteral("“sleep” (PID %1)").arg(second.pid())));
    button(*view.confirmation(), "Force Quit")->click();
    EXPECT_EQ(first.endingSignal(), SIGKILL);
    EXPECT_EQ(second.endingSignal(), SIGKILL);
    EXPECT_EQ(view.errorAlert(), nullptr);
}

TEST(RunningAppsView, ARefusedProcessIsExplainedAloneAndLeftOutAmongOthers)
{
    RecordingModel fixture;
    ChildProcess child("/usr/bin/sleep");
    RunningAppsView view(*fixture.model);
    view.setScope(Scope::all);
    const QString self = QString::number(::getpid());
    view.setFilter(self);
    ASSERT_TRUE(waitUntil([&] { return view.table().tableModel().rowOf(::getpid()) >= 0; }));
    // The menu for this test's own process is checked from its end: the refusal text comes last,
    // after the two disabled quit actions.
    std::unique_ptr<QMenu> menu(view.table().menuForRow(view.table().tableModel().rowOf(::getpid())));
    ASSERT_TRUE(menu);
    auto actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions.last()->text(), "This is Kestrelmoor itself. Use Kestrelmoor ▸ Quit instead.");
    EXPECT_FALSE(actions[actions.size() - 2]->isEnabled());
    EXPECT_FALSE(actions[actions.size() - 3]->isEnabled());

    // Selected together with a child, the child can still be quit; the refusal is named.
    view.setFilter("");
    ASSERT_TRUE(waitUntil([&] { return view.table().tableModel().rowOf(child.pid()) >= 0; }));
    view.table().setSelectedPids({::getpid(), child.pid()});
    menu.reset(view.table().menuForRow(view.table().tableModel().rowOf(::getpid())));
    ASSERT_TRUE(menu);
    actions = menu->actions();
    EXPECT_EQ(actions.last()->text(), "This is Kestrelmoor itself. Use Kestrelmoor ▸ Quit instead.");
    // The third action from the end is Quit; with a quittable process in the selection it is
    // enabled, while the refusal line still names this process.
    QAction* quit = actions[actions.size() - 3];
    ASSERT_EQ(quit->text(), "Quit…");
    ASSERT_TRUE(quit->isEnabled());
    quit->trigger();
    ASSERT_NE(view.confirmation(), nullptr);
    EXPECT_EQ(view.confirmation()->text(), QStringLiteral("Quit “sleep”?"));
    button(*view.confirmation(), "Quit")->click();
    EXPECT_EQ(child.endingSignal(), SIGTERM);
}

// Sampling starts when the view is constructed and stops when it is destroyed at the end of the
// block.
TEST(RunningAppsView, SamplesProcessesOnlyWhileItExistsAndCountsItsRows)
{
    RecordingModel fixture;
    SystemMonitorStore& monitor = fixture.model->monitor();
    EXPECT_FALSE(monitor.isSampling());
    {
        ChildProcess child("/usr/bin/sleep");
        RunningAppsView view(*fixture.model);
        EXPECT_TRUE(monitor.isSampling());
        view.setScope(Scope::mine);
        ASSERT_TRUE(waitUntil([&] { return view.table().model()->rowCount() > 0; }));
        view.resize(900, 520);
        view.table().setSelectedPids({child.pid()});
        ASSERT_TRUE(waitUntil([&] { return monitor.lastProcessSample().has_value(); }));
        saveScreenshot(view, "RunningAppsView");
        // Filtering on the child's pid leaves exactly one row, and the count label then uses the
        // singular "1 process".
        view.setFilter(QString::number(child.pid()));
        ASSERT_EQ(view.table().model()->rowCount(), 1);
        bool counted = false;
        for (const QLabel* label : view.findChildren<QLabel*>())
            counted = counted || label->text() == QStringLiteral("1 process");
        EXPECT_TRUE(counted);
    }
    EXPECT_FALSE(monitor.isSampling());
}

// Children under a name of their own (this test process's pid in it, so that another run of
// the suite beside this one doesn't share it), so that nothing else on the machine shares their rows.
struct Napper {
    // A copy of /usr/bin/sleep under "nap" plus this test process's pid.
    Napper() : name("nap" + std::to_string(::getpid())), program(folder.file(name))
    {
        std::filesystem::copy_file("/usr/bin/sleep", program);
        // owner_all gives the owner read, write and execute rights, so the copy can be run.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    TempDir folder;
    std::string name;
    std::string program;
};

// One sampling pass of the real process table, with its result delivered.
void sample(SystemMonitorStore& monitor)
{
    // Compares whole optional samples, so the wait ends only when a new sample differs from the
    // last one.
    const auto before = monitor.lastProcessSample();
    monitor.tick();
    ASSERT_TRUE(waitUntil([&] { return monitor.lastProcessSample() != before; }));
}

// Four children of the copied program are all that the filter shows; sorting by pid makes Down
// step through them in start order.
TEST(RunningAppsView, TheSelectionOutlivesSamplesAndDownReachesTheNextRow)
{
    RecordingModel fixture;
    Napper napper;
    ChildProcess first(napper.program), second(napper.program), third(napper.program), fourth(napper.program);
    RunningAppsView view(*fixture.model);
    view.resize(900, 520);
    view.show();
    // Fatal model checking plus the reset counter show that the real samples also update rows
    // without rebuilding the model.
    QAbstractItemModelTester tester(view.table().model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(view.table().model(), &QAbstractItemModel::modelReset);
    view.setScope(Scope::all);
    view.setFilter(QString::fromStdString(napper.name));
    SystemMonitorStore& monitor = fixture.model->monitor();
    sample(monitor);
    ASSERT_EQ(view.table().model()->rowCount(), 4);
    view.table().sortByColumn(ProcessTableModel::pid, Qt::AscendingOrder);
    const auto rowOf = [&](pid_t pid) { return view.table().tableModel().rowOf(pid); };
    QTest::mouseClick(view.table().viewport(), Qt::LeftButton, {},
                      view.table().visualRect(view.table().model()->index(rowOf(first.pid()), 0)).center());
    ASSERT_EQ(view.table().selectedPids(), std::set<std::int32_t>{first.pid()});

    // The second child is killed and reaped before the second of these samples, so its row is gone
    // while the selection stays on the first.
    for (int i = 0; i < 3; ++i) {
        if (i == 1) {
            ::kill(second.pid(), SIGKILL);
            second.reap();
        }
        sample(monitor);
        EXPECT_EQ(view.table().selectedPids(), std::set<std::int32_t>{first.pid()}) << i;
    }
    // Once the second row is removed, the next row after the first child is the third.
    ASSERT_EQ(view.table().model()->rowCount(), 3);
    QTest::keyClick(&view.table(), Qt::Key_Down);
    EXPECT_EQ(view.table().selectedPids(), std::set<std::int32_t>{third.pid()});
    // A further sample must not move the current row, so the next Down reaches the fourth child.
    sample(monitor);
    QTest::keyClick(&view.table(), Qt::Key_Down);
    EXPECT_EQ(view.table().selectedPids(), std::set<std::int32_t>{fourth.pid()});
    EXPECT_EQ(resets.count(), 0);
}

TEST(RunningAppsView, BringToFrontRaisesTheExistingWindowOrSaysWhyNot)
{
    AppFixtures apps;
    // Every app store that the fixture builds answers each lookup with 1000; the test then waits
    // until all of AppFixtures' apps are loaded.
    RecordingModel fixture([&apps](const std::string&) {
        return apps.store([](const std::string&) { return std::optional<std::int64_t>(1000); });
    });
    fixture.model->apps().reload(fixture.database);
    ASSERT_TRUE(waitUntil([&] { return fixture.model->apps().apps().size() == apps.apps.size(); }));
    auto windows = std::make_shared<FakeProcessWindows>();
    fixture.model->setProcessWindows(windows);

    // The menu's Bring to Front for the one row shown: absent, or whether it is enabled and why not.
    using Item = std::optional<std::pair<bool, QString>>;
    // Gives null when the menu has no Bring to Front item; otherwise gives whether it is enabled,
    // with the tooltip only when it is disabled.
    const auto frontItem = [](RunningAppsView& view) -> Item {
        std::unique_ptr<QMenu> menu(view.table().menuForRow(0));
        if (!menu) {
            ADD_FAILURE() << "no menu";
            return std::nullopt;
        }
        for (QAction* action : menu->actions())
            if (action->text() == "Bring to Front")
                return std::make_pair(action->isEnabled(), action->isEnabled() ? QString() : action->toolTip());
        return std::nullopt;
    };
    // Clearing first makes setting the pid a real change even when it is already selected.
    const auto reselect = [](RunningAppsView& view, pid_t pid) {
        view.table().setSelectedPids({});
        view.table().setSelectedPids({pid});
    };
    const QString noWindow = RunningApplications::noWindowText;
    const QString wayland = ProcessWindows::waylandText;

    // A command-line tool is no running application: no item unless it shows a window here.
    // The toolbar button stays, disabled with the reason.
    {
        // For the command-line tool, the item appears only once the fake reports a window for its
        // pid, and a Wayland refusal removes it again.
        ChildProcess tool("/usr/bin/sleep");
        ChildOnScreen screen(fixture, tool);
        reselect(screen.view, tool.pid());
        EXPECT_EQ(frontItem(screen.view), Item());
        EXPECT_FALSE(screen.view.findChild<QToolButton*>(QStringLiteral("frontButton"))->isEnabled());
        EXPECT_EQ(screen.view.findChild<QToolButton*>(QStringLiteral("frontButton"))->toolTip(), noWindow);
        windows->windows[tool.pid()] = {0x500001};
        EXPECT_EQ(frontItem(screen.view), Item(std::make_pair(true, QString())));
        windows->refusal = ProcessWindows::waylandText;
        EXPECT_EQ(frontItem(screen.view), Item());
        windows->refusal.reset();
    }

    // An installed application's process has the item, disabled with the reason while it can't act.
    ChildProcess child(apps.demoProgram);
    // The installed demo program keeps the item even with no window, disabled with the no-window
    // reason, and the toolbar button shows the same reason.
    ChildOnScreen screen(fixture, child);
    RunningAppsView& view = screen.view;
    ASSERT_EQ(screen.shown().name, "demo");
    reselect(view, child.pid());
    EXPECT_EQ(frontItem(view), Item(std::make_pair(false, noWindow)));
    EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("frontButton"))->isEnabled());
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("frontButton"))->toolTip(), noWindow);

    // A Wayland session raises nothing.
    windows->windows[child.pid()] = {0x600001};
    // Wayland is reported as a refusal even though a window is listed, and that text replaces the
    // no-window reason.
    windows->refusal = ProcessWindows::waylandText;
    reselect(view, child.pid());
    EXPECT_EQ(frontItem(view), Item(std::make_pair(false, wayland)));
    EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("frontButton"))->isEnabled());
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("frontButton"))->toolTip(), wayland);

    // With a window on X11 the window itself is raised, from the toolbar and from the menu.
    windows->refusal.reset();
    reselect(view, child.pid());
    ASSERT_TRUE(view.findChild<QToolButton*>(QStringLiteral("frontButton"))->isEnabled());
    EXPECT_EQ(frontItem(view), Item(std::make_pair(true, QString())));
    view.findChild<QToolButton*>(QStringLiteral("frontButton"))->click();
    // The fake records each window it is asked to activate; the toolbar and the menu each add the
    // same window once.
    EXPECT_EQ(windows->activated, std::vector<ProcessWindows::Window>{0x600001});
    std::unique_ptr<QMenu> menu(view.table().menuForRow(0));
    for (QAction* action : menu->actions())
        if (action->text() == "Bring to Front") action->trigger();
    EXPECT_EQ(windows->activated, (std::vector<ProcessWindows::Window>{0x600001, 0x600001}));
    EXPECT_EQ(view.errorAlert(), nullptr);
    EXPECT_TRUE(child.isRunning());

    // A request the window manager does not take is reported under its own title.
    windows->takesRequests = false;
    // When the window manager does not take the request, the error alert appears with its own
    // title and text, instead of a disabled button.
    view.findChild<QToolButton*>(QStringLiteral("frontButton"))->click();
    ASSERT_NE(view.errorAlert(), nullptr);
    EXPECT_EQ(view.errorAlert()->text(), "Couldn't bring the process to the front");
    EXPECT_EQ(view.errorAlert()->informativeText(), RunningApplications::frontFailedText);
}

} // namespace
