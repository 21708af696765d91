/*
 * Checks that CPUMonitor turns tick counters from two readings into user, system, idle and nice
 * shares, overall and per core, using fake host statistics and sysctl sources. Further tests cover
 * the machine facts that come with each snapshot and when sample() keeps or replaces its baseline.
 * They also cover a minimum interval driven by an injected clock. Smaller tests check Sysctl's
 * size convention, MachTime's overflow-free conversion, agreement with the live system, and a proc
 * stat file whose extra time columns fold into the four shares.
 */
#include "app/system/CPUMonitor.h"
#include "app/system/MachHost.h"
#include "app/system/Sysctl.h"
#include "FakeSystemSources.h"
#include "platform/LinuxHostStatistics.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// Lays cores out as the fake host's flat counter array, four values per core in user, system,
// idle, nice order.
std::vector<std::uint64_t> flat(const std::vector<CoreTicks>& cores)
{
    std::vector<std::uint64_t> counters;
    for (const auto& c : cores) counters.insert(counters.end(), {c.user, c.system, c.idle, c.nice});
    return counters;
}

// The monitor holds the same fakes the test edits, so a change to host or sysctl shows in its next
// call.
struct CPUMonitorTest : ::testing::Test {
    std::shared_ptr<FakeHostStatistics> host = std::make_shared<FakeHostStatistics>();
    std::shared_ptr<FakeSysctl> sysctl = std::make_shared<FakeSysctl>();
    CPUMonitor monitor{host, sysctl};
};

} // namespace

TEST_F(CPUMonitorTest, SharesOfTheTicksBetweenTwoReadings)
{
    struct Case {
        const char* description;
        std::vector<CoreTicks> previous, current;
        double user, system, idle, nice;
        std::vector<double> perCore;
    };
    // One core: deltas 60, 20, 160 and 10 sum to 250, giving 0.24, 0.08, 0.64 and 0.04, and the
    // core is busy (60+20+10)/250 = 0.36. A zero total counts as fully idle. A core whose idle
    // count went down is left out of the totals and shows 0. Only cores present in both readings
    // count.
    const Case cases[] = {
        {.description = "one core",
         .previous = {{.user = 100, .system = 50, .idle = 850, .nice = 0}},
         .current = {{.user = 160, .system = 70, .idle = 1010, .nice = 10}},
         .user = 0.24,
         .system = 0.08,
         .idle = 0.64,
         .nice = 0.04,
         .perCore = {0.36}},
        {.description = "no change",
         .previous = {{.user = 5, .system = 5, .idle = 5, .nice = 5}, {.user = 1, .system = 1, .idle = 1, .nice = 1}},
         .current = {{.user = 5, .system = 5, .idle = 5, .nice = 5}, {.user = 1, .system = 1, .idle = 1, .nice = 1}},
         .user = 0,
         .system = 0,
         .idle = 1,
         .nice = 0,
         .perCore = {0, 0}},
        {.description = "a core whose idle counter went back is left out",
         .previous = {{.user = 100, .system = 50, .idle = 850, .nice = 0},
                      {.user = 0, .system = 0, .idle = 1000, .nice = 0}},
         .current = {{.user = 160, .system = 70, .idle = 1010, .nice = 10},
                     {.user = 500, .system = 0, .idle = 900, .nice = 0}},
         .user = 0.24,
         .system = 0.08,
         .idle = 0.64,
         .nice = 0.04,
         .perCore = {0.36, 0}},
        {.description = "every core went back",
         .previous = {{.user = 9, .system = 9, .idle = 9, .nice = 9}},
         .current = {{.user = 1, .system = 1, .idle = 1, .nice = 1}},
         .user = 0,
         .system = 0,
         .idle = 1,
         .nice = 0,
         .perCore = {0}},
        {.description = "fewer cores now: only the common ones",
         .previous = {{.user = 0, .system = 0, .idle = 0, .nice = 0}, {.user = 0, .system = 0, .idle = 0, .nice = 0}},
         .current = {{.user = 50, .system = 0, .idle = 50, .nice = 0}},
         .user = 0.5,
         .system = 0,
         .idle = 0.5,
         .nice = 0,
         .perCore = {0.5}},
    };
    for (const auto& c : cases) {
        // snapshot takes both readings directly and stamps the given date, so no host or clock is
        // involved.
        const CPUSnapshot s = monitor.snapshot(c.previous, c.current, 1234.5);
        EXPECT_NEAR(s.user, c.user, 1e-12) << c.description;
        EXPECT_NEAR(s.system, c.system, 1e-12) << c.description;
        EXPECT_NEAR(s.idle, c.idle, 1e-12) << c.description;
        EXPECT_NEAR(s.nice, c.nice, 1e-12) << c.description;
        ASSERT_EQ(s.perCore.size(), c.perCore.size()) << c.description;
        for (size_t i = 0; i < c.perCore.size(); ++i) EXPECT_NEAR(s.perCore[i], c.perCore[i], 1e-12) << c.description;
        EXPECT_EQ(s.date, 1234.5);
    }
}

TEST_F(CPUMonitorTest, MachineFactsComeWithEverySnapshot)
{
    // Physical core count and brand come from sysctl, while load and the logical count come from
    // the host.
    sysctl->set("hw.physicalcpu", std::int32_t{8});
    sysctl->setText("machdep.cpu.brand_string", "AMD EPYC");
    host->load = {1.5, 0.75};
    host->processors = 16;
    CPUSnapshot s = monitor.snapshot({}, {}, 0);
    EXPECT_EQ(s.loadAverage, (std::vector<double>{1.5, 0.75}));
    EXPECT_EQ(s.logicalCores, 16);
    EXPECT_EQ(s.physicalCores, 8);
    EXPECT_FALSE(s.performanceCores) << "a machine without performance levels";
    EXPECT_FALSE(s.efficiencyCores);
    EXPECT_EQ(s.brand, "AMD EPYC");

    // With performance levels present, level 0 gives the performance cores and level 1 the
    // efficiency cores.
    sysctl->set("hw.perflevel0.physicalcpu", std::int32_t{4});
    sysctl->set("hw.perflevel1.physicalcpu", std::int32_t{6});
    // An empty load list passes through as empty rather than as zeros.
    host->load.clear();
    s = monitor.snapshot({}, {}, 0);
    EXPECT_TRUE(s.loadAverage.empty());
    EXPECT_EQ(s.performanceCores, 4);
    EXPECT_EQ(s.efficiencyCores, 6);
}

TEST_F(CPUMonitorTest, SamplingNeedsTwoComparableReadings)
{
    host->counters =
        flat({{.user = 100, .system = 50, .idle = 850, .nice = 0}, {.user = 10, .system = 10, .idle = 10, .nice = 10}});
    EXPECT_FALSE(monitor.sample()) << "the first reading is only a baseline";
    host->counters = flat(
        {{.user = 160, .system = 70, .idle = 1010, .nice = 10}, {.user = 20, .system = 10, .idle = 10, .nice = 10}});
    auto s = monitor.sample();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->perCore.size(), 2u);

    // Clearing the counters makes the host reading fail.
    host->counters.reset();
    EXPECT_FALSE(monitor.sample()) << "a failed reading";
    host->counters = flat(
        {{.user = 260, .system = 70, .idle = 1010, .nice = 10}, {.user = 20, .system = 10, .idle = 10, .nice = 10}});
    s = monitor.sample();
    ASSERT_TRUE(s) << "the baseline survives a failed reading";
    // Measured against the second reading: core 0 gained only 100 user ticks, so it is fully busy.
    EXPECT_NEAR(s->perCore[0], 1.0, 1e-12);

    // One core instead of two gives no snapshot, but this reading becomes the new baseline.
    host->counters = flat({{.user = 300, .system = 70, .idle = 1010, .nice = 10}});
    EXPECT_FALSE(monitor.sample()) << "the core count changed";
    host->counters = flat({{.user = 400, .system = 70, .idle = 1110, .nice = 10}});
    s = monitor.sample();
    ASSERT_TRUE(s) << "the new count is the new baseline";
    // 100 more user ticks and 100 more idle ticks give a user share of 0.5.
    EXPECT_NEAR(s->user, 0.5, 1e-12);
}

TEST(Sysctl, ReadsFollowTheCallingConvention)
{
    FakeSysctl sysctl;
    // An empty text is stored as just its terminating zero, size 1, and reads back as empty.
    sysctl.setText("machdep.cpu.brand_string", "");
    EXPECT_EQ(Sysctl::string("machdep.cpu.brand_string", sysctl), "") << "size 1: only the terminating zero";
    EXPECT_FALSE(Sysctl::string("no.such.name", sysctl));
    EXPECT_FALSE(Sysctl::int32("no.such.name", sysctl));
    // An empty value reports size 0, which gives no string.
    sysctl.values["hw.physicalcpu"] = {};
    EXPECT_FALSE(Sysctl::string("hw.physicalcpu", sysctl)) << "a reported size of 0";

    SwapUsage usage;
    usage.total = 30;
    usage.used = 10;
    usage.available = 20;
    sysctl.set("vm.swapusage", usage);
    // The SwapUsage{} argument fixes the type of the struct read back.
    const auto read = Sysctl::value("vm.swapusage", SwapUsage{}, sysctl);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->used, 10u);
}

TEST(MachTime, TicksBecomeNanosecondsWithoutOverflow)
{
    // 250 × 1e9 / 100 = 2.5e9.
    EXPECT_EQ(MachTime::nanoseconds(250, {.numer = 1'000'000'000, .denom = 100}), 2'500'000'000u);
    EXPECT_EQ(MachTime::nanoseconds(7, {.numer = 125, .denom = 3}), 291u);   // 875 / 3, truncated
    EXPECT_EQ(MachTime::nanoseconds(7, {.numer = 1, .denom = 1}), 7u);
    // A count whose plain product would overflow 64 bits.
    EXPECT_EQ(MachTime::nanoseconds(1'000'000'000'000ULL, {.numer = 1'000'000'000, .denom = 100}),
              10'000'000'000'000'000'000ULL);
}

TEST(CPUMonitorLive, CountsAgreeWithTheSystem)
{
    CPUMonitor monitor;
    // The first live sample is only a baseline.
    ASSERT_FALSE(monitor.sample());
    const auto s = monitor.sample();
    ASSERT_TRUE(s);
    // The second sample must cover as many cores as the host reports active, and its shares must
    // add up to one.
    EXPECT_EQ(static_cast<int>(s->perCore.size()), MachHost::port()->activeProcessorCount());
    EXPECT_NEAR(s->user + s->system + s->idle + s->nice, 1.0, 1e-9);
    EXPECT_EQ(s->loadAverage.size(), 3u);
}

TEST(CPUMonitor, SharesOnlyOverTheMinimumInterval)
{
    auto host = std::make_shared<FakeHostStatistics>();
    auto now = std::chrono::steady_clock::time_point{};
    // The injected clock returns now, so the test advances time by hand.
    CPUMonitor monitor(host, std::make_shared<FakeSysctl>(), [&] { return now; });
    monitor.setMinimumInterval(std::chrono::seconds(1));

    host->counters = flat({{.user = 100, .system = 50, .idle = 850, .nice = 0}});
    EXPECT_FALSE(monitor.sample());
    // An extra reading milliseconds later tells nothing and keeps the baseline.
    now += std::chrono::milliseconds(5);
    host->counters = flat({{.user = 101, .system = 50, .idle = 850, .nice = 0}});
    EXPECT_FALSE(monitor.sample());
    // 5 + 995 ms reaches the one-second minimum; shares are taken against the first reading, so
    // user is 60/250 = 0.24.
    now += std::chrono::milliseconds(995);
    host->counters = flat({{.user = 160, .system = 70, .idle = 1010, .nice = 10}});
    const auto snapshot = monitor.sample();
    ASSERT_TRUE(snapshot);
    EXPECT_NEAR(snapshot->user, 0.24, 1e-12);
}

// With nice, iowait, interrupt and steal time present, every tick lands in one of the four shares.
TEST(CPUMonitorOverProc, SharesAddUpWithEveryKindOfTime)
{
    TempDir dir;
    // Columns: user nice system idle iowait irq softirq steal guest guest_nice.
    const auto write = [&](const std::string& cpu0, const std::string& cpu1) {
        // The aggregate cpu line is all zeros, so the shares can only come from the cpu0 and cpu1
        // lines.
        dir.write("proc/stat", "cpu  0 0 0 0 0 0 0 0 0 0\ncpu0 " + cpu0 + "\ncpu1 " + cpu1 + "\n");
    };
    // Reads stat from the temp folder instead of the real /proc.
    auto host = std::make_shared<LinuxHostStatistics>(dir.path() + "/proc");
    CPUMonitor monitor(host, std::make_shared<FakeSysctl>());
    const std::vector<std::pair<std::string, std::string>> readings{
        {"100 0 50 800 0 0 0 0 0 0", "100 0 50 800 0 0 0 0 0 0"},
        // +118 user +44 nice +30 system +8 idle; +40 user +60 system +40 iowait +20 irq +10 softirq +30 steal
        {"218 44 80 808 0 0 0 0 0 0", "140 0 110 800 40 20 10 30 0 0"},
    };
    write(readings[0].first, readings[0].second);
    ASSERT_FALSE(monitor.sample());
    write(readings[1].first, readings[1].second);
    const auto s = monitor.sample();
    ASSERT_TRUE(s);
    // Each core adds 200 ticks, 400 in all; user is 118 + 40.
    EXPECT_NEAR(s->user, 158.0 / 400, 1e-12);
    EXPECT_NEAR(s->nice, 44.0 / 400, 1e-12);
    EXPECT_NEAR(s->system, (30.0 + 60 + 20 + 10 + 30) / 400, 1e-12) << "interrupts and steal are not ours to idle";
    EXPECT_NEAR(s->idle, (8.0 + 40) / 400, 1e-12) << "waiting for I/O leaves the core idle";
    EXPECT_NEAR(s->user + s->nice + s->system + s->idle, 1.0, 1e-12);
    // Core 1 is busy for 40 user + 60 system + 20 irq + 10 softirq + 30 steal = 160 of 200 ticks;
    // iowait counts as idle.
    EXPECT_NEAR(s->perCore[1], 160.0 / 200, 1e-12);
}
