/*
 * Tests how RunningApplications ties processes to installed applications and acts on them.
 * applicationOf matches a process by its executable (with the kernel's deleted mark removed), by
 * its session scope, or by lying under a Flatpak deploy folder, snap folder or bundle, and usage
 * sums the figures of every matching process. bringToFront is checked against FakeProcessWindows,
 * which supplies each PID's windows, may refuse for the session, and records which windows were
 * activated. frontRefusal is the check done beforehand; bringToFront also checks that the PID
 * still belongs to the same process.
 */
#include "app/system/RunningApplications.h"

#include "support/FakeProcessWindows.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessSignaller.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

// Every process gets 1000 bytes and a 2 per cent share, so sums reveal how many processes matched.
ProcessSnapshot process(std::int32_t pid, std::optional<std::string> executable,
                        std::optional<std::string> session = std::nullopt)
{
    ProcessSnapshot p;
    p.pid = pid;
    p.executablePath = std::move(executable);
    p.sessionAppID = std::move(session);
    p.memoryBytes = 1000;
    p.cpuPercent = 2.0;
    return p;
}

} // namespace

TEST(RunningApplications, MatchesProcessesToApplications)
{
    ApplicationInfo debian;
    debian.name = "Editor";
    debian.path = "/usr/share/applications/org.example.Editor.desktop";
    // The desktop entry path equals the app path, so case 14 checks that a file path is never
    // treated as a folder to match under.
    debian.desktopEntryPath = debian.path;
    debian.desktopEntryID = "org.example.Editor.desktop";
    debian.bundleIdentifier = "org.example.Editor";
    debian.executablePath = "/usr/bin/editor";
    debian.source = InstallSource::debian;
    // Case 13 shows this package name does not count as a session scope for a Debian app.
    debian.packageName = "editor";

    ApplicationInfo flatpak;
    flatpak.name = "Flat";
    flatpak.path = "/var/lib/flatpak/app/org.example.Flat/x86_64/stable/ab12";
    flatpak.desktopEntryPath = "/var/lib/flatpak/exports/share/applications/org.example.Flat.desktop";
    flatpak.desktopEntryID = "org.example.Flat.desktop";
    // Case 16 matches by a session scope equal to this identifier while its executable lies
    // outside the deploy folder.
    flatpak.bundleIdentifier = "org.example.Flat";
    flatpak.source = InstallSource::flatpak;
    flatpak.packageName = "org.example.Flat";

    ApplicationInfo snap;
    snap.name = "Snapped";
    snap.path = "/snap/snapped/12";
    snap.desktopEntryID = "snapped_snapped.desktop";
    snap.bundleIdentifier = "snapped_snapped";
    snap.source = InstallSource::snap;
    // Case 17 has scope "snapped" and also lies under the snap folder.
    snap.packageName = "snapped";

    ApplicationInfo bundle;
    bundle.name = "Foo";
    bundle.path = "/Applications/Foo.app";

    const struct {
        const char* what;
        ProcessSnapshot process;
        const ApplicationInfo* app;
    } cases[] = {
        {.what = "its executable", .process = process(10, "/usr/bin/editor"), .app = &debian},
        {.what = "its executable replaced by an upgrade",
         .process = process(11, "/usr/bin/editor (deleted)"),
         .app = &debian},
        {.what = "its session scope", .process = process(12, "/usr/bin/python3", "org.example.Editor"), .app = &debian},
        {.what = "a package name is no scope of a Debian package",
         .process = process(13, "/usr/bin/python3", "editor"),
         .app = nullptr},
        {.what = "the desktop entry is no folder", .process = process(14, debian.path + "/x"), .app = nullptr},
        {.what = "inside the deploy folder", .process = process(15, flatpak.path + "/files/bin/flat"), .app = &flatpak},
        {.what = "a Flatpak's scope", .process = process(16, "/app/bin/flat", "org.example.Flat"), .app = &flatpak},
        {.what = "a snap's scope", .process = process(17, "/snap/snapped/12/usr/bin/snapped", "snapped"), .app = &snap},
        {.what = "inside a bundle", .process = process(18, "/Applications/Foo.app/Contents/MacOS/Foo"), .app = &bundle},
        {.what = "next to a bundle", .process = process(19, "/Applications/Foo.appendix/bin/x"), .app = nullptr},
        {.what = "another program", .process = process(20, "/usr/bin/other", "org.example.Other"), .app = nullptr},
        {.what = "nothing known", .process = process(21, std::nullopt), .app = nullptr},
    };
    const std::vector<ApplicationInfo> apps = {debian, flatpak, snap, bundle};
    for (const auto& c : cases) {
        const auto* found = RunningApplications::applicationOf(c.process, apps);
        EXPECT_EQ(found ? found->name : "none", c.app ? c.app->name : "none") << c.what;
    }

    std::vector<ProcessSnapshot> processes;
    for (const auto& c : cases) processes.push_back(c.process);
    // pid 11 loses its memory figure, making it restricted.
    processes[1].memoryBytes.reset();
    // pids 10, 11 and 12 match the Debian app: memory 1000 + 1000 with pid 11 unknown, CPU 3 ×
    // 2.0.
    const auto usage = RunningApplications::usage(debian, processes);
    EXPECT_EQ(usage.pids, (std::vector<std::int32_t>{10, 11, 12}));
    EXPECT_EQ(usage.memoryBytes, 2000);
    EXPECT_EQ(usage.restrictedProcessCount, 1);
    EXPECT_DOUBLE_EQ(usage.cpuPercent, 6.0);

    EXPECT_TRUE(RunningApplications::canLaunch(debian));
    // A bundle without a desktop entry cannot be launched.
    EXPECT_FALSE(RunningApplications::canLaunch(bundle));
    EXPECT_TRUE(RunningApplications::launch(bundle));
}

TEST(RunningApplications, BringToFrontRaisesTheProcesssOwnWindowAndStartsNothing)
{
    ChildProcess child("/usr/bin/sleep");
    // Reads the child's real start ticks so the snapshot passes the identity check.
    const auto identity = ProcessIdentity::read(child.pid());
    ASSERT_TRUE(identity);
    ProcessSnapshot process;
    process.pid = child.pid();
    process.name = "sleep";
    process.startTicks = identity->startTicks;
    ProcessSnapshot replaced = process;
    // One tick off the real start, so the PID counts as taken by another process.
    replaced.startTicks = identity->startTicks + 1;
    ProcessSnapshot gone = process;
    // A PID that no process has, so no windows and no identity.
    gone.pid = 999'999'999;

    struct Case {
        const char* what;
        ProcessSnapshot process;
        std::optional<std::string> refusal;
        std::vector<ProcessWindows::Window> windows;
        bool takesRequests;
        std::optional<std::string> refused; // frontRefusal
        std::optional<std::string> failure; // bringToFront
        std::vector<ProcessWindows::Window> activated;
    } cases[] = {
        {.what = "first window raised",
         .process = process,
         .refusal = std::nullopt,
         .windows = {0x400001, 0x400007},
         .takesRequests = true,
         .refused = std::nullopt,
         .failure = std::nullopt,
         .activated = {0x400001}},
        {.what = "no window",
         .process = process,
         .refusal = std::nullopt,
         .windows = {},
         .takesRequests = true,
         .refused = RunningApplications::noWindowText,
         .failure = RunningApplications::noWindowText,
         .activated = {}},
        {.what = "session refuses",
         .process = process,
         .refusal = ProcessWindows::waylandText,
         .windows = {0x400001},
         .takesRequests = true,
         .refused = ProcessWindows::waylandText,
         .failure = ProcessWindows::waylandText,
         .activated = {}},
        {.what = "request not taken",
         .process = process,
         .refusal = std::nullopt,
         .windows = {0x400001},
         .takesRequests = false,
         .refused = std::nullopt,
         .failure = RunningApplications::frontFailedText,
         .activated = {0x400001}},
        {.what = "pid reused",
         .process = replaced,
         .refusal = std::nullopt,
         .windows = {0x400001},
         .takesRequests = true,
         .refused = std::nullopt,
         .failure = ProcessSignaller::replacedText,
         .activated = {}},
        {.what = "process gone",
         .process = gone,
         .refusal = std::nullopt,
         .windows = {},
         .takesRequests = true,
         .refused = RunningApplications::noWindowText,
         .failure = ProcessSignaller::endedText,
         .activated = {}},
    };
    for (const auto& c : cases) {
        // A fresh fake per case, so activations from earlier cases are not counted.
        FakeProcessWindows windows;
        windows.refusal = c.refusal;
        // Windows are keyed by the snapshot's PID, so the gone case registers an empty list under
        // its own PID.
        windows.windows[c.process.pid] = c.windows;
        windows.takesRequests = c.takesRequests;
        EXPECT_EQ(RunningApplications::frontRefusal(c.process, windows), c.refused) << c.what;
        EXPECT_EQ(RunningApplications::bringToFront(c.process, windows), c.failure) << c.what;
        EXPECT_EQ(windows.activated, c.activated) << c.what;
    }
    // No case signalled or replaced the child.
    EXPECT_TRUE(child.isRunning());
}
