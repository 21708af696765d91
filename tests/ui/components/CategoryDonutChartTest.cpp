/*
 * Tests the category donut chart in two layers. First its static helpers, geometry, categoryAt and
 * centerLines, are checked as pure functions on a 170-pixel square. Then a live widget of that
 * size is driven with synthetic mouse events to check hover, click, leave and replacing the data.
 * The helpers send and click build those events, and dashboardUsages supplies twelve categories
 * totalling 176.6 GB. The last test saves pictures of the resting, hovered and empty chart.
 */
#include "ui/components/CategoryDonutChart.h"

#include "analysis/ByteFormatter.h"
#include "ui/support/UiTestSupport.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using SC = StorageCategory;

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
{
    // Only a press reports the button as held; a release or a move reports none, which is the
    // button state just after each event.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    // The global position is mapped from the widget, so it agrees with the local point wherever
    // the widget sits.
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the chart's state can be checked on the very next line.
    QCoreApplication::sendEvent(&widget, &event);
}

void click(QWidget& widget, QPointF at)
{
    // No move comes between press and release, which is why the hover checked after a click is
    // untouched.
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// Twelve categories in falling size order summing to 176.6 GB. Applications, at 48.3 GB, is about
// 27% of the total, so it covers roughly the first 98 degrees clockwise from the top.
const std::vector<CategoryUsage> dashboardUsages{
    {.category = SC::applications, .bytes = 48'300'000'000, .fileCount = 1200},
    {.category = SC::developer, .bytes = 31'200'000'000, .fileCount = 90000},
    {.category = SC::photos, .bytes = 22'800'000'000, .fileCount = 8000},
    {.category = SC::videos, .bytes = 18'600'000'000, .fileCount = 140},
    {.category = SC::other, .bytes = 14'500'000'000, .fileCount = 30000},
    {.category = SC::documents, .bytes = 12'400'000'000, .fileCount = 4200},
    {.category = SC::caches, .bytes = 9'100'000'000, .fileCount = 52000},
    {.category = SC::downloads, .bytes = 8'800'000'000, .fileCount = 310},
    {.category = SC::music, .bytes = 6'200'000'000, .fileCount = 1900},
    {.category = SC::system, .bytes = 3'100'000'000, .fileCount = 700},
    {.category = SC::mail, .bytes = 1'200'000'000, .fileCount = 15000},
    {.category = SC::trash, .bytes = 400'000'000, .fileCount = 12},
};

// Sums in 64 bits because the byte counts pass the 32-bit range; an empty list gives 0.
std::int64_t total(const std::vector<CategoryUsage>& usages)
{
    std::int64_t sum = 0;
    for (const auto& usage : usages)
        sum += usage.bytes;
    return sum;
}

// Formats a byte count through ByteFormatter for use as the chart's centre value.
QString bytes(std::int64_t count) { return QString::fromStdString(ByteFormatter::string(count)); }

} // namespace

TEST(CategoryDonutChart, HitTestFollowsTheRingAndTheShares)
{
    // With a 170 square the outer radius is 85. Both other expected figures scale from 85 × 0.62 =
    // 52.7: 50.065 is 0.95 of it and 94.86 is 1.8 of it.
    const auto square = CategoryDonutChart::geometry(QRectF(0, 0, 170, 170), 0.62);
    EXPECT_DOUBLE_EQ(square.outerRadius, 85);
    EXPECT_NEAR(square.hitInnerLimit, 50.065, 1e-9);
    EXPECT_NEAR(square.centerTextWidth, 94.86, 1e-9);

    // Equal halves: photos covers the right half, from the top clockwise to the bottom, and videos
    // the left half.
    const std::vector<CategoryUsage> halves{{.category = SC::photos, .bytes = 100, .fileCount = 1},
                                            {.category = SC::videos, .bytes = 100, .fileCount = 1}};
    // A zero-byte category sits between two shares, so the test shows that it takes neither side
    // of the bottom boundary.
    const std::vector<CategoryUsage> zeroBetween{{.category = SC::photos, .bytes = 100, .fileCount = 1},
                                                 {.category = SC::caches, .bytes = 0, .fileCount = 0},
                                                 {.category = SC::videos, .bytes = 100, .fileCount = 1}};
    // With an empty first sector, a point at exactly the start angle still reports caches, while a
    // point to the right falls to photos.
    const std::vector<CategoryUsage> zeroFirst{{.category = SC::caches, .bytes = 0, .fileCount = 0},
                                               {.category = SC::photos, .bytes = 100, .fileCount = 1}};
    const std::vector<CategoryUsage> allZero{{.category = SC::caches, .bytes = 0, .fileCount = 0},
                                             {.category = SC::photos, .bytes = 0, .fileCount = 0}};
    // A millionth of a pixel either side of the vertical line decides which sector owns each
    // boundary.
    const double e = 1e-6;
    // usages is a pointer so that cases with different lists can share one array.
    struct Case {
        const char* where;
        QPointF point;
        const std::vector<CategoryUsage>* usages;
        std::optional<StorageCategory> expected;
    };
    // Points are in widget coordinates with the centre at (85, 85). Because y grows downwards, 85
    // - 51 lies above the centre and 150 lies below it.
    const Case cases[] = {
        {.where = "centre", .point = {85, 85}, .usages = &halves, .expected = std::nullopt},
        {.where = "51 from the centre", .point = {85, 85 - 51}, .usages = &halves, .expected = SC::photos},
        {.where = "50 from the centre", .point = {85, 85 - 50}, .usages = &halves, .expected = std::nullopt},
        {.where = "on the outer edge", .point = {85, 0}, .usages = &halves, .expected = SC::photos},
        {.where = "beyond the ring", .point = {85 + 86, 85}, .usages = &halves, .expected = std::nullopt},
        {.where = "straight down", .point = {85, 150}, .usages = &halves, .expected = SC::photos},
        {.where = "just left of straight down", .point = {85 - e, 150}, .usages = &halves, .expected = SC::videos},
        {.where = "just right of straight down", .point = {85 + e, 150}, .usages = &halves, .expected = SC::photos},
        {.where = "straight up", .point = {85, 20}, .usages = &halves, .expected = SC::photos},
        {.where = "just left of straight up", .point = {85 - e, 20}, .usages = &halves, .expected = SC::videos},
        {.where = "just right of straight up", .point = {85 + e, 20}, .usages = &halves, .expected = SC::photos},
        {.where = "down, with an empty sector after it",
         .point = {85, 150},
         .usages = &zeroBetween,
         .expected = SC::photos},
        {.where = "past down, the empty sector skipped",
         .point = {85 - e, 150},
         .usages = &zeroBetween,
         .expected = SC::videos},
        {.where = "straight up, an empty first sector",
         .point = {85, 20},
         .usages = &zeroFirst,
         .expected = SC::caches},
        {.where = "right, an empty first sector", .point = {150, 85}, .usages = &zeroFirst, .expected = SC::photos},
        {.where = "all zero", .point = {150, 85}, .usages = &allZero, .expected = std::nullopt},
    };
    // The cases show four things. The sweep starts at the top and runs clockwise. A point exactly
    // on the bottom boundary goes to the earlier sector. The outer edge at distance 85 counts as
    // on the ring, while 86 does not. A point 51 from the centre is on the ring, while 50 is in
    // the hole.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(CategoryDonutChart::categoryAt(c.point, square, *c.usages), c.expected);
    }
    // With no usages there is no category, even for a point on the ring.
    EXPECT_EQ(CategoryDonutChart::categoryAt({150, 85}, square, {}), std::nullopt);

    // Wider than tall: the shorter side sets the ring.
    const auto wide = CategoryDonutChart::geometry(QRectF(0, 0, 300, 170), 0.62);
    // Here the centre is (150, 85) and the radius is still 85, so a point 84 to the right lands on
    // photos and one 86 to the right falls outside.
    EXPECT_EQ(CategoryDonutChart::categoryAt({150 + 84, 85}, wide, halves), SC::photos);
    EXPECT_EQ(CategoryDonutChart::categoryAt({150 + 86, 85}, wide, halves), std::nullopt);
}

TEST(CategoryDonutChart, CentreNamesTheHoveredCategoryOrShowsTitleAndValue)
{
    const QString title = QStringLiteral("Scanned"), value = QStringLiteral("187.6 GB");
    using Lines = std::pair<QString, QString>;
    // With no hover, the centre shows the given title and value unchanged.
    EXPECT_EQ(CategoryDonutChart::centerLines(dashboardUsages, std::nullopt, title, value), Lines(title, value));
    // A hovered category replaces both lines with its name and its own bytes.
    EXPECT_EQ(CategoryDonutChart::centerLines(dashboardUsages, SC::photos, title, value),
              Lines(QStringLiteral("Photos"), QStringLiteral("22.8 GB")));
    // When the hovered category has no usage entry, its name still appears but the value falls
    // back to the given one.
    EXPECT_EQ(CategoryDonutChart::centerLines({}, SC::photos, title, value), Lines(QStringLiteral("Photos"), value));
}

TEST(CategoryDonutChart, HoverAndClick)
{
    // Widgets need an application object, so one is ensured before the chart is built.
    ensureApplication();
    std::vector<StorageCategory> selected;
    // The callback records each category it is given, so the clicks below can be counted.
    CategoryDonutChart chart(dashboardUsages, QStringLiteral("Scanned"), bytes(total(dashboardUsages)),
                             [&](StorageCategory c) { selected.push_back(c); }, 0.62);
    chart.resize(170, 170);
    // This point is 15 right of and 70 above the centre: about 71.6 away, inside the ring, and 12
    // degrees clockwise, well within applications.
    const QPointF onFirst(100, 15);   // just right of the top, on the ring
    const QPointF inHole(85, 85);

    send(chart, QEvent::MouseMove, onFirst);
    EXPECT_EQ(chart.hovered(), SC::applications);
    EXPECT_EQ(chart.centerLines().second, QStringLiteral("48.3 GB"));
    // Moving into the hole clears the hover instead of keeping the last sector.
    send(chart, QEvent::MouseMove, inHole);
    EXPECT_EQ(chart.hovered(), std::nullopt);
    send(chart, QEvent::MouseMove, onFirst);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    EXPECT_EQ(chart.hovered(), std::nullopt);

    // Only the click on the ring selects a category; the click in the hole adds nothing.
    click(chart, onFirst);
    click(chart, inHole);
    EXPECT_EQ(selected, std::vector<StorageCategory>{SC::applications});
    EXPECT_EQ(chart.hovered(), std::nullopt);   // a click leaves the hover alone

    // New data under a resting pointer: a category that is still there stays hovered,
    // one that vanished is let go instead of pairing its name with the total.
    send(chart, QEvent::MouseMove, onFirst);
    std::vector<CategoryUsage> fewer(dashboardUsages.begin(), dashboardUsages.end());
    // Changing only the last entry's bytes leaves applications present, so its hover must survive
    // setUsages.
    fewer.back().bytes += 1;
    chart.setUsages(fewer);
    EXPECT_EQ(chart.hovered(), SC::applications);
    // Removing applications drops its hover, and the centre goes back to the title.
    fewer.erase(fewer.begin());
    chart.setUsages(fewer);
    EXPECT_EQ(chart.hovered(), std::nullopt);
    EXPECT_EQ(chart.centerLines().first, QStringLiteral("Scanned"));

    // Nothing to hover or click when nothing has bytes.
    chart.setUsages({{.category = SC::photos, .bytes = 0, .fileCount = 0}});
    send(chart, QEvent::MouseMove, onFirst);
    click(chart, onFirst);
    EXPECT_EQ(chart.hovered(), std::nullopt);
    EXPECT_EQ(selected.size(), 1u);
}

TEST(CategoryDonutChart, Pictures)
{
    ensureApplication();
    // A null callback is passed because this test checks no clicks.
    CategoryDonutChart chart(dashboardUsages, QStringLiteral("Scanned"), bytes(total(dashboardUsages)), nullptr, 0.62);
    chart.resize(170, 170);
    saveScreenshot(chart, QStringLiteral("donut-chart"));
    // This point is 54 right of and 45 below the centre: about 70 away and 130 degrees clockwise,
    // inside developer's span of roughly 98 to 162 degrees.
    send(chart, QEvent::MouseMove, {139, 130});   // the developer sector, below right
    EXPECT_EQ(chart.hovered(), SC::developer);
    saveScreenshot(chart, QStringLiteral("donut-chart-hovered"));

    // An empty chart, with 0 bytes as its value, is rendered too.
    CategoryDonutChart empty({}, QStringLiteral("Scanned"), bytes(0), nullptr, 0.62);
    empty.resize(170, 170);
    saveScreenshot(empty, QStringLiteral("donut-chart-empty"));
}
