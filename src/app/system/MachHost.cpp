/*
 * Gives one process-wide host-statistics source and converts process CPU time in clock ticks to
 * nanoseconds, with a factor computed once.
 */
#include "app/system/MachHost.h"

#include "platform/LinuxHostStatistics.h"

#include <unistd.h>

namespace MachHost {

std::shared_ptr<HostStatistics> port()
{
    static const std::shared_ptr<HostStatistics> host = std::make_shared<LinuxHostStatistics>();
    return host;
}

} // namespace MachHost

namespace MachTime {

Timebase timebase()
{
    // Process CPU times come in clock ticks.
    static const Timebase value = [] {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        if (ticks <= 0) return Timebase{.numer = 1, .denom = 1};
        return Timebase{.numer = 1'000'000'000, .denom = static_cast<std::uint64_t>(ticks)};
    }();
    return value;
}

std::uint64_t nanoseconds(std::uint64_t units, Timebase timebase)
{
    if (timebase.numer == timebase.denom || timebase.denom == 0) return units;
    // Whole ticks and the remainder are scaled separately so units*numer cannot overflow: 250
    // units at 1e9/100 give 2×1e9 + 50×1e9/100 = 2.5e9.
    return units / timebase.denom * timebase.numer + units % timebase.denom * timebase.numer / timebase.denom;
}

} // namespace MachTime
