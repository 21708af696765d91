/*
 * Turns per-core tick counters from a HostStatistics source into usage fractions. Each sample is
 * compared with the previous reading, which is kept under a mutex together with the time it was
 * taken, as measured by the injected clock. The first sample, and any sample whose core count
 * differs from the baseline, only stores a new baseline and yields nothing. A sample taken sooner
 * than the minimum interval also yields nothing and leaves the baseline as it was. A snapshot adds
 * load averages from the host and core counts and the CPU brand from sysctl.
 */
#include "app/system/CPUMonitor.h"

#include "app/system/MachHost.h"
#include "app/system/Sysctl.h"

#include <algorithm>

namespace {

double secondsSince1970()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::optional<int> widened(std::optional<std::int32_t> value)
{
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

CPUMonitor::CPUMonitor() : CPUMonitor(MachHost::port(), Sysctl::defaultSource()) {}

// A null clock is replaced by steady_clock, so clock_ is always callable.
CPUMonitor::CPUMonitor(std::shared_ptr<HostStatistics> host, std::shared_ptr<SysctlSource> sysctl, Clock clock)
    : host_(std::move(host)), sysctl_(std::move(sysctl)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

void CPUMonitor::setMinimumInterval(std::chrono::steady_clock::duration interval)
{
    std::lock_guard lock(mutex_);
    minimumInterval_ = interval;
}

// The counters form a flat array with four values per core, placed at the HostStatistics state
// offsets; a trailing partial group is ignored, so 10 values give 2 cores.
std::optional<std::vector<CoreTicks>> CPUMonitor::readTicks() const
{
    const auto counters = host_->processorLoad();
    if (!counters) return std::nullopt;
    std::vector<CoreTicks> ticks;
    ticks.reserve(counters->size() / 4);
    for (size_t i = 0; i + 4 <= counters->size(); i += 4)
        ticks.push_back({.user = (*counters)[i + HostStatistics::userState],
                         .system = (*counters)[i + HostStatistics::systemState],
                         .idle = (*counters)[i + HostStatistics::idleState],
                         .nice = (*counters)[i + HostStatistics::niceState]});
    return ticks;
}

std::optional<CPUSnapshot> CPUMonitor::sample()
{
    auto current = readTicks();
    const auto takenAt = clock_();
    if (!current) return std::nullopt;

    std::vector<CoreTicks> previous;
    {
        std::lock_guard lock(mutex_);
        // A reading overtaken by a later one of an overlapping pass would look
        // like counters going backwards; keep the later baseline instead.
        if (previous_ && takenAt < previousTakenAt_) return std::nullopt;
        const bool comparable = previous_ && previous_->size() == current->size();
        // Returning here, before the baseline is overwritten, keeps the older baseline, so the
        // next sample measures over the whole time since then.
        if (comparable && takenAt - previousTakenAt_ < minimumInterval_) return std::nullopt;
        if (comparable) previous = std::move(*previous_);
        previous_ = *current;
        previousTakenAt_ = takenAt;
        // The new baseline is already stored at this point, so the next call can be compared with
        // it.
        if (!comparable) return std::nullopt;
    }
    // The date is wall-clock seconds since 1970, while the interval rule uses the injected clock.
    return snapshot(previous, *current, secondsSince1970());
}

// Before user 100, system 50, idle 800, nice 0 and now 130, 60, 900, 10 give deltas 30, 10, 100,
// 10, so the core is 50/150 ≈ 0.33 busy. A core whose counter went down reports 0 and is left out
// of the totals.
CPUSnapshot CPUMonitor::snapshot(const std::vector<CoreTicks>& previous, const std::vector<CoreTicks>& current,
                                 double date) const
{
    CPUSnapshot result;
    std::uint64_t sumUser = 0, sumSystem = 0, sumIdle = 0, sumNice = 0;
    const size_t cores = std::min(previous.size(), current.size());
    for (size_t i = 0; i < cores; ++i) {
        const CoreTicks& before = previous[i];
        const CoreTicks& now = current[i];
        const bool valid = now.user >= before.user && now.system >= before.system && now.idle >= before.idle
                           && now.nice >= before.nice;
        if (!valid) {
            result.perCore.push_back(0);
            continue;
        }
        const std::uint64_t user = now.user - before.user;
        const std::uint64_t system = now.system - before.system;
        const std::uint64_t idle = now.idle - before.idle;
        const std::uint64_t nice = now.nice - before.nice;
        const std::uint64_t total = user + system + idle + nice;
        result.perCore.push_back(total == 0 ? 0 : static_cast<double>(user + system + nice) / static_cast<double>(total));
        sumUser += user;
        sumSystem += system;
        sumIdle += idle;
        sumNice += nice;
    }
    const std::uint64_t total = sumUser + sumSystem + sumIdle + sumNice;
    // With no ticks at all, the snapshot reports fully idle rather than dividing by zero.
    if (total == 0) {
        result.idle = 1;
    } else {
        const double all = static_cast<double>(total);
        result.user = static_cast<double>(sumUser) / all;
        result.system = static_cast<double>(sumSystem) / all;
        result.idle = static_cast<double>(sumIdle) / all;
        result.nice = static_cast<double>(sumNice) / all;
    }

    double load[3] = {0, 0, 0};
    const int count = host_->loadAverage(load, 3);
    // At most three averages are kept; a count of zero or less leaves the list empty.
    if (count > 0) result.loadAverage.assign(load, load + std::min(count, 3));

    result.logicalCores = host_->activeProcessorCount();
    // Sysctl values that cannot be read stay empty.
    result.physicalCores = widened(Sysctl::int32("hw.physicalcpu", *sysctl_));
    result.performanceCores = widened(Sysctl::int32("hw.perflevel0.physicalcpu", *sysctl_));
    result.efficiencyCores = widened(Sysctl::int32("hw.perflevel1.physicalcpu", *sysctl_));
    result.brand = Sysctl::string("machdep.cpu.brand_string", *sysctl_);
    result.date = date;
    return result;
}
