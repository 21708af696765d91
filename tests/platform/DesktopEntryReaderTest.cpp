/*
 * Tests DesktopEntryReader: which application entries it lists as shown, what it reads from each
 * entry, how it reads key files, how it walks applications folders through links, and that it
 * never blocks on FIFOs or devices. A global test environment writes one set of entries under
 * system and user data folders. It then calls shownEntries once, with the XDG variables pointing
 * at those folders, and keeps the result in static fields that the first tests search by id. The
 * later walking tests set the variables through WalkedFolders, and the launch test runs in a child
 * process of its own.
 */
#include "platform/gio/DesktopEntryReader.h"
#include "platform/Paths.h"

#include "support/Eventually.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The desktop's reader keeps the XDG folders and the current desktop it first saw
// for the life of the process, so the fixture entries are written and read once
// before any test runs, with the environment pointing at them.
class DesktopFixture : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The folder is held in a static pointer so that the tests can build expected paths from
        // it after SetUp. TearDown releases it once all tests are done.
        dir = std::make_unique<TempDir>();
        // An executable script, so that Exec and TryExec can name a program that exists.
        const std::string tool = dir->write("bin/fixture-tool", "#!/bin/sh\n");
        ::chmod(tool.c_str(), 0755);
        const auto entry = [&](const std::string& relative, const std::string& body) {
            dir->write(relative, "[Desktop Entry]\nType=Application\n" + body);
        };
        // Each entry tests one rule: a plain shown entry, NoDisplay, Hidden, OnlyShowIn and
        // NotShowIn checked against the GNOME desktop set below, a TryExec that does not exist, a
        // nested folder, the Flatpak and Snap keys, a user copy over a system copy, and an Exec
        // that is not on PATH.
        entry("system/applications/shown.desktop", "Name=Shown Tool\nExec=" + tool + " --open %U\nIcon=shown\n");
        entry("system/applications/nodisplay.desktop", "Name=No Display\nExec=" + tool + "\nNoDisplay=true\n");
        entry("system/applications/hidden.desktop", "Name=Hidden\nExec=" + tool + "\nHidden=true\n");
        entry("system/applications/kde-only.desktop", "Name=KDE Only\nExec=" + tool + "\nOnlyShowIn=KDE;\n");
        entry("system/applications/gnome-only.desktop", "Name=GNOME Only\nExec=" + tool + "\nOnlyShowIn=GNOME;\n");
        entry("system/applications/not-gnome.desktop", "Name=Not GNOME\nExec=" + tool + "\nNotShowIn=GNOME;\n");
        entry("system/applications/missing-tryexec.desktop",
              "Name=Missing\nExec=" + tool + "\nTryExec=" + dir->file("bin/not-there") + "\n");
        entry("system/applications/vendor/nested.desktop", "Name=Nested\nExec=" + tool + "\n");
        entry("system/applications/org.example.Flat.desktop",
              "Name=Flat\nExec=" + tool + " run --command=flat org.example.Flat\nX-Flatpak=org.example.Flat\n");
        entry("system/applications/snapped_snapped.desktop",
              "Name=Snapped\nExec=" + tool + "\nX-SnapInstanceName=snapped\n");
        entry("system/applications/overridden.desktop", "Name=System Copy\nExec=" + tool + "\n");
        entry("user/applications/overridden.desktop", "Name=User Copy\nExec=" + tool + "\n");
        entry("system/applications/no-exec-on-path.desktop", "Name=Unresolved\nExec=kestrel-no-such-program\n");

        // The variables hold only until SetUp returns. That is why shownEntries is called here and
        // its result is kept in entries.
        ScopedEnvironment data("XDG_DATA_DIRS", dir->file("system"));
        ScopedEnvironment home("XDG_DATA_HOME", dir->file("user"));
        ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
        entries = DesktopEntryReader::shownEntries();
    }

    void TearDown() override { dir.reset(); }

    static inline std::unique_ptr<TempDir> dir;
    static inline std::vector<DesktopEntry> entries;
};

// Registering at namespace scope makes gtest run SetUp before the first test. gtest takes
// ownership of the environment object.
const auto* const fixture = ::testing::AddGlobalTestEnvironment(new DesktopFixture);

// Returns the shown entry with that id, or null when shownEntries left it out. The pointer points
// into the static vector, which is not changed after SetUp.
const DesktopEntry* find(const std::string& id)
{
    const auto& entries = DesktopFixture::entries;
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

} // namespace

TEST(DesktopEntryReader, ListsWhatTheLauncherShows)
{
    const struct {
        const char* id;
        bool shown;
    } cases[] = {
        {.id = "shown.desktop", .shown = true},
        {.id = "nodisplay.desktop", .shown = false},
        {.id = "hidden.desktop", .shown = false},
        {.id = "kde-only.desktop", .shown = false},
        {.id = "gnome-only.desktop", .shown = true},
        {.id = "not-gnome.desktop", .shown = false},
        {.id = "missing-tryexec.desktop", .shown = false},
        {.id = "vendor-nested.desktop", .shown = true}, // a subfolder becomes a prefix of the id
        {.id = "org.example.Flat.desktop", .shown = true},
        {.id = "overridden.desktop", .shown = true},
        {.id = "no-exec-on-path.desktop", .shown = false}, // its command is not installed
    };
    // Whether the id is among the shown entries is the whole check for each case.
    for (const auto& c : cases)
        EXPECT_EQ(find(c.id) != nullptr, c.shown) << c.id;
}

TEST(DesktopEntryReader, DescribesEachEntry)
{
    const auto* shown = find("shown.desktop");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->name, "Shown Tool");
    // filename is the full path of the file that was read. executable is expected to be the Exec
    // program's path without its arguments or field codes.
    EXPECT_EQ(shown->filename, DesktopFixture::dir->file("system/applications/shown.desktop"));
    EXPECT_EQ(shown->executable, DesktopFixture::dir->file("bin/fixture-tool"));
    EXPECT_EQ(shown->icon, "shown");
    // flatpakID is empty for an entry without the X-Flatpak key.
    EXPECT_FALSE(shown->flatpakID);

    // The entry of the user's own data folder hides the system's copy.
    const auto* overridden = find("overridden.desktop");
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(overridden->name, "User Copy");
    EXPECT_EQ(overridden->filename, DesktopFixture::dir->file("user/applications/overridden.desktop"));

    const auto* flat = find("org.example.Flat.desktop");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->flatpakID, "org.example.Flat");
    // The id keeps the file name as written, and snapName comes from X-SnapInstanceName.
    const auto* snapped = find("snapped_snapped.desktop");
    ASSERT_NE(snapped, nullptr);
    EXPECT_EQ(snapped->snapName, "snapped");
}

TEST(DesktopEntryReader, ReadsKeyFiles)
{
    TempDir dir;
    const auto path = dir.write("metadata", "[Application]\nname=org.example.Flat\ncommand=flat\n");
    // A key that is present yields its text. A missing key and a missing file both yield nothing.
    EXPECT_EQ(DesktopEntryReader::keyFileValue(path, "Application", "command"), "flat");
    EXPECT_FALSE(DesktopEntryReader::keyFileValue(path, "Application", "runtime"));
    EXPECT_FALSE(DesktopEntryReader::keyFileValue(dir.file("missing"), "Application", "command"));
}

namespace {

// Applications folders of their own, for the walk that reads the environment at each call.
struct WalkedFolders {
    TempDir dir;
    // dir is declared first, so it is built before its paths are handed to the variables.
    ScopedEnvironment data{"XDG_DATA_DIRS", dir.file("system")};
    ScopedEnvironment home{"XDG_DATA_HOME", dir.file("user")};

    // The ids are sorted so that the comparison does not depend on the order of the walk.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        for (const auto& file : DesktopEntryReader::entryFiles()) result.push_back(file.id);
        std::sort(result.begin(), result.end());
        return result;
    }
};

} // namespace

TEST(DesktopEntryReader, ReadsEachEntryFileOnceWhateverLinksLeadToIt)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;   // link -> target, below system/applications
        std::vector<std::string> ids;
    } cases[] = {
        {.name = "no links", .links = {}, .ids = {"a.desktop", "vendor-b.desktop"}},
        {.name = "a link back to its own folder", .links = {{"loop", "."}}, .ids = {"a.desktop", "vendor-b.desktop"}},
        {.name = "a link from a subfolder to the top",
         .links = {{"vendor/up", ".."}},
         .ids = {"a.desktop", "vendor-b.desktop"}},
        {.name = "a second name for an entry",
         .links = {{"alias.desktop", "a.desktop"}},
         .ids = {"a.desktop", "vendor-b.desktop"}},
        {.name = "a link to an entry elsewhere",
         .links = {{"c.desktop", "../../elsewhere/c.desktop"}},
         .ids = {"a.desktop", "c.desktop", "vendor-b.desktop"}},
    };
    for (const auto& c : cases) {
        // A fresh set of folders for each case, so that the links of one case never reach the
        // next.
        WalkedFolders folders;
        folders.dir.write("system/applications/a.desktop", "[Desktop Entry]\n");
        folders.dir.write("system/applications/vendor/b.desktop", "[Desktop Entry]\n");
        folders.dir.write("elsewhere/c.desktop", "[Desktop Entry]\n");
        // The cases expect the following: links back to "." or ".." add nothing and do not make
        // the walk repeat, an alias of a.desktop adds no second id, and only a link to a file
        // outside the folders adds c.desktop.
        for (const auto& [link, target] : c.links)
            ASSERT_EQ(::symlink(target.c_str(), folders.dir.file("system/applications/" + link).c_str()), 0);
        EXPECT_EQ(folders.ids(), c.ids) << c.name;
    }
}

TEST(DesktopEntryReader, NeverOpensWhatIsNoRegularFile)
{
    WalkedFolders folders;
    const std::string tool = folders.dir.write("bin/tool", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    folders.dir.write("user/applications/real.desktop", "[Desktop Entry]\nType=Application\nName=Real\nExec=" + tool + "\n");
    // A FIFO named like an entry. Opening it for reading would block until a writer appears.
    const std::string fifo = folders.dir.file("user/applications/x.desktop");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A link to a character device, which can be read without ever reaching an end.
    ASSERT_EQ(::symlink("/dev/zero", folders.dir.file("user/applications/zero.desktop").c_str()), 0);
    folders.dir.makeFolder("system/applications");
    // system/metadata leads to the FIFO, so that keyFileValue meets it too.
    ASSERT_EQ(::symlink(fifo.c_str(), folders.dir.file("system/metadata").c_str()), 0);

    // The reading runs on its own thread, so that a block shows as a timeout after waitLimit
    // instead of hanging the test.
    auto reading = std::async(std::launch::async, [&] {
        return std::pair(DesktopEntryReader::shownEntries(),
                         DesktopEntryReader::keyFileValue(folders.dir.file("system/metadata"), "Application", "name"));
    });
    if (reading.wait_for(waitLimit) != std::future_status::ready) {
        // Let the blocked reader go, so that the failure is reported instead of hanging.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "reading the entries blocked on a FIFO";
    }
    // get waits for the thread in either case, including after the FIFO was released.
    const auto [entries, value] = reading.get();
    // real.desktop is the only regular file. The FIFO and the device link yield no entries, and
    // the key file behind the FIFO yields no value.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().id, "real.desktop");
    EXPECT_FALSE(value);
}

TEST(DesktopEntryReaderDeathTest, LaunchingOpensNoListOfTheDesktopsFolders)
{
    // Run again in a process of its own, since the desktop keeps the folders it first saw.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir dir;
            dir.write("data/applications/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\n");
            for (const char* list : {"config/mimeapps.list", "data/applications/mimeapps.list"}) {
                dir.makeFolder(Paths::deletingLastComponent(list));
                ::mkfifo(dir.file(list).c_str(), 0600);
            }
            ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
            ::setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
            ::setenv("XDG_DATA_DIRS", dir.file("none").c_str(), 1);
            // A launch that blocks on a FIFO ends by the alarm instead.
            ::alarm(10);
            const bool launched = !DesktopEntryReader::launch("tool.desktop");
            std::filesystem::remove_all(dir.path());
            std::_Exit(launched ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
