/*
 * Tests the chart record types and the axis helpers as pure functions, with no widget. ChartPoint
 * and SizeBarItem are checked as hash keys: a point's id, equality and hash, and an item's
 * equality across every field. ChartAxis is checked from raw values to labelled marks. byteCount
 * and byteLabel turn a value into a count and its text, or into nothing. niceTicks and timeTicks
 * pick round marks inside a range, and distinctMarks filters marks down to labelled ones with
 * distinct text.
 */
#include "ui/components/ChartAxis.h"
#include "ui/components/ChartRecords.h"

#include "ui/support/UiTestSupport.h"
#include "ui/components/TextStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

TEST(ChartPoint, IdIsTheSeriesAndTheShortestTextOfTheDate)
{
    struct Case {
        double date;
        const char* series;
        const char* id;
    };
    // The id is the series, a dash, and the shortest text of the date, with ".0" on whole numbers.
    // So -0.0 reads as 0.0, -12 gives a double dash, and 1e16 switches to exponent form.
    const Case cases[] = {
        {.date = 1700000000.0, .series = "User", .id = "User-1700000000.0"},
        {.date = 1700000000.5, .series = "User", .id = "User-1700000000.5"},
        {.date = 1700000000.25, .series = "System", .id = "System-1700000000.25"},
        {.date = 0.0, .series = "App", .id = "App-0.0"},
        {.date = -0.0, .series = "App", .id = "App-0.0"},
        {.date = 0.1, .series = "Wired", .id = "Wired-0.1"},
        {.date = -12.0, .series = "Wired", .id = "Wired--12.0"},
        {.date = 1e16, .series = "Wired", .id = "Wired-1e+16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ((ChartPoint{.date = c.date, .value = 1, .series = c.series}.id()), c.id);
    }
    // Two series at one instant are two marks; one series at one instant is one.
    EXPECT_NE((ChartPoint{.date = 1700000000, .value = 3, .series = "User"}.id()),
              (ChartPoint{.date = 1700000000, .value = 3, .series = "System"}.id()));
    // The value plays no part in the id, so one series at one instant names one mark whatever it
    // reads.
    EXPECT_EQ((ChartPoint{.date = 1700000000, .value = 3, .series = "User"}.id()),
              (ChartPoint{.date = 1700000000, .value = 9, .series = "User"}.id()));
}

TEST(ChartPoint, NegativeZeroEqualsAndHashesLikeZero)
{
    // The two points differ only in the sign of zero. == on doubles already treats them as equal,
    // but a hash of the raw bits would not, and the set would then keep both.
    const ChartPoint zero{.date = 0.0, .value = 0.0, .series = "App"};
    const ChartPoint negative{.date = -0.0, .value = -0.0, .series = "App"};
    EXPECT_EQ(zero, negative);
    EXPECT_EQ(std::hash<ChartPoint>{}(zero), std::hash<ChartPoint>{}(negative));
    // Of three inserts, two are equal, so two elements remain; the third differs only by value.
    std::unordered_set<ChartPoint> set{zero, negative, ChartPoint{.date = 0, .value = 1, .series = "App"}};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SizeBarItem, EqualityAndHashCoverEveryField)
{
    // Each of the four other items changes a single field, and item is inserted twice. The five
    // distinct entries show that id, label, bytes and color all take part in equality and hashing.
    const SizeBarItem item{.id = "7", .label = "Movie.mov", .bytes = 4096, .color = NamedColor::blue};
    std::unordered_set<SizeBarItem> set{
        item,
        SizeBarItem{.id = "8", .label = "Movie.mov", .bytes = 4096, .color = NamedColor::blue},
        SizeBarItem{.id = "7", .label = "Other.mov", .bytes = 4096, .color = NamedColor::blue},
        SizeBarItem{.id = "7", .label = "Movie.mov", .bytes = 4097, .color = NamedColor::blue},
        SizeBarItem{.id = "7", .label = "Movie.mov", .bytes = 4096, .color = NamedColor::red},
        item};
    EXPECT_EQ(set.size(), 5u);
}

TEST(ChartAxis, ByteLabelsOnlyForValuesThatFitInACount)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::optional<std::int64_t> count;
        const char* label;   // nullptr: no label
    };
    // Counts truncate toward zero, so 1.9 becomes 1 and -1.9 becomes -1, and only exactly 1 reads
    // as singular. Non-finite values and values outside the 64-bit range give no count. -2^63 is
    // exactly the smallest count and fits; 2^63 does not.
    const Case cases[] = {
        {.value = 0, .count = 0, .label = "0 bytes"},
        {.value = 1.9, .count = 1, .label = "1 byte"},
        {.value = -1.9, .count = -1, .label = "-1 bytes"},
        {.value = 1.5e9, .count = 1'500'000'000, .label = "1.50 GB"},
        {.value = -2.5e12, .count = -2'500'000'000'000, .label = "-2.50 TB"},
        {.value = nan, .count = std::nullopt, .label = nullptr},
        {.value = inf, .count = std::nullopt, .label = nullptr},
        {.value = -inf, .count = std::nullopt, .label = nullptr},
        {.value = 1e30, .count = std::nullopt, .label = nullptr},
        {.value = -1e30, .count = std::nullopt, .label = nullptr},
        {.value = 9223372036854775808.0, .count = std::nullopt, .label = nullptr},   // 2^63, one past the largest count
        {.value = -9223372036854775808.0, .count = std::numeric_limits<std::int64_t>::min(), .label = nullptr},
        {.value = 9223372036854774784.0, .count = 9223372036854774784, .label = nullptr},   // largest double below 2^63
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ChartAxis::byteCount(c.value), c.count);
        const auto label = ChartAxis::byteLabel(c.value);
        // A label exists exactly when a count does, so the last two rows also expect a label; only
        // its text goes unchecked.
        EXPECT_EQ(label.has_value(), c.count.has_value());
        if (c.label) {
            EXPECT_EQ(label.value_or(QString()), QString::fromUtf8(c.label));
        }
    }
}

TEST(ChartAxis, RoundMarksAcrossTheRange)
{
    struct Case {
        double lower, upper;
        int count;
        std::vector<double> marks;
    };
    // Marks are round multiples inside the range, including the ends when they fall on a step. For
    // example, 3 to 17 with a count of 4 gives a step of 5 and marks 5, 10 and 15. An empty,
    // reversed or non-finite range, or a count of 0, gives no marks.
    const Case cases[] = {
        {.lower = 0, .upper = 100, .count = 4, .marks = {0, 25, 50, 75, 100}},
        {.lower = 0, .upper = 1e12, .count = 4, .marks = {0, 2.5e11, 5e11, 7.5e11, 1e12}},
        {.lower = 0, .upper = 8e9, .count = 4, .marks = {0, 2e9, 4e9, 6e9, 8e9}},
        {.lower = 3, .upper = 17, .count = 4, .marks = {5, 10, 15}},
        {.lower = 0, .upper = 0, .count = 4, .marks = {}},
        {.lower = 5, .upper = 1, .count = 4, .marks = {}},
        {.lower = 0, .upper = std::numeric_limits<double>::infinity(), .count = 4, .marks = {}},
        {.lower = 0, .upper = std::numeric_limits<double>::quiet_NaN(), .count = 4, .marks = {}},
        {.lower = 0, .upper = 10, .count = 0, .marks = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lower << "..." << c.upper);
        const auto marks = ChartAxis::niceTicks(c.lower, c.upper, c.count);
        // ASSERT ends the case before any indexing when the sizes differ.
        ASSERT_EQ(marks.size(), c.marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_DOUBLE_EQ(marks[i], c.marks[i]);
    }
    // A huge range still gives a handful of marks, not billions.
    EXPECT_LE(ChartAxis::niceTicks(-1e300, 1e300, 4).size(), 10u);
}

TEST(ChartAxis, TimeMarksFallOnWholeUnits)
{
    const double start = 1'700'000'000;   // a whole minute
    struct Case {
        double span;
        double step;
    };
    // The step grows with the span: 30 seconds for 150 seconds, 2 minutes for 10 minutes, 30
    // minutes for 2 hours, and 2 days for 8 days.
    const Case cases[] = {{.span = 150, .step = 30},
                          {.span = 600, .step = 120},
                          {.span = 7200, .step = 1800},
                          {.span = 8 * 86400, .step = 172800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        // The range starts 7 seconds late, so with a 30-second step the first mark is the next
        // multiple of 30, which is 1,700,000,010.
        const auto marks = ChartAxis::timeTicks(start + 7, start + 7 + c.span, 5);
        ASSERT_GE(marks.size(), 3u);
        EXPECT_DOUBLE_EQ(marks[1] - marks[0], c.step);
        // An exact zero is expected because whole-second values of this size are exact in a
        // double.
        EXPECT_EQ(std::fmod(marks[0], c.step), 0);
        EXPECT_GE(marks.front(), start + 7);
        EXPECT_LE(marks.back(), start + 7 + c.span);
    }
    // A span of zero length gives no marks.
    EXPECT_TRUE(ChartAxis::timeTicks(start, start, 5).empty());
}

TEST(ChartAxis, NeighbouringMarksNeverReadTheSame)
{
    // 999.96 GB and 999.98 GB both read "1000.0 GB".
    const auto marks = ChartAxis::distinctMarks({999.4e9, 999.96e9, 999.98e9, 1e30, 1000.2e9}, ChartAxis::byteLabel);
    std::vector<QString> labels;
    for (const auto& mark : marks)
        labels.push_back(mark.label);
    EXPECT_EQ(labels, (std::vector<QString>{"999.4 GB", "1000.0 GB", "1.00 TB"}));
    // Every pair is compared, not only neighbours.
    for (std::size_t i = 1; i < labels.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(labels[i], labels[j]);
    // The value without a label is left out, the first of a repeated text kept.
    ASSERT_FALSE(marks.empty());
    // The first kept mark is the first input, so the input order is preserved.
    EXPECT_DOUBLE_EQ(marks.front().value, 999.4e9);
    for (const auto& mark : marks)
        EXPECT_NE(mark.value, 1e30);
}
