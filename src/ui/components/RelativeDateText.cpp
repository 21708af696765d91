/*
 * Turns a moment, given in seconds, into English text relative to a reference moment, such as "3
 * hours ago", "in 2 days", "yesterday" or "now". It walks a table of units from longest to
 * shortest, takes the first unit that fits within the gap, and floors the gap to whole units of
 * it.
 */
#include "ui/components/RelativeDateText.h"

#include <cmath>

namespace {

// One step of the scale. Its length is in seconds, with a month taken as 30 days and a year as
// 365.
struct Unit {
    double seconds;
    const char* singular;
    const char* plural;
    const char* lastName;   // named form for one unit in the past, or null
    const char* nextName;
};

// Must stay ordered from longest to shortest, because the loop stops at the first unit that is not
// longer than the gap.
const Unit units[] = {
    {.seconds = 365.0 * 86400, .singular = "year", .plural = "years", .lastName = "last year", .nextName = "next year"},
    {.seconds = 30.0 * 86400,
     .singular = "month",
     .plural = "months",
     .lastName = "last month",
     .nextName = "next month"},
    {.seconds = 7.0 * 86400, .singular = "week", .plural = "weeks", .lastName = "last week", .nextName = "next week"},
    {.seconds = 86400, .singular = "day", .plural = "days", .lastName = "yesterday", .nextName = "tomorrow"},
    {.seconds = 3600, .singular = "hour", .plural = "hours", .lastName = nullptr, .nextName = nullptr},
    {.seconds = 60, .singular = "minute", .plural = "minutes", .lastName = nullptr, .nextName = nullptr},
    {.seconds = 1, .singular = "second", .plural = "seconds", .lastName = nullptr, .nextName = nullptr},
};

} // namespace

QString relativeDateText(double seconds, double nowSeconds)
{
    const double delta = seconds - nowSeconds;
    const double magnitude = std::fabs(delta);
    // A gap under one second, in either direction, reads as "now".
    if (magnitude < 1)
        return QStringLiteral("now");
    const bool past = delta < 0;
    for (const Unit& unit : units) {
        if (magnitude < unit.seconds)
            continue;
        // Example: a gap of 90000 s is too short for a week but not for a day (86400), so the
        // count is floor(90000 / 86400) = 1, giving "yesterday" or "tomorrow".
        const auto count = static_cast<long long>(std::floor(magnitude / unit.seconds));
        if (count == 1 && unit.lastName)
            return QString::fromLatin1(past ? unit.lastName : unit.nextName);
        const QString amount =
            QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? unit.singular : unit.plural));
        // Example: a delta of -7200 gives "2 hours ago", and +7200 gives "in 2 hours".
        return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}
