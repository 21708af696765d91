/*
 * Tests CPUView in two layers. The first layer checks its static rules on hand-built CPUSnapshot
 * values: busy share and tint, core and load texts, chart points, rounded card percents and
 * not-a-number handling. The second layer uses MonitorFixture to show a real view, drive its store
 * with samples() or pass(), and compare each widget's contents with those same static functions
 * applied to store->cpu(). The widget tests expect the store to sample only while a shown view is
 * subscribed. They also expect a new sample to refill the existing widgets rather than rebuild
 * them.
 */
#include "ui/screens/system/CPUView.h"

#include "ui/screens/system/MonitorFixture.h"

#include "analysis/PercentFormatter.h"
#include "app/QtText.h"
#include "ui/components/LiveAreaChart.h"
#include "ui/components/MetricCard.h"
#include "ui/components/TextStyle.h"
#include "ui/components/UsageBar.h"
#include "ui/screens/system/CoreBarChart.h"
#include "ui/screens/system/TopProcessesList.h"
#include "ui/screens/system/TopProcessesModel.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Only user, system and nice are set; every other field keeps its CPUSnapshot default, so a case
// that needs idle must assign it afterwards.
CPUSnapshot shares(double user, double system, double nice)
{
    CPUSnapshot cpu;
    cpu.user = user;
    cpu.system = system;
    cpu.nice = nice;
    return cpu;
}

TEST(CPUViewRules, TheBusyShareIsClampedAndTurnsRedOnlyAboveTheThreshold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        CPUSnapshot cpu;
        double busy;
        bool red;
    };
    // The busy share is user + system + nice, clamped to [0, 1]. For example, 0.5 + 0.35 + 0.001 =
    // 0.851 passes 0.85 and turns red, while exactly 0.85 does not. A sum of 0.6 + 0.5 = 1.1
    // clamps to 1.0, and a NaN or negative sum reads as 0.
    const Case cases[] = {
        {.cpu = shares(0.5, 0.35, 0), .busy = 0.85, .red = false},
        {.cpu = shares(0.5, 0.35, 0.001), .busy = 0.851, .red = true},
        {.cpu = shares(0.6, 0.5, 0), .busy = 1.0, .red = true},
        {.cpu = shares(0.1, 0.1, 0.2), .busy = 0.4, .red = false},
        {.cpu = shares(nan, 0.1, 0), .busy = 0.0, .red = false},
        {.cpu = shares(-0.2, 0, 0), .busy = 0.0, .red = false},
    };
    for (const Case& c : cases) {
        const double busy = CPUView::busyShare(c.cpu);
        EXPECT_NEAR(busy, c.busy, 1e-9);
        // The tint is taken from the computed share, not the case's expected value, so a wrong
        // clamp shows up in both checks; the streamed value labels which case failed.
        EXPECT_EQ(CPUView::busyTint(busy) == NamedColor::red, c.red) << c.busy;
    }
    // Each core bar uses the same 0.85 boundary, and a NaN core share falls back to the accent
    // color instead of red.
    EXPECT_EQ(CoreBarChart::tint(0.85), accentColor());
    EXPECT_EQ(CoreBarChart::tint(0.851), NamedColor::red);
    EXPECT_EQ(CoreBarChart::tint(nan), accentColor());
}

TEST(CPUViewRules, CoreAndLoadTexts)
{
    CPUSnapshot hybrid;
    hybrid.performanceCores = 8;
    hybrid.efficiencyCores = 4;
    hybrid.physicalCores = 12;
    CPUSnapshot physical;
    physical.performanceCores = 4;
    physical.physicalCores = 8;
    // With efficiency cores the text splits performance and efficiency. Without them it reports
    // physicalCores (8), not performanceCores (4). An empty snapshot gives an empty string.
    EXPECT_EQ(CPUView::coreDetail(hybrid), "8 performance · 4 efficiency");
    EXPECT_EQ(CPUView::coreDetail(physical), "8 physical");
    EXPECT_EQ(CPUView::coreDetail(CPUSnapshot{}), "");

    struct Case {
        std::vector<double> load;
        QString value;
        std::optional<QString> detail;
    };
    // The value is the first average with two decimals, or an em dash when there is none. The
    // detail exists only when all three averages are present, and 0.125 prints as 0.13.
    const Case cases[] = {
        {.load = {}, .value = "—", .detail = std::nullopt},
        {.load = {1.5}, .value = "1.50", .detail = std::nullopt},
        {.load = {1.5, 2.25}, .value = "1.50", .detail = std::nullopt},
        {.load = {0.5, 0.25, 0.125}, .value = "0.50", .detail = "1 min · 5 min 0.25 · 15 min 0.13"},
    };
    for (const Case& c : cases) {
        CPUSnapshot cpu;
        cpu.loadAverage = c.load;
        EXPECT_EQ(CPUView::loadValue(cpu), c.value);
        EXPECT_EQ(CPUView::loadDetail(cpu), c.detail);
    }

    ProcessSnapshot process;
    process.cpuPercent = 112.44;
    // One decimal place and no cap at 100, so a process across several cores reads 112.4%. An
    // empty cpuPercent reads "Restricted".
    EXPECT_EQ(CPUView::processValue(process), "112.4%");
    process.cpuPercent.reset();
    EXPECT_EQ(CPUView::processValue(process), "Restricted");
}

TEST(CPUViewRules, TwoPointsPerSampleSystemFirstWithNiceCountedAsUser)
{
    // There are 150 identical samples with shares 0.2 user, 0.1 system and 0.05 nice, dated 0 to
    // 149.
    std::vector<CPUSnapshot> history(150);
    for (std::size_t i = 0; i < history.size(); ++i) {
        history[i] = shares(0.2, 0.1, 0.05);
        history[i].date = static_cast<double>(i);
    }
    const auto points = CPUView::points(history);
    // There are two points per sample, 150 × 2 = 300. System comes first at 0.1, then User at 0.2
    // + 0.05 = 0.25, and the last point carries the last sample's date, 149.
    ASSERT_EQ(points.size(), 300u);
    EXPECT_EQ(points[0].series, "System");
    EXPECT_DOUBLE_EQ(points[0].value, 0.1);
    EXPECT_EQ(points[1].series, "User");
    EXPECT_DOUBLE_EQ(points[1].value, 0.25);
    EXPECT_DOUBLE_EQ(points[299].date, 149.0);
    EXPECT_TRUE(CPUView::points({}).empty());
}

TEST(CPUViewRules, TheCardsAddUpToAHundred)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* description;
        double user, system, nice, idle;
        std::optional<std::array<int, 3>> percents;
    };
    // The expected triples are user (with nice), system and idle as whole percents summing to 100.
    // Floors of 59.6/19.3/21.1 give 99, and the missing point goes to user, the largest remainder
    // (0.6). Thirds floor to 33 each, and the spare point goes to user. Shares of 0.6 and 0.5 are
    // divided by their 1.1 sum: 54.5 and 45.5 become 55 and 45. All zeros, or any NaN, give no
    // percents.
    const Case cases[] = {
        {.description = "rounded alone they would make 99",
         .user = 0.596,
         .system = 0.193,
         .nice = 0,
         .idle = 0.211,
         .percents = std::array{60, 19, 21}},
        {.description = "nice counts as user",
         .user = 0.40,
         .system = 0.10,
         .nice = 0.20,
         .idle = 0.30,
         .percents = std::array{60, 10, 30}},
        {.description = "a third each",
         .user = 1.0 / 3,
         .system = 1.0 / 3,
         .nice = 0,
         .idle = 1.0 / 3,
         .percents = std::array{34, 33, 33}},
        {.description = "all idle", .user = 0, .system = 0, .nice = 0, .idle = 1, .percents = std::array{0, 0, 100}},
        {.description = "shares above one are taken as parts",
         .user = 0.6,
         .system = 0.5,
         .nice = 0,
         .idle = 0,
         .percents = std::array{55, 45, 0}},
        {.description = "nothing measured", .user = 0, .system = 0, .nice = 0, .idle = 0, .percents = std::nullopt},
        {.description = "not a number", .user = nan, .system = 0.1, .nice = 0, .idle = 0.9, .percents = std::nullopt},
    };
    for (const Case& c : cases) {
        CPUSnapshot cpu = shares(c.user, c.system, c.nice);
        cpu.idle = c.idle;
        EXPECT_EQ(CPUView::shownPercents(cpu), c.percents) << c.description;
    }
}

TEST(CPUViewRules, AShareThatIsNotANumberReadsAsMissing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* description;
        double user, system, nice;
        QString overall;
    };
    // The overall text is the sum of the first two shown percents, 60 + 19 = 79%. A NaN or
    // infinite share gives an em dash rather than a number.
    const Case cases[] = {
        {.description = "the two cards' sum",
         .user = 0.596,
         .system = 0.193,
         .nice = 0,
         .overall = QStringLiteral("79%")},
        {.description = "nothing measured", .user = 0, .system = 0, .nice = 0, .overall = QStringLiteral("0%")},
        {.description = "user not a number",
         .user = nan,
         .system = 0.1,
         .nice = 0,
         .overall = QStringLiteral("\u2014")},
        {.description = "system infinite",
         .user = 0.1,
         .system = std::numeric_limits<double>::infinity(),
         .nice = 0,
         .overall = QStringLiteral("\u2014")},
    };
    for (const Case& c : cases) {
        CPUSnapshot cpu = shares(c.user, c.system, c.nice);
        // Idle is the remainder so the four shares total one. That is why "nothing measured" here
        // still has idle = 1 and reads 0% rather than a dash.
        cpu.idle = 1 - c.user - c.system - c.nice;
        EXPECT_EQ(CPUView::overallText(cpu), c.overall) << c.description;
    }
    ProcessSnapshot process;
    process.cpuPercent = nan;
    // A NaN process figure reads as an em dash, unlike an absent one, which reads "Restricted".
    EXPECT_EQ(CPUView::processValue(process), QStringLiteral("\u2014"));
    process.cpuPercent = 12.34;
    EXPECT_EQ(CPUView::processValue(process), QStringLiteral("12.3%"));
}

class CPUViewTest : public MonitorFixture {
protected:
    // The cards' values, in order.
    static QStringList cardValues(const QWidget& view)
    {
        QStringList values;
        // The test of every tick indexes these values as user, system and idle, so it depends on
        // findChildren returning the cards in that order.
        for (const MetricCard* card : view.findChildren<MetricCard*>()) values << card->shownValue();
        return values;
    }
};

TEST_F(CPUViewTest, SamplesOnlyWhileShownAndFillsFromTheStore)
{
    {
        // Constructing the view neither starts sampling nor leaves the placeholder; only showing
        // it subscribes to the store.
        CPUView view(*store);
        EXPECT_TRUE(view.showsPlaceholder());
        EXPECT_FALSE(store->isSampling());
        view.resize(900, 1400);
        view.show();
        EXPECT_TRUE(view.isSubscribed());
        EXPECT_TRUE(store->isSampling());
        samples(8);
        ASSERT_TRUE(store->cpu());
        EXPECT_FALSE(view.showsPlaceholder());

        const CPUSnapshot& cpu = *store->cpu();
        const auto shown = CPUView::shownPercents(cpu);
        ASSERT_TRUE(shown);
        // The overall label must equal the user plus system card percents, so it always agrees
        // with the cards beside it.
        EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("overallPercent"))->text(),
                  QString::number((*shown)[0] + (*shown)[1]) + "%");
        EXPECT_DOUBLE_EQ(view.findChild<UsageBar*>(QStringLiteral("overallBar"))->fraction(), CPUView::busyShare(cpu));
        // The history chart holds two points, System and User, per stored sample.
        EXPECT_EQ(view.findChild<LiveAreaChart*>(QStringLiteral("historyChart"))->points().size(), 2 * store->cpuHistory().size());
        EXPECT_EQ(view.findChild<CoreBarChart*>()->shares(), cpu.perCore);
        EXPECT_EQ(view.findChildren<MetricCard*>().size(), 5);

        // The busiest ten, in the store's ranking.
        const auto* list = view.findChild<TopProcessesList*>();
        // The list keeps ten processes in the store's order, whose first and last pids come from
        // the fixture's data.
        ASSERT_EQ(list->processes().size(), 10u);
        EXPECT_EQ(list->processes().front().pid, 14);
        EXPECT_EQ(list->processes().back().pid, 5);
        saveScreenshot(view, QStringLiteral("cpu-view"));

        // Hiding unsubscribes, which stops the store; showing again restarts it without building a
        // new view.
        view.hide();
        EXPECT_FALSE(view.isSubscribed());
        EXPECT_FALSE(store->isSampling());
        view.show();
        EXPECT_TRUE(store->isSampling());
    }
    // Destroyed while shown: the store stops too.
    EXPECT_FALSE(store->isSampling());
}

TEST_F(CPUViewTest, WithoutASampleOnlyTheWaitingTextShows)
{
    // No samples are taken, so the store has no snapshot and everything but the waiting text stays
    // hidden.
    CPUView view(*store);
    view.resize(900, 1400);
    view.show();
    EXPECT_TRUE(view.showsPlaceholder());
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("waitingText"))->isVisible());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("waitingText"))->text(), "Measuring CPU usage…");
    EXPECT_FALSE(view.findChild<LiveAreaChart*>(QStringLiteral("historyChart"))->isVisible());
    for (const MetricCard* card : view.findChildren<MetricCard*>()) EXPECT_FALSE(card->isVisible());
}

// Nice, I/O wait, interrupt and steal time as /proc/stat gives them: what the cards show adds up.
TEST_F(CPUViewTest, TheCardsAccountForEveryTick)
{
    CPUView view(*store);
    view.resize(900, 1400);
    view.show();
    // Columns: user nice system idle iowait irq softirq steal guest guest_nice.
    const auto writeStat = [&](const std::string& cpu0, const std::string& cpu1) {
        // The aggregate cpu line is all zeros, so the expected figures below are sums over the
        // cpu0 and cpu1 lines.
        proc.write("proc/stat", "cpu  0 0 0 0 0 0 0 0 0 0\ncpu0 " + cpu0 + "\ncpu1 " + cpu1 + "\nbtime 1700000000\n");
    };
    writeStat("100 0 50 800 0 0 0 0 0 0", "100 0 50 800 0 0 0 0 0 0");
    // The first pass only sets a baseline; the percentages come from the tick differences between
    // two passes.
    pass();
    // +59 user +44 nice +20 system +77 idle; +40 user +38 system +40 iowait +20 irq +10 softirq +52 steal
    writeStat("159 44 70 877 0 0 0 0 0 0", "140 0 88 800 40 20 10 52 0 0");
    pass();
    ASSERT_TRUE(store->cpu());
    const QStringList values = cardValues(view);
    ASSERT_GE(values.size(), 3);
    // Out of 400 ticks, user with nice is 59 + 44 + 40 = 143 (35.75%), and system, irq, softirq
    // and steal are 20 + 38 + 20 + 10 + 52 = 140 (35%). Idle with iowait is 77 + 40 = 117
    // (29.25%). Floors give 35 + 35 + 29 = 99, so the extra point goes to user's 0.75 remainder,
    // making 36, and the overall figure is 36 + 35 = 71%.
    EXPECT_EQ(values[0], "36%") << "user with nice: 143 of 400 ticks";
    EXPECT_EQ(values[1], "35%") << "kernel, interrupts and steal: 140 of 400";
    EXPECT_EQ(values[2], "29%") << "idle and I/O wait: 117 of 400";
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("overallPercent"))->text(), "71%");
}

// A sample sets new figures in the same widgets: nothing a person holds (focus,
// scroll position, a line of the list) is taken away.
TEST_F(CPUViewTest, SamplesUpdateTheSameWidgets)
{
    CPUView view(*store);
    view.resize(720, 480);
    view.show();
    samples(2);
    ASSERT_TRUE(store->cpu());
    // The pending layout is settled before the widget list and scroll range are recorded, so later
    // comparisons are against the final state.
    QApplication::processEvents();
    std::vector<QPointer<QWidget>> before;
    // QPointer becomes null if its widget is deleted, which is how a rebuilt widget is detected
    // after the samples.
    for (QWidget* widget : view.findChildren<QWidget*>()) before.emplace_back(widget);
    auto* scroll = view.findChild<QScrollArea*>();
    scroll->setFocus();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    const auto* list = view.findChild<TopProcessesList*>();
    // The tester watches every signal the model emits during the next samples and aborts the test
    // at the first inconsistent change.
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A persistent index follows row moves and removals, so after resampling it still points at
    // the row of the same process if the model only moved or updated rows.
    const QPersistentModelIndex busiest = list->model()->index(0, 0);
    const std::int32_t busiestPID = list->processes().front().pid;

    samples(5);
    QApplication::processEvents();
    for (const auto& widget : before) EXPECT_FALSE(widget.isNull()) << "a widget was deleted by a sample";
    EXPECT_EQ(view.findChildren<QWidget*>().size(), before.size()) << "a sample built new widgets";
    EXPECT_EQ(QApplication::focusWidget(), scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);
    ASSERT_TRUE(busiest.isValid());
    EXPECT_EQ(list->model()->rowAt(busiest.row()).process.pid, busiestPID);
    EXPECT_EQ(view.findChild<LiveAreaChart*>(QStringLiteral("historyChart"))->points().size(), 2 * store->cpuHistory().size());
    saveAtBothSizes(view, QStringLiteral("cpu-view"));
}

} // namespace
