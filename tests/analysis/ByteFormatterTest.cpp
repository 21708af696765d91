/*
 * Checks the formatting helpers against tables of inputs and expected strings. ByteFormatter turns
 * signed byte counts into text with decimal units and parses size text back to bytes.
 * PercentFormatter turns fractions into percent text, and abbreviatingHome shortens paths that lie
 * under a home folder. Each loop streams its input into the failure message, so a failing row
 * names itself. One test switches the C numeric locale for its own length and sets it to "C" at
 * the end.
 */
#include "analysis/ByteFormatter.h"
#include "analysis/HomeAbbreviation.h"
#include "analysis/PercentFormatter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

TEST(ByteFormatter, ChoosesTheUnitOnTheExactIntegerAndRoundsLikePrintf)
{
    // Units step by 1000, and the unit is picked from the integer before rounding. So 999'999
    // stays in KB and prints "1000 KB", and 9'999 keeps the two decimals of a value under 10,
    // giving "10.00 KB". In KB, values from 100 up drop their decimals, while 123'456'789 keeps
    // one decimal as "123.5 MB".
    const struct { std::int64_t bytes; const char* text; } cases[] = {
        {.bytes = 0, .text = "0 bytes"},
        {.bytes = 1, .text = "1 byte"},
        {.bytes = 2, .text = "2 bytes"},
        {.bytes = -1, .text = "-1 bytes"},
        {.bytes = 999, .text = "999 bytes"},
        {.bytes = 1'000, .text = "1.00 KB"},
        {.bytes = 1'500, .text = "1.50 KB"},
        {.bytes = 9'999, .text = "10.00 KB"},
        {.bytes = 10'000, .text = "10.0 KB"},
        {.bytes = 99'999, .text = "100.0 KB"},
        {.bytes = 100'000, .text = "100 KB"},
        {.bytes = 999'999, .text = "1000 KB"},
        {.bytes = 1'000'000, .text = "1.00 MB"},
        {.bytes = 123'456'789, .text = "123.5 MB"},
        {.bytes = 999'999'999, .text = "1000.0 MB"},
        {.bytes = 1'000'000'000, .text = "1.00 GB"},
        {.bytes = 1'000'000'000'000, .text = "1.00 TB"},
        {.bytes = -1'500, .text = "-1.50 KB"},
        {.bytes = std::numeric_limits<std::int64_t>::min(), .text = "-9223372.0 TB"},
        {.bytes = std::numeric_limits<std::int64_t>::max(), .text = "9223372.0 TB"},
        {.bytes = 1'005, .text = "1.00 KB"},   // 1.005 is stored just below, so it rounds down as printf does
        {.bytes = 2'125'000, .text = "2.12 MB"}, // an exact tie goes to the even digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatter::string(c.bytes), c.text) << c.bytes;

    // An explicit unit overrides the choice: 500 bytes in KB is "0.50 KB", and 2×10^12 bytes in GB
    // is "2000.0 GB".
    EXPECT_EQ(ByteFormatter::string(500, ByteUnit::KB), "0.50 KB");
    EXPECT_EQ(ByteFormatter::string(5, ByteUnit::bytes), "5 bytes");
    EXPECT_EQ(ByteFormatter::string(2'000'000'000'000, ByteUnit::GB), "2000.0 GB");
}

TEST(ByteFormatter, ParsesSizesAndRejectsEverythingElse)
{
    // Units are matched case-insensitively, and a comma is a decimal separator, so "1,000 KB"
    // means 1.000 KB, which is 1'000 bytes. Spaces between digits and inside the unit are dropped.
    // Tabs and the other spaces around the text are trimmed, but a trailing newline is rejected.
    // Binary units, signs and exponents are rejected, and so are values above int64 max: 10^19
    // bytes, or 9223372.036854775808 TB, which is max + 1.
    const struct { const char* text; std::optional<std::int64_t> bytes; } cases[] = {
        {.text = "500MB", .bytes = 500'000'000},
        {.text = "500 mb", .bytes = 500'000'000},
        {.text = "1.5 GB", .bytes = 1'500'000'000},
        {.text = "1,5gb", .bytes = 1'500'000'000},
        {.text = "10", .bytes = 10},
        {.text = "1 000 KB", .bytes = 1'000'000},
        {.text = "1,000 KB", .bytes = 1'000},
        {.text = "0.5 b", .bytes = 0},
        {.text = "  2 TB\t", .bytes = 2'000'000'000'000},
        {.text = "\u00a03 k\u3000", .bytes = 3'000},
        {.text = "4 kilobytes", .bytes = 4'000},
        {.text = "1 Gigabyte", .bytes = 1'000'000'000},
        {.text = "7 megabytes", .bytes = 7'000'000},
        {.text = "2 bytes", .bytes = 2},
        {.text = "9223372036 GB", .bytes = 9'223'372'036'000'000'000},
        {.text = "2 KiB", .bytes = std::nullopt},
        {.text = "-5 MB", .bytes = std::nullopt},
        {.text = "1e3", .bytes = std::nullopt},
        {.text = "abc", .bytes = std::nullopt},
        {.text = "", .bytes = std::nullopt},
        {.text = "   ", .bytes = std::nullopt},
        {.text = "MB", .bytes = std::nullopt},
        {.text = "1.2.3 MB", .bytes = std::nullopt},
        {.text = "5 m b", .bytes = 5'000'000},
        {.text = "5 mb2", .bytes = std::nullopt},
        {.text = "10000000 TB", .bytes = std::nullopt},
        {.text = "9223372.036854775808 TB", .bytes = std::nullopt},
        {.text = "1\n", .bytes = std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteFormatter::parse(c.text), c.bytes) << c.text;
}

TEST(ByteFormatter, TextReadsBackToTheSameMagnitude)
{
    for (const std::int64_t bytes : {0LL, 1LL, 999LL, 1'000LL, 12'345LL, 987'654'321LL, 5'500'000'000'000LL}) {
        // The tolerance is bytes/100 in integer division. For example, 12'345 prints as "12.3 KB",
        // which reads back as 12'300: it is off by 45, within the tolerance of 123.
        const auto back = ByteFormatter::parse(ByteFormatter::string(bytes));
        ASSERT_TRUE(back.has_value()) << bytes;
        // Three significant digits survive the round trip.
        EXPECT_LE(std::llabs(*back - bytes), std::max<std::int64_t>(bytes / 100, 0)) << bytes;
    }
}

TEST(ByteFormatter, IgnoresTheProcessLocale)
{
    // A GUI process adopts the user's locale, where "%f" would print a decimal comma.
    const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!chosen)
        chosen = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(ByteFormatter::string(1'500), "1.50 KB");
    EXPECT_EQ(ByteFormatter::parse("1.5 KB"), 1'500);
    EXPECT_EQ(PercentFormatter::string(0.425, 1), "42.5%");
    // The locale is reset to "C" rather than to the value it had before the test.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(PercentFormatter, FormatsFractionsAsPercent)
{
    // The fraction is multiplied by 100; NaN and either infinity give a single dash character in
    // place of a number.
    const struct { double value; int decimals; const char* text; } cases[] = {
        {.value = 1.0, .decimals = 0, .text = "100%"},
        {.value = 0.5, .decimals = 0, .text = "50%"},
        {.value = -0.1, .decimals = 0, .text = "-10%"},
        {.value = 0.425, .decimals = 1, .text = "42.5%"},
        {.value = 0.0, .decimals = 0, .text = "0%"},
        {.value = std::nan(""), .decimals = 0, .text = "\u2014"},
        {.value = std::numeric_limits<double>::infinity(), .decimals = 0, .text = "\u2014"},
        {.value = -std::numeric_limits<double>::infinity(), .decimals = 2, .text = "\u2014"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentFormatter::string(c.value, c.decimals), c.text) << c.value;
}

TEST(HomeAbbreviation, ReplacesOnlyTheWholeHomeFolder)
{
    // The home prefix is replaced only when the path equals it or continues with a slash after it,
    // and the match is case-sensitive.
    const struct { const char* path; const char* text; } cases[] = {
        {.path = "/home/alice", .text = "~"},
        {.path = "/home/alice/Movies", .text = "~/Movies"},
        {.path = "/home/alice2/x", .text = "/home/alice2/x"},
        {.path = "/Applications", .text = "/Applications"},
        {.path = "/HOME/alice/x", .text = "/HOME/alice/x"},
        {.path = "/home", .text = "/home"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(abbreviatingHome(c.path, "/home/alice"), c.text) << c.path;
}
