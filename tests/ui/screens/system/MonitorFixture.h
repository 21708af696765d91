/*
 * Builds a SystemMonitorStore whose memory, CPU and process samplers all read a proc tree that the
 * fixture writes itself, so that screen tests see known figures. SetUp writes the pressure, load,
 * cpuinfo and meminfo files and fourteen worker processes, points the host, sysctl and
 * process-table readers at that root, and hands the monitors to the store together with a shared
 * FakeMonitorClock. samples() rewrites the ticks, per-process user time and memory before each
 * pass(). pass() waits out any loop pass still running, calls tick(), advances the clock a second,
 * and waits until the memory history grows. The time seen by the CPU and process monitors comes
 * from call counters that step by a fixed amount, so every rate they derive is fixed too.
 */
#pragma once

#include "ui/support/UiTestSupport.h"

#include "app/support/AppTestSupport.h"
#include "support/FakeMonitorClock.h"
#include "app/system/CPUMonitor.h"
#include "app/system/MemoryMonitor.h"
#include "app/system/ProcessMonitor.h"
#include "app/SystemMonitorStore.h"
#include "platform/LinuxHostStatistics.h"
#include "platform/LinuxProcessTable.h"
#include "platform/LinuxSysctl.h"
#include "support/ProcFixture.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>

// A store over a /proc written by the test, so each pass reads known figures.
class MonitorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // pass() later drains the Qt event queue, which needs the application object to exist
        // first.
        ensureApplication();
        proc.write("proc/pressure/memory", "some avg10=0.40 avg60=0.20 avg300=0.10 total=1000\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=10\n");
        proc.write("proc/loadavg", "1.42 1.18 0.97 2/311 4242\n");
        proc.write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test Processor 3000\n");
        // With these figures MemAvailable is written as 16'000'000 × 37 / 100 = 5'920'000 kB, and
        // zswap starts at zero.
        writeMemory(16'000'000, 4'000'000, 6'000'000, 0);
        // Worker pid p gets 1000 × p kB of anonymous memory, so pid 14 is the largest at 14'000 kB
        // and pid 1 the smallest.
        for (int pid = 1; pid <= 14; ++pid) {
            auto process = ProcFixture::process(pid, "worker" + std::to_string(pid));
            process.anonKilobytes = 1000 * static_cast<std::uint64_t>(pid);
            process.executable = "/usr/bin/worker" + std::to_string(pid);
            proc.writeProcess(process);
        }
        // All three readers take the same root, so whatever samples() rewrites later is what the
        // next pass reads.
        auto host = std::make_shared<LinuxHostStatistics>(proc.root());
        auto sysctl = std::make_shared<LinuxSysctl>(proc.root(), proc.dir.path() + "/sys");
        auto table = std::make_shared<LinuxProcessTable>(proc.root());
        // Each CPU clock call adds ten seconds from the epoch (10 s, then 20 s, and so on), and
        // each uptime call adds the same fixed step, so consecutive passes always see equal
        // elapsed time; the store's interval is fixed at 2.0 and it shares the fixture's clock.
        SystemMonitorStore::Samplers samplers{
            .memory = std::make_shared<MemoryMonitor>(host, sysctl),
            .cpu = std::make_shared<CPUMonitor>(
                host, sysctl,
                [this] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++cpuCalls * 10); }),
            .processes = std::make_shared<ProcessMonitor>(
                table, [this] { return (++uptimeCalls) * 10'000'000'000ull; },
                MachTime::Timebase{.numer = 10'000'000, .denom = 1}),
            .interval = [] { return 2.0; },
            .clock = clock,
        };
        // The store is built only after every file above exists, so its first reading finds them
        // all.
        store = std::make_unique<SystemMonitorStore>(samplers);
    }

    // Only the total, anonymous, cached and zswap figures vary; MemAvailable is 37% of the total
    // under integer division, and the free, unreclaimable, kernel stack, page table and swap lines
    // are the same on every call.
    void writeMemory(std::uint64_t totalKb, std::uint64_t anonKb, std::uint64_t cachedKb, std::uint64_t zswapKb)
    {
        proc.write("proc/meminfo", "MemTotal: " + std::to_string(totalKb) + " kB\nMemFree: 3000000 kB\nMemAvailable: "
                                       + std::to_string(totalKb * 37 / 100) + " kB\nAnonPages: " + std::to_string(anonKb)
                                       + " kB\nCached: " + std::to_string(cachedKb)
                                       + " kB\nSUnreclaim: 400000 kB\nKernelStack: 30000 kB\nPageTables: 70000 kB\nZswap: "
                                       + std::to_string(zswapKb) + " kB\nSwapTotal: 2000000 kB\nSwapFree: 1500000 kB\n");
    }

    // Cumulative ticks for two cores; each pass the test raises them by a known share.
    void writeTicks(std::uint64_t user, std::uint64_t system, std::uint64_t idle)
    {
        // User, system and idle go in the first, third and fourth value columns, and every other
        // column is zero; the aggregate "cpu" line is written at twice the scale, so it equals
        // cpu0 plus cpu1.
        const auto line = [&](const char* name, std::uint64_t scale) {
            return std::string(name) + " " + std::to_string(user * scale) + " 0 " + std::to_string(system * scale) + " "
                   + std::to_string(idle * scale) + " 0 0 0 0 0 0\n";
        };
        // The whole file is replaced on each call, so only the latest cumulative figures remain.
        proc.write("proc/stat", line("cpu", 2) + line("cpu0", 1) + line("cpu1", 1) + "btime 1700000000\n");
    }

    // One sampling pass, with its results delivered. While a screen is shown the loop
    // runs, and the pass asked for comes a second after its last one.
    void pass()
    {
        // A pass of the loop still under way (the one a subscription starts) lands first.
        if (store->isSampling()) {
            // A sleeper on the fake clock means the earlier pass has finished and parked, so its
            // result can't be counted as this one's.
            ASSERT_TRUE(waitUntil([&] { return clock->sleeping() > 0; }));
        }
        // Results already queued are delivered before `before` is read; otherwise they would land
        // after it and satisfy the wait below too early.
        QCoreApplication::processEvents();
        const std::size_t before = store->memoryHistory().size();
        store->tick();
        // Advancing the clock wakes the loop that is sleeping on it; the wait then needs at least
        // one more history entry than before.
        clock->advance(std::chrono::seconds(1));
        ASSERT_TRUE(waitUntil([&] { return store->memoryHistory().size() > before; }));
        // Let the screen's coalesced redraw run.
        letEventsRun(std::chrono::milliseconds(20));
    }

    // Pictures of the screen from its top, at the smallest window and a large one.
    static void saveAtBothSizes(QWidget& view, const QString& name)
    {
        // Both pictures are taken from the top of the scroll area, so the 720×480 and 1440×900
        // shots start at the same content.
        auto* scroll = view.findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(0);
        view.resize(720, 480);
        letEventsRun(std::chrono::milliseconds(50));
        saveScreenshot(view, name + QStringLiteral("-720x480"));
        view.resize(1440, 900);
        letEventsRun(std::chrono::milliseconds(50));
        saveScreenshot(view, name + QStringLiteral("-1440x900"));
    }

    // Several passes with the processor busier each time.
    void samples(int count)
    {
        // Worked through: pass 0 writes user 120, system 60 and idle 910, a change of 20 + 10 busy
        // against 60 idle; pass 1 adds 25, 13 and 60, because the i % 7 and i % 4 terms grow the
        // busy shares on most passes.
        std::uint64_t user = 100, system = 50, idle = 850;
        writeTicks(user, system, idle);
        for (int i = 0; i < count; ++i) {
            user += 20 + 5 * static_cast<std::uint64_t>(i % 7);
            system += 10 + 3 * static_cast<std::uint64_t>(i % 4);
            idle += 60;
            writeTicks(user, system, idle);
            for (int pid = 1; pid <= 14; ++pid) {
                auto process = ProcFixture::process(pid, "worker" + std::to_string(pid));
                process.anonKilobytes = 1000 * static_cast<std::uint64_t>(pid);
                process.executable = "/usr/bin/worker" + std::to_string(pid);
                // User ticks are (i + 1) × pid × 40, so on pass 0 pid 14 has 560 and pid 1 has 40,
                // and each pass adds pid × 40 more, keeping the higher pids busier.
                process.userTicks = static_cast<std::uint64_t>((i + 1) * pid * 40);
                proc.writeProcess(process);
            }
            // Anonymous memory rises by 150'000 kB per pass and zswap by 20'000 kB from 200'000
            // kB, while the total and cached figures stay fixed.
            writeMemory(16'000'000, 4'000'000 + 150'000 * static_cast<std::uint64_t>(i), 6'000'000,
                        200'000 + 20'000 * static_cast<std::uint64_t>(i));
            pass();
        }
    }

    ProcFixture proc;
    // This is the same clock object that goes into the samplers, which lets pass() see sleepers
    // and advance time.
    std::shared_ptr<FakeMonitorClock> clock = std::make_shared<FakeMonitorClock>();
    // These count the calls made by the CPU and process monitors' time functions; each call
    // increments the counter before using it, so the first reading is already one step.
    std::atomic<long> cpuCalls{0};
    std::atomic<unsigned long long> uptimeCalls{0};
    std::unique_ptr<SystemMonitorStore> store;
};
