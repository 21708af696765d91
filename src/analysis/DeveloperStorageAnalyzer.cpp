/*
 * Reports how much disk space developer tools use, as groups for Xcode, Node.js, Android, Docker,
 * Git repositories and other toolchains. Fixed tables of known places are checked with stat, and
 * each place that exists is measured through FolderAnalyzer's cached-or-calculated size to become
 * one item. Node.js node_modules folders and Git repositories come from the index database
 * instead, and are added only when a database is set and its query succeeds. A group counts as
 * detected once it has items, and its note either asks for a scan or explains what the sizes mean.
 */
#include "analysis/DeveloperStorageAnalyzer.h"

#include "analysis/ByteFormatter.h"
#include "analysis/HomeAbbreviation.h"
#include "index/StorageDatabase.h"
#include "platform/Paths.h"
#include "scanning/FolderAnalyzer.h"

#include <sys/stat.h>

#include <span>

namespace {

// "1 project", "3 projects".
std::string counted(std::size_t count, const char* singular, const char* plural)
{
    // Zero takes the plural form, so counted(0, "project", "projects") gives "0 projects".
    return std::to_string(count) + ' ' + (count == 1 ? singular : plural);
}

// One known place where a tool keeps data; measure makes a separate item, with the same title and
// note, for path and for counterpart whenever each exists.
struct Location {
    const char* title;
    const char* path;  // absolute when it starts with "/", else relative to the home folder
    const char* note;  // may be null
    const char* counterpart = nullptr;  // the freedesktop place of the same data, measured beside `path`
};

// Rows are measured in table order, so a group's items keep this order; paths with a leading slash
// are resolved under systemRoot_, not under the home folder.
constexpr Location xcodeLocations[] = {
    {.title = "DerivedData", .path = "Library/Developer/Xcode/DerivedData", .note = "Build intermediates"},
    {.title = "Archives", .path = "Library/Developer/Xcode/Archives", .note = "App archives (.xcarchive)"},
    {.title = "Simulators (CoreSimulator)",
     .path = "Library/Developer/CoreSimulator",
     .note = "Simulator devices, runtimes and caches"},
    {.title = "Device Support",
     .path = "Library/Developer/Xcode/iOS DeviceSupport",
     .note = "Symbols for connected devices"},
    {.title = "Xcode Caches", .path = "Library/Caches/com.apple.dt.Xcode", .note = nullptr},
    {.title = "Simulator Runtimes",
     .path = "/Library/Developer/CoreSimulator",
     .note = "System-wide runtimes (managed by Xcode)"},
    {.title = "Xcode.app", .path = "/Applications/Xcode.app", .note = "The application bundle"},
};

constexpr Location nodeLocations[] = {
    {.title = "npm cache", .path = ".npm", .note = nullptr},
    {.title = "Yarn cache", .path = "Library/Caches/Yarn", .note = nullptr, .counterpart = ".cache/yarn"},
    {.title = "Yarn Berry cache", .path = ".yarn/berry", .note = nullptr},
    {.title = "pnpm store", .path = "Library/pnpm", .note = "Hard-linked into projects"},
    {.title = "nvm versions", .path = ".nvm", .note = nullptr},
    {.title = "Volta", .path = ".volta", .note = nullptr},
    {.title = "Bun", .path = ".bun", .note = nullptr},
};

// Three rows can each yield an "Android SDK" item: the home path, its counterpart and the /opt
// folder. Each one that exists is listed on its own.
constexpr Location androidLocations[] = {
    {.title = "Gradle", .path = ".gradle", .note = "Dependency and build caches"},
    {.title = "Android user data (AVDs)", .path = ".android", .note = "Emulators and keys"},
    {.title = "Android SDK", .path = "Library/Android/sdk", .note = nullptr, .counterpart = "Android/Sdk"},
    {.title = "Android Studio caches",
     .path = "Library/Caches/Google",
     .note = nullptr,
     .counterpart = ".cache/Google"},
    {.title = "Android Studio settings",
     .path = "Library/Application Support/Google",
     .note = nullptr,
     .counterpart = ".local/share/Google"},
    {.title = "Android Studio.app", .path = "/Applications/Android Studio.app", .note = nullptr},
    // Where the Linux archives of the SDK and of Android Studio are unpacked.
    {.title = "Android SDK", .path = "/opt/android-sdk", .note = nullptr},
    {.title = "Android Studio", .path = "/opt/android-studio", .note = nullptr},
};

constexpr Location dockerLocations[] = {
    {.title = "Docker Desktop data",
     .path = "Library/Containers/com.docker.docker",
     .note = "Virtual disk with images, containers and volumes"},
    {.title = "Docker Desktop group data", .path = "Library/Group Containers/group.com.docker", .note = nullptr},
    {.title = "Docker CLI config & contexts", .path = ".docker", .note = nullptr},
    {.title = "OrbStack", .path = ".orbstack", .note = nullptr},
    {.title = "OrbStack data", .path = "Library/Group Containers/HUAQ24HBR6.dev.orbstack", .note = nullptr},
    {.title = "Colima", .path = ".colima", .note = nullptr},
    {.title = "Lima", .path = ".lima", .note = nullptr},
    {.title = "Rancher Desktop",
     .path = "Library/Application Support/rancher-desktop",
     .note = nullptr,
     .counterpart = ".local/share/rancher-desktop"},
    {.title = "Podman", .path = ".local/share/containers", .note = nullptr},
};

// The Homebrew counterpart is absolute, so it is also placed under systemRoot_ rather than the
// home folder.
constexpr Location otherLocations[] = {
    {.title = "Homebrew", .path = "/opt/homebrew", .note = nullptr, .counterpart = "/home/linuxbrew/.linuxbrew"},
    {.title = "Homebrew (Intel)", .path = "/usr/local/Homebrew", .note = nullptr},
    {.title = "Rust (cargo)", .path = ".cargo", .note = nullptr},
    {.title = "Rust toolchains", .path = ".rustup", .note = nullptr},
    {.title = "Python (pyenv)", .path = ".pyenv", .note = nullptr},
    {.title = "Conda", .path = "miniconda3", .note = nullptr},
    {.title = "Maven", .path = ".m2", .note = nullptr},
    {.title = "Go modules", .path = "go/pkg", .note = nullptr},
    {.title = "CocoaPods", .path = ".cocoapods", .note = nullptr},
    {.title = "SwiftPM cache", .path = "Library/Caches/org.swift.swiftpm", .note = nullptr},
    // The toolchains a Linux system installs for all its users.
    {.title = "Java (JDKs)", .path = "/usr/lib/jvm", .note = "Installed Java development kits and runtimes"},
    {.title = "Go toolchain", .path = "/usr/local/go", .note = nullptr},
    {.title = "Flutter SDK", .path = "/opt/flutter", .note = nullptr},
};

// These notes are shown only while the index gives no folders: addNodeModules clears its note once
// it adds rows, and addGitRepositories replaces its note with a count.
constexpr const char* nodeModulesScanNote = "Run a scan to find node_modules folders across your disk.";
constexpr const char* gitScanNote = "Run a scan to find Git repositories.";

// stat follows symbolic links, so a link to a missing target counts as absent, while a plain file
// at the path counts as present.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The stop token is checked before each place. A cancelled run returns the items measured so far,
// or an empty list, which makeGroup then reports as not detected.
std::vector<DeveloperStorageItem> measure(const std::string& home, const std::string& systemRoot,
                                          StorageDatabase* database, const std::string& group,
                                          std::span<const Location> rows, std::stop_token stop)
{
    std::vector<DeveloperStorageItem> items;
    for (const auto& row : rows) {
        for (const char* place : {row.path, row.counterpart}) {
            if (!place) continue;
            if (stop.stop_requested()) return items;
            // With home "/home/u", ".npm" becomes "/home/u/.npm"; with systemRoot "/mnt/x",
            // "/opt/homebrew" becomes "/mnt/x/opt/homebrew".
            std::string path = place[0] == '/' ? systemRoot + place : home + "/" + place;
            if (!exists(path)) continue;
            FolderSizeResult size = FolderAnalyzer::cachedOrCalculatedSize(path, database, stop);
            std::optional<std::string> detail;
            if (row.note) detail = row.note;
            // bytes is the allocated size. isPartial marks a size that skipped restricted
            // subfolders or was cut short by cancellation.
            items.push_back({.group = group,
                             .name = row.title,
                             .path = std::move(path),
                             .bytes = size.allocatedSize,
                             .isPartial = size.restrictedFolderCount > 0 || size.wasCancelled,
                             .detail = std::move(detail)});
        }
    }
    return items;
}

// Folders of that name in the index, largest first; none when the index cannot be read.
std::vector<FolderItem> indexedFolders(StorageDatabase& database, const std::string& name, bool outermostOnly,
                                       std::int64_t limit)
{
    // Only std::exception is caught; a failed query becomes an empty list, which callers treat the
    // same as nothing indexed.
    try {
        return database.folders(name, outermostOnly, limit);
    } catch (const std::exception&) {
        return {};
    }
}

DeveloperStorageGroup makeGroup(std::string name, std::string symbol, std::vector<DeveloperStorageItem> items,
                                std::optional<std::string> note = std::nullopt)
{
    // Here detected depends only on the measured items; addNodeModules and addGitRepositories set
    // it again after they add rows.
    bool detected = !items.empty();
    return {.name = std::move(name),
            .symbolName = std::move(symbol),
            .items = std::move(items),
            .detected = detected,
            .note = std::move(note)};
}

} // namespace

// Groups are always returned in this fixed order. Only the table measurements take the stop token;
// the two index queries run even after a stop is requested.
std::vector<DeveloperStorageGroup> DeveloperStorageAnalyzer::analyze(std::stop_token stop) const
{
    std::vector<DeveloperStorageGroup> groups;
    groups.push_back(makeGroup("Xcode", "hammer", measure(home_, systemRoot_, database_, "Xcode", xcodeLocations, stop)));

    DeveloperStorageGroup node =
        makeGroup("Node.js", "cube.box", measure(home_, systemRoot_, database_, "Node.js", nodeLocations, stop), nodeModulesScanNote);
    // This runs after makeGroup, so the index rows follow the measured cache rows and can replace
    // the scan note.
    addNodeModules(node);
    groups.push_back(std::move(node));

    groups.push_back(
        makeGroup("Android", "apps.iphone", measure(home_, systemRoot_, database_, "Android", androidLocations, stop)));

    // Docker is measured before its group is built so that the note can depend on whether any
    // container tool's data was found.
    auto docker = measure(home_, systemRoot_, database_, "Docker", dockerLocations, stop);
    std::string dockerNote = docker.empty()
        ? "No Docker, OrbStack, Colima, Rancher Desktop or Podman data found."
        : "The virtual disk size is space allocated on disk. Use `docker system df` to see what's inside it.";
    groups.push_back(makeGroup("Docker", "shippingbox", std::move(docker), std::move(dockerNote)));

    // The Git group starts empty and undetected; only addGitRepositories can fill it.
    DeveloperStorageGroup git = makeGroup("Git Repositories", "arrow.triangle.branch", {}, gitScanNote);
    addGitRepositories(git);
    groups.push_back(std::move(git));

    groups.push_back(makeGroup("Other Toolchains", "wrench.and.screwdriver",
                               measure(home_, systemRoot_, database_, "Other", otherLocations, stop)));
    return groups;
}

void DeveloperStorageAnalyzer::addNodeModules(DeveloperStorageGroup& group) const
{
    if (!database_) return;
    // At most 200 folders are read, so both the project count and the total cover only those
    // folders.
    const auto folders = indexedFolders(*database_, "node_modules", true, 200);
    if (folders.empty()) return;

    // The summary row adds up every fetched folder and points at the first one, the largest. For
    // example, folders of 5, 3 and 2 GB give one 10 GB row whose path is the 5 GB folder.
    std::int64_t total = 0;
    for (const auto& folder : folders) total += folder.totalAllocated;
    const FolderItem& largest = folders.front();
    group.items.push_back({.group = "Node.js",
                           .name = "node_modules (" + counted(folders.size(), "project", "projects") + ")",
                           .path = largest.path,
                           .bytes = total,
                           .isPartial = false,
                           .detail = "Largest: " + abbreviatingHome(largest.path)});
    // Up to 15 per-project rows follow. Their bytes stay 0 and the size appears only as detail
    // text, so these bytes are carried by the summary row alone. For example,
    // "/p/app/node_modules" is named "app/node_modules".
    for (std::size_t i = 0; i < folders.size() && i < 15; ++i) {
        const auto& folder = folders[i];
        group.items.push_back(
            {.group = "Node.js",
             .name = Paths::lastComponent(Paths::deletingLastComponent(folder.path)) + "/node_modules",
             .path = folder.path,
             .bytes = 0,
             .isPartial = false,
             .detail = ByteFormatter::string(folder.totalAllocated)});
    }
    // Indexed folders alone are enough to mark the group detected, even when no cache location
    // exists.
    group.detected = true;
    group.note.reset();
}

void DeveloperStorageAnalyzer::addGitRepositories(DeveloperStorageGroup& group) const
{
    if (!database_) return;
    // Up to 500 .git folders are read.
    const auto folders = indexedFolders(*database_, ".git", false, 500);
    if (folders.empty()) return;

    group.note = counted(folders.size(), "repository", "repositories") +
                 " found. Sizes are the .git folders only (history and objects).";
    // Each of the first 50 gets its own row, named after the repository folder, while its path
    // stays the .git folder itself.
    for (std::size_t i = 0; i < folders.size() && i < 50; ++i) {
        const auto& folder = folders[i];
        std::string repository = Paths::deletingLastComponent(folder.path);
        group.items.push_back({.group = "Git",
                               .name = Paths::lastComponent(repository),
                               .path = folder.path,
                               .bytes = folder.totalAllocated,
                               .isPartial = folder.isRestricted,
                               .detail = abbreviatingHome(repository)});
    }
    // Folders past the first 50 are summed into one row with an empty path, which is dropped when
    // the sum is zero. For example, 53 folders give "3 more repositories".
    if (folders.size() > 50) {
        std::int64_t rest = 0;
        for (std::size_t i = 50; i < folders.size(); ++i) rest += folders[i].totalAllocated;
        if (rest > 0)
            group.items.push_back({.group = "Git",
                                   .name = counted(folders.size() - 50, "more repository", "more repositories"),
                                   .path = "",
                                   .bytes = rest,
                                   .isPartial = false,
                                   .detail = std::nullopt});
    }
    group.detected = !group.items.empty();
}
