/*
 * Checks MemoryMonitor's sample() against fake host statistics and sysctl values, then against the
 * live machine and the free command. The fakes supply page size, VM page counts and total memory,
 * plus optional swap, pressure-level and free-percent keys. sample() turns these into the byte
 * figures of a MemorySnapshot, and returns nothing when the page size is zero or the VM statistics
 * are missing. MemorySnapshot's pressureFraction and the raw-value conversions of MemoryPressure
 * are tested without a monitor.
 */
#include "app/system/MemoryMonitor.h"
#include "FakeSystemSources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

TEST(MemoryMonitor, PageCountsBecomeCategories)
{
    struct Case {
        const char* description;
        VMStatistics vm;
        std::uint64_t app, wired, compressed, cached, free; // pages
    };
    // Builds VMStatistics from seven counts, in the order free, wire, internal, purgeable,
    // speculative, external, compressor.
    auto vm = [](std::uint64_t free, std::uint64_t wire, std::uint64_t internal, std::uint64_t purgeable,
                 std::uint64_t speculative, std::uint64_t external, std::uint64_t compressor) {
        VMStatistics s;
        s.freeCount = free;
        s.wireCount = wire;
        s.internalPageCount = internal;
        s.purgeableCount = purgeable;
        s.speculativeCount = speculative;
        s.externalPageCount = external;
        s.compressorPageCount = compressor;
        return s;
    };
    // In the worked example, app is internal minus purgeable, 200 − 10 = 190. Cached is external
    // plus purgeable plus speculative, 80 + 10 + 5 = 95. Free is free minus speculative, 20 − 5 =
    // 15. The next two cases show that these subtractions stop at zero instead of wrapping.
    const Case cases[] = {
        {.description = "the worked example",
         .vm = vm(20, 150, 200, 10, 5, 80, 50),
         .app = 190,
         .wired = 150,
         .compressed = 50,
         .cached = 95,
         .free = 15},
        {.description = "purgeable above internal",
         .vm = vm(20, 0, 10, 11, 0, 0, 0),
         .app = 0,
         .wired = 0,
         .compressed = 0,
         .cached = 11,
         .free = 20},
        {.description = "speculative above free",
         .vm = vm(5, 0, 0, 0, 6, 0, 0),
         .app = 0,
         .wired = 0,
         .compressed = 0,
         .cached = 6,
         .free = 0},
    };
    for (const auto& c : cases) {
        auto host = std::make_shared<FakeHostStatistics>();
        host->page = 16384;
        host->vm = c.vm;
        host->memory = 1 << 30;
        const auto s = MemoryMonitor(host, std::make_shared<FakeSysctl>()).sample();
        ASSERT_TRUE(s) << c.description;
        // Each page count is multiplied by the 16384-byte page size.
        EXPECT_EQ(s->app, c.app * 16384) << c.description;
        EXPECT_EQ(s->wired, c.wired * 16384) << c.description;
        EXPECT_EQ(s->compressed, c.compressed * 16384) << c.description;
        EXPECT_EQ(s->cached, c.cached * 16384) << c.description;
        EXPECT_EQ(s->free, c.free * 16384) << c.description;
        EXPECT_EQ(s->pageSize, 16384u);
        EXPECT_EQ(s->total, 1u << 30);
    }
}

TEST(MemoryMonitor, OptionalFiguresAndFailures)
{
    auto host = std::make_shared<FakeHostStatistics>();
    auto sysctl = std::make_shared<FakeSysctl>();
    MemoryMonitor monitor(host, sysctl);

    // With no sysctl keys set, the sample still succeeds, with swap empty, pressure unknown and no
    // free percent.
    auto s = monitor.sample();
    ASSERT_TRUE(s) << "swap, pressure and free share are optional";
    EXPECT_FALSE(s->swapTotal || s->swapUsed || s->swapAvailable);
    EXPECT_EQ(s->pressure, MemoryPressure::unknown);
    EXPECT_FALSE(s->systemFreePercent);

    SwapUsage swap;
    swap.total = 300;
    swap.available = 100;
    swap.used = 200;
    sysctl->set("vm.swapusage", swap);
    sysctl->set("kern.memorystatus_level", std::int32_t{72});
    // Only levels 1, 2 and 4 map to a pressure. 3, 0, 5 and negative levels stay unknown.
    const std::pair<std::int32_t, MemoryPressure> levels[] = {
        {1, MemoryPressure::normal}, {2, MemoryPressure::warning}, {3, MemoryPressure::unknown},
        {4, MemoryPressure::critical}, {0, MemoryPressure::unknown}, {5, MemoryPressure::unknown},
        {-1, MemoryPressure::unknown},
    };
    for (const auto& [level, pressure] : levels) {
        sysctl->set("kern.memorystatus_vm_pressure_level", level);
        s = monitor.sample();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->pressure, pressure) << level;
    }
    // Swap and the free percent are set once before the loop, and they still appear in the last
    // sample.
    EXPECT_EQ(s->swapTotal, 300u);
    EXPECT_EQ(s->swapAvailable, 100u);
    EXPECT_EQ(s->swapUsed, 200u);
    EXPECT_EQ(s->systemFreePercent, 72);

    // A zero page size, or missing VM statistics, makes sample() return nothing.
    host->page = 0;
    EXPECT_FALSE(monitor.sample());
    host->page = 4096;
    host->vm.reset();
    EXPECT_FALSE(monitor.sample());
}

TEST(MemoryMonitor, PressureFractionAndTexts)
{
    MemorySnapshot s;
    // With the kernel's free percent, the fraction is 1 − percent/100 clamped to the range 0 to 1.
    // For example, 72 gives 0.28, 120 gives 0 and −5 gives 1.
    const std::pair<std::optional<int>, double> byFreePercent[] = {{72, 0.28}, {0, 1.0}, {120, 0.0}, {-5, 1.0}};
    for (const auto& [percent, fraction] : byFreePercent) {
        s.systemFreePercent = percent;
        EXPECT_NEAR(s.pressureFraction(), fraction, 1e-12) << *percent;
    }
    s.systemFreePercent.reset();
    // Without the free percent, the fraction is (app + wired + compressed) / total, and it is zero
    // while total is zero. Here (60 + 40 + 20) / 100 = 1.2.
    EXPECT_EQ(s.pressureFraction(), 0.0) << "no total";
    s.total = 100;
    s.app = 60;
    s.wired = 40;
    s.compressed = 20;
    EXPECT_NEAR(s.pressureFraction(), 1.2, 1e-12) << "not clamped without the kernel's figure";

    // Warning's raw value is Moderate. Parsing accepts only raw spellings, case included, so
    // Warning and normal fail.
    EXPECT_EQ(rawValue(MemoryPressure::warning), "Moderate");
    EXPECT_EQ(memoryPressureFromRawValue("Moderate"), MemoryPressure::warning);
    EXPECT_EQ(memoryPressureFromRawValue("Critical"), MemoryPressure::critical);
    EXPECT_FALSE(memoryPressureFromRawValue("Warning"));
    EXPECT_FALSE(memoryPressureFromRawValue("normal"));
}

TEST(MemoryMonitorLive, AgreesWithFree)
{
    const auto s = MemoryMonitor().sample();
    // free -b reports bytes, so its Mem line compares directly with the sample.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("free -b", "r"), ::pclose);
    ASSERT_TRUE(s && pipe);
    char line[512];
    std::uint64_t total = 0, used = 0, free = 0, shared = 0, cache = 0, available = 0;
    // Reads until the Mem: row with six numbers is found. total stays zero when free is absent or
    // prints no such row.
    while (std::fgets(line, sizeof line, pipe.get()))
        if (std::sscanf(line, "Mem: %lu %lu %lu %lu %lu %lu", &total, &used, &free, &shared, &cache, &available) == 6)
            break;
    if (total == 0) GTEST_SKIP() << "free (procps) is not installed";
    EXPECT_EQ(s->total, total);
    // Free memory moves between the two readings; a few percent of the total is plenty.
    EXPECT_NEAR(static_cast<double>(s->free), static_cast<double>(free), 0.02 * static_cast<double>(total));
    // The monitor's app, wired and compressed figures together should match free's used column.
    EXPECT_NEAR(static_cast<double>(s->app + s->wired + s->compressed), static_cast<double>(used),
                0.02 * static_cast<double>(total));
    ASSERT_TRUE(s->systemFreePercent);
    // The free percent should match free's available column as a share of the total, within two
    // points.
    EXPECT_NEAR(*s->systemFreePercent, 100.0 * static_cast<double>(available) / static_cast<double>(total), 2.0);
    EXPECT_LE(s->app + s->wired + s->compressed, s->total);
    EXPECT_LE(s->free, s->total);
}
