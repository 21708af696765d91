/*
 * Builds process snapshots from a ProcessTable and works out CPU percentages. sample describes
 * every positive pid with one shared context, gives names to owners through a cache that is never
 * cleared, and compares each process's CPU time with its reading from the previous sample. The map
 * of previous readings is replaced as a whole after each pass, so processes that exited lose their
 * baseline. The usage functions then add up the snapshots that belong to one application.
 */
#include "app/system/ProcessMonitor.h"

#include "platform/LinuxProcessTable.h"
#include "platform/Paths.h"
#include "platform/SessionScope.h"

#include <chrono>
#include <limits>

namespace {

// Values above the largest int64 are clamped to that value rather than wrapping to a negative
// number.
std::int64_t capped(std::uint64_t bytes)
{
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(bytes > largest ? largest : bytes);
}

std::uint64_t steadyNanoseconds()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

ProcessMonitor::ProcessMonitor()
    : ProcessMonitor(std::make_shared<LinuxProcessTable>(), steadyNanoseconds, MachTime::timebase())
{
}

ProcessMonitor::ProcessMonitor(std::shared_ptr<ProcessTable> table, UptimeSource uptime, MachTime::Timebase timebase)
    : table_(std::move(table)), uptime_(std::move(uptime)), timebase_(timebase)
{
}

std::vector<std::int32_t> ProcessMonitor::allPIDs() const
{
    return table_->listAllPIDs();
}

std::optional<std::string> ProcessMonitor::executablePath(std::int32_t pid) const
{
    // Described with an empty context, which is enough when only the path is needed.
    return table_->describe(pid, {}).executablePath;
}

std::optional<ProcessSnapshot> ProcessMonitor::basicInfo(std::int32_t pid) const
{
    return snapshot(pid, table_->describe(pid, table_->sampleContext()));
}

std::optional<ProcessSnapshot> ProcessMonitor::snapshot(std::int32_t pid, const ProcFacts& facts) const
{
    const auto& bsd = facts.bsd;
    ProcessSnapshot snapshot;
    snapshot.pid = pid;
    if (facts.executablePath && !facts.executablePath->empty()) snapshot.executablePath = facts.executablePath;

    // The name comes from the path's last component, then the table's name, then the BSD name,
    // then "PID n". With none of the first two and no BSD facts, there is no snapshot.
    if (snapshot.executablePath) snapshot.name = Paths::lastComponent(*snapshot.executablePath);
    if (snapshot.name.empty() && facts.name) snapshot.name = *facts.name;
    if (snapshot.name.empty()) {
        if (!bsd) return std::nullopt;
        snapshot.name = bsd->name;
        if (snapshot.name.empty()) snapshot.name = "PID " + std::to_string(pid);
    }

    if (facts.task) {
        snapshot.residentBytes = capped(facts.task->residentSize);
        snapshot.threadCount = facts.task->threadCount;
    }
    if (bsd) {
        snapshot.parentPID = bsd->parentPID;
        snapshot.ownerUID = bsd->uid;
        snapshot.state = processStateFromBSDStatus(bsd->status);
        // Seconds plus microseconds: 100 s and 250000 µs give 100.25.
        snapshot.startTime = static_cast<double>(bsd->startSeconds) + static_cast<double>(bsd->startMicroseconds) / 1e6;
        snapshot.startTicks = bsd->startTicks;
    }
    if (facts.controlGroup) snapshot.sessionAppID = SessionScope::applicationID(*facts.controlGroup);
    return snapshot;
}

std::string ProcessMonitor::ownerName(std::uint32_t uid)
{
    // Cached by uid, including the numeric fallback, so a uid without an account is looked up only
    // once; uid 501 with no name gives "501".
    if (const auto it = userNames_.find(uid); it != userNames_.end()) return it->second;
    std::string name = table_->accountName(uid).value_or(std::to_string(uid));
    if (name.empty()) name = std::to_string(uid);
    return userNames_.try_emplace(uid, std::move(name)).first->second;
}

std::vector<ProcessSnapshot> ProcessMonitor::sample()
{
    // Serialises whole passes, because previousCPU_ and the owner-name cache are updated while a
    // pass runs.
    std::lock_guard lock(sampling_);
    const std::uint64_t now = uptime_();
    const ProcSampleContext context = table_->sampleContext();
    std::map<std::int32_t, CPUReading> next;
    std::vector<ProcessSnapshot> result;

    for (const std::int32_t pid : allPIDs()) {
        if (pid <= 0) continue;
        const ProcFacts facts = table_->describe(pid, context);
        auto process = snapshot(pid, facts);
        if (!process) continue;
        if (process->ownerUID) process->ownerName = ownerName(*process->ownerUID);
        if (facts.usage) {
            process->memoryBytes = capped(facts.usage->physFootprint);
            // Combined user and system time, in nanoseconds, with the uptime it was read at;
            // percent stays empty until a baseline allows a figure.
            CPUReading reading{
                .time = MachTime::nanoseconds(facts.usage->userTime + facts.usage->systemTime, timebase_),
                .at = now,
                .percent = {}};
            const auto before = previousCPU_.find(pid);
            if (before != previousCPU_.end() && reading.time >= before->second.time) {
                const CPUReading& base = before->second;
                // Keeping the whole baseline, including its time and figure, means the next
                // attempt measures from the older point. When enough time has passed, 0.5e9 ns of
                // CPU over 1e9 ns gives 50; the figure can exceed 100 when CPU time grows faster
                // than uptime.
                if (now >= base.at && now - base.at < minimumInterval_) {
                    // Too soon to tell a share: the baseline and its figure stand.
                    reading = base;
                } else if (now > base.at) {
                    reading.percent = static_cast<double>(reading.time - base.time)
                                      / static_cast<double>(now - base.at) * 100.0;
                }
            }
            // A reused pid (less CPU than before) or a clock that did not advance gives no figure.
            process->cpuPercent = reading.percent;
            // Only processes with usage data keep a baseline for the next pass.
            next[pid] = reading;
        }
        result.push_back(std::move(*process));
    }
    previousCPU_ = std::move(next);
    return result;
}

void ProcessMonitor::setMinimumInterval(std::uint64_t nanoseconds)
{
    std::lock_guard lock(sampling_);
    minimumInterval_ = nanoseconds;
}

ApplicationUsage ProcessMonitor::usage(std::string_view appPath, const std::vector<ProcessSnapshot>& processes)
{
    std::string prefix(appPath);
    // The trailing slash keeps "/Apps/Foo.app" from also matching "/Apps/Foo.app2/…".
    if (!prefix.ends_with('/')) prefix += '/';
    return usage(processes, [&](const ProcessSnapshot& process) {
        return process.executablePath && process.executablePath->starts_with(prefix);
    });
}

ApplicationUsage ProcessMonitor::usage(const std::vector<ProcessSnapshot>& processes,
                                       const std::function<bool(const ProcessSnapshot&)>& belongs)
{
    // Processes without a memory figure are counted as restricted rather than added as zero; a
    // missing CPU figure adds 0.
    ApplicationUsage usage = ApplicationUsage::notRunning;
    for (const auto& process : processes) {
        if (!belongs(process)) continue;
        usage.processCount += 1;
        usage.pids.push_back(process.pid);
        if (process.memoryBytes)
            usage.memoryBytes += *process.memoryBytes;
        else
            usage.restrictedProcessCount += 1;
        usage.cpuPercent += process.cpuPercent.value_or(0.0);
    }
    return usage;
}
