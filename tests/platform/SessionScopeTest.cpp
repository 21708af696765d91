/*
 * Checks, against a table of control-group paths, that SessionScope::applicationID pulls an
 * application ID out of a unit name or yields nothing. Each case pairs a path with the expected
 * optional ID, and a mismatch prints the path.
 */
#include "platform/SessionScope.h"

#include <gtest/gtest.h>

TEST(SessionScope, NamesTheApplicationOfAUnit)
{
    // Scope and service units under an app slice give an ID, with or without a launcher prefix,
    // with an escaped dash turned back into a dash, and with a trailing number or @ suffix
    // dropped. Session, init, system and slice units, a scope with no trailing number, "/" and an
    // empty path give none.
    const struct {
        const char* group;
        std::optional<std::string> id;
    } cases[] = {
        {.group = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-3412.scope",
         .id = "org.gnome.Terminal"},
        {.group = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole@a1b2.service",
         .id = "org.kde.konsole"},
        {.group = "/app.slice/app-gnome-org.example.Two\\x2dWords-77.scope", .id = "org.example.Two-Words"},
        {.group = "/app.slice/app-KDE-org.kde.dolphin@0d5c.service", .id = "org.kde.dolphin"},
        {.group = "/app.slice/app-flatpak-org.example.Flat-123456.scope", .id = "org.example.Flat"},
        {.group = "/app.slice/flatpak-org.example.Flat-123456.scope", .id = "org.example.Flat"},
        {.group = "/app.slice/snap.firefox.firefox-9f0e2a.scope", .id = "firefox"},
        {.group = "/app.slice/app-gnome-firefox_firefox-5566.scope", .id = "firefox_firefox"},
        {.group = "/user.slice/user-1000.slice/session-2.scope", .id = std::nullopt},
        {.group = "/user.slice/user-1000.slice/user@1000.service/init.scope", .id = std::nullopt},
        {.group = "/system.slice/cron.service", .id = std::nullopt},
        {.group = "/app.slice/app-dbus\\x2d:1.2\\x2dorg.gnome.Foo.slice", .id = std::nullopt},
        {.group = "/app.slice/flatpak-org.example.Flat.scope", .id = std::nullopt},
        {.group = "/", .id = std::nullopt},
        {.group = "", .id = std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionScope::applicationID(c.group), c.id) << c.group;
}
