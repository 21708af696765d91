/*
 * Tests SizeBarChart's static layout helpers (chart height per item count, label column width, row
 * lookup, bar length) against worked numbers, then drives real charts with synthetic clicks to
 * check which item each click selects, and saves screenshots of a chart of scanned files, one of
 * zero sizes and an empty one. The items helper gives each id a falling size, so ids can repeat
 * while rows stay distinct, and click sends a press and a release straight to the widget. The
 * selection callback passed at construction is how clicks are observed; a null callback means a
 * click calls nothing.
 */
#include "ui/components/SizeBarChart.h"

#include "support/ScannedTree.h"
#include "ui/support/UiTestSupport.h"
#include "ui/components/CategoryColor.h"
#include "ui/components/TextStyle.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// sendEvent delivers both events synchronously to the widget, bypassing the window system, so the
// chart sees a full press and release at the given local point; the release carries no held
// buttons.
void click(QWidget& widget, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QCoreApplication::sendEvent(&widget, &release);
}

// Sizes start at 9,000,000 and fall by 1,000,000 per id, so ids "a", "b", "c" get 9, 8 and 7
// million; each label is "label " plus the id.
std::vector<SizeBarItem> items(std::initializer_list<const char*> ids)
{
    std::vector<SizeBarItem> result;
    std::int64_t bytes = 9'000'000;
    for (const char* id : ids) {
        result.push_back({.id = id, .label = std::string("label ") + id, .bytes = bytes, .color = NamedColor::blue});
        bytes -= 1'000'000;
    }
    return result;
}

} // namespace

TEST(SizeBarChart, HeightGrowsWithEveryItem)
{
    struct Case {
        std::size_t count;
        std::int64_t height;
    };
    // The cases fit 36 plus 26 per item with a floor of 80: 2 items → 88, 10 → 296, 100 → 2636,
    // while 0 or 1 item stay at 80.
    const Case cases[] = {{.count = 0, .height = 80},
                          {.count = 1, .height = 80},
                          {.count = 2, .height = 88},
                          {.count = 10, .height = 296},
                          {.count = 100, .height = 2636}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeBarChart::chartHeight(c.count), c.height) << c.count;

    ensureApplication();
    // Three items give 36 + 3 × 26 = 114; a null callback is allowed.
    SizeBarChart chart(items({"a", "b", "c"}), nullptr);
    EXPECT_EQ(chart.height(), 114);
    // Removing every item shrinks the chart back to the floor of 80.
    chart.setItems({});
    EXPECT_EQ(chart.height(), 80);
}

TEST(SizeBarChart, TheLabelsLeaveTheBarsRoomInANarrowChart)
{
    struct Case {
        double widest;
        double chart;
        double column;
    };
    // The column is the widest label held to 180 and to a third of the chart: 400 in 240 → 80; a
    // zero-width chart or zero-width labels give 0.
    const Case cases[] = {
        {.widest = 90, .chart = 800, .column = 90},      // as wide as the widest label
        {.widest = 400, .chart = 800, .column = 180},    // never beyond 180
        {.widest = 400, .chart = 240, .column = 80},     // a third of a narrow chart
        {.widest = 60, .chart = 240, .column = 60},
        {.widest = 100, .chart = 0, .column = 0},
        {.widest = 0, .chart = 500, .column = 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SizeBarChart::labelColumnWidth(c.widest, c.chart), c.column) << c.widest << " in " << c.chart;

    ensureApplication();
    // A long label in a 240-wide chart is held to an 80-wide column, so the bars keep at least 100
    // of the plot.
    SizeBarChart chart(
        {{.id = "1", .label = "ubuntu-24.04.1-desktop-amd64_installer_image.iso", .bytes = 900'000, .color = Qt::blue},
         {.id = "2", .label = "b", .bytes = 400'000, .color = Qt::red}},
        {});
    chart.resize(240, 120);
    EXPECT_GE(chart.plotArea().width(), 100);
}

TEST(SizeBarChart, RowBandsAndLookups)
{
    // Ten rows of 26 points from y = 6.
    struct Case {
        double y;
        std::optional<std::size_t> row;
    };
    // The row is floor((y − 6) / 26) for y in [6, 266): 31.9 → 0, 32 → 1, 265.9 → 9; outside that
    // band, or NaN, gives no row.
    const Case cases[] = {{.y = 5.9, .row = std::nullopt},
                          {.y = 6, .row = 0},
                          {.y = 31.9, .row = 0},
                          {.y = 32, .row = 1},
                          {.y = 265.9, .row = 9},
                          {.y = 266, .row = std::nullopt},
                          {.y = std::nan(""), .row = std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(SizeBarChart::rowAt(c.y, 6, 260, 10), c.row) << c.y;
    // No rows or no height gives no row rather than dividing by zero.
    EXPECT_EQ(SizeBarChart::rowAt(10, 6, 260, 0), std::nullopt);
    EXPECT_EQ(SizeBarChart::rowAt(10, 6, 0, 3), std::nullopt);

    // A repeated id names the first of its items, for the label and for the click.
    const auto list = items({"a", "b", "a", "c"});
    EXPECT_EQ(SizeBarChart::itemForRow(list, 0), &list[0]);
    EXPECT_EQ(SizeBarChart::itemForRow(list, 2), &list[0]);
    EXPECT_EQ(SizeBarChart::itemForRow(list, 3), &list[3]);
    EXPECT_EQ(SizeBarChart::itemForRow(list, 4), nullptr);

    struct Length {
        double bytes, end, width, length;
    };
    // The length is bytes / end × width held within 0 and width: 50 of 100 across 300 → 150, 200
    // of 100 → 300; zero or negative bytes, end or width give 0.
    const Length lengths[] = {
        {.bytes = 50, .end = 100, .width = 300, .length = 150},  {.bytes = 0, .end = 100, .width = 300, .length = 0},
        {.bytes = -5, .end = 100, .width = 300, .length = 0},    {.bytes = 50, .end = 0, .width = 300, .length = 0},
        {.bytes = 200, .end = 100, .width = 300, .length = 300}, {.bytes = 50, .end = 100, .width = -1, .length = 0}};
    for (const Length& l : lengths)
        EXPECT_DOUBLE_EQ(SizeBarChart::barLength(l.bytes, l.end, l.width), l.length) << l.bytes << " of " << l.end;
}

TEST(SizeBarChart, AClickAnywhereInARowSelectsItsItemOnce)
{
    ensureApplication();
    std::vector<std::string> chosen;
    // The callback records label and id, so a wrong item of the same id would show.
    SizeBarChart chart(items({"a", "b", "a", "c"}), [&](const SizeBarItem& item) { chosen.push_back(item.label + "/" + item.id); });
    chart.resize(500, chart.height());
    const QRectF plot = chart.plotArea();
    ASSERT_GT(plot.width(), 0);
    // The four items share the plot height equally, so band × (row + 0.5) is a row's vertical
    // centre.
    const double band = plot.height() / 4;

    click(chart, {plot.left() + 2, plot.top() + band * 1.5});     // on the bar
    // Row 3, "c", has a bar of 6 of 9 million, so a click at the plot's right edge lands past its
    // end yet still selects it.
    click(chart, {plot.right() - 1, plot.top() + band * 3.5});    // far beyond a short bar
    // x = 5 lies in the label column; row 2 repeats id "a", so the first "a" is chosen.
    click(chart, {5, plot.top() + band * 2.5});                   // on the label, a repeated id
    click(chart, {plot.left() + 5, plot.top() - 2});             // above the rows
    click(chart, {plot.left() + 5, plot.bottom() + 3});          // on the size axis
    // The two clicks outside the rows select nothing, leaving exactly three picks in click order.
    EXPECT_EQ(chosen, (std::vector<std::string>{"label b/b", "label c/c", "label a/a"}));

    SizeBarChart silent(items({"a"}), nullptr);
    silent.resize(300, silent.height());
    // With no callback, a click must not crash and has nothing to report.
    click(silent, silent.plotArea().center());   // nothing to call, nothing happens
}

TEST(SizeBarChart, PicturesOfLargestFilesAndOfNothing)
{
    ensureApplication();
    ScannedTree index;
    const TempDir tree;
    // Ten files of known sizes are written, scanned, and read back as the largest ten.
    const std::pair<const char*, std::size_t> files[] = {
        {"Movies/Holiday 2023 - the whole trip, unedited and far too long to read.mov", 2'400'000},
        {"Movies/clip.mp4", 1'100'000},
        {"Downloads/installer.dmg", 1'800'000},
        {"Downloads/archive.zip", 950'000},
        {"Projects/app/build/cache.bin", 720'000},
        {"Projects/app/data.sqlite", 610'000},
        {"Projects/web/data.sqlite", 580'000},   // the same name as another file
        {"Documents/report.pdf", 310'000},
        {"Music/album.flac", 260'000},
        {"Pictures/photo.heic", 120'000},
    };
    for (const auto& [path, size] : files)
        tree.write(path, size);
    index.scan({tree.path()});

    std::vector<SizeBarItem> bars;
    for (const FileItem& file : index.database.largestFiles(10))
        bars.push_back({.id = std::to_string(file.id),
                        .label = file.name,
                        .bytes = file.allocatedSize,
                        .color = categoryColor(file.category)});
    ASSERT_EQ(bars.size(), 10u);
    // Two files share the name data.sqlite, so two labels repeat while their ids, taken from the
    // files, differ.
    EXPECT_EQ(std::count_if(bars.begin(), bars.end(), [](const auto& b) { return b.label == "data.sqlite"; }), 2);

    std::vector<std::string> chosen;
    SizeBarChart chart(bars, [&](const SizeBarItem& item) { chosen.push_back(item.id); });
    chart.resize(560, chart.height());
    // Ten rows give 36 + 10 × 26 = 296.
    EXPECT_EQ(chart.height(), 296);
    saveScreenshot(chart, QStringLiteral("size-bar-chart"));

    // The two files of one name are two rows: each click selects its own file.
    const QRectF plot = chart.plotArea();
    // One click near the right edge of each row's centre; the picks must match the ids row for
    // row, so each data.sqlite row selects its own file.
    for (std::size_t row = 0; row < bars.size(); ++row)
        click(chart, {plot.right() - 2, plot.top() + (row + 0.5) * plot.height() / bars.size()});
    std::vector<std::string> ids;
    for (const auto& bar : bars)
        ids.push_back(bar.id);
    EXPECT_EQ(chosen, ids);

    // Only zero sizes: rows and labels, no bars, no scale to divide by.
    SizeBarChart zeros({{.id = "1", .label = "empty.txt", .bytes = 0, .color = NamedColor::gray},
                        {.id = "2", .label = "blank.log", .bytes = 0, .color = NamedColor::gray}},
                       nullptr);
    zeros.resize(560, zeros.height());
    saveScreenshot(zeros, QStringLiteral("size-bar-chart-zero"));

    // An empty chart still takes the floor height and draws.
    SizeBarChart empty({}, nullptr);
    empty.resize(560, empty.height());
    saveScreenshot(empty, QStringLiteral("size-bar-chart-empty"));
}
