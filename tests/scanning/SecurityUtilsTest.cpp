/*
 * Tests SecurityUtils, which judges whether a path may be moved to the Trash and whether a process
 * may be quit. Paths get a PathSafety verdict: allowed, caution with a reason, or protected with a
 * reason. Processes get an optional refusal text. evaluate takes the path, the home folder, the
 * application's own paths and a flag. With the flag false only the path text is judged, and with
 * it true the item is also checked on disk, here through ScriptedFileSystem where locks and
 * read-only places are faked. Expected messages are shared strings, so each case compares the
 * exact wording. XDG_DATA_HOME and XDG_CONFIG_HOME are pinned per test because the verdicts for
 * data and settings folders follow them.
 */
#include "scanning/SecurityUtils.h"
#include "platform/LinuxSystemPlaces.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchBase.h"
#include "support/TempDir.h"
#include "support/ScriptedFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace {

// Reason texts the verdicts must match word for word, so any change of wording in SecurityUtils
// has to be repeated here.
const std::string topLevel = "Protected by the system: this is a top-level system folder.";
const std::string standardFolder =
    "Protected by the system: this is a standard folder your system expects to exist. You can remove items inside it instead.";
const std::string accountData = "Protected by the system: this location holds system or account data.";
const std::string otherUser = "This item belongs to another user account.";
const std::string ownFiles = "Kestrelmoor does not modify its own application or database files.";
// With the data and settings folders where the cases' environment puts them.
const std::string uninstall =
    "Moving an app to the Trash uninstalls it. Its settings and data in ~/.config and ~/.local/share are not "
    "removed.";
const std::string trashItself =
    "This is the Trash or part of it. Kestrelmoor cannot remove the Trash itself; empty it in your file manager "
    "instead.";
const std::string unreadableName =
    "A name on this item's path could not be read exactly, so Kestrelmoor cannot be sure which item it would "
    "move. Rename it in your file manager first.";
const std::string systemLibrary = "This item is in the system-wide Library and may be used by apps for all users.";

// Items judged against the disk live outside /tmp, which is itself a protected tree.
class ScratchDir : public TempDir {
public:
    ScratchDir() : TempDir(unprotectedScratchBase()) {}
};

// Reason for a protected system tree with its root spliced in; for example, tree("/usr") is
// expected for anything under "/usr".
std::string tree(const char* root) { return std::string("Protected by the system: items in ") + root + " are part of the operating system."; }
// Reason used for the temporary trees "/tmp" and "/var/tmp" in place of the general tree message.
std::string temporary(const char* root)
{
    return std::string("Protected by the system: ") + root +
           " holds the temporary files of running programs, and the system clears it itself.";
}
const std::string appData = "This is app data. Removing it can reset or break the app that owns it.";
const std::string appSettings = "This is an app's settings. Removing it resets that app's preferences.";

} // namespace

// Only the path text is judged here, since the flag is false and these paths do not exist on the
// test machine.
TEST(SecurityUtils, VerdictsFromThePathAlone)
{
    const std::string home = "/home/ann";
    ScopedEnvironment data("XDG_DATA_HOME", "/home/ann/.local/share");
    ScopedEnvironment config("XDG_CONFIG_HOME", "/home/ann/.config");
    // The application's own executable and data folder; an item at or below either is refused with
    // the own-files reason.
    const std::vector<std::string> own = {"/opt/kestrelmoor/bin/kestrelmoor", "/home/ann/.local/share/Kestrelmoor"};
    struct Case { const char* path; PathSafety expected; };
    // Matching ignores letter case but needs whole components. "/USR/X" is refused like "/usr",
    // and "/library/x" gets the Library caution, while "/libx" is allowed beside a protected
    // "/lib64". A sibling home whose name merely starts with the user's name counts as another
    // user's. A trailing slash on the home changes nothing. A "flatpaks" folder gets only the
    // app-data caution, not the account-data refusal. The home itself and its standard folders are
    // refused, but their contents may go.
    const Case cases[] = {
        {.path = "a/b", .expected = PathSafety::protected_("Only absolute paths can be modified.")},
        {.path = "", .expected = PathSafety::protected_("Only absolute paths can be modified.")},
        {.path = "/", .expected = PathSafety::protected_(topLevel)},
        {.path = "/System/Volumes/Data/Users/Shared", .expected = PathSafety::protected_(topLevel)},
        {.path = "/Library/Logs", .expected = PathSafety::protected_(topLevel)},
        {.path = "/Library/Logs/app.log", .expected = PathSafety::caution(systemLibrary)},
        {.path = "/usr/local/bin/tool", .expected = PathSafety::protected_(tree("/usr"))},
        {.path = "/USR/X", .expected = PathSafety::protected_(tree("/usr"))},
        {.path = "/Library/Audio/Plug-Ins/HAL/x",
         .expected = PathSafety::protected_(tree("/Library/Audio/Plug-Ins/HAL"))},
        // The Linux system places.
        {.path = "/home", .expected = PathSafety::protected_(topLevel)},
        {.path = "/mnt", .expected = PathSafety::protected_(topLevel)},
        {.path = "/mnt/usb/photo.jpg", .expected = PathSafety::allowed()},
        {.path = "/proc/1/status", .expected = PathSafety::protected_(tree("/proc"))},
        {.path = "/lib64", .expected = PathSafety::protected_(tree("/lib64"))},
        {.path = "/library/x", .expected = PathSafety::caution(systemLibrary)},
        {.path = "/libx", .expected = PathSafety::allowed()},
        {.path = "/boot/vmlinuz", .expected = PathSafety::protected_(tree("/boot"))},
        {.path = "/opt/kestrelmoor/bin/kestrelmoor", .expected = PathSafety::protected_(ownFiles)},
        {.path = "/home/ann/.local/share/Kestrelmoor/ScanCache.sqlite", .expected = PathSafety::protected_(ownFiles)},
        {.path = "/home/ann", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/Documents", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.config", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/Documents/report.pdf", .expected = PathSafety::allowed()},
        {.path = "/home/ann/Library/Mail/V10", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.local/share/flatpak/app/org.example.Flat",
         .expected = PathSafety::protected_(accountData)},
        // What apps keep in the data and config folders, as in Application Support and Preferences.
        {.path = "/home/ann/.local/share/flatpaks", .expected = PathSafety::caution(appData)},
        {.path = "/home/ann/.config/editor/settings.ini", .expected = PathSafety::caution(appSettings)},
        // A temporary file is the system's, and the refusal says why in its words.
        {.path = "/tmp/build/output.o", .expected = PathSafety::protected_(temporary("/tmp"))},
        {.path = "/var/tmp/cache", .expected = PathSafety::protected_(temporary("/var/tmp"))},
        {.path = "/home/ann/Library/Containers", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/Library/Containers/com.app",
         .expected = PathSafety::caution("This is an app's private data. Removing it can reset or break that app.")},
        {.path = "/home/ann/.ssh", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.ssh/id_ed25519", .expected = PathSafety::caution("This folder contains SSH keys.")},
        {.path = "/home/bob/notes.txt", .expected = PathSafety::protected_(otherUser)},
        {.path = "/home/annie", .expected = PathSafety::protected_(otherUser)},
        {.path = "/Users/Shared/x", .expected = PathSafety::allowed()},
        {.path = "/Applications/Safari.app/Contents",
         .expected = PathSafety::protected_("Protected by the system: Safari is part of macOS.")},
        {.path = "/Applications/Editor.app", .expected = PathSafety::caution(uninstall)},
        {.path = "/home/ann/Applications/Tool.app", .expected = PathSafety::caution(uninstall)},
        {.path = "/Applications", .expected = PathSafety::protected_(topLevel)},
        {.path = "/srv/www/index.html", .expected = PathSafety::allowed()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityUtils::evaluate(c.path, home, own, false), c.expected) << c.path;
}

// Same rules as above, but with the data folder moved from its default place.
TEST(SecurityUtils, LinuxKeychainsAndDataFoldersOfTheHome)
{
    const std::string home = "/home/ann";
    // With the data folder at ~/.data, the app-data caution and the Trash follow the variable.
    // Keyrings, ~/.local/share itself and ~/.local/bin keep their fixed places, so an old game
    // under ~/.local/share becomes plainly allowed.
    ScopedEnvironment data("XDG_DATA_HOME", "/home/ann/.data");
    ScopedEnvironment config("XDG_CONFIG_HOME", "/home/ann/.config");
    struct Case { const char* path; PathSafety expected; };
    // Component matching again: "~/.pkix" is allowed while "~/.pki/nssdb" is refused, and
    // "Trashed" is not the Trash. The ~/.gnupg folder is refused as a standard folder and its keys
    // as account data. In the last four cases, the byte sequence in the first three is refused
    // wherever it sits on the path, while the different sequence in the last case is allowed.
    const Case cases[] = {
        // The keychains of a Linux desktop, like ~/Library/Keychains: never moved.
        {.path = "/home/ann/.local/share/keyrings", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.local/share/keyrings/login.keyring", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.local/share/kwalletd/kdewallet.kwl", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.gnupg", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.gnupg/private-keys-v1.d/A1.key", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.pki/nssdb/cert9.db", .expected = PathSafety::protected_(accountData)},
        {.path = "/home/ann/.pkix", .expected = PathSafety::allowed()},
        // SSH keys as on macOS: the folder stays, a key inside may go with a warning.
        {.path = "/home/ann/.ssh", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.ssh/id_ed25519", .expected = PathSafety::caution("This folder contains SSH keys.")},
        // The data folders themselves, like ~/Library, stay; what they hold may go.
        {.path = "/home/ann/.local", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.local/share", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.config", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.cache", .expected = PathSafety::protected_(standardFolder)},
        {.path = "/home/ann/.cache/thumbnails", .expected = PathSafety::allowed()},
        // The data and config folders are where the environment says: their contents come with a caution.
        {.path = "/home/ann/.config/old-editor", .expected = PathSafety::caution(appSettings)},
        {.path = "/home/ann/.local/share/old-game", .expected = PathSafety::allowed()},
        {.path = "/home/ann/.data/old-game", .expected = PathSafety::caution(appData)},
        {.path = "/home/ann/.local/bin/tool", .expected = PathSafety::allowed()},
        // The home Trash, wherever $XDG_DATA_HOME puts it, and all it holds: moving any of it
        // into the Trash loses restore records.
        {.path = "/home/ann/.data/Trash", .expected = PathSafety::protected_(trashItself)},
        {.path = "/home/ann/.data/Trash/info", .expected = PathSafety::protected_(trashItself)},
        {.path = "/home/ann/.data/Trash/info/old.txt.trashinfo", .expected = PathSafety::protected_(trashItself)},
        {.path = "/home/ann/.data/Trash/files", .expected = PathSafety::protected_(trashItself)},
        {.path = "/home/ann/.data/Trash/files/old.txt", .expected = PathSafety::protected_(trashItself)},
        {.path = "/home/ann/.data/Trashed/old.txt", .expected = PathSafety::caution(appData)},
        // A repaired name anywhere on the path: the row may stand for a sibling.
        {.path = "/mnt/usb/a\xEF\xBF\xBD/victim", .expected = PathSafety::protected_(unreadableName)},
        {.path = "/mnt/usb/a\xEF\xBF\xBD", .expected = PathSafety::protected_(unreadableName)},
        {.path = "/home/ann/photos/caf\xEF\xBF\xBD.jpg", .expected = PathSafety::protected_(unreadableName)},
        {.path = "/mnt/usb/caf\xC3\xA9.jpg", .expected = PathSafety::allowed()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityUtils::evaluate(c.path, home, {}, false), c.expected) << c.path;
}

// A path too long for the kernel is refused with its own reason before anything else is tried.
TEST(SecurityUtils, APathBeyondTheKernelLimitIsRefusedForWhatItIs)
{
    std::string path = "/mnt/usb";
    // Starting from 8 characters and adding 201 per pass, the loop stops after 21 passes at 8 + 21
    // × 201 = 4229 characters.
    while (path.size() < 4095)
        path += "/" + std::string(200, 'd');
    const PathSafety tooLong = PathSafety::protected_("This item's path is too long for it to be moved to the Trash safely.");
    EXPECT_EQ(SecurityUtils::evaluate(path, "/home/ann", {}, false), tooLong);
    // With the disk check on, the missing item still gets the length reason, not the missing-item
    // reason, so length is judged before the item is looked up.
    EXPECT_EQ(SecurityUtils::evaluate(path + "/file.txt", "/home/ann", {}, true), tooLong);
    // A 4000-character prefix of the same path is under the limit and raises no objection.
    EXPECT_EQ(SecurityUtils::evaluate(path.substr(0, 4000), "/home/ann", {}, false), PathSafety::allowed());
}

// Names of the form ".Trash-" plus a number, ".Trash" itself, and anything under either at a
// volume's top are treated as the Trash. ".Trash-old" and ".Trashes" are not.
TEST(SecurityUtils, TheTrashAtTheTopOfAVolumeIsProtectedToo)
{
    ScriptedFileSystem fileSystem;
    // The root file system is always mounted, so its top is a volume's top.
    for (const std::string path : {"/.Trash-1000", "/.Trash-1000/files/photo.jpg", "/.Trash/1000/info/a.trashinfo",
                                   "/.Trash"})
        EXPECT_EQ(SecurityUtils::evaluate(path, "/home/ann", {}, true, fileSystem), PathSafety::protected_(trashItself))
            << path;
    for (const std::string path : {"/.Trash-old/x", "/.Trashes"})
        EXPECT_NE(SecurityUtils::evaluate(path, "/home/ann", {}, true, fileSystem), PathSafety::protected_(trashItself))
            << path;
}

// Ties the verdicts to the place lists the scan also uses, so adding a place to LinuxSystemPlaces
// changes both together.
TEST(SecurityUtils, EveryLinuxSystemPlaceIsProtectedAsTheScanCountsIt)
{
    for (const std::string_view place : LinuxSystemPlaces::trees()) {
        const std::string root(place);
        // Everything inside a tree is refused with the tree reason, except "/tmp", which gets the
        // temporary-files wording.
        EXPECT_EQ(SecurityUtils::evaluate(root + "/x", "/home/ann", {}, false),
                  PathSafety::protected_(root == "/tmp" ? temporary("/tmp") : tree(root.c_str())));
    }
    for (const std::string_view place : LinuxSystemPlaces::folders()) {
        const std::string folder(place);
        EXPECT_EQ(SecurityUtils::evaluate(folder, "/home/ann", {}, false), PathSafety::protected_(topLevel)) << folder;
        // A place folder is refused itself, but items two levels inside are allowed. "/home" is
        // skipped because a folder directly under it is another user's home.
        if (folder != "/home") {
            EXPECT_EQ(SecurityUtils::evaluate(folder + "/site/x", "/home/ann", {}, false), PathSafety::allowed()) << folder;
        }
    }
}

// Each ScriptedFileSystem set fakes one obstacle, and each case expects the refusal for that
// obstacle alone. home is an empty scratch folder, so no path here falls under home-folder rules.
TEST(SecurityUtils, FileSystemChecksRefuseWhatCannotBeMoved)
{
    ScratchDir dir;
    const std::string home = dir.makeFolder("home");
    const std::string locked = dir.write("data/locked.txt", "x");
    const std::string plain = dir.write("data/plain.txt", "x");
    const std::string guarded = dir.write("guarded/file.txt", "x");
    const std::string mounted = dir.write("cdrom/file.txt", "x");
    ScriptedFileSystem fileSystem;
    fileSystem.immutable.insert(locked);
    // The read-only marks go on the containing folder and the volume's top, not on the file, so
    // the verdict must come from checking the parent and the volume.
    fileSystem.readOnlyFolders.insert(dir.file("guarded"));
    fileSystem.readOnlyVolumes.insert(dir.file("cdrom"));

    struct Case { std::string path; PathSafety expected; };
    const Case cases[] = {
        {.path = locked, .expected = PathSafety::protected_("This item is locked and cannot be moved.")},
        {.path = guarded,
         .expected = PathSafety::protected_("You don't have permission to modify the folder that contains this item.")},
        {.path = mounted, .expected = PathSafety::protected_("This item is on a read-only volume.")},
        {.path = dir.file("data/gone.txt"),
         .expected = PathSafety::protected_("The item no longer exists or cannot be read.")},
        {.path = plain, .expected = PathSafety::allowed()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityUtils::evaluate(c.path, home, {}, true, fileSystem), c.expected) << c.path;
    // Judged by its text alone, a missing item raises no objection.
    EXPECT_EQ(SecurityUtils::evaluate(dir.file("data/gone.txt"), home, {}, false, fileSystem), PathSafety::allowed());
}

// Standard folders must be recognised whether a path goes through the link or through its target,
// and own files listed through the link must still match.
TEST(SecurityUtils, SymlinkedHomeAndCacheFolderAreStillRecognised)
{
    // …/home/ann is a link to …/disk/ann, as when home folders live on another volume.
    ScratchDir dir;
    const std::string realHome = dir.makeFolder("disk/ann");
    dir.makeFolder("disk/ann/Documents");
    dir.makeFolder("disk/ann/.local/share/Kestrelmoor");
    dir.write("disk/ann/.local/share/Kestrelmoor/ScanCache.sqlite", "x");
    dir.makeFolder("home");
    const std::string home = dir.file("home/ann");
    ASSERT_EQ(::symlink(realHome.c_str(), home.c_str()), 0);
    // The own path is given through the link, so the database file below it must match after
    // resolution.
    const std::vector<std::string> own = {home + "/.local/share/Kestrelmoor"};

    struct Case { std::string path; PathSafety expected; };
    const Case cases[] = {
        {.path = home + "/Documents", .expected = PathSafety::protected_(standardFolder)},
        {.path = realHome + "/Documents", .expected = PathSafety::protected_(standardFolder)},
        {.path = home, .expected = PathSafety::protected_(standardFolder)},
        {.path = home + "/.local/share/Kestrelmoor/ScanCache.sqlite", .expected = PathSafety::protected_(ownFiles)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityUtils::evaluate(c.path, home, own, true), c.expected) << c.path;
}

// With the second argument false, normalisation is purely textual. With it true, the data-volume
// prefix is stripped and the parent is resolved through links.
TEST(SecurityUtils, NormalizedPaths)
{
    EXPECT_EQ(SecurityUtils::normalized("/tmp/", false), "/tmp");
    EXPECT_EQ(SecurityUtils::normalized("/a//b/./c/../d", false), "/a/b/d");
    // Without resolution the "/System/Volumes/Data" prefix is kept as it stands.
    EXPECT_EQ(SecurityUtils::normalized("/System/Volumes/Data/Users", false), "/System/Volumes/Data/Users");
    EXPECT_EQ(SecurityUtils::normalized("/System/Volumes/Data/Users/x", true), "/Users/x");
    EXPECT_EQ(SecurityUtils::normalized("/", true), "/");

    TempDir dir;
    dir.makeFolder("real");
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    // "self" is a link back to "real"; because the last component is not resolved, the path keeps
    // its own name instead of turning into the folder it points at.
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("real/self").c_str()), 0);
    // The parent is resolved, the last component never is.
    EXPECT_EQ(SecurityUtils::normalized(dir.file("link/item"), true), dir.file("real/item"));
    EXPECT_EQ(SecurityUtils::normalized(dir.file("real/self"), true), dir.file("real/self"));
    // A parent that does not exist is left as written rather than causing a failure.
    EXPECT_EQ(SecurityUtils::normalized("/no/such/folder/x", true), "/no/such/folder/x");
}

// evaluateProcess takes the process ID, name, executable path, owner, the caller's user ID and the
// parent ID. A refusal of nullopt means the process may be quit.
TEST(SecurityUtils, ProcessesThatMayNotBeQuit)
{
    const std::uint32_t me = 501;
    // parent defaults to 1, so unless a case says otherwise the process looks like an ordinary
    // child of PID 1.
    struct Case { std::int32_t pid; const char* name; std::optional<std::string> path; std::optional<std::uint32_t> owner; std::optional<std::string> refusal; std::int32_t parent = 1; };
    const std::string session = "Protected by the system: your system needs this process.";
    const std::string component = "Protected by the system: this is a system component.";
    const std::string core = "Protected by the system: core system process.";
    // PIDs 0 and 1 and this process are refused even when owned by the caller. A name differing
    // only in letter case from a session name is not refused. An unreadable owner and a foreign
    // owner have separate refusals. Executables in "/usr/sbin" (case ignored), "/usr/lib/systemd"
    // and "/usr/libexec" are components, while "/usr/bin", "/bin" and "/usr/local/bin" are judged
    // by name. A kernel thread is a process without an executable whose parent is 2, or PID 2
    // itself. A " (deleted)" suffix and names cut to 15 characters still match.
    const Case cases[] = {
        {.pid = 1,
         .name = "init",
         .path = std::nullopt,
         .owner = me,
         .refusal = "Protected by the system: core system process."},
        {.pid = 0,
         .name = "kernel",
         .path = std::nullopt,
         .owner = me,
         .refusal = "Protected by the system: core system process."},
        {.pid = ::getpid(),
         .name = "kestrelmoor",
         .path = std::nullopt,
         .owner = me,
         .refusal = "This is Kestrelmoor itself. Use Kestrelmoor \u25B8 Quit instead."},
        {.pid = 4000,
         .name = "Finder",
         .path = std::nullopt,
         .owner = me,
         .refusal = "Protected by the system: your system needs this process."},
        {.pid = 4000, .name = "finder", .path = std::nullopt, .owner = me, .refusal = std::nullopt},
        {.pid = 4000,
         .name = "editor",
         .path = std::nullopt,
         .owner = std::nullopt,
         .refusal = "Kestrelmoor can't read who owns this process."},
        {.pid = 4000,
         .name = "editor",
         .path = std::nullopt,
         .owner = 0u,
         .refusal = "This process belongs to another user or to the system."},
        {.pid = 4000, .name = "tool", .path = std::string("/USR/SBIN/x"), .owner = me, .refusal = component},
        {.pid = 4000, .name = "tool", .path = std::string("/usr/local/bin/tool"), .owner = me, .refusal = std::nullopt},
        {.pid = 4000,
         .name = "editor",
         .path = std::string("/opt/editor/editor"),
         .owner = me,
         .refusal = std::nullopt},
        // A user's own programs live in /usr/bin too: the name and owner decide there.
        {.pid = 4000, .name = "tool", .path = std::string("/usr/bin/tool"), .owner = me, .refusal = std::nullopt},
        {.pid = 4000, .name = "tool", .path = std::string("/bin/tool"), .owner = me, .refusal = std::nullopt},
        {.pid = 4000, .name = "Xorg", .path = std::string("/usr/lib/xorg/Xorg"), .owner = me, .refusal = session},
        // Kernel threads: kthreadd and its children, without an executable.
        {.pid = 2, .name = "kthreadd", .path = std::nullopt, .owner = me, .refusal = core, .parent = 0},
        {.pid = 4000, .name = "kworker/0:1", .path = std::nullopt, .owner = me, .refusal = core, .parent = 2},
        {.pid = 4000, .name = "editor", .path = std::nullopt, .owner = me, .refusal = std::nullopt, .parent = 2000},
        // The user's systemd manager and the session around it.
        {.pid = 4000,
         .name = "systemd",
         .path = std::string("/usr/lib/systemd/systemd"),
         .owner = me,
         .refusal = session},
        {.pid = 4000,
         .name = "systemd (deleted)",
         .path = std::string("/usr/lib/systemd/systemd (deleted)"),
         .owner = me,
         .refusal = session},
        {.pid = 4000, .name = "(sd-pam)", .path = std::nullopt, .owner = me, .refusal = session},
        {.pid = 4000, .name = "Xwayland", .path = std::string("/usr/bin/Xwayland"), .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "gnome-shell",
         .path = std::string("/usr/bin/gnome-shell"),
         .owner = me,
         .refusal = session},
        {.pid = 4000,
         .name = "kwin_wayland",
         .path = std::string("/usr/bin/kwin_wayland"),
         .owner = me,
         .refusal = session},
        {.pid = 4000, .name = "kwin_x11", .path = std::string("/usr/bin/kwin_x11"), .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "plasmashell",
         .path = std::string("/usr/bin/plasmashell"),
         .owner = me,
         .refusal = session},
        {.pid = 4000, .name = "xfwm4", .path = std::string("/usr/bin/xfwm4"), .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "gnome-session-binary",
         .path = std::string("/usr/libexec/gnome-session-binary"),
         .owner = me,
         .refusal = session},
        // the kernel's 15-byte name
        {.pid = 4000, .name = "gnome-session-b", .path = std::nullopt, .owner = me, .refusal = session},
        {.pid = 4000, .name = "ksmserver", .path = std::string("/usr/bin/ksmserver"), .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "dbus-daemon",
         .path = std::string("/usr/bin/dbus-daemon"),
         .owner = me,
         .refusal = session},
        {.pid = 4000,
         .name = "dbus-broker",
         .path = std::string("/usr/bin/dbus-broker"),
         .owner = me,
         .refusal = session},
        {.pid = 4000, .name = "pipewire", .path = std::string("/usr/bin/pipewire"), .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "wireplumber",
         .path = std::string("/usr/bin/wireplumber"),
         .owner = me,
         .refusal = session},
        {.pid = 4000,
         .name = "pulseaudio",
         .path = std::string("/usr/bin/pulseaudio"),
         .owner = me,
         .refusal = session},
        {.pid = 4000,
         .name = "xdg-desktop-portal-gtk",
         .path = std::string("/usr/libexec/xdg-desktop-portal-gtk"),
         .owner = me,
         .refusal = session},
        {.pid = 4000, .name = "xdg-desktop-por", .path = std::nullopt, .owner = me, .refusal = session},
        {.pid = 4000,
         .name = "helper",
         .path = std::string("/usr/lib/systemd/systemd-helper"),
         .owner = me,
         .refusal = component},
        {.pid = 4000,
         .name = "helper",
         .path = std::string("/usr/libexec/helper (deleted)"),
         .owner = me,
         .refusal = component},
        {.pid = 4000,
         .name = "editor (deleted)",
         .path = std::string("/usr/local/bin/editor (deleted)"),
         .owner = me,
         .refusal = std::nullopt},
    };
    // Only the refusal text is compared, and the name labels a failing case.
    for (const auto& c : cases)
        EXPECT_EQ(SecurityUtils::evaluateProcess(c.pid, c.name, c.path, c.owner, me, c.parent).refusal, c.refusal)
            << c.name;
}
