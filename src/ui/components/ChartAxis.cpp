/*
 * Chooses tick values for chart axes and labels them. niceStep picks a step of 1, 2, 2.5, 5 or 10
 * times a power of ten, timeTicks picks from a fixed ladder of steps, and marksFrom lays out the
 * multiples of the chosen step that fall inside the range. distinctMarks then pairs each value
 * with its label and drops values whose labels would repeat. byteLabel is one such labeller, for
 * values that are byte counts.
 */
#include "ui/components/ChartAxis.h"

#include "analysis/ByteFormatter.h"

#include <array>
#include <cmath>
#include <set>

namespace ChartAxis {

namespace {

// More marks than any axis can show: a guard against absurd ranges, not a layout rule.
constexpr int maximumMarks = 200;

// A step that is not positive, or is NaN, gives no marks.
std::vector<double> marksFrom(double lower, double upper, double step)
{
    std::vector<double> values;
    if (!(step > 0))
        return values;
    // The small tolerance stops a bound that is a multiple of the step from being lost to
    // rounding, at either end of the range.
    const double first = std::ceil(lower / step - 1e-9);
    for (int i = 0; i < maximumMarks; ++i) {
        const double value = (first + i) * step;
        if (value > upper + step * 1e-9)
            break;
        // Turns -0.0 into 0.0 so that a label never reads as negative zero.
        values.push_back(value == 0 ? 0.0 : value);
    }
    return values;
}

} // namespace

// Example: 0 to 730 with 5 wanted gives raw 146 and magnitude 100; 1 × 100 is too small and 2 ×
// 100 covers it, so the step is 200. Returns 0, which gives no marks, for an empty, inverted or
// non-finite range or a count below 1.
double niceStep(double lower, double upper, int desiredCount)
{
    const double span = upper - lower;
    if (!std::isfinite(span) || !(span > 0) || desiredCount < 1)
        return 0;
    const double raw = span / desiredCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (raw <= factor * magnitude * (1 + 1e-9))
            return factor * magnitude;
    return 10 * magnitude;
}

std::vector<double> niceTicks(double lower, double upper, int desiredCount)
{
    return marksFrom(lower, upper, niceStep(lower, upper, desiredCount));
}

std::vector<double> timeTicks(double lower, double upper, int desiredCount)
{
    const double span = upper - lower;
    if (!std::isfinite(span) || !(span > 0) || desiredCount < 1)
        return {};
    // The first step not smaller than span / desiredCount is used. For example, a span of 3600
    // with 5 wanted gives raw 720, so the step is 900; a span larger than the ladder covers falls
    // back to niceStep.
    static constexpr std::array<double, 24> steps{
        1,    2,    5,    10,    15,    30,    60,    120,   300,    600,    900,    1800,
        3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600, 2592000, 7776000, 31536000};
    const double raw = span / desiredCount;
    for (double step : steps)
        if (step >= raw)
            return marksFrom(lower, upper, step);
    return marksFrom(lower, upper, niceStep(lower, upper, desiredCount));
}

std::optional<std::int64_t> byteCount(double value)
{
    // 2^63 is exact as a double; every finite value below it and at or above -2^63
    // truncates to a valid count.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::optional<QString> byteLabel(double value)
{
    const auto count = byteCount(value);
    if (!count)
        return std::nullopt;
    return QString::fromStdString(ByteFormatter::string(*count));
}

// NaN values, values the label function declines, and values whose text was already used are all
// skipped; the first value with a given text keeps it. Without a label function no marks come
// back.
std::vector<Mark> distinctMarks(const std::vector<double>& values,
                                const std::function<std::optional<QString>(double)>& label)
{
    std::vector<Mark> marks;
    std::set<QString> shown;
    for (double value : values) {
        if (std::isnan(value))
            continue;
        const auto text = label ? label(value) : std::nullopt;
        if (!text || !shown.insert(*text).second)
            continue;
        marks.push_back({.value = value, .label = *text});
    }
    return marks;
}

} // namespace ChartAxis
