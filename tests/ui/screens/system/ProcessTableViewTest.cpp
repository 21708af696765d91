/*
 * Checks the process table's model and view. The model's static sorted() keeps rows whose figures
 * are absent below measured ones and compares text byte for byte; revealPath() picks the outermost
 * .app folder; data() marks figures it could not read. setProcesses() changes rows in place, keyed
 * by pid and start ticks, without resets, so persistent indexes, the selection and the current row
 * follow each process across samples. The view's context menu acts on the whole selection when it
 * is opened inside it, and on the clicked row alone otherwise. The local helpers process() and
 * order() build snapshots and read back the model's row order.
 */
#include "ui/screens/system/ProcessTableView.h"
#include "ui/screens/system/ProcessTableModel.h"

#include "analysis/ByteFormatter.h"
#include "ui/support/UiTestSupport.h"
#include "ui/screens/system/ProcessTestSupport.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// CPU and memory default to absent rather than zero, and startTicks defaults to 100, so a snapshot
// with the same pid but a different start value counts as a different process.
ProcessSnapshot process(std::int32_t pid, std::string name, std::optional<double> cpu = std::nullopt,
                        std::optional<std::int64_t> memory = std::nullopt, std::uint64_t startTicks = 100)
{
    ProcessSnapshot snapshot;
    snapshot.pid = pid;
    snapshot.startTicks = startTicks;
    snapshot.name = std::move(name);
    snapshot.cpuPercent = cpu;
    snapshot.memoryBytes = memory;
    return snapshot;
}

// Descending CPU ranks 250 above 0 above absent, and memory ranks 5 above 0 above absent; names
// compare by byte, so "Beta" < "Zed" < "alpha" gives 7, 5, 6, and owners give "Zoe" < "root", with
// pid 1 and no owner last.
TEST(ProcessTableModel, AbsentFiguresSortBelowMeasuredOnesAndTextsCompareExactly)
{
    auto idle = process(4, "idle");
    idle.state = ProcessState::idle;
    auto sleeping = process(5, "Zed");
    sleeping.state = ProcessState::sleeping;
    sleeping.ownerName = "root";
    auto stopped = process(6, "alpha");
    stopped.state = ProcessState::stopped;
    stopped.ownerName = "Zoe";
    // A thread count of zero is a measured figure, so in descending order pid 7 ranks above pid 1,
    // whose count is absent.
    auto threaded = process(7, "Beta", 0.0, 10);
    threaded.threadCount = 0;

    struct Case {
        std::vector<ProcessSnapshot> rows;
        int column;
        Qt::SortOrder order;
        std::vector<std::int32_t> expected;
    } cases[] = {
        {.rows = {process(1, "a"), process(2, "b", 0.0), process(3, "c", 250.0)},
         .column = ProcessTableModel::cpu,
         .order = Qt::DescendingOrder,
         .expected = {3, 2, 1}},
        {.rows = {process(1, "a"), process(2, "b", 1.0, 0), process(3, "c", 1.0, 5)},
         .column = ProcessTableModel::memory,
         .order = Qt::DescendingOrder,
         .expected = {3, 2, 1}},
        {.rows = {process(1, "a"), threaded},
         .column = ProcessTableModel::threads,
         .order = Qt::DescendingOrder,
         .expected = {7, 1}},
        {.rows = {stopped, idle, sleeping},
         .column = ProcessTableModel::state,
         .order = Qt::AscendingOrder,
         .expected = {5, 4, 6}},
        {.rows = {process(1, "nobody-known"), sleeping, stopped},
         .column = ProcessTableModel::user,
         .order = Qt::AscendingOrder,
         .expected = {6, 5, 1}},
        {.rows = {stopped, threaded, sleeping},
         .column = ProcessTableModel::process,
         .order = Qt::AscendingOrder,
         .expected = {7, 5, 6}},
    };
    // Streaming the column number names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(pids(ProcessTableModel::sorted(c.rows, c.column, c.order)), c.expected) << c.column;
}

// A path inside nested bundles gives back the outermost .app, a path that is itself a .app gives
// back itself, and a path with no .app component comes back unchanged; ".APP" does not match
// because the suffix is compared with its case.
TEST(ProcessTableModel, RevealPathIsTheOutermostApplicationFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/Applications/Outer.app/Contents/Frameworks/Inner.app/Contents/MacOS/Inner", "/Applications/Outer.app"},
        {"/opt/Tool.app", "/opt/Tool.app"},
        {"/usr/bin/sleep", "/usr/bin/sleep"},
        {"/opt/Tool.APP/bin/tool", "/opt/Tool.APP/bin/tool"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ProcessTableModel::revealPath(path), expected) << path;
}

TEST(ProcessTableModel, UnreadableUsageIsMarkedNeverZero)
{
    ensureApplication();
    ProcessTableModel model;
    auto both = process(1, "both");
    auto cpuOnly = process(2, "cpuOnly", std::nullopt, 4'096'000);
    auto busy = process(3, "busy", 250.04, 1000);
    model.setProcesses({both, cpuOnly, busy});
    // Cells are looked up through rowOf, so the model's sort order does not affect which row is
    // read.
    const auto cell = [&](std::int32_t pid, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(model.rowOf(pid), column), role).toString();
    };
    // With both figures absent, each cell reads "Restricted", and the memory cell's tooltip is the
    // help text.
    EXPECT_EQ(cell(1, ProcessTableModel::cpu), "Restricted");
    EXPECT_EQ(cell(1, ProcessTableModel::memory), "Restricted");
    EXPECT_EQ(cell(1, ProcessTableModel::memory, Qt::ToolTipRole), ProcessTableModel::restrictedHelp());
    // Pid 2 has memory but no CPU figure: the missing CPU shows a dash but still carries the help
    // tooltip, and its memory goes through ByteFormatter.
    EXPECT_EQ(cell(2, ProcessTableModel::cpu), "—");
    EXPECT_EQ(cell(2, ProcessTableModel::cpu, Qt::ToolTipRole), ProcessTableModel::restrictedHelp());
    EXPECT_EQ(cell(2, ProcessTableModel::memory), QString::fromStdString(ByteFormatter::string(4'096'000)));
    // One decimal place, and no capping at 100: 250.04 becomes "250.0".
    EXPECT_EQ(cell(3, ProcessTableModel::cpu), "250.0");
    EXPECT_EQ(cell(1, ProcessTableModel::threads), "—");
    EXPECT_EQ(cell(1, ProcessTableModel::user), "—");
    EXPECT_EQ(cell(1, ProcessTableModel::process, Qt::ToolTipRole), "Path unavailable");
}

// The menu builder records the pids it receives; each menuForRow result is deleted at once, since
// only the recorded targets are checked.
TEST(ProcessTableView, MenuActsOnTheSelectionWhenOpenedInItElseSelectsTheRowAlone)
{
    ensureApplication();
    ProcessTableView table;
    std::vector<std::int32_t> targets;
    // targets is cleared on every build, so it holds only the latest menu's processes.
    table.setMenuBuilder([&](QMenu&, const std::vector<ProcessSnapshot>& chosen) {
        targets.clear();
        for (const auto& p : chosen) targets.push_back(p.pid);
    });
    table.setProcesses({process(10, "a", 1.0), process(20, "b", 2.0), process(30, "c", 3.0), process(40, "d", 4.0)});
    table.setSelectedPids({10, 20, 30});
    // Any selected row: all three, in the sampler's order whatever the table's sort.
    for (const std::int32_t clicked : {10, 20, 30}) {
        // Whichever selected row is clicked, the targets keep the order given to setProcesses, not
        // the order of the selection or of the table's sort.
        delete table.menuForRow(table.tableModel().rowOf(clicked));
        EXPECT_EQ(targets, (std::vector<std::int32_t>{10, 20, 30})) << clicked;
    }
    EXPECT_EQ(table.selectedPids(), (std::set<std::int32_t>{10, 20, 30}));
    // A row outside it becomes the selection before its menu opens: what the menu acts on is what shows.
    delete table.menuForRow(table.tableModel().rowOf(40));
    EXPECT_EQ(targets, std::vector<std::int32_t>{40});
    EXPECT_EQ(table.selectedPids(), std::set<std::int32_t>{40});
    table.setSelectedPids({10, 20, 30});

    // A process that ended leaves the selection; the others stay selected.
    table.setProcesses({process(30, "c", 3.0), process(10, "a", 1.0)});
    EXPECT_EQ(table.selectedPids(), (std::set<std::int32_t>{10, 30}));
    // After the update the rows were given as 30 then 10, so the targets follow that order.
    delete table.menuForRow(table.tableModel().rowOf(30));
    EXPECT_EQ(targets, (std::vector<std::int32_t>{30, 10}));
    // A clicked pid no longer listed opens no menu.
    EXPECT_TRUE(ProcessTableView::menuTargets(99, {}, {process(10, "a")}).empty());
    // Even when the selection holds pid 99, a click on a pid that no row lists gives no targets.
    EXPECT_TRUE(ProcessTableView::menuTargets(99, {10, 99}, {process(10, "a")}).empty());
}

// Reads pids top to bottom, which is the model's current sort order.
std::vector<std::int32_t> order(const ProcessTableModel& model)
{
    std::vector<std::int32_t> result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.push_back(model.processAt(row).pid);
    return result;
}

// Samples of five processes, busiest first: the order changes, one ends, one
// starts, and pid 30 passes to a new program.
std::vector<std::vector<ProcessSnapshot>> reorderingSamples()
{
    // The third sample drops pid 10 and adds pid 60; in the fourth, pid 30 has start ticks 900
    // instead of 100, so it is a new process that keeps the old pid.
    return {
        {process(10, "a", 5.0), process(20, "b", 4.0), process(30, "c", 3.0), process(40, "d", 2.0), process(50, "e", 1.0)},
        {process(10, "a", 1.0), process(20, "b", 4.0), process(30, "c", 6.0), process(40, "d", 2.0), process(50, "e", 7.0)},
        {process(20, "b", 4.0), process(30, "c", 0.5), process(40, "d", 9.0), process(50, "e", 7.0), process(60, "f", 3.0)},
        {process(20, "b", 8.0), process(30, "c2", 2.0, 1, 900), process(40, "d", 9.0), process(50, "e", 1.0),
         process(60, "f", 3.0)},
    };
}

// The expected orders are busiest first: in sample 1 the CPU figures 7, 6, 4, 2, 1 give 50, 30,
// 20, 40, 10; in sample 3, pid 30 at 2.0 sits between 60 at 3.0 and 50 at 1.0.
TEST(ProcessTableModel, SamplesUpdateRowsInPlaceKeyedByPidAndStartTime)
{
    ensureApplication();
    ProcessTableModel model;
    // The tester stops the test at the first inconsistent model signal, so every move, insert and
    // removal must be reported correctly.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Counting resets shows that every update went through row changes rather than a full rebuild.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto samples = reorderingSamples();
    model.setProcesses(samples[0]);
    // Persistent indexes are taken before the loop so they can show whether a row kept its
    // identity across samples.
    const QPersistentModelIndex b(model.index(model.rowOf(20), 0));
    const QPersistentModelIndex c(model.index(model.rowOf(30), 0));
    const QPersistentModelIndex a(model.index(model.rowOf(10), 0));
    const std::vector<std::vector<std::int32_t>> expected = {
        {10, 20, 30, 40, 50}, {50, 30, 20, 40, 10}, {40, 50, 20, 60, 30}, {40, 20, 60, 30, 50}};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        model.setProcesses(samples[i]);
        EXPECT_EQ(order(model), expected[i]) << i;
        ASSERT_TRUE(b.isValid()) << i;
        EXPECT_EQ(model.processAt(b.row()).pid, 20) << i;
        // a stays valid for samples 0 and 1 and is invalid from then on.
        EXPECT_EQ(a.isValid(), i < 2) << i; // pid 10 ended with the third sample
    }
    // The program now at pid 30 is another row: the old one's index is gone.
    EXPECT_FALSE(c.isValid());
    // By name ascending, "b", "c2", "d", "e", "f" gives 20, 30, 40, 50, 60, and b still follows
    // pid 20 after the sort.
    model.sort(ProcessTableModel::process, Qt::AscendingOrder);
    EXPECT_EQ(order(model), (std::vector<std::int32_t>{20, 30, 40, 50, 60}));
    EXPECT_EQ(model.processAt(b.row()).pid, 20);
    // Even clearing every row counts as row removals, so no reset is recorded.
    model.setProcesses({});
    EXPECT_EQ(resets.count(), 0);
}

// A real mouse click selects pid 20 and makes it current; after each sample both the selection and
// the current index must still be that process wherever its row has moved.
TEST(ProcessTableView, TheKeyboardMovesOnFromTheSelectedProcessAfterSamples)
{
    ensureApplication();
    ProcessTableView table;
    table.resize(700, 300);
    table.show();
    const auto samples = reorderingSamples();
    table.setProcesses(samples[0]);
    const int row = table.tableModel().rowOf(20);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(row, 0)).center());
    ASSERT_EQ(table.selectedPids(), std::set<std::int32_t>{20});
    for (std::size_t i = 1; i < samples.size(); ++i) {
        table.setProcesses(samples[i]);
        EXPECT_EQ(table.selectedPids(), std::set<std::int32_t>{20}) << i;
        EXPECT_EQ(table.tableModel().processAt(table.currentIndex().row()).pid, 20) << i;
    }
    // Busiest first the rows read 40, 20, 60, 30, 50: below 20 comes 60.
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.selectedPids(), std::set<std::int32_t>{60});
    // Shift+Down keeps 60 and adds the next row, pid 30.
    QTest::keyClick(&table, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(table.selectedPids(), (std::set<std::int32_t>{60, 30}));
    // Ctrl+click takes a row out of the selection.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      table.visualRect(table.model()->index(table.tableModel().rowOf(30), 0)).center());
    // Ctrl+click toggles pid 30 out of the selection and leaves 60 on its own.
    EXPECT_EQ(table.selectedPids(), std::set<std::int32_t>{60});
    saveScreenshot(table, QStringLiteral("ProcessTableView"));
}

} // namespace
