/*
 * Turns byte counts into short decimal labels and reads such labels back into counts. string takes
 * a unit from the value's magnitude unless one is given, divides by that unit's power of 1000 from
 * unitTable and picks the number of decimals from the result's size. parse trims Unicode spaces,
 * lowercases, splits the text into a number and a unit word, and multiplies them. Decimals are
 * written and read through std::to_chars and std::from_chars, so neither direction depends on the
 * locale's separator.
 */
#include "analysis/ByteFormatter.h"

#include "platform/Paths.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

struct UnitRow {
    std::string_view label;
    std::int64_t divisor;
};

// label and divisor use a ByteUnit's numeric value as the index into these rows.
constexpr std::array<UnitRow, 5> unitTable{{
    {.label = "bytes", .divisor = 1},
    {.label = "KB", .divisor = 1'000},
    {.label = "MB", .divisor = 1'000'000},
    {.label = "GB", .divisor = 1'000'000'000},
    {.label = "TB", .divisor = 1'000'000'000'000},
}};

// printf("%.Nf") without the locale's decimal separator.
std::string fixed(double value, int decimals)
{
    // 400 characters hold any double in fixed notation with the at most two decimals used here.
    // to_chars writes no terminator, so the string ends at result.ptr.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

ByteUnit unitForMagnitude(std::int64_t bytes)
{
    // Unsigned so that the most negative value has a magnitude too.
    const std::uint64_t m = bytes < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(bytes)
                                      : static_cast<std::uint64_t>(bytes);
    // The thresholds compare the magnitude, so -2,500,000 picks MB just as 2,500,000 does; exactly
    // 1,000 is already KB.
    if (m >= 1'000'000'000'000ULL) return ByteUnit::TB;
    if (m >= 1'000'000'000ULL) return ByteUnit::GB;
    if (m >= 1'000'000ULL) return ByteUnit::MB;
    if (m >= 1'000ULL) return ByteUnit::KB;
    return ByteUnit::bytes;
}

// Length of the space separator (Unicode Zs) or tab at `text[at]`, 0 when there is none.
std::size_t spaceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned b0 = byte(at);
    if (b0 == ' ' || b0 == '\t') return 1;
    if (b0 == 0xC2 && byte(at + 1) == 0xA0) return 2;                       // U+00A0
    if (b0 == 0xE1 && byte(at + 1) == 0x9A && byte(at + 2) == 0x80) return 3; // U+1680
    if (b0 == 0xE2 && byte(at + 1) == 0x80) {
        const unsigned b2 = byte(at + 2);
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xAF) return 3;            // U+2000..200A, U+202F
    }
    if (b0 == 0xE2 && byte(at + 1) == 0x81 && byte(at + 2) == 0x9F) return 3; // U+205F
    if (b0 == 0xE3 && byte(at + 1) == 0x80 && byte(at + 2) == 0x80) return 3; // U+3000
    return 0;
}

// Tries separators of one, two and three bytes that would end exactly at the text's end. For "ab"
// followed by U+00A0, length 1 finds nothing at the last byte, and length 2 finds a two-byte
// separator and returns 2.
std::size_t trailingSpaceLength(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length)
        if (spaceLength(text, text.size() - length) == length)
            return length;
    return 0;
}

std::string_view trimmed(std::string_view text)
{
    // Separators are stripped repeatedly from each end, so mixed runs of tabs, spaces and wide
    // spaces all go; separators inside the text stay.
    while (!text.empty()) {
        const std::size_t n = spaceLength(text, 0);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        const std::size_t n = trailingSpaceLength(text);
        if (n == 0) break;
        text.remove_suffix(n);
    }
    return text;
}

// The unit word must match a row in full. The empty word lets a bare number such as "42" count as
// bytes.
std::optional<double> multiplier(std::string_view unit)
{
    struct Row { std::string_view word; double factor; };
    static constexpr Row rows[] = {
        {.word = "", .factor = 1},
        {.word = "b", .factor = 1},
        {.word = "byte", .factor = 1},
        {.word = "bytes", .factor = 1},
        {.word = "k", .factor = 1e3},
        {.word = "kb", .factor = 1e3},
        {.word = "kilobyte", .factor = 1e3},
        {.word = "kilobytes", .factor = 1e3},
        {.word = "m", .factor = 1e6},
        {.word = "mb", .factor = 1e6},
        {.word = "megabyte", .factor = 1e6},
        {.word = "megabytes", .factor = 1e6},
        {.word = "g", .factor = 1e9},
        {.word = "gb", .factor = 1e9},
        {.word = "gigabyte", .factor = 1e9},
        {.word = "gigabytes", .factor = 1e9},
        {.word = "t", .factor = 1e12},
        {.word = "tb", .factor = 1e12},
        {.word = "terabyte", .factor = 1e12},
        {.word = "terabytes", .factor = 1e12},
    };
    for (const auto& row : rows)
        if (row.word == unit)
            return row.factor;
    return std::nullopt;
}

} // namespace

std::string_view label(ByteUnit unit)
{
    return unitTable[static_cast<std::size_t>(unit)].label;
}

std::int64_t divisor(ByteUnit unit)
{
    return unitTable[static_cast<std::size_t>(unit)].divisor;
}

namespace ByteFormatter {

std::string string(std::int64_t bytes, std::optional<ByteUnit> unit)
{
    const ByteUnit chosen = unit.value_or(unitForMagnitude(bytes));
    // Counts in bytes stay whole: 1 gives the singular, and 0 and negative counts give the plural.
    if (chosen == ByteUnit::bytes)
        return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";

    const double value = static_cast<double>(bytes) / static_cast<double>(divisor(chosen));
    const double magnitude = std::fabs(value);
    // Decimals shrink as the number grows. 1,500,000 bytes prints "1.50 MB" and 25,000,000 prints
    // "25.0 MB". 250,000 prints "250 KB", because only KB drops to no decimals from 100 up, while
    // 250,000,000 prints "250.0 MB".
    int decimals = 0;
    if (magnitude < 10)
        decimals = 2;
    else if (magnitude < 100 || chosen != ByteUnit::KB)
        decimals = 1;
    return fixed(value, decimals) + " " + std::string(label(chosen));
}

std::optional<std::int64_t> parse(std::string_view text)
{
    const std::string lowered = Paths::asciiLowercased(trimmed(text));
    if (lowered.empty())
        return std::nullopt;

    std::string number;
    std::string unit;
    // Spaces anywhere are dropped. Once a character that is not a digit, point or comma appears,
    // it and every later character go to the unit: "1.5 gb" splits into "1.5" and "gb", and "5mb2"
    // into "5" and "mb2", which no row matches.
    for (const char c : lowered) {
        if (c == ' ')
            continue;
        if (!unit.empty()) {
            unit += c;
        } else if ((c >= '0' && c <= '9') || c == '.') {
            number += c;
        } else if (c == ',') {
            // A comma counts as the decimal point: "1,5 GB" reads as 1.5 × 10^9 = 1,500,000,000
            // bytes.
            number += '.';
        } else {
            // Numerals of other scripts land here too; they never read as a number anyway.
            unit += c;
        }
    }
    if (number.empty())
        return std::nullopt;

    double value = 0;
    // The whole number text must parse; "1.2.3" stops at the second point and is refused.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size() || value < 0)
        return std::nullopt;

    const auto factor = multiplier(unit);
    if (!factor)
        return std::nullopt;
    const double product = value * *factor;
    // The negated test also refuses NaN. 2^63 is the first value outside int64, and the cast below
    // drops any fraction, so "1.5 b" gives 1.
    if (!(product < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(product);
}

} // namespace ByteFormatter
