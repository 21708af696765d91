/*
 * Tests LinuxHostStatistics, which reads processor, memory and load figures from a proc tree whose
 * root is passed to the constructor, or from the system's own tree when no root is given. The
 * fixture tests write proc/stat, proc/meminfo and proc/loadavg into a TempDir and check how the
 * text is folded into counters. They also check that short or missing input gives an empty
 * optional, or -1 for the load average. The last test compares live readings with the nproc and
 * free commands run through popen.
 */
#include "platform/LinuxHostStatistics.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// Runs the command through a shell and returns everything it wrote to standard output, or an empty
// string if popen fails.
std::string commandOutput(const char* command)
{
    std::string output;
    // Holding the pipe in a unique_ptr with pclose as deleter closes it on every return.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
    if (!pipe) return output;
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
    return output;
}

} // namespace

TEST(LinuxHostStatistics, ProcessorCountersFoldIntoFourStates)
{
    TempDir dir;
    // user nice system idle iowait irq softirq steal guest guest_nice
    dir.write("proc/stat", "cpu  300 20 70 900 40 5 5 7 0 0\n"
                           "cpu0 100 10 30 400 20 2 3 4 0 0\n"
                           "cpu1 200 10 40 500 20 3 2 3 0 0\n"
                           "intr 1 2 3\nctxt 5\nbtime 1700000000\n");
    LinuxHostStatistics host(dir.path() + "/proc");
    // cpu0 gives user 100, system 30+2+3+4 = 39, idle 400+20 = 420 and nice 10; cpu1 gives 200,
    // 40+3+2+3 = 48, 500+20 = 520 and 10.
    const auto counters = host.processorLoad();
    ASSERT_TRUE(counters);
    // user, system (+irq +softirq +steal), idle (+iowait), nice per processor; the summary line is skipped.
    EXPECT_EQ(*counters, (std::vector<std::uint64_t>{100, 39, 420, 10, 200, 48, 520, 10}));

    // Kernels before steal time list seven columns.
    dir.write("proc/stat", "cpu0 100 10 30 400 20 2 3\n");
    // Without a steal column the system state is 30+2+3 = 35.
    EXPECT_EQ(host.processorLoad(), (std::vector<std::uint64_t>{100, 35, 420, 10}));

    dir.write("proc/stat", "cpu0 100 10\n");
    // A line too short to hold the counters gives no result, as does a root with no stat file.
    EXPECT_FALSE(host.processorLoad());
    EXPECT_FALSE(LinuxHostStatistics(dir.path() + "/missing").processorLoad());
}

TEST(LinuxHostStatistics, MeminfoMapsOntoPageCategories)
{
    TempDir dir;
    // The fixture values are written in kB derived from whole pages, so they convert back to exact
    // page counts.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t kbPerPage = page / 1024;
    auto kb = [&](std::uint64_t pages) { return std::to_string(pages * kbPerPage) + " kB\n"; };
    // Builds a meminfo text, leaving out the MemAvailable line when no value is given.
    const auto meminfo = [&](std::optional<std::uint64_t> available) {
        return "MemTotal:       " + kb(10000) + "MemFree:        " + kb(2000)
               + (available ? "MemAvailable:   " + kb(*available) : std::string()) + "Buffers:        " + kb(100)
               + "Cached:         " + kb(3000) + "AnonPages:      " + kb(2500) + "Shmem:          " + kb(400)
               + "SReclaimable:   " + kb(300) + "SUnreclaim:     " + kb(200) + "KernelStack:    " + kb(20)
               + "PageTables:     " + kb(30) + "Zswap:          " + kb(50);
    };
    struct Case {
        const char* description;
        std::optional<std::uint64_t> available;
        std::uint64_t internal, wired, compressed;
    };
    // In every case wired is SUnreclaim+KernelStack+PageTables = 200+20+30 = 250 and compressed is
    // Zswap = 50. With MemAvailable 9800 only 200 pages are in use, so compressed stays 50 and
    // wired is cut to 150. With 12000 available, more than the 10000 total, nothing is in use and
    // all three are 0.
    const Case cases[] = {
        // In use, as free(1) counts it, is what MemAvailable leaves: 4000 pages.
        {.description = "with MemAvailable",
         .available = 6000,
         .internal = 4000 - 250 - 50,
         .wired = 250,
         .compressed = 50},
        // Less in use than wired and compressed memory hold: nothing is left for applications.
        {.description = "MemAvailable above what the kernel holds",
         .available = 9800,
         .internal = 0,
         .wired = 150,
         .compressed = 50},
        {.description = "MemAvailable above the total", .available = 12000, .internal = 0, .wired = 0, .compressed = 0},
        // Kernels before 3.14: anonymous + shared memory.
        {.description = "without MemAvailable",
         .available = std::nullopt,
         .internal = 2900,
         .wired = 250,
         .compressed = 50},
    };
    LinuxHostStatistics host(dir.path() + "/proc");
    for (const Case& c : cases) {
        dir.write("proc/meminfo", meminfo(c.available));
        const auto vm = host.vmStatistics();
        ASSERT_TRUE(vm) << c.description;
        // freeCount is MemFree in pages, 2000 in every case.
        EXPECT_EQ(vm->freeCount, 2000u) << c.description;
        EXPECT_EQ(vm->internalPageCount, c.internal) << c.description;
        EXPECT_EQ(vm->wireCount, c.wired) << c.description;
        EXPECT_EQ(vm->compressorPageCount, c.compressed) << c.description;
        // buffers + page cache without shmem + reclaimable slab
        EXPECT_EQ(vm->externalPageCount, 100u + 2600 + 300) << c.description;
        EXPECT_EQ(vm->purgeableCount, 0u);
        EXPECT_EQ(vm->speculativeCount, 0u);
    }
    // physicalMemory is MemTotal in bytes: 10000 pages times the page size.
    EXPECT_EQ(host.physicalMemory(), 10000 * page);

    dir.write("proc/meminfo", "MemTotal: 100 kB\n");
    // A meminfo without the other fields gives no statistics.
    EXPECT_FALSE(host.vmStatistics());
}

TEST(LinuxHostStatistics, LoadAveragesAsManyAsAsked)
{
    TempDir dir;
    dir.write("proc/loadavg", "0.50 1.25 2.00 1/174 10151\n");
    LinuxHostStatistics host(dir.path() + "/proc");
    double values[3] = {};
    // loadAverage fills up to the requested count of values and returns how many it filled.
    EXPECT_EQ(host.loadAverage(values, 3), 3);
    EXPECT_DOUBLE_EQ(values[2], 2.0);
    EXPECT_EQ(host.loadAverage(values, 2), 2);
    dir.write("proc/loadavg", "garbage\n");
    // Text that does not parse as averages gives -1.
    EXPECT_EQ(host.loadAverage(values, 3), -1);
}

TEST(LinuxHostStatistics, AgreesWithTheSystemTools)
{
    LinuxHostStatistics host;
    EXPECT_EQ(host.activeProcessorCount(), std::stoi(commandOutput("nproc")));

    // "free -b": the Mem: line holds total, used, free, shared, buff/cache, available.
    const std::string free = commandOutput("free -b");
    const auto vm = host.vmStatistics();
    const auto page = host.pageSize();
    ASSERT_TRUE(vm && page);
    // With no Mem: line in the output, the comparison is skipped rather than failed.
    if (free.find("Mem:") == std::string::npos) GTEST_SKIP() << "free (procps) is not installed";
    std::uint64_t total = 0, used = 0, freeBytes = 0;
    // Reads the first three numbers of the Mem: line: total, used and free bytes.
    ASSERT_EQ(std::sscanf(free.c_str() + free.find("Mem:"), "Mem: %lu %lu %lu", &total, &used, &freeBytes), 3);
    EXPECT_EQ(host.physicalMemory(), total);
    const double freeNow = static_cast<double>(vm->freeCount * *page);
    // The tolerance is 2% of total memory because memory changes between the two readings.
    EXPECT_NEAR(freeNow, static_cast<double>(freeBytes), 0.02 * static_cast<double>(total));
    // Used memory is rebuilt as the internal, wired and compressed pages times the page size.
    const double usedNow = static_cast<double>((vm->internalPageCount + vm->wireCount + vm->compressorPageCount) * *page);
    EXPECT_NEAR(usedNow, static_cast<double>(used), 0.02 * static_cast<double>(total)) << "used as free(1) counts it";
}
