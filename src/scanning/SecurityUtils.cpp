/*
 * Decides whether a path may be moved to the Trash and whether a process may be quit, returning a
 * verdict with the reason to show. evaluate strips the data volume prefix, normalizes and
 * lower-cases the path, then walks fixed rule tables in order: system folders and trees,
 * caller-supplied paths, home folders, Trash folders, account data, other users' homes, unreadable
 * or overlong names, the item's state on disk, and finally the caution tables. Each rule returns
 * as soon as it matches, so the first match decides and every protection outranks every caution.
 * Home and extra paths are matched under each of their spellings, as written and resolved.
 */
#include "scanning/SecurityUtils.h"

#include "index/CaseFolding.h"
#include "index/StorageDatabase.h"
#include "platform/FileSystem.h"
#include "platform/LinuxSystemPlaces.h"
#include "platform/Paths.h"
#include "platform/ProcessIdentity.h"
#include "platform/SystemPaths.h"
#include "platform/TrashFolders.h"
#include "scanning/DirectoryReader.h"

#include <array>
#include <climits>
#include <span>
#include <unistd.h>
#include <unordered_set>

namespace SecurityUtils {

namespace {

// Compared ignoring letter case, and only when a slash follows it, so
// "/System/Volumes/Data/Users/x" is judged as "/Users/x".
constexpr std::string_view dataVolumePrefix = "/System/Volumes/Data";

// The Linux system places are tried after these tables.
constexpr std::array<std::string_view, 10> protectedExactPaths = {
    "/", "/Applications", "/Library", "/Users", "/Users/Shared", "/Volumes", "/opt",
    "/Library/Application Support", "/Library/Caches", "/Library/Logs",
};

// Each entry protects itself and everything below it; entries are lower-cased before comparison,
// so "/USR/local" is caught by "/usr".
constexpr std::array<std::string_view, 30> protectedTrees = {
    "/System", "/usr", "/bin", "/sbin", "/private", "/var", "/etc", "/tmp", "/dev", "/cores",
    "/Volumes/Recovery", "/Library/Apple", "/Library/Extensions", "/Library/Filesystems",
    "/Library/Frameworks", "/Library/LaunchAgents", "/Library/LaunchDaemons", "/Library/Preferences",
    "/Library/PrivilegedHelperTools", "/Library/Security", "/Library/StagedExtensions",
    "/Library/SystemExtensions", "/Library/Keychains", "/Library/Updates", "/Library/CoreMediaIO",
    "/Library/DirectoryServices", "/Library/OSAnalytics", "/Library/Apple/System", "/Library/Receipts",
    "/Library/Audio/Plug-Ins/HAL",
};

// The freedesktop.org folders of the home follow the shared ones: like ~/Library, they
// must stay while what they hold may go.
constexpr std::array<std::string_view, 29> protectedHomeExact = {
    "", "Library", "Documents", "Desktop", "Downloads", "Pictures", "Movies", "Music", "Applications",
    "Public", "Developer", ".Trash", "Library/Caches", "Library/Logs", "Library/Application Support",
    "Library/Containers", "Library/Group Containers", "Library/Preferences", "Library/Developer",
    "Library/Developer/Xcode", "Library/Mobile Documents", "Library/CloudStorage", "Library/LaunchAgents",
    ".ssh", ".gnupg", ".config",
    ".local", ".local/share", ".cache",
};

// After the shared ones: the Linux keychains (the desktop keyrings and wallets, GnuPG's
// keys, the certificate store of NSS), and the user's own Flatpak installation, whose
// applications are removed with flatpak, never moved to the Trash.
constexpr std::array<std::string_view, 25> protectedHomeTrees = {
    "Library/Keychains", "Library/Accounts", "Library/Mail", "Library/Messages",
    "Library/Application Support/com.apple.TCC", "Library/Cookies", "Library/IdentityServices",
    "Library/Sharing", "Library/Biome", "Library/Daemon Containers", "Library/Autosave Information",
    "Library/Calendars", "Library/Suggestions", "Library/Metadata", "Library/Application Support/AddressBook",
    "Library/Application Support/CallHistoryDB", "Library/Application Support/Knowledge",
    "Library/Application Support/com.apple.sharedfilelist", "Library/Group Containers/group.com.apple.notes",
    "Library/Safari",
    ".local/share/keyrings", ".local/share/kwalletd", ".gnupg", ".pki", ".local/share/flatpak",
};

// A folder relative to the home and the warning shown for items inside it.
struct Caution {
    std::string_view folder;
    std::string_view message;
};

// Checked in table order against every home spelling; the first entry whose folder contains the
// path supplies the message.
constexpr std::array<Caution, 10> cautionHomeTrees = {{
    {.folder = "Library/Mobile Documents",
     .message = "This item is in iCloud Drive. Moving it to the Trash removes it from all your devices."},
    {.folder = "Library/CloudStorage",
     .message = "This item is in a cloud storage folder. Removing it may delete it from the cloud provider too."},
    {.folder = "Library/Containers",
     .message = "This is an app's private data. Removing it can reset or break that app."},
    {.folder = "Library/Group Containers",
     .message = "This is shared app data. Removing it can reset or break one or more apps."},
    {.folder = "Library/Application Support",
     .message = "This is app support data. Removing it can reset or break the app that owns it."},
    {.folder = "Library/Preferences",
     .message = "This is an app's settings file. Removing it resets that app's preferences."},
    {.folder = "Library/LaunchAgents",
     .message = "This launch agent may belong to an app you rely on. Remove it only if you know what it is."},
    {.folder = "Pictures/Photos Library.photoslibrary",
     .message = "This is your Photos library. Remove photos from the Photos app instead."},
    {.folder = "Library/Application Support/MobileSync/Backup",
     .message = "This is an iPhone or iPad backup. Make sure you have a newer backup before removing it."},
    {.folder = ".ssh", .message = "This folder contains SSH keys."},
}};

// /usr/bin and /bin are where a Linux user's own programs live too: there the
// name and owner rules decide.
constexpr std::array<std::string_view, 6> systemExecutablePrefixes = {
    "/system", "/usr/libexec", "/usr/sbin", "/sbin", "/library/apple", "/usr/lib/systemd",
};

// Built once, on the first call, as a function-local static, so every later call shares the same
// set.
const std::unordered_set<std::string_view>& criticalProcessNames()
{
    static const std::unordered_set<std::string_view> names = {
        "kernel_task", "launchd", "WindowServer", "loginwindow", "logind", "opendirectoryd", "securityd",
        "trustd", "syspolicyd", "tccd", "mds", "mds_stores", "configd", "powerd", "coreservicesd",
        "notifyd", "distnoted", "cfprefsd", "UserEventAgent", "SystemUIServer", "Dock", "Finder",
        "ControlCenter", "kextd", "kernelmanagerd", "diskarbitrationd", "fseventsd", "hidd", "coreaudiod",
        "bluetoothd", "airportd", "watchdogd", "sandboxd", "amfid", "endpointsecurityd", "runningboardd",
        "backupd", "lsd", "apsd", "usbd", "mDNSResponder", "softwareupdated", "spindump",
    };
    return names;
}

// What ending would break the desktop session or the system on Linux.
const std::unordered_set<std::string_view>& sessionProcessNames()
{
    static const std::unordered_set<std::string_view> names = {
        "systemd", "(sd-pam)", "Xorg", "Xwayland", "X", "gnome-shell", "plasmashell", "xfwm4",
        "gnome-session-binary", "ksmserver", "xfce4-session", "lxqt-session", "mate-session", "cinnamon-session",
        "dbus-daemon", "dbus-broker", "dbus-broker-launch", "pipewire", "pipewire-pulse", "wireplumber",
        "pulseaudio",
    };
    return names;
}

// Matches the exact names in both sets, plus any name starting with "kwin_" or
// "xdg-desktop-portal".
bool isCriticalProcessName(std::string_view name)
{
    if (criticalProcessNames().count(name) || sessionProcessNames().count(name) || name.starts_with("kwin_")
        || name.starts_with("xdg-desktop-portal"))
        return true;
    // Without a readable executable the name is the kernel's, cut to 15 bytes.
    constexpr std::size_t commandNameLength = 15;
    // Only a name of exactly 15 bytes can be a cut kernel name, so "gnome-session-b" matches
    // "gnome-session-binary" below, while a 14-byte name never does.
    if (name.size() != commandNameLength) return false;
    for (const auto* names : {&criticalProcessNames(), &sessionProcessNames()})
        for (const auto critical : *names)
            if (critical.size() > commandNameLength && critical.starts_with(name)) return true;
    // The prefix test above cannot catch a cut portal name, because "xdg-desktop-portal" is 18
    // bytes long; its first 15 are compared here. "kwin_" is short enough to survive the cut.
    return name == std::string_view("xdg-desktop-portal").substr(0, commandNameLength);
}

// protectedTitle + ": " + reason.
std::string protection(std::string_view reason)
{
    // Every refusal of the system's own things starts with the same title, matching the alert that
    // shows it.
    std::string text(protectedTitle);
    text += ": ";
    text += reason;
    return text;
}

// Built during static initialization; protectedTitle is a constexpr, so it is ready before these
// strings are made.
const std::string standardFolderText =
    protection("this is a standard folder your system expects to exist. You can remove items inside it instead.");
const std::string trashText =
    "This is the Trash or part of it. Kestrelmoor cannot remove the Trash itself; empty it in your file manager "
    "instead.";
const std::string unreadableNameText =
    "A name on this item's path could not be read exactly, so Kestrelmoor cannot be sure which item it would "
    "move. Rename it in your file manager first.";
const std::string tooLongText = "This item's path is too long for it to be moved to the Trash safely.";
const std::string accountDataText = protection("this location holds system or account data.");

// Emptied by the system itself; what is in them may be in use by a running program.
constexpr std::array<std::string_view, 2> temporaryTrees = {"/tmp", "/var/tmp"};

// Requires at least one byte after the prefix and a slash right there, so "/System/Volumes/Data"
// itself and "/System/Volumes/DataX" stay unchanged.
bool isOnDataVolumePrefix(std::string_view path)
{
    return path.size() > dataVolumePrefix.size() && path[dataVolumePrefix.size()] == '/' &&
           Paths::asciiLowercased(path.substr(0, dataVolumePrefix.size())) == Paths::asciiLowercased(dataVolumePrefix);
}

bool within(std::string_view path, std::string_view root) { return Paths::isWithin(path, root); }

std::string lower(std::string_view text) { return CaseFolding::lowercased(text); }

// The folder must already be lower-cased, since only the relative part is lowered here:
// joined("/home/ann", "Library/Caches") gives "/home/ann/library/caches".
std::string joined(const std::string& folder, std::string_view relative)
{
    // A root folder would otherwise give "//library".
    std::string result = folder == "/" ? std::string() : folder;
    result += '/';
    result += lower(relative);
    return result;
}

// The lower-cased spellings under which a folder is known: as written and, when
// the file system may be asked, with every symbolic link resolved, so that a
// path judged in resolved form is still recognised.
std::vector<std::string> spellings(std::string_view path, bool resolve, const FileSystem& fileSystem)
{
    std::vector<std::string> result;
    // Normalized without resolution. An empty result leaves the list empty, so an empty home skips
    // every home rule in evaluate.
    std::string written = lower(normalized(path, false, fileSystem));
    if (written.empty())
        return result;
    result.push_back(std::move(written));
    if (resolve) {
        // If the path cannot be resolved, only the written spelling is kept.
        if (auto real = fileSystem.realPath(Paths::standardizing(path))) {
            std::string resolved = lower(droppingDataVolumePrefix(*real));
            // The resolved spelling is added only when it differs, so one folder is never listed
            // twice.
            if (resolved != result.front())
                result.push_back(std::move(resolved));
        }
    }
    return result;
}

std::optional<PathSafety> fileSystemProtection(const std::string& path, const FileSystem& fileSystem)
{
    FileStatus status;
    // Any failure to read the item's status counts as gone or unreadable.
    if (fileSystem.linkStatus(path, status) != 0)
        return PathSafety::protected_("The item no longer exists or cannot be read.");
    if (status.isImmutable || status.isAppendOnly)
        return PathSafety::protected_("This item is locked and cannot be moved.");
    // A read-only mount fails the write test too: say what is the case.
    if (fileSystem.isOnReadOnlyVolume(path).value_or(false))
        return PathSafety::protected_("This item is on a read-only volume.");
    // Moving an item needs write access to its containing folder, not to the item itself.
    if (!fileSystem.canWrite(Paths::deletingLastComponent(path)))
        return PathSafety::protected_("You don't have permission to modify the folder that contains this item.");
    return std::nullopt;
}

} // namespace

bool hasRepairedName(std::string_view path)
{
    // Searches the whole path, so a repaired name in any folder on the way counts.
    return path.find(DirectoryReader::replacementCharacter) != std::string_view::npos;
}

std::string droppingDataVolumePrefix(std::string_view path)
{
    if (isOnDataVolumePrefix(path))
        return std::string(path.substr(dataVolumePrefix.size()));
    return std::string(path);
}

std::string normalized(std::string_view path, bool resolveParent)
{
    return normalized(path, resolveParent, FileSystem::standard());
}

std::string normalized(std::string_view path, bool resolveParent, const FileSystem& fileSystem)
{
    std::string result = Paths::standardizing(path);
    // Trailing slashes are trimmed, but the size test keeps "/" intact, so "/a/b/" becomes "/a/b"
    // and "/" stays "/".
    while (result.size() >= 2 && result.back() == '/')
        result.pop_back();
    if (!resolveParent || result == "/")
        return result;
    // Only the parent is resolved, so a symbolic link is judged as itself, not as its target.
    const std::string parent = Paths::deletingLastComponent(result);
    const std::string last = Paths::lastComponent(result);
    const auto real = fileSystem.realPath(parent);
    // An unresolvable parent still gets the data volume prefix dropped from the written form.
    if (!real)
        return droppingDataVolumePrefix(result);
    const std::string resolvedParent = droppingDataVolumePrefix(*real);
    // A parent that resolves to the root gives "/last" rather than "//last".
    return resolvedParent == "/" ? "/" + last : resolvedParent + "/" + last;
}

PathSafety evaluate(std::string_view path, std::string_view homeDirectory,
                    const std::vector<std::string>& additionalProtected, bool checkFileSystem)
{
    return evaluate(path, homeDirectory, additionalProtected, checkFileSystem, FileSystem::standard());
}

PathSafety evaluate(std::string_view path, std::string_view homeDirectory,
                    const std::vector<std::string>& additionalProtected, bool checkFileSystem,
                    const FileSystem& fileSystem)
{
    // Absolute-path checking happens after stripping, so "/System/Volumes/Data" alone, which stays
    // unchanged, still passes this test.
    const std::string input = droppingDataVolumePrefix(path);
    if (input.empty() || input.front() != '/')
        return PathSafety::protected_("Only absolute paths can be modified.");

    // n keeps its letter case for file-system calls and path tests; p is the lower-cased form used
    // in every table comparison.
    const std::string n = normalized(input, checkFileSystem, fileSystem);
    const std::string p = lower(n);
    // Computed once and reused by every home rule below.
    const std::vector<std::string> homes = spellings(homeDirectory, checkFileSystem, fileSystem);

    for (const auto& exacts : {std::span<const std::string_view>(protectedExactPaths), LinuxSystemPlaces::folders()})
        for (const auto exact : exacts)
            if (p == lower(exact))
                return PathSafety::protected_(protection("this is a top-level system folder."));

    // Checked before protectedTrees, which also holds "/tmp" and "/var", so temporary folders get
    // this message instead of the generic one.
    for (const auto tree : temporaryTrees)
        if (within(p, tree))
            return PathSafety::protected_(protection(std::string(tree) +
                                                     " holds the temporary files of running programs, and the system "
                                                     "clears it itself."));

    for (const auto& trees : {std::span<const std::string_view>(protectedTrees), LinuxSystemPlaces::trees()})
        for (const auto tree : trees)
            if (within(p, lower(tree)))
                return PathSafety::protected_(protection("items in " + std::string(tree) +
                                                         " are part of the operating system."));

    // Each extra path is matched under its written and resolved spellings, so a program reached
    // through a link is still recognised.
    for (const auto& extra : additionalProtected)
        for (const auto& spelling : spellings(extra, checkFileSystem, fileSystem))
            if (within(p, spelling))
                return PathSafety::protected_("Kestrelmoor does not modify its own application or database files.");

    // The empty entry stands for the home folder itself.
    for (const auto& h : homes) {
        for (const auto entry : protectedHomeExact)
            if (p == (entry.empty() ? h : joined(h, entry)))
                return PathSafety::protected_(standardFolderText);
    }
    // The freedesktop.org counterparts of ~/.Trash, wherever $XDG_DATA_HOME puts the home one:
    // moving any part of them loses the restore records of what they hold.
    for (const auto& trash : spellings(TrashFolders::home(std::string(homeDirectory)), checkFileSystem, fileSystem))
        if (within(p, trash))
            return PathSafety::protected_(trashText);
    // Needs the mount table and the case-preserved path, so it runs only when the file system may
    // be consulted.
    if (checkFileSystem && TrashFolders::isWithinVolumeTrash(n, MountTable::read()))
        return PathSafety::protected_(trashText);
    // Runs after the Trash rules, so an item in ~/.Trash gets the Trash message rather than the
    // standard-folder one.
    for (const auto& h : homes) {
        for (const auto entry : protectedHomeTrees)
            if (within(p, joined(h, entry)))
                return PathSafety::protected_(accountDataText);
    }

    // Any path under the homes root that lies within no spelling of the current home, and outside
    // "/users/shared", is treated as another account's.
    const std::string homesRoot = lower(SystemPaths::homesRoot());
    bool insideOwnHome = false;
    for (const auto& h : homes)
        insideOwnHome = insideOwnHome || within(p, h);
    if (within(p, homesRoot) && !insideOwnHome && !within(p, "/users/shared"))
        return PathSafety::protected_("This item belongs to another user account.");

    // A plain prefix test on the lower-cased path.
    if (p.rfind("/applications/safari.app", 0) == 0)
        return PathSafety::protected_(protection("Safari is part of macOS."));

    // Tested on n rather than p, so the replacement character is looked for in the path as
    // normalized.
    if (hasRepairedName(n))
        return PathSafety::protected_(unreadableNameText);
    // Beyond the kernel's limit neither the checks below nor a restore of the item can work.
    if (n.size() >= PATH_MAX)
        return PathSafety::protected_(tooLongText);

    // Runs after every rule-based check, so a table rule's reason wins over a disk state such as
    // an unreadable item.
    if (checkFileSystem)
        if (auto verdict = fileSystemProtection(n, fileSystem))
            return *verdict;

    // Cautions are reached only once every protection has been passed.
    for (const auto& caution : cautionHomeTrees)
        for (const auto& h : homes)
            if (within(p, joined(h, caution.folder)))
                return PathSafety::caution(std::string(caution.message));
    // The freedesktop.org counterparts of Application Support and Preferences, wherever the
    // environment puts them.
    const std::string home(homeDirectory);
    // The data and config folders are derived from the home as passed, then matched under each
    // spelling; data home is tried before config home.
    for (const auto& [folder, message] :
         {std::pair{SystemPaths::dataHome(home), "This is app data. Removing it can reset or break the app that owns it."},
          std::pair{SystemPaths::configHome(home), "This is an app's settings. Removing it resets that app's preferences."}})
        for (const auto& spelling : spellings(folder, checkFileSystem, fileSystem))
            if (within(p, spelling))
                return PathSafety::caution(message);

    // The "/applications" test sits inside the loop over home spellings, so with no home spellings
    // it never runs and such a path falls through to the later checks.
    for (const auto& h : homes) {
        if (within(p, "/applications") || within(p, joined(h, "applications"))) {
            // Here an application keeps its settings and data in the freedesktop.org folders.
            const auto shown = [&](const std::string& folder) {
                // Shortens a path inside the home for display: with home "/home/ann",
                // "/home/ann/.config" becomes "~/.config"; any other path is shown unchanged.
                return folder.starts_with(home + "/") ? "~" + folder.substr(home.size()) : folder;
            };
            return PathSafety::caution("Moving an app to the Trash uninstalls it. Its settings and data in " +
                                       shown(SystemPaths::configHome(home)) + " and " +
                                       shown(SystemPaths::dataHome(home)) + " are not removed.");
        }
    }
    // The last caution; a path matched by no rule is allowed.
    if (within(p, "/library"))
        return PathSafety::caution("This item is in the system-wide Library and may be used by apps for all users.");
    return PathSafety::allowed();
}

std::vector<std::string> appOwnedPaths()
{
    std::vector<std::string> paths;
    // An empty executable path is left out rather than listed as "".
    if (std::string executable = SystemPaths::executablePath(); !executable.empty())
        paths.push_back(std::move(executable));
    // Any exception from the database directory lookup is swallowed, so this function does not
    // throw.
    try {
        paths.push_back(StorageDatabase::defaultDirectory());
    } catch (...) {
        // Without a cache folder only the program itself is listed.
    }
    return paths;
}

ProcessSafety evaluateProcess(std::int32_t pid, std::string_view name,
                              const std::optional<std::string>& executablePath,
                              std::optional<std::uint32_t> ownerUID, std::uint32_t currentUID, std::int32_t parentPID)
{
    // Kernel threads are kthreadd (pid 2) and its children, none with an executable.
    if (pid < 2 || (!executablePath && (pid == 2 || parentPID == 2)))
        return ProcessSafety::refused(protection("core system process."));
    // Compared with the calling process's own pid, so the program cannot quit itself through this
    // path.
    if (pid == ::getpid())
        return ProcessSafety::refused("This is Kestrelmoor itself. Use Kestrelmoor \u25B8 Quit instead.");
    // The kernel's " (deleted)" marker is removed first, so a process whose binary was replaced on
    // disk is still recognised by name.
    const std::string upgradedName = ProcessIdentity::withoutDeletedMarker(std::string(name));
    if (isCriticalProcessName(upgradedName))
        return ProcessSafety::refused(protection("your system needs this process."));
    // An unknown owner is refused rather than assumed to be the current user.
    if (!ownerUID)
        return ProcessSafety::refused("Kestrelmoor can't read who owns this process.");
    if (*ownerUID != currentUID)
        return ProcessSafety::refused("This process belongs to another user or to the system.");
    // Without an executable path the system-prefix rule cannot apply, so an owned process that
    // passed the checks above is allowed.
    if (!executablePath)
        return ProcessSafety::allowed();
    // Lower-cased because the prefixes are lower-case, so "/System/..." matches "/system".
    const std::string executable = lower(ProcessIdentity::withoutDeletedMarker(*executablePath));
    for (const auto prefix : systemExecutablePrefixes)
        if (within(executable, prefix))
            return ProcessSafety::refused(protection("this is a system component."));
    return ProcessSafety::allowed();
}

} // namespace SecurityUtils
