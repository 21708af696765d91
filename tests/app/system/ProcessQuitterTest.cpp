/*
 * Tests quitting real child processes through ProcessQuitter, with each target described by
 * ProcessMonitor as a confirmation dialog would have seen it. quit sends SIGTERM or, when forced,
 * SIGKILL, and returns nullopt on success or a message saying why nothing was sent. A PID is
 * signalled only while its start ticks and executable still match the snapshot, and processes with
 * protected names, the test process itself and PID 1 are refused. Further tests cover the
 * confirmation text, whether windows can be asked to save, and how failures over many processes
 * are reported.
 */
#include "app/system/ProcessQuitter.h"

#include "app/system/ProcessMonitor.h"
#include "platform/ProcessSignaller.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <unistd.h>

namespace {

// The process as the sampler described it when the confirmation was opened.
ProcessSnapshot sampled(pid_t pid)
{
    // A failed lookup fails the test but still returns an empty snapshot, so the caller carries
    // on.
    auto snapshot = ProcessMonitor().basicInfo(pid);
    EXPECT_TRUE(snapshot);
    return snapshot.value_or(ProcessSnapshot{});
}

// A copy of sleep under another name, for processes that must not be quit.
std::string programNamed(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    // The copy runs sleep under the given file name, so the sampled process carries the protected
    // name.
    std::filesystem::copy_file("/bin/sleep", path);
    return path;
}

} // namespace

TEST(ProcessQuitter, QuitsTheProcessTheConfirmationNamed)
{
    // Each mode runs on its own child, since the first quit ends the process.
    for (const bool force : {false, true}) {
        ChildProcess child("/bin/sleep");
        EXPECT_EQ(ProcessQuitter::quit(sampled(child.pid()), force), std::nullopt);
        // nullopt from quit means the signal was sent: SIGKILL when forced, SIGTERM otherwise.
        EXPECT_EQ(child.endingSignal(), force ? SIGKILL : SIGTERM);
    }
}

TEST(ProcessQuitter, NeverSignalsAPidThatPassedToAnotherProcess)
{
    ChildProcess child("/bin/sleep");
    const auto named = sampled(child.pid());
    auto restarted = named;
    // Same PID with a later start time: the PID now belongs to another process.
    restarted.startTicks = *named.startTicks + 100;
    auto otherProgram = named;
    // Same PID and start, but another program: also taken as a replaced process.
    otherProgram.executablePath = "/usr/bin/editor";
    auto unknownStart = named;
    // Without a start time the identity cannot be checked, which gets its own message.
    unknownStart.startTicks.reset();
    for (const bool force : {false, true}) {
        EXPECT_EQ(ProcessQuitter::quit(restarted, force), ProcessSignaller::replacedText);
        EXPECT_EQ(ProcessQuitter::quit(otherProgram, force), ProcessSignaller::replacedText);
        EXPECT_EQ(ProcessQuitter::quit(unknownStart, force),
                  "Kestrelmoor can't tell whether this is still the same process.");
    }
    // None of the six refused calls reached the child.
    EXPECT_TRUE(child.isRunning());

    ::kill(child.pid(), SIGKILL);
    // After the child is reaped its PID is free, so quitting the old snapshot reports that the
    // process ended.
    child.reap();
    EXPECT_EQ(ProcessQuitter::quit(named, false), ProcessSignaller::endedText);
}

TEST(ProcessQuitter, RefusedProcessesStayAlive)
{
    TempDir dir;
    const std::string session = "Protected by the system: your system needs this process.";
    for (const char* name : {"Xorg", "Xwayland", "gnome-shell", "kwin_wayland", "plasmashell", "xfwm4", "systemd",
                             "dbus-daemon", "dbus-broker", "pipewire", "wireplumber", "pulseaudio",
                             "xdg-desktop-portal-gtk", "gnome-session-binary"}) {
        ChildProcess child(programNamed(dir, name));
        for (const bool force : {false, true})
            EXPECT_EQ(ProcessQuitter::quit(sampled(child.pid()), force), session) << name;
        EXPECT_TRUE(child.isRunning()) << name;
    }

    // The test process is refused even when forced, pointing to the app's own Quit.
    EXPECT_EQ(ProcessQuitter::quit(sampled(::getpid()), true),
              "This is Kestrelmoor itself. Use Kestrelmoor \u25B8 Quit instead.");
    // PID 1 is refused under its own message rather than by name.
    EXPECT_EQ(ProcessQuitter::quit(sampled(1), true), "Protected by the system: core system process.");
}

TEST(ProcessQuitter, ConfirmationPromisesASavePromptOnlyWhereWindowsCanBeAsked)
{
    // The first argument picks a forced quit and the second whether windows can be asked to save,
    // going by the texts expected here.
    EXPECT_EQ(ProcessQuitter::confirmationMessage(true, true), "The process stops immediately. Unsaved work will be lost.");
    EXPECT_EQ(ProcessQuitter::confirmationMessage(false, true), "The app may ask you to save changes first.");
    EXPECT_EQ(ProcessQuitter::confirmationMessage(false, false).find("save changes first"), std::string::npos);
    EXPECT_NE(ProcessQuitter::confirmationMessage(false, false).find("Unsaved work may be lost."), std::string::npos);

    // Without an X11 display (or with one that does not answer) only the signal can be sent.
    ChildProcess child("/bin/sleep");
    // An empty DISPLAY and one at :97 must both leave canAskToSave false.
    for (const char* display : {"", ":97"}) {
        ScopedEnvironment environment("DISPLAY", display);
        EXPECT_FALSE(ProcessQuitter::canAskToSave(sampled(child.pid()))) << display;
    }
    ScopedEnvironment environment("DISPLAY", ":97");
    // With no window to ask, a polite quit still falls back to SIGTERM.
    EXPECT_EQ(ProcessQuitter::quit(sampled(child.pid()), false), std::nullopt);
    EXPECT_EQ(child.endingSignal(), SIGTERM);
}

TEST(ProcessQuitter, AReportOfManyFailuresStaysShortAndListsTheRestInItsDetails)
{
    // Builds count failures for PIDs 100, 101 and on, named p0, p1 and on, all with the same
    // reason.
    const auto failed = [](std::size_t count) {
        std::vector<std::pair<ProcessSnapshot, std::string>> failures;
        for (std::size_t i = 0; i < count; ++i) {
            ProcessSnapshot process;
            process.pid = static_cast<pid_t>(100 + i);
            process.name = "p" + std::to_string(i);
            failures.emplace_back(process, "Refused.");
        }
        return failures;
    };
    const struct {
        std::size_t failures, requested;
        std::size_t messageLines;   // at most
        // Up to three failures fit in the message; from four on, the message stays within seven
        // lines, has "N of M" in it and lists every failure in the details, one per line.
        bool details;
    } cases[] = {
        {.failures = 1, .requested = 1, .messageLines = 1, .details = false},
        {.failures = 1, .requested = 5, .messageLines = 1, .details = false},
        {.failures = 3, .requested = 3, .messageLines = 3, .details = false},
        {.failures = 4, .requested = 4, .messageLines = 7, .details = true},
        {.failures = 100, .requested = 100, .messageLines = 7, .details = true},
        {.failures = 2000, .requested = 2100, .messageLines = 7, .details = true},
    };
    for (const auto& c : cases) {
        const auto report = ProcessQuitter::failureReport(failed(c.failures), c.requested);
        // Lines are counted as newlines plus one, so a message without a newline is one line.
        const auto lines = static_cast<std::size_t>(std::count(report.message.begin(), report.message.end(), '\n')) + 1;
        EXPECT_LE(lines, c.messageLines) << c.failures;
        EXPECT_EQ(!report.details.empty(), c.details) << c.failures;
        if (c.details) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(report.details.begin(), report.details.end(), '\n')) + 1,
                      c.failures);
            EXPECT_NE(report.message.find(std::to_string(c.failures) + " of " + std::to_string(c.requested)),
                      std::string::npos)
                << report.message;
        }
    }
    // One failure out of one request gives the reason alone.
    EXPECT_EQ(ProcessQuitter::failureReport(failed(1), 1).message, "Refused.");
    // Out of two requests the failure is named by quoted name and PID.
    EXPECT_EQ(ProcessQuitter::failureReport(failed(1), 2).message, "\u201cp0\u201d (PID 100): Refused.");
}
