/*
 * Tests the chart building blocks: how LiveAreaChart stacks series into layers, repairs unusable
 * value ranges, decides when to animate and splits samples into runs at gaps; how ChartPlot maps
 * values to positions and draws curves that do not overshoot; and how StorageTrendChart picks a
 * value range from zero with distinct byte marks. Static functions are checked against worked
 * cases, while widgets are built after ensureApplication and saved as screenshots. The helpers
 * make repeatable data: memorySamples gives three series sampled once a second, history gives
 * volume usage points 4.5 days apart, and memoryColors names the series and their stacking order.
 */
#include "ui/components/ChartAxis.h"
#include "ui/components/ChartPlot.h"
#include "ui/components/LiveAreaChart.h"
#include "ui/components/StorageTrendChart.h"

#include "analysis/ByteFormatter.h"
#include "ui/support/UiTestSupport.h"
#include "ui/components/TextStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double start = 1'700'000'000;

// byteLabel may give no label; an empty string stands in so the function fits the chart's label
// callback.
QString bytesText(double value)
{
    return ChartAxis::byteLabel(value).value_or(QString());
}

// A minute of memory samples, one a second: three series that wander a little.
std::vector<ChartPoint> memorySamples(int count, double from = start)
{
    std::vector<ChartPoint> points;
    for (int i = 0; i < count; ++i) {
        const double t = from + i;
        // App swings with a sine and rises slowly, Wired swings with a cosine, and Compressed
        // steps up by 0.6e9 after the 30th sample.
        points.push_back({.date = t, .value = 6.2e9 + 0.8e9 * std::sin(i / 9.0) + 0.02e9 * i, .series = "App"});
        points.push_back({.date = t, .value = 2.1e9 + 0.15e9 * std::cos(i / 5.0), .series = "Wired"});
        points.push_back({.date = t, .value = 1.3e9 + (i > 30 ? 0.6e9 : 0.0), .series = "Compressed"});
    }
    return points;
}

// Besides colours, the table's order sets the stacking: App at the bottom, then Wired, then
// Compressed.
const LiveAreaChart::SeriesColors memoryColors{
    {"App", NamedColor::blue}, {"Wired", NamedColor::orange}, {"Compressed", NamedColor::purple}};

// Used space cycles through eight values by i % 8, the total stays fixed, and the scanned bytes
// sit 40 GB below the used space.
std::vector<StorageHistoryPoint> history(int count)
{
    std::vector<StorageHistoryPoint> points;
    const std::int64_t used[] = {351'200'000'000, 356'900'000'000, 362'400'000'000, 359'800'000'000,
                                 371'300'000'000, 384'700'000'000, 380'100'000'000, 392'600'000'000};
    for (int i = 0; i < count; ++i)
        points.push_back({.id = i + 1,
                          .date = start + i * 4.5 * 86400,
                          .volumeTotal = 994'662'584'320,
                          .volumeUsed = used[i % 8],
                          .scannedBytes = used[i % 8] - 40'000'000'000});
    return points;
}

} // namespace

TEST(LiveAreaChart, StacksSeriesInTheOrderOfTheColourTable)
{
    const std::vector<ChartPoint> points{
        {.date = start + 1, .value = 5, .series = "System"},
        {.date = start, .value = 10, .series = "User"},
        {.date = start, .value = 3, .series = "System"},
        // System has no sample at +2
        {.date = start + 1, .value = 20, .series = "User"},
        {.date = start + 2, .value = 7, .series = "User"},
        // one series twice at one instant adds up
        {.date = start, .value = 1, .series = "Other"},
        {.date = start, .value = 2, .series = "User"},
    };
    // Worked stack: at start, User is 10 + 2 = 12 (0..12), System's 3 sits on it (12..15) and
    // Other's 1 on top (15..16); at +1, User 20 and System 20..25; at +2 only User's 7, since
    // System has no sample there and its layer simply ends.
    const auto layers = LiveAreaChart::stack(points, {{"User", NamedColor::blue}, {"System", NamedColor::red}});
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].series, "User");
    EXPECT_EQ(layers[0].samples,
              (std::vector<LiveAreaChart::Sample>{{.date = start, .lower = 0, .upper = 12},
                                                  {.date = start + 1, .lower = 0, .upper = 20},
                                                  {.date = start + 2, .lower = 0, .upper = 7}}));
    EXPECT_EQ(layers[1].series, "System");
    EXPECT_EQ(layers[1].color, NamedColor::red);
    EXPECT_EQ(layers[1].samples,
              (std::vector<LiveAreaChart::Sample>{{.date = start, .lower = 12, .upper = 15},
                                                  {.date = start + 1, .lower = 20, .upper = 25}}));
    // A series the table does not name goes on top, in a neutral colour.
    EXPECT_EQ(layers[2].series, "Other");
    EXPECT_EQ(layers[2].samples, (std::vector<LiveAreaChart::Sample>{{.date = start, .lower = 15, .upper = 16}}));

    EXPECT_TRUE(LiveAreaChart::stack({}, memoryColors).empty());
}

TEST(LiveAreaChart, UnusableValueRangesBecomeUsable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        ChartPlot::Domain given, used;
    };
    // Finite bounds with lower below upper are kept, negatives included; equal bounds widen by one
    // (0..0 → 0..1), an inverted range keeps its lower bound (5..2 → 5..6), and an infinite or NaN
    // bound falls back to 0..1.
    const Case cases[] = {
        {.given = {.lower = 0, .upper = 100}, .used = {.lower = 0, .upper = 100}},
        {.given = {.lower = 0, .upper = 0}, .used = {.lower = 0, .upper = 1}},
        {.given = {.lower = 5, .upper = 2}, .used = {.lower = 5, .upper = 6}},
        {.given = {.lower = 0, .upper = inf}, .used = {.lower = 0, .upper = 1}},
        {.given = {.lower = nan, .upper = 3}, .used = {.lower = 0, .upper = 1}},
        {.given = {.lower = -1, .upper = 1}, .used = {.lower = -1, .upper = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.given.lower << "..." << c.given.upper);
        EXPECT_EQ(LiveAreaChart::usableDomain(c.given), c.used);
    }
    // A single value or an empty range lands in the middle instead of dividing by zero.
    EXPECT_DOUBLE_EQ(ChartPlot::position(7, {.lower = 3, .upper = 3}, 0, 100), 50);
    // A reversed target range maps 7 of 0..10 onto 100..0 as 100 − 70 = 30, as a y axis needs.
    EXPECT_DOUBLE_EQ(ChartPlot::position(7, {.lower = 0, .upper = 10}, 100, 0), 30);
    EXPECT_DOUBLE_EQ(ChartPlot::position(std::nan(""), {.lower = 0, .upper = 10}, 0, 100), 50);
}

TEST(LiveAreaChart, AnimatesOnlyWhenTheNumberOfPointsChanges)
{
    ensureApplication();
    // 150 samples, then the same count shifted by one second: the window slides without animating.
    LiveAreaChart chart(memorySamples(150), memoryColors, {.lower = 0, .upper = 16e9}, bytesText);
    EXPECT_FALSE(chart.isAnimating());
    // A full window: the oldest sample drops out as a new one arrives.
    chart.setPoints(memorySamples(150, start + 1));
    EXPECT_FALSE(chart.isAnimating());
    // One sample fewer changes the count and starts an animation; waitUntil then lets it finish.
    chart.setPoints(memorySamples(149, start + 2));
    EXPECT_TRUE(chart.isAnimating());
    waitUntil([&] { return !chart.isAnimating(); });
    EXPECT_FALSE(chart.isAnimating());
}

TEST(LiveAreaChart, AGapInTheSamplesBreaksTheArea)
{
    using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
    // Each run is a half-open range of sample indices [begin, end) joined into one area.
    const struct {
        std::vector<double> dates;
        Runs runs;
    } cases[] = {
        {.dates = {}, .runs = {}},
        {.dates = {10}, .runs = {{0, 1}}},
        {.dates = {10, 12, 14, 16}, .runs = {{0, 4}}},
        // The timer's jitter is no gap.
        {.dates = {10, 12.2, 14.1, 16.4, 18}, .runs = {{0, 5}}},
        // A skipped sample, then a suspend of an hour.
        {.dates = {10, 12, 14, 18, 20, 3620, 3622, 3624}, .runs = {{0, 3}, {3, 5}, {5, 8}}},
        // A gap right after the first sample leaves it alone.
        {.dates = {10, 100, 102, 104}, .runs = {{0, 1}, {1, 4}}},
        // Two samples only: their one step is the usual one.
        {.dates = {10, 500}, .runs = {{0, 2}}},
    };
    for (const auto& c : cases) EXPECT_EQ(LiveAreaChart::runs(c.dates), c.runs) << c.dates.size();

    // The sampling interval changed in the settings, either way: the slower samples still
    // join up, while most steps of the history are the faster ones.
    for (const auto& [before, after] : {std::pair{1.0, 5.0}, std::pair{5.0, 1.0}}) {
        std::vector<double> changed;
        double moment = 0;
        // 100 samples at the first interval, then 30 at the second, with no gap between them.
        for (int i = 0; i < 100; ++i, moment += before) changed.push_back(moment);
        for (int i = 0; i < 30; ++i, moment += after) changed.push_back(moment);
        EXPECT_EQ(LiveAreaChart::runs(changed), (Runs{{0, changed.size()}})) << before << " to " << after;
        // A suspend in the slower part is still a gap.
        changed.push_back(changed.back() + 3600);
        changed.push_back(changed.back() + after);
        changed.push_back(changed.back() + after);
        EXPECT_EQ(LiveAreaChart::runs(changed), (Runs{{0, 130}, {130, 133}})) << before << " to " << after;
    }

    // Drawn: nothing in the middle of the gap, the area on both sides of it.
    ensureApplication();
    std::vector<ChartPoint> points;
    // Two bursts of ten samples 2 seconds apart, their starts 200 seconds apart, leave a gap
    // across the middle of the plot.
    for (int i = 0; i < 10; ++i)
        points.push_back({.date = start + 2 * i, .value = 80, .series = "User"});
    for (int i = 0; i < 10; ++i)
        points.push_back({.date = start + 200 + 2 * i, .value = 80, .series = "User"});
    LiveAreaChart chart(points, {{"User", NamedColor::blue}}, {.lower = 0, .upper = 100},
                        [](double v) { return QString::number(v); });
    chart.resize(560, 220);
    const QImage picture = chart.grab().toImage();
    saveScreenshot(chart, QStringLiteral("live-chart-gap"));
    // A pixel at mid-height counts as blue when its blue exceeds its red by more than 60; at value
    // 80 of 100 the area covers mid-height wherever it is drawn.
    const auto blue = [&](double fraction) {
        const QColor pixel = picture.pixelColor(static_cast<int>(picture.width() * fraction), picture.height() / 2);
        return pixel.blue() > pixel.red() + 60;
    };
    EXPECT_TRUE(blue(0.03));
    EXPECT_FALSE(blue(0.5));
    EXPECT_TRUE(blue(0.95));
}

TEST(ChartPlot, CurvesStayWithinTheirPoints)
{
    // No points give an empty path, and a single point a path of one element.
    EXPECT_TRUE(ChartPlot::monotoneCurve({}).isEmpty());
    EXPECT_EQ(ChartPlot::monotoneCurve({{4, 5}}).elementCount(), 1);
    struct Case {
        std::vector<QPointF> points;
    };
    // Each curve's bounding box must stay within the lowest and highest y of its points, within
    // 1e-9, for a plateau, sharp swings and a vertical step at one x.
    const Case cases[] = {
        {.points = {{0, 0}, {10, 100}, {20, 100}, {30, 0}}},
        {.points = {{0, 50}, {1, 0}, {50, 100}, {51, 0}}},
        {.points = {{0, 10}, {10, 10}, {10, 80}, {20, 80}}},   // two points at one x
    };
    for (const Case& c : cases) {
        const QRectF bounds = ChartPlot::monotoneCurve(c.points).boundingRect();
        double low = INFINITY, high = -INFINITY;
        for (const QPointF& p : c.points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        EXPECT_GE(bounds.top(), low - 1e-9);
        EXPECT_LE(bounds.bottom(), high + 1e-9);
    }
}

TEST(StorageTrendChart, ValueAxisStartsAtZeroWithDistinctByteLabels)
{
    struct Case {
        std::vector<std::int64_t> used;
        ChartPlot::Domain domain;
        std::vector<const char*> labels;
    };
    // The range starts at zero and its top rounds up to a mark step: 392.6 GB → 400 GB in 100 GB
    // marks, 999.98 GB → 1 TB in 250 GB marks, 7 bytes → 8 in steps of 2; no history or only zeros
    // give 0..1.
    const Case cases[] = {
        {.used = {}, .domain = {.lower = 0, .upper = 1}, .labels = {"0 bytes", "1 byte"}},
        {.used = {0, 0}, .domain = {.lower = 0, .upper = 1}, .labels = {"0 bytes", "1 byte"}},
        {.used = {392'600'000'000},
         .domain = {.lower = 0, .upper = 400e9},
         .labels = {"0 bytes", "100.0 GB", "200.0 GB", "300.0 GB", "400.0 GB"}},
        {.used = {351'200'000'000, 392'600'000'000},
         .domain = {.lower = 0, .upper = 400e9},
         .labels = {"0 bytes", "100.0 GB", "200.0 GB", "300.0 GB", "400.0 GB"}},
        {.used = {999'980'000'000},
         .domain = {.lower = 0, .upper = 1e12},
         .labels = {"0 bytes", "250.0 GB", "500.0 GB", "750.0 GB", "1.00 TB"}},
        {.used = {7},
         .domain = {.lower = 0, .upper = 8},
         .labels = {"0 bytes", "2 bytes", "4 bytes", "6 bytes", "8 bytes"}},
        {.used = {std::numeric_limits<std::int64_t>::max()}, .domain = {.lower = 0, .upper = 1e19}, .labels = {}},
    };
    for (const Case& c : cases) {
        std::vector<StorageHistoryPoint> points;
        for (std::int64_t used : c.used)
            points.push_back({.id = 1, .date = start, .volumeTotal = 0, .volumeUsed = used, .scannedBytes = 0});
        const ChartPlot::Domain domain = StorageTrendChart::valueDomain(points);
        SCOPED_TRACE(domain.upper);
        EXPECT_DOUBLE_EQ(domain.lower, c.domain.lower);
        EXPECT_DOUBLE_EQ(domain.upper, c.domain.upper);
        std::vector<QString> labels, expected;
        for (const auto& mark : StorageTrendChart::valueMarks(domain))
            labels.push_back(mark.label);
        for (const char* label : c.labels)
            expected.push_back(QString::fromUtf8(label));
        if (domain.upper < 1e19)
            EXPECT_EQ(labels, expected);
        else   // beyond 2^63 a mark has no count and no label
            EXPECT_EQ(labels.size(), 4u);
    }
}

TEST(StorageTrendChart, PicturesWithHistoryOnePointAndNone)
{
    ensureApplication();
    // Eight points, one point and none, each drawn at 520 by 160.
    for (int count : {8, 1, 0}) {
        StorageTrendChart chart(history(count));
        chart.resize(520, 160);
        saveScreenshot(chart, QStringLiteral("trend-chart-%1").arg(count));
    }
    // setHistory replaces the empty history, and the chart is then drawn at a narrower 240.
    StorageTrendChart chart({});
    chart.setHistory(history(8));
    EXPECT_EQ(chart.history().size(), 8u);
    chart.resize(240, 160);
    saveScreenshot(chart, QStringLiteral("trend-chart-8-narrow"));
}

TEST(LiveAreaChart, PicturesWithSamplesAndNone)
{
    ensureApplication();
    LiveAreaChart memory(memorySamples(60), memoryColors, {.lower = 0, .upper = 16e9}, bytesText);
    memory.resize(560, 220);
    saveScreenshot(memory, QStringLiteral("live-chart-memory"));

    LiveAreaChart empty({}, memoryColors, {.lower = 0, .upper = 16e9}, bytesText);
    empty.resize(560, 220);
    saveScreenshot(empty, QStringLiteral("live-chart-empty"));

    // A single sample has no step to draw a line along, yet the chart must still draw.
    LiveAreaChart one(memorySamples(1), memoryColors, {.lower = 0, .upper = 16e9}, bytesText);
    one.resize(560, 220);
    saveScreenshot(one, QStringLiteral("live-chart-one-sample"));

    // A machine that reports no memory at all: the range is empty but the chart still draws.
    LiveAreaChart degenerate(memorySamples(3), memoryColors, {.lower = 0, .upper = 0}, bytesText);
    degenerate.resize(560, 220);
    saveScreenshot(degenerate, QStringLiteral("live-chart-degenerate"));

    // Two processor series every 2 seconds on a 0..100 scale, labelled with a percent sign.
    std::vector<ChartPoint> cpu;
    for (int i = 0; i < 60; ++i) {
        cpu.push_back({.date = start + 2 * i, .value = 12 + 8 * std::sin(i / 6.0), .series = "User"});
        cpu.push_back({.date = start + 2 * i, .value = 6 + 2 * std::cos(i / 4.0), .series = "System"});
    }
    LiveAreaChart processor(cpu, {{"User", NamedColor::blue}, {"System", NamedColor::red}}, {.lower = 0, .upper = 100},
                            [](double v) { return QStringLiteral("%1%").arg(v); });
    processor.resize(560, 220);
    saveScreenshot(processor, QStringLiteral("live-chart-cpu"));
}
