/*
 * Checks that LinuxSysctl answers sysctl-style names from a fake proc and sys tree written into a
 * temporary folder. Processor topology gives core counts, the memory stall file gives a pressure
 * level, and meminfo and cpuinfo give a memory percentage, swap figures and the processor brand.
 * Each case writes its files into a TempDir, builds a LinuxSysctl on that folder's proc and sys
 * paths, and reads through sysctlByName, which returns 0 on success and -1 with errno set
 * otherwise. The last steps rewrite files under a sysctl that already exists and expect failures,
 * so values are expected to follow the files at the time of each call.
 */
#include "platform/LinuxSysctl.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Reads a name as a 32-bit integer and gives nullopt whenever sysctlByName reports failure, so
// each case can compare straight against an optional expectation.
std::optional<std::int32_t> int32(LinuxSysctl& sysctl, const char* name)
{
    std::int32_t value = 0;
    size_t size = sizeof value;
    if (sysctl.sysctlByName(name, &value, &size) != 0) return std::nullopt;
    return value;
}

// One processor folder: online flag (absent for cpu0), package, core, capacity.
void writeProcessor(const TempDir& dir, int index, int package, int core, std::optional<int> capacity,
                    bool online = true)
{
    const std::string folder = "sys/devices/system/cpu/cpu" + std::to_string(index);
    // Only processors after cpu0 get an online file, yet cpu0 is still counted, as the case with
    // two packages needs both cpu0 and cpu1 to reach 2.
    if (index > 0) dir.write(folder + "/online", online ? "1\n" : "0\n");
    dir.write(folder + "/topology/physical_package_id", std::to_string(package) + "\n");
    dir.write(folder + "/topology/core_id", std::to_string(core) + "\n");
    // Without a capacity file no performance levels are expected, as every case written without
    // capacities expects level0 and level1 to fail.
    if (capacity) dir.write(folder + "/cpu_capacity", std::to_string(*capacity) + "\n");
}

} // namespace

TEST(LinuxSysctl, CoreCountsFromTheTopology)
{
    struct Case {
        const char* description;
        std::vector<std::tuple<int, int, std::optional<int>, bool>> processors; // package, core, capacity, online
        // physical is the expected hw.physicalcpu; level0 and level1 are the core counts of the
        // higher and lower capacity classes, left empty where the name should fail.
        std::optional<int> physical, level0, level1;
    };
    // Worked numbers: four threads on core ids 0 and 1 of one package give 2 cores; capacities
    // 1024 twice and 446 three times give level0 2 and level1 3; core id 0 in packages 0 and 1
    // gives 2, so cores are told apart by package and core together.
    const Case cases[] = {
        {.description = "two cores with two threads each",
         .processors = {{0, 0, {}, true}, {0, 0, {}, true}, {0, 1, {}, true}, {0, 1, {}, true}},
         .physical = 2,
         .level0 = {},
         .level1 = {}},
        {.description = "equal capacities are one class",
         .processors = {{0, 0, 1024, true}, {0, 1, 1024, true}},
         .physical = 2,
         .level0 = {},
         .level1 = {}},
        {.description = "big and little cores",
         .processors =
             {{0, 0, 1024, true}, {0, 1, 1024, true}, {0, 2, 446, true}, {0, 3, 446, true}, {0, 4, 446, true}},
         .physical = 5,
         .level0 = 2,
         .level1 = 3},
        {.description = "an offline processor is not counted",
         .processors = {{0, 0, {}, true}, {0, 1, {}, true}, {0, 2, {}, false}},
         .physical = 2,
         .level0 = {},
         .level1 = {}},
        {.description = "two packages reuse core ids",
         .processors = {{0, 0, {}, true}, {1, 0, {}, true}},
         .physical = 2,
         .level0 = {},
         .level1 = {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        int index = 0;
        // Processors are numbered in list order, so the first tuple becomes cpu0.
        for (const auto& [package, core, capacity, online] : c.processors)
            writeProcessor(dir, index++, package, core, capacity, online);
        // A cpufreq folder next to the cpuN folders must not be taken for a processor.
        dir.write("sys/devices/system/cpu/cpufreq/policy0/x", "");   // not a processor
        LinuxSysctl sysctl(dir.path() + "/proc", dir.path() + "/sys");
        EXPECT_EQ(int32(sysctl, "hw.physicalcpu"), c.physical) << c.description;
        EXPECT_EQ(int32(sysctl, "hw.perflevel0.physicalcpu"), c.level0) << c.description;
        EXPECT_EQ(int32(sysctl, "hw.perflevel1.physicalcpu"), c.level1) << c.description;
    }
}

TEST(LinuxSysctl, MemoryPressureFromStallShares)
{
    struct Case { const char* text; std::optional<int> level; };
    // All-zero stalls give level 1; some 12.50 with full 2.00 gives 2; some 40 with full 25 gives
    // 4. The fourth case shows that only avg10 counts, since an avg60 of 90 still gives 1, and
    // that a missing full line is accepted. Unparsable text makes the read fail.
    const Case cases[] = {
        {.text = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0\n",
         .level = 1},
        {.text = "some avg10=12.50 avg60=3.00 avg300=1.00 total=99\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=9\n",
         .level = 2},
        {.text = "some avg10=40.00 avg60=3.00 avg300=1.00 total=99\nfull avg10=25.00 avg60=0.00 avg300=0.00 total=9\n",
         .level = 4},
        {.text = "some avg10=9.99 avg60=90.00 avg300=1.00 total=99\n", .level = 1},
        {.text = "garbage\n", .level = {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("proc/pressure/memory", c.text);
        LinuxSysctl sysctl(dir.path() + "/proc", dir.path() + "/sys");
        EXPECT_EQ(int32(sysctl, "kern.memorystatus_vm_pressure_level"), c.level) << c.text;
    }
    TempDir empty;
    LinuxSysctl missing(empty.path() + "/proc", empty.path() + "/sys");
    // errno is cleared first, so the ENOENT checked below can only come from reading the missing
    // pressure file.
    errno = 0;
    EXPECT_FALSE(int32(missing, "kern.memorystatus_vm_pressure_level"));
    EXPECT_EQ(errno, ENOENT);
}

TEST(LinuxSysctl, MeminfoAndCpuinfoValues)
{
    TempDir dir;
    dir.write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 720 kB\n"
                              "SwapTotal: 2048 kB\nSwapFree: 512 kB\n");
    dir.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13  \n\n"
                              "processor\t: 1\nmodel name\t: AMD EPYC 7B13\n");
    LinuxSysctl sysctl(dir.path() + "/proc", dir.path() + "/sys");

    // The level is MemAvailable as a percentage of MemTotal: 720 of 1000 kB gives 72.
    EXPECT_EQ(int32(sysctl, "kern.memorystatus_level"), 72);
    // Rounded as the available bytes read: 96.7% is 97%, not 96%.
    const std::pair<const char*, std::int32_t> rounded[] = {
        {"MemTotal: 1000 kB\nMemAvailable: 967 kB\n", 97},
        {"MemTotal: 1000 kB\nMemAvailable: 964 kB\n", 96},
        {"MemTotal: 1000 kB\nMemAvailable: 1200 kB\n", 100},
        {"MemTotal: 1000 kB\nMemAvailable: 0 kB\n", 0},
    };
    // The table also shows clamping: 1200 kB available of 1000 gives 100, and 0 available gives 0.
    for (const auto& [meminfo, percent] : rounded) {
        TempDir other;
        other.write("proc/meminfo", meminfo);
        LinuxSysctl reading(other.path() + "/proc", other.path() + "/sys");
        EXPECT_EQ(int32(reading, "kern.memorystatus_level"), percent) << meminfo;
    }

    // SwapUsage is in bytes: each kB figure is multiplied by 1024, and used is total minus free,
    // 2048 - 512 = 1536 kB.
    SwapUsage swap;
    size_t size = sizeof swap;
    ASSERT_EQ(sysctl.sysctlByName("vm.swapusage", &swap, &size), 0);
    EXPECT_EQ(swap.total, 2048u * 1024);
    EXPECT_EQ(swap.available, 512u * 1024);
    EXPECT_EQ(swap.used, 1536u * 1024);

    // Without a buffer only the size is told; a short buffer is refused.
    size = 0;
    ASSERT_EQ(sysctl.sysctlByName("machdep.cpu.brand_string", nullptr, &size), 0);
    // The size counts the terminating zero. The trailing spaces after the first processor's model
    // name in cpuinfo are dropped, giving 13 characters plus 1.
    EXPECT_EQ(size, std::strlen("AMD EPYC 7B13") + 1);
    // The buffer is sized from the reported length, so the second call fits exactly.
    std::string brand(size, 'x');
    ASSERT_EQ(sysctl.sysctlByName("machdep.cpu.brand_string", brand.data(), &size), 0);
    EXPECT_STREQ(brand.c_str(), "AMD EPYC 7B13");
    char tiny[4];
    size = sizeof tiny;
    // Four bytes cannot hold the 14-byte brand, so the call fails with ENOMEM.
    EXPECT_EQ(sysctl.sysctlByName("machdep.cpu.brand_string", tiny, &size), -1);
    EXPECT_EQ(errno, ENOMEM);

    EXPECT_EQ(sysctl.sysctlByName("hw.nosuchvalue", nullptr, &size), -1);
    EXPECT_EQ(errno, ENOENT);

    // The files are rewritten under the existing sysctl. Without MemAvailable the level fails,
    // without swap lines swapusage fails, and cpuinfo without a model name leaves no brand.
    dir.write("proc/meminfo", "MemTotal: 1000 kB\n");
    dir.write("proc/cpuinfo", "processor\t: 0\nHardware\t: something\n");
    EXPECT_FALSE(int32(sysctl, "kern.memorystatus_level"));
    EXPECT_EQ(sysctl.sysctlByName("vm.swapusage", &swap, &size), -1);
    EXPECT_EQ(sysctl.sysctlByName("machdep.cpu.brand_string", nullptr, &size), -1);
}
