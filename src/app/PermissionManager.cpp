/*
 * Lists places whose readability matters for measuring storage, and tests whether this account can
 * read them. locations starts from a table of macOS paths and merges in the desktop rows. A path
 * already in the table keeps its name but takes the desktop row's requirement and explanation; any
 * other desktop row is appended. Readability is probed by opening: folders with opendir, other
 * files through RegularFile, and places it refuses by their read permission. hasFullDiskAccess
 * tries protected files in turn and otherwise falls back to the home folder. The settings-URL
 * helpers accept only strictly parsed URLs that have a scheme.
 */
#include "app/PermissionManager.h"

#include "platform/Accounts.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/TrashFolders.h"

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the place for reading and closes it again; nothing is read. A FIFO or a device is
// never opened, since that could block the probe or act on the device: what the account
// may read of it answers.
bool canOpen(const std::string& path)
{
    // opendir succeeds for a folder the account may list.
    if (DIR* directory = ::opendir(path.c_str())) {
        ::closedir(directory);
        return true;
    }
    // Any failure other than "not a folder" (denied, missing and the like) answers false.
    if (errno != ENOTDIR) return false;
    const int fd = RegularFile::openForReading(path);
    // When openForReading refuses the place with EINVAL, read permission from access decides. Any
    // other failure is false.
    if (fd < 0) return errno == EINVAL && ::access(path.c_str(), R_OK) == 0;
    ::close(fd);
    return true;
}

} // namespace

std::vector<ProtectedLocation> PermissionManager::locations(const std::string& home)
{
    using Requirement = ProtectedLocation::Requirement;
    const std::string askedOnce = "macOS asks once before Kestrelmoor can read this folder.";
    std::vector<ProtectedLocation> rows = {
        {.name = "Applications",
         .path = "/Applications",
         .requirement = Requirement::filePermissions,
         .explanation = "Installed apps. Readable by every user."},
        {.name = "Documents",
         .path = home + "/Documents",
         .requirement = Requirement::filesAndFolders,
         .explanation = askedOnce},
        {.name = "Desktop",
         .path = home + "/Desktop",
         .requirement = Requirement::filesAndFolders,
         .explanation = askedOnce},
        {.name = "Downloads",
         .path = home + "/Downloads",
         .requirement = Requirement::filesAndFolders,
         .explanation = askedOnce},
        {.name = "Pictures",
         .path = home + "/Pictures",
         .requirement = Requirement::filePermissions,
         .explanation = "Your pictures. The Photos library inside needs Full Disk Access to be measured."},
        {.name = "Library",
         .path = home + "/Library",
         .requirement = Requirement::filePermissions,
         .explanation = "App data and caches. Some sub-folders (Mail, Messages, Safari) need Full Disk Access."},
        {.name = "Mail",
         .path = home + "/Library/Mail",
         .requirement = Requirement::fullDiskAccess,
         .explanation = "Mail downloads can be large. Needs Full Disk Access."},
        {.name = "Messages",
         .path = home + "/Library/Messages",
         .requirement = Requirement::fullDiskAccess,
         .explanation = "Message attachments. Needs Full Disk Access."},
        {.name = "Safari",
         .path = home + "/Library/Safari",
         .requirement = Requirement::fullDiskAccess,
         .explanation = "Safari data. Needs Full Disk Access."},
        {.name = "Trash",
         .path = home + "/.Trash",
         .requirement = Requirement::fullDiskAccess,
         .explanation = "Measuring the Trash needs Full Disk Access."},
        {.name = "iOS Backups",
         .path = home + "/Library/Application Support/MobileSync",
         .requirement = Requirement::fullDiskAccess,
         .explanation = "iPhone and iPad backups. Needs Full Disk Access."},
        {.name = "System Data",
         .path = "/private/var/db",
         .requirement = Requirement::filePermissions,
         .explanation = "System databases are readable only by macOS itself. Kestrelmoor reports them as restricted."},
        {.name = "Other Users",
         .path = "/Users",
         .requirement = Requirement::filePermissions,
         .explanation = "Other accounts' home folders are private to those users."},
    };
    // A place already in the table (~/Documents, say) is listed once, and what it says is
    // what holds for it here, not on macOS.
    for (auto& row : desktopLocations(home, Accounts::userName(::getuid()).value_or(""))) {
        // Rows are matched by exact path, and only the first matching row is updated.
        const auto known = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.path == row.path; });
        if (known == rows.end()) {
            rows.push_back(std::move(row));
            continue;
        }
        // The name of the table row is kept; only what is required and why is replaced.
        known->requirement = row.requirement;
        known->explanation = std::move(row.explanation);
    }
    return rows;
}

// Home comes first, then Qt's standard user folders that are set and differ from home, then fixed
// system rows. The two removable-media rows are added only when userName is known. Paths are
// listed whether or not they exist.
std::vector<ProtectedLocation> PermissionManager::desktopLocations(const std::string& home, const std::string& userName)
{
    using Requirement = ProtectedLocation::Requirement;
    std::vector<ProtectedLocation> rows = {
        {.name = "Home",
         .path = home,
         .requirement = Requirement::filePermissions,
         .explanation = "Your home folder. Kestrelmoor measures what your account can read."},
    };
    const QStandardPaths::StandardLocation userFolders[] = {
        QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,   QStandardPaths::PicturesLocation,  QStandardPaths::MoviesLocation,
    };
    for (const auto folder : userFolders) {
        // An empty result from Qt is skipped below, like a folder that is the home folder itself.
        const std::string path = QStandardPaths::writableLocation(folder).toStdString();
        // An unset user folder is the home folder itself.
        if (path.empty() || path == home) continue;
        // The row is named after the folder's own last component, as it stands on disk.
        rows.push_back({.name = Paths::lastComponent(path),
                        .path = path,
                        .requirement = Requirement::filePermissions,
                        .explanation = "One of your own folders. Readable by your account."});
    }
    rows.push_back({.name = "Trash",
                    .path = TrashFolders::home(home),
                    .requirement = Requirement::filePermissions,
                    .explanation = "Items you moved to the Trash. Readable by your account."});
    rows.push_back({.name = "Home Folders",
                    .path = "/home",
                    .requirement = Requirement::filePermissions,
                    .explanation = "Other accounts' home folders are private to those users."});
    rows.push_back({.name = "Administrator",
                    .path = "/root",
                    .requirement = Requirement::filePermissions,
                    .explanation = "The administrator's home folder. Readable only by the administrator."});
    rows.push_back(
        {.name = "System and Package Data",
         .path = "/var/lib",
         .requirement = Requirement::filePermissions,
         .explanation = "Data of system services and packages. Some of it is readable only by the administrator."});
    rows.push_back({.name = "System Logs",
                    .path = "/var/log",
                    .requirement = Requirement::filePermissions,
                    .explanation = "The system's logs. Some are readable only by administrators."});
    // Without a user name the per-user media paths cannot be built, so both rows are left out.
    // locations passes "" when the account has no name.
    if (!userName.empty()) {
        const std::string removable = "Drives you plugged in. Readable once they are mounted.";
        rows.push_back({.name = "Removable Media",
                        .path = "/media/" + userName,
                        .requirement = Requirement::filePermissions,
                        .explanation = removable});
        rows.push_back({.name = "Removable Media",
                        .path = "/run/media/" + userName,
                        .requirement = Requirement::filePermissions,
                        .explanation = removable});
    }
    return rows;
}

std::optional<bool> PermissionManager::hasFullDiskAccess(const std::string& home)
{
    // Uses the sandbox detected for this process.
    return hasFullDiskAccess(home, StorageSandbox::detect());
}

// Returns true or false when something answered, and nullopt when neither a probe nor the home
// folder could be found.
std::optional<bool> PermissionManager::hasFullDiskAccess(const std::string& home, const StorageSandbox& sandbox)
{
    // Checked in order, and the first one present decides alone.
    const std::string probes[] = {
        home + "/Library/Application Support/com.apple.TCC/TCC.db",
        home + "/Library/Safari/Bookmarks.plist",
        home + "/Library/Safari",
    };
    for (const auto& path : probes) {
        struct stat status {};
        // A missing probe moves on to the next. Any other lstat failure, such as one caused by a
        // folder above it that cannot be searched, counts as no access.
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        return canOpen(path);
    }
    // Inside any sandbox, finding no probe gives false rather than the home folder's answer.
    if (sandbox.kind != StorageSandbox::Kind::none) return false;
    // With no probe present and no sandbox, home decides: granted gives true, notFound gives
    // nullopt, anything else gives false.
    switch (accessStatus(home)) {
    case AccessStatus::granted: return true;
    case AccessStatus::notFound: return std::nullopt;
    default: return false;
    }
}

AccessStatus PermissionManager::accessStatus(const std::string& path)
{
    struct stat status {};
    // lstat does not follow a final symbolic link, so a dangling link counts as present and is
    // then judged by canOpen. ENOENT gives notFound; any other error gives denied.
    if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? AccessStatus::notFound : AccessStatus::denied;
    return canOpen(path) ? AccessStatus::granted : AccessStatus::denied;
}

bool PermissionManager::canOpenSettingsURL(const std::string& text)
{
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // The text must be non-empty, valid under strict parsing and have a scheme other than the
    // excluded one; for example, "settings" has no scheme and is refused.
    return !text.empty() && url.isValid() && !url.scheme().isEmpty()
        && url.scheme() != QLatin1String("x-apple.systempreferences");
}

void PermissionManager::openSettingsURL(const std::string& text, const std::function<void(const QUrl&)>& open)
{
    // Nothing happens without an opener or for a refused URL.
    if (!open || !canOpenSettingsURL(text)) return;
    open(QUrl(QString::fromStdString(text), QUrl::StrictMode));
}
