/*
 * Checks the rules that decide whether a process's windows can be raised, and the X11 version of
 * ProcessWindows. sessionRefusal is a pure function of four environment values, so its cases need
 * no display. X11ProcessWindows is checked once with DISPLAY empty, and again, only where an X
 * server with a window manager and xterm exist, against two real xterm clients.
 */
#include "platform/X11ProcessWindows.h"

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

TEST(ProcessWindows, TheSessionDecidesWhetherAWindowCanBeRaised)
{
    struct Case {
        const char* display;
        const char* wayland;
        const char* sessionType;
        const char* qtPlatform;
        std::optional<std::string> refusal;
    } cases[] = {
        {.display = ":0", .wayland = "", .sessionType = "x11", .qtPlatform = "", .refusal = std::nullopt},
        {.display = ":0", .wayland = "", .sessionType = "", .qtPlatform = "xcb", .refusal = std::nullopt},
        {.display = "",
         .wayland = "",
         .sessionType = "tty",
         .qtPlatform = "",
         .refusal = ProcessWindows::noDisplayText},
        {.display = ":0",
         .wayland = "wayland-0",
         .sessionType = "wayland",
         .qtPlatform = "",
         .refusal = ProcessWindows::waylandText},
        {.display = ":0",
         .wayland = "",
         .sessionType = "wayland",
         .qtPlatform = "",
         .refusal = ProcessWindows::waylandText},
        {.display = ":0",
         .wayland = "",
         .sessionType = "",
         .qtPlatform = "wayland-egl",
         .refusal = ProcessWindows::waylandText},
        {.display = "",
         .wayland = "wayland-1",
         .sessionType = "",
         .qtPlatform = "",
         .refusal = ProcessWindows::waylandText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessWindows::sessionRefusal(c.display, c.wayland, c.sessionType, c.qtPlatform), c.refusal)
            << c.display << " | " << c.wayland << " | " << c.sessionType << " | " << c.qtPlatform;
}

TEST(X11ProcessWindows, WithoutADisplayNothingIsListedOrRaised)
{
    // With DISPLAY empty the object must refuse activation, list no windows, fail to activate and
    // not take close requests.
    ScopedEnvironment display("DISPLAY", "");
    X11ProcessWindows windows;
    EXPECT_TRUE(windows.activationRefusal().has_value());
    EXPECT_TRUE(windows.windowsOf(::getpid()).empty());
    EXPECT_FALSE(windows.activate(1));
    EXPECT_FALSE(windows.takesCloseRequests());
}

// Needs an X11 display with a window manager, and xterm, which names its process
// on its window; skipped elsewhere.
TEST(X11ProcessWindows, RaisesTheWindowOfARealClient)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !std::filesystem::exists("/usr/bin/xterm"))
        GTEST_SKIP() << "no X11 display or no xterm";
    X11ProcessWindows windows;
    // A display can be present and still refuse activation, so the refusal text is shown as the
    // reason for skipping.
    if (windows.activationRefusal()) GTEST_SKIP() << *windows.activationRefusal();

    ChildProcess first("/usr/bin/xterm", "+sb");
    ChildProcess second("/usr/bin/xterm", "+sb");
    std::vector<ProcessWindows::Window> firstWindows, secondWindows;
    // The clients map their windows some time after starting, so eventually polls until each has
    // exactly listed one.
    eventually([&] {
        firstWindows = windows.windowsOf(first.pid());
        secondWindows = windows.windowsOf(second.pid());
        return !firstWindows.empty() && !secondWindows.empty();
    });
    ASSERT_EQ(firstWindows.size(), 1u);
    ASSERT_EQ(secondWindows.size(), 1u);
    // Raising first, then second, then first again shows that activation brings a window back, not
    // only that the first raise worked.
    for (const auto& target : {firstWindows.front(), secondWindows.front(), firstWindows.front()}) {
        ASSERT_TRUE(windows.activate(target));
        // The window manager applies activation later, so the active window is polled rather than
        // read once.
        EXPECT_TRUE(eventually([&] { return windows.activeWindow() == target; })) << target;
    }
    // Raising a window must not end its client.
    EXPECT_TRUE(first.isRunning());
}
