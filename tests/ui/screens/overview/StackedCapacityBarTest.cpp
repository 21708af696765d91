/*
 * Checks StackedCapacityBar. Its figures() derives available, used and purgeable bytes and the
 * used fraction from a volume. Its layout() splits a given width into category segments, a
 * trailing segment for other used space, and a free part, all separated by fixed gaps. toolTipAt()
 * names what lies at an x position. The usages() helper assigns categories in a fixed order, so
 * the first value is documents and the second videos.
 */
#include "ui/screens/overview/StackedCapacityBar.h"

#include "ui/screens/overview/OverviewTestSupport.h"

#include "analysis/ByteFormatter.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using C = StorageCategory;

VolumeInfo volume(std::int64_t total, std::int64_t important, std::int64_t strict,
                  std::optional<std::int64_t> used = std::nullopt)
{
    return rootVolume(total, important, strict, used);
}

std::vector<CategoryUsage> usages(std::initializer_list<std::int64_t> bytes)
{
    // Each value takes the next category in this order, so at most ten values can be passed.
    static const C order[] = {C::documents, C::videos, C::developer, C::caches, C::music,
                              C::photos,    C::archives, C::logs,    C::mail,   C::downloads};
    std::vector<CategoryUsage> result;
    for (std::int64_t value : bytes)
        result.push_back({.category = order[result.size()], .bytes = value, .fileCount = 1});
    return result;
}

TEST(StackedCapacityBarTest, FiguresOfTheVolume)
{
    struct Row {
        VolumeInfo volume;
        std::int64_t available, used, purgeable;
        double fraction;
    };
    // Available is the larger of the important and strict figures, and purgeable is important
    // minus strict, so it is -100 when strict is larger. Used is never negative. With a given used
    // figure, the fraction is used over used plus available, 22,000 / 102,000, so the reserve
    // counts in neither.
    const Row rows[] = {
        {.volume = volume(1000, 370, 370), .available = 370, .used = 630, .purgeable = 0, .fraction = 0.63},
        {.volume = volume(1000, 400, 300), .available = 400, .used = 600, .purgeable = 100, .fraction = 0.6},
        // The strict figure larger: it is the available space and nothing is purgeable.
        {.volume = volume(1000, 300, 400), .available = 400, .used = 600, .purgeable = -100, .fraction = 0.6},
        {.volume = volume(0, 0, 0), .available = 0, .used = 0, .purgeable = 0, .fraction = 0},
        // More free than capacity (a racing statfs): nothing used, never negative.
        {.volume = volume(1000, 1200, 1200), .available = 1200, .used = 0, .purgeable = 0, .fraction = 0},
        // A large administrator's reserve: df's used and share, the reserve in neither.
        {.volume = volume(270'000, 80'000, 80'000, 22'000),
         .available = 80'000,
         .used = 22'000,
         .purgeable = 0,
         .fraction = 22.0 / 102.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.volume.totalCapacity);
        const auto figures = StackedCapacityBar::figures(row.volume);
        EXPECT_EQ(figures.available, row.available);
        EXPECT_EQ(figures.used, row.used);
        EXPECT_EQ(figures.purgeable, row.purgeable);
        EXPECT_DOUBLE_EQ(figures.usedFraction, row.fraction);
        EXPECT_EQ(figures.total, row.volume.totalCapacity);
    }
}

TEST(StackedCapacityBarTest, SegmentsAreClampedOneAfterAnotherToTheUsedSpace)
{
    // The widths list the categories drawn, in order, followed by the segment for other used
    // space.
    struct Row {
        const char* name;
        VolumeInfo volume;
        std::vector<CategoryUsage> categories;
        std::vector<double> widths;   // categories, then other used space
        double freeWidth;
    };
    // Widths are chosen so that the bar's usable width (without the 1-point gaps) is 1000.
    const Row rows[] = {
        {.name = "within the used space",
         .volume = volume(1000, 500, 500),
         .categories = usages({100, 200}),
         .widths = {100, 200, 200},
         .freeWidth = 500},
        // Scanned bytes of other partitions exceed the root volume's used space.
        {.name = "the second category overflows",
         .volume = volume(1000, 400, 400),
         .categories = usages({500, 300, 100}),
         .widths = {500, 100, 0, 0},
         .freeWidth = 400},
        {.name = "one category beyond the capacity",
         .volume = volume(1000, 0, 0),
         .categories = usages({5000}),
         .widths = {1000, 0},
         .freeWidth = 0},
        {.name = "every category beyond the capacity",
         .volume = volume(1000, 250, 250),
         .categories = usages({900, 900, 900}),
         .widths = {750, 0, 0, 0},
         .freeWidth = 250},
        {.name = "only the first eight are drawn",
         .volume = volume(1000, 0, 0),
         .categories = usages({10, 10, 10, 10, 10, 10, 10, 10, 10}),
         .widths = {10, 10, 10, 10, 10, 10, 10, 10, 920},
         .freeWidth = 0},
        {.name = "no capacity",
         .volume = volume(0, 0, 0),
         .categories = usages({100, 50}),
         .widths = {0, 0, 0},
         .freeWidth = 1000},
        {.name = "nothing used",
         .volume = volume(1000, 1000, 1000),
         .categories = usages({100}),
         .widths = {0, 0},
         .freeWidth = 1000},
        {.name = "an empty index",
         .volume = volume(1000, 400, 400),
         .categories = {},
         .widths = {600},
         .freeWidth = 400},
        // 100 reserved for the administrator: the bar spans used and available, 1000 in all.
        {.name = "a reserve",
         .volume = volume(1100, 400, 400, 600),
         .categories = usages({100, 200}),
         .widths = {100, 200, 300},
         .freeWidth = 400},
    };
    // For example, in the overflow row used space is 600: documents at 500 fits, videos are
    // clamped to the remaining 100, and developer and other used get 0. With nine categories,
    // eight draw 10 each and the rest of the 1000 used, 920, goes to other used space.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // At most eight categories are drawn, and there is one gap after each drawn segment: two
        // categories give three gaps, which leaves exactly 1000 for the bar.
        const std::size_t shown = std::min<std::size_t>(row.categories.size(), 8);
        const double width = 1000 + static_cast<double>(shown + 1) * StackedCapacityBar::gap;
        const auto layout = StackedCapacityBar::layout(row.volume, row.categories, width);
        ASSERT_EQ(layout.segments.size(), row.widths.size());
        // Each segment starts where the previous one ended plus a gap, even when the previous
        // width is zero.
        double x = 0;
        for (std::size_t index = 0; index < row.widths.size(); ++index) {
            EXPECT_NEAR(layout.segments[index].width, row.widths[index], 1e-9) << index;
            EXPECT_NEAR(layout.segments[index].x, x, 1e-9) << index;
            x += layout.segments[index].width + StackedCapacityBar::gap;
        }
        // The last segment is always the uncategorised one for other used space, even with an
        // empty index.
        EXPECT_FALSE(layout.segments.back().category.has_value());
        EXPECT_NEAR(layout.freeWidth, row.freeWidth, 1e-9);
        // The free part always ends at the bar's right edge.
        EXPECT_NEAR(layout.freeX + layout.freeWidth, width, 1e-9);
    }
}

TEST(StackedCapacityBarTest, TooltipsNameTheCategoryWithItsOwnSize)
{
    ensureApplication();
    // 5 GB of documents on a 1 GB volume: the segment is clamped, its tooltip is not.
    StackedCapacityBar bar(volume(1'000'000'000, 500'000'000, 500'000'000), usages({5'000'000'000, 1000}));
    // At 1003 points, three gaps leave 1000 points, so the 500,000,000 used bytes span 0 to 500,
    // all taken by the clamped documents. Points just past it still report Videos and the
    // zero-byte other used space, and the free part at 900 has no tooltip.
    bar.resize(1003, StackedCapacityBar::barHeight);
    const QString documents = "Documents: " + QString::fromStdString(ByteFormatter::string(5'000'000'000));
    EXPECT_EQ(bar.toolTipAt(10), documents);
    EXPECT_EQ(bar.toolTipAt(499), documents);
    EXPECT_EQ(bar.toolTipAt(501.5), "Videos: " + QString::fromStdString(ByteFormatter::string(1000)));
    EXPECT_EQ(bar.toolTipAt(502.5), "Other used space: " + QString::fromStdString(ByteFormatter::string(0)));
    EXPECT_EQ(bar.toolTipAt(900), "");
}

} // namespace
