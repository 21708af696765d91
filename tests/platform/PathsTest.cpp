/*
 * Checks the string rules of Paths and how SystemPaths picks its folders from the environment. The
 * Paths cases work on plain strings only: last component, parent, extension, standardizing,
 * appending, containment and ASCII lowercasing. The SystemPaths tests set HOME and XDG_DATA_HOME,
 * call the functions, and compare against the account database and Paths results. One test
 * restores the environment by hand and the other through ScopedEnvironment.
 */
#include "platform/Accounts.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

TEST(Paths, ComponentsFollowThePlatformRules)
{
    struct Case { const char* path; const char* last; const char* parent; const char* extension; };
    // A trailing slash is ignored, "/" is its own last component and parent, and a name without a
    // slash has parent "". The extension follows the final dot only, so "scratch.tar.gz" gives
    // "gz", while ".bashrc" and "name." give none.
    const Case cases[] = {
        {.path = "/tmp/scratch.tiff", .last = "scratch.tiff", .parent = "/tmp", .extension = "tiff"},
        {.path = "/tmp/lock/", .last = "lock", .parent = "/tmp", .extension = ""},
        {.path = "/tmp", .last = "tmp", .parent = "/", .extension = ""},
        {.path = "/", .last = "/", .parent = "/", .extension = ""},
        {.path = "scratch.tar.gz", .last = "scratch.tar.gz", .parent = "", .extension = "gz"},
        {.path = "/a/.bashrc", .last = ".bashrc", .parent = "/a", .extension = ""},
        {.path = "/a/name.", .last = "name.", .parent = "/a", .extension = ""},
        {.path = "", .last = "", .parent = "", .extension = ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Paths::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(Paths::deletingLastComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(Paths::extension(c.path), c.extension) << c.path;
    }
}

TEST(Paths, StandardizingAndContainment)
{
    // A ".." at the root stays at the root, and a trailing slash is dropped from every result
    // except "/" itself.
    EXPECT_EQ(Paths::standardizing("/a//b/./c/../d/"), "/a/b/d");
    EXPECT_EQ(Paths::standardizing("/../a"), "/a");
    EXPECT_EQ(Paths::standardizing("/"), "/");
    // appending puts exactly one slash between the parts, whether or not the base already ends in
    // one.
    EXPECT_EQ(Paths::appending("/", "a"), "/a");
    EXPECT_EQ(Paths::appending("/a/", "b"), "/a/b");

    // Containment compares whole components: /ab is not within /a, a path is within itself, and
    // every absolute path is within "/".
    EXPECT_TRUE(Paths::isWithin("/a/b", "/a"));
    EXPECT_TRUE(Paths::isWithin("/a", "/a"));
    EXPECT_TRUE(Paths::isWithin("/anything", "/"));
    EXPECT_FALSE(Paths::isWithin("/ab", "/a"));
    // Only ASCII letters are lowered; Ä is kept as it is.
    EXPECT_EQ(Paths::asciiLowercased("/Users/ÄB"), "/users/Äb");
}

TEST(SystemPaths, SupportFolderIsPrivateAndUnderDataHome)
{
    TempDir temp;
    // The previous value is saved and put back after the call, or the variable is removed if it
    // was unset, so later tests see the environment unchanged.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", temp.file("data").c_str(), 1);
    // The call creates the folder, as the stat below needs it to exist.
    const std::string folder = SystemPaths::kestrelmoorSupportDirectory();
    old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(folder, temp.file("data/Kestrelmoor"));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Only the permission bits are compared: read, write and search for the owner, and nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SystemPaths, RelativeOrUnusablePlacesCountAsUnset)
{
    TempDir temp;
    const std::string file = temp.write("plain-file", "");
    const std::string folder = temp.makeFolder("data");
    // The home folder recorded for this account is the fallback the cases expect, or "/" when none
    // is recorded.
    const std::string accountHome = Accounts::homeFolder(::getuid()).value_or("/");
    const struct {
        const char* home;          // nullptr: unset
        const char* dataHome;      // nullptr: unset
        std::string expectedHome;
        std::string expectedData;  // relative to the expected home when not absolute
    } cases[] = {
        {.home = "relative/home", .dataHome = nullptr, .expectedHome = accountHome, .expectedData = ".local/share"},
        {.home = "", .dataHome = nullptr, .expectedHome = accountHome, .expectedData = ".local/share"},
        {.home = "/abs/home", .dataHome = "relative/data", .expectedHome = "/abs/home", .expectedData = ".local/share"},
        {.home = "/abs/home", .dataHome = file.c_str(), .expectedHome = "/abs/home", .expectedData = ".local/share"},
        {.home = "/abs/home", .dataHome = folder.c_str(), .expectedHome = "/abs/home", .expectedData = folder},
        {.home = "/abs/home",
         .dataHome = "/abs/not-made-yet",
         .expectedHome = "/abs/home",
         .expectedData = "/abs/not-made-yet"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment home("HOME", c.home ? c.home : "");
        ScopedEnvironment data("XDG_DATA_HOME", c.dataHome ? c.dataHome : "");
        // For the unset cases the variable is removed after ScopedEnvironment has set it to empty.
        if (!c.dataHome)
            ::unsetenv("XDG_DATA_HOME");
        // A relative expectation is joined to the expected home; "/abs/home" with ".local/share"
        // gives "/abs/home/.local/share".
        const std::string expectedData =
            c.expectedData.front() == '/' ? c.expectedData : Paths::appending(c.expectedHome, c.expectedData);
        // Both sides are standardized, so slashes or dots in the account's home folder cannot make
        // the comparison fail.
        EXPECT_EQ(SystemPaths::homeDirectory(), Paths::standardizing(c.expectedHome)) << c.home;
        EXPECT_EQ(SystemPaths::applicationSupportDirectory(), Paths::standardizing(expectedData)) << c.dataHome;
    }
}

TEST(SystemPaths, UUIDsAreRandomVersionFour)
{
    // Uppercase hex, a version digit of 4 and a variant digit of 8, 9, A or B.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    const std::string a = SystemPaths::randomUUIDString();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    // Two calls in a row are expected to differ.
    EXPECT_NE(a, SystemPaths::randomUUIDString());
}
