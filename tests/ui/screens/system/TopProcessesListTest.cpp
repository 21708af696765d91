/*
 * Checks the top-processes list: how it ranks snapshots by a key, its empty-state label, how it
 * lays out each line's icon, name, pid and value, and how its model follows processes across
 * samples. Tests build ProcessSnapshot values with process(), sometimes adding startTicks. They
 * then drive the widget through setProcesses or call the static top and lineGeometry helpers
 * directly. Widget tests call ensureApplication first because they create Qt widgets.
 */
#include "ui/screens/system/TopProcessesList.h"

#include "ui/support/UiTestSupport.h"
#include "ui/screens/system/TopProcessesModel.h"
#include "ui/screens/system/ProcessTestSupport.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

namespace {

// Derives the name from the pid, so pid 3 becomes "process3" and rows can be checked by name.
ProcessSnapshot process(std::int32_t pid, std::optional<double> cpu)
{
    ProcessSnapshot p;
    p.pid = pid;
    p.name = "process" + std::to_string(pid);
    p.cpuPercent = cpu;
    return p;
}

TEST(TopProcessesListTest, RanksByKeyKeepingTiesInOrderAndUnreadableLast)
{
    // Ranks by cpuSortKey; the cases show an unreadable (nullopt) CPU sorting after 0.0, and equal
    // keys keeping their input order.
    const auto byCPU = [](const ProcessSnapshot& p) { return p.cpuSortKey(); };
    struct Case {
        std::vector<ProcessSnapshot> processes;
        std::vector<std::int32_t> expected;
    };
    std::vector<ProcessSnapshot> many;
    // Twelve processes whose CPU equals their pid; the expected result holds only the ten highest,
    // 12 down to 3, so top keeps at most ten.
    for (int pid = 1; pid <= 12; ++pid) many.push_back(process(pid, pid));
    const Case cases[] = {
        {.processes = {}, .expected = {}},
        {.processes = {process(1, std::nullopt), process(2, 0.0), process(3, 5.0)}, .expected = {3, 2, 1}},
        {.processes = {process(1, 7.0), process(2, 9.0), process(3, 7.0), process(4, 7.0)}, .expected = {2, 1, 3, 4}},
        {.processes = {process(1, std::nullopt), process(2, std::nullopt)}, .expected = {1, 2}},
        {.processes = many, .expected = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(pids(TopProcessesList::top(c.processes, byCPU)), c.expected);
}

TEST(TopProcessesListTest, AnEmptyListSaysItIsCollecting)
{
    ensureApplication();
    // Label and icon callbacks return nothing here, since only the empty state is checked.
    TopProcessesList list({}, [](const ProcessSnapshot&) { return QString(); }, [](const ProcessSnapshot&) { return QIcon(); });
    const auto* empty = list.findChild<QLabel*>(QStringLiteral("emptyProcesses"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("Collecting process data…"));
    EXPECT_FALSE(empty->isHidden());
    EXPECT_TRUE(list.view()->isHidden());

    // A sample with one process hides the label and shows the view; an empty sample brings the
    // label back.
    list.setProcesses({process(1, 3.0)});
    EXPECT_TRUE(empty->isHidden());
    EXPECT_FALSE(list.view()->isHidden());
    list.setProcesses({});
    EXPECT_FALSE(empty->isHidden()) << "back to collecting when a sample has none";
}

// A line of 300 pixels with a 16-pixel icon and 6 pixels between parts.
TEST(TopProcessesListTest, TheValueStaysWholeAndTheNameGivesWayFirst)
{
    // Worked numbers: the 16-pixel icon is centred, (20 − 16) / 2 = 2, and the name starts at 10 +
    // 16 + 6 = 32; a 60-wide value is right-aligned to end at 310, so it starts at 250. With a
    // long name, the pid must end by 250 − 6 = 244, so it starts at 194, leaving the name 194 − 6
    // − 32 = 156 pixels.
    const QRect line(10, 0, 300, 20);
    struct Case {
        const char* description;
        int name, pid, value;
        QRect nameRect, pidRect, valueRect;
    };
    const Case cases[] = {
        {.description = "everything fits",
         .name = 100,
         .pid = 50,
         .value = 60,
         .nameRect = {32, 0, 100, 20},
         .pidRect = {138, 0, 50, 20},
         .valueRect = {250, 0, 60, 20}},
        {.description = "a long name is shortened",
         .name = 400,
         .pid = 50,
         .value = 60,
         .nameRect = {32, 0, 156, 20},
         .pidRect = {194, 0, 50, 20},
         .valueRect = {250, 0, 60, 20}},
        {.description = "a wide value takes the name's room",
         .name = 100,
         .pid = 50,
         .value = 240,
         .nameRect = {32, 0, 0, 20},
         .pidRect = {32, 0, 32, 20},
         .valueRect = {70, 0, 240, 20}},
        {.description = "no room at all but the value",
         .name = 100,
         .pid = 50,
         .value = 290,
         .nameRect = {32, 0, 0, 20},
         .pidRect = {32, 0, 0, 20},
         .valueRect = {32, 0, 278, 20}},
    };
    // A 290-wide value would start at 20, left of the name's start, so it is clamped to 32 with
    // width 278, and name and pid shrink to zero width at 32.
    for (const Case& c : cases) {
        const auto geometry = TopProcessesList::lineGeometry(line, c.name, c.pid, c.value);
        EXPECT_EQ(geometry.icon, QRect(10, 2, 16, 16)) << c.description;
        EXPECT_EQ(geometry.name, c.nameRect) << c.description;
        EXPECT_EQ(geometry.pid, c.pidRect) << c.description;
        EXPECT_EQ(geometry.value, c.valueRect) << c.description;
        EXPECT_LE(geometry.value.right(), line.right()) << c.description;
        EXPECT_LE(geometry.pid.right(), geometry.value.left()) << c.description;
    }
}

// New samples move, add and drop lines by process (pid and start time), never by rank.
TEST(TopProcessesListTest, LinesFollowTheirProcessFromSampleToSample)
{
    ensureApplication();
    TopProcessesList list({}, [](const ProcessSnapshot& p) { return QString::number(p.cpuPercent.value_or(-1)); },
                          [](const ProcessSnapshot&) { return QIcon(); });
    // Fatal mode stops the test at the first model-consistency violation raised by the updates
    // below.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    int resets = 0;
    // Counting resets shows that new samples arrive as row moves, inserts and removals rather than
    // a full model reset.
    QObject::connect(list.model(), &QAbstractItemModel::modelReset, [&] { ++resets; });

    auto started = [](std::int32_t pid, double cpu, std::uint64_t start) {
        auto p = process(pid, cpu);
        p.startTicks = start;
        return p;
    };
    list.setProcesses({started(1, 9, 100), started(2, 5, 100), started(3, 1, 100)});
    // A persistent index on pid 2's row, row 1 with value "5", follows that process across
    // updates.
    const QPersistentModelIndex second = list.model()->index(1, 0);
    EXPECT_EQ(QModelIndex(second).siblingAtColumn(TopProcessesModel::valueColumn).data().toString(), "5");

    // Pid 3 drops out, pid 4 is new, and pid 2 now ranks first.
    list.setProcesses({started(2, 12, 100), started(1, 9, 100), started(4, 2, 100)});
    ASSERT_TRUE(second.isValid());
    EXPECT_EQ(second.row(), 0) << "pid 2 moved up with its line";
    EXPECT_EQ(QModelIndex(second).siblingAtColumn(TopProcessesModel::valueColumn).data().toString(), "12");
    EXPECT_EQ(pids(list.processes()), (std::vector<std::int32_t>{2, 1, 4}));

    // The same pid started anew is another process: its old line goes.
    list.setProcesses({started(2, 12, 900), started(1, 9, 100)});
    // Start ticks 900 differ from the earlier 100, so pid 2's old line is removed and its
    // persistent index invalidated, while a new row keyed by pid and start ticks appears at row 0.
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(list.model()->rowOfKey({.pid = 2, .startTicks = 900}), 0);
    EXPECT_EQ(resets, 0);

    // The pid column shows "PID " plus the number, and column 0 shows the name; lines are not
    // selectable.
    EXPECT_EQ(list.model()->index(0, TopProcessesModel::pidColumn).data().toString(), "PID 2");
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), "process2");
    EXPECT_EQ(list.model()->flags(list.model()->index(0, 0)) & Qt::ItemIsSelectable, Qt::NoItemFlags);
}

TEST(TopProcessesListTest, ALongNameStaysOnOneLine)
{
    ensureApplication();
    auto longName = process(412, 112.4);
    longName.name = std::string(200, 'x');
    TopProcessesList list({longName, process(7, std::nullopt)},
                          [](const ProcessSnapshot& p) { return p.cpuPercent ? QStringLiteral("112.4%") : QStringLiteral("Restricted"); },
                          [](const ProcessSnapshot&) { return QIcon(); });
    // processEvents lets layout run so that the line and view sizes are measured after showing.
    list.resize(360, list.sizeHint().height());
    list.show();
    QApplication::processEvents();
    const QListView* view = list.view();
    const int lineHeight = view->visualRect(list.model()->index(0, 0)).height();
    // A 200-character name must not wrap: a line stays within one font line plus rowSpacing plus 2
    // pixels.
    EXPECT_LE(lineHeight, view->fontMetrics().height() + TopProcessesList::rowSpacing + 2);
    EXPECT_EQ(view->height(), 2 * lineHeight) << "every line shows, with no scrolling";
    saveScreenshot(list, QStringLiteral("top-processes-long-name"));
}

} // namespace
