/*
 * Builds the list of cleanup recommendations, largest first. analyze turns each rule's paths into
 * absolute ones and keeps those that exist. It then either measures them together as one finding
 * or makes a finding of each of their children. With a database it also adds large files under
 * Downloads and old node_modules folders from the stored scan. Sizes come from FolderAnalyzer,
 * which may use cached totals, and a stop token ends the work early with whatever was found so
 * far.
 */
#include "analysis/CleanupAnalyzer.h"

#include "analysis/FileItemPath.h"
#include "index/StorageDatabase.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "platform/TrashFolders.h"
#include "scanning/DirectoryReader.h"
#include "scanning/FolderAnalyzer.h"
#include "scanning/SecurityUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace {

// Appended to a finding's detail when its size is partial.
constexpr std::string_view restrictedNote = " (Size may be incomplete: some folders are restricted.)";
// Ninety days in seconds: 90 × 86,400.
constexpr double ninetyDays = 7'776'000.0;

bool exists(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link whose target is missing counts as absent.
    return ::stat(path.c_str(), &info) == 0;
}

struct MeasuredSize {
    std::int64_t bytes = 0;
    bool incomplete = false;
};

MeasuredSize sizeOf(const std::string& path, StorageDatabase* database, std::stop_token stop)
{
    FolderSizeResult result = FolderAnalyzer::cachedOrCalculatedSize(path, database, stop);
    // A size is marked incomplete when some folders could not be read or the stop token cancelled
    // the calculation.
    return {.bytes = result.allocatedSize, .incomplete = result.restrictedFolderCount > 0 || result.wasCancelled};
}

// True when one path contains the other or they are the same.
bool overlaps(const std::string& child, const std::string& entry)
{
    // "/h/.cache/web" and "/h/.cache" overlap in either order, but "/h/.cachex" and "/h/.cache" do
    // not, since the prefix test adds the slash. A root on either side overlaps everything.
    return entry == "/" || child == entry || child == "/" || child.starts_with(entry + "/")
        || entry.starts_with(child + "/");
}

double now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

std::vector<CleanupRecommendation> CleanupAnalyzer::analyze(const ProgressCallback& progress,
                                                            std::stop_token stop) const
{
    std::vector<CleanupRecommendation> result;
    // The stop token is checked once per rule here. A per-child rule also checks it between
    // children.
    for (const auto& rule : rules()) {
        if (stop.stop_requested()) break;
        if (progress) progress(rule.title);
        std::vector<std::string> candidates;
        for (const auto& relative : rule.relativePaths)
            candidates.push_back(relative.starts_with('/') ? systemRoot_ + relative : rulePath(home_, relative));
        // The freedesktop.org Trash may lie outside the home ($XDG_DATA_HOME) and on other volumes.
        if (rule.title == "Trash")
            for (auto& trash : TrashFolders::all(home_))
                if (std::find(candidates.begin(), candidates.end(), trash) == candidates.end())
                    candidates.push_back(std::move(trash));
        // Candidates that do not exist are dropped, and a rule with none left adds nothing.
        std::vector<std::string> existing;
        for (auto& path : candidates)
            if (exists(path)) existing.push_back(std::move(path));
        if (existing.empty()) continue;
        if (rule.perChild)
            evaluatePerChild(rule, existing, result, stop);
        else
            evaluateCombined(rule, existing, result, stop);
    }

    // Both extra findings come from the stored scan, so they need a database.
    if (database_) {
        addLargeDownloads(result);
        addOldNodeModules(result);
    }
    // The sort is stable, so findings of equal size keep the order in which the rules and queries
    // added them.
    std::stable_sort(result.begin(), result.end(),
                     [](const CleanupRecommendation& a, const CleanupRecommendation& b) { return a.bytes > b.bytes; });
    return result;
}

void CleanupAnalyzer::evaluateCombined(const Rule& rule, const std::vector<std::string>& paths,
                                       std::vector<CleanupRecommendation>& out, std::stop_token stop) const
{
    MeasuredSize total;
    std::vector<std::int64_t> pathBytes;
    // A Trash inside a place (the data home's) is a finding of its own, not counted twice.
    std::vector<std::string> trashes;
    // The Trash rule measures its folders whole. Every other rule takes off any trash folder that
    // lies inside one of its paths.
    if (rule.title != "Trash")
        trashes = TrashFolders::all(home_);
    for (const auto& path : paths) {
        MeasuredSize size = sizeOf(path, database_, stop);
        for (const auto& trash : trashes)
            if (trash != path && Paths::isWithin(trash, path) && exists(trash))
                size.bytes = std::max<std::int64_t>(0, size.bytes - sizeOf(trash, database_, stop).bytes);
        pathBytes.push_back(size.bytes);
        total.bytes += size.bytes;
        total.incomplete = total.incomplete || size.incomplete;
    }
    // Places whose threshold is a single byte show even at 0 bytes when they could not be read.
    if (total.bytes < rule.minimumBytes && !(total.incomplete && rule.minimumBytes <= 1)) return;
    std::string detail = rule.detail;
    if (total.incomplete) detail += restrictedNote;
    out.push_back({.title = rule.title,
                   .detail = std::move(detail),
                   .paths = paths,
                   .bytes = total.bytes,
                   .isPartial = total.incomplete,
                   .safety = rule.safety,
                   .action = rule.action,
                   .symbolName = rule.symbol,
                   .pathBytes = std::move(pathBytes)});
}

void CleanupAnalyzer::evaluatePerChild(const Rule& rule, const std::vector<std::string>& paths,
                                       std::vector<CleanupRecommendation>& out, std::stop_token stop) const
{
    std::vector<std::string> children;
    for (const auto& path : paths) {
        // A folder that cannot be listed simply contributes no children.
        (void)DirectoryReader().read(path, [&](const RawDirectoryEntry& entry) {
            bool fileOrFolder = entry.kind == RawDirectoryEntry::Kind::file
                || entry.kind == RawDirectoryEntry::Kind::directory;
            if (fileOrFolder && entry.hasValidName && entry.name != ".DS_Store")
                children.push_back(path + "/" + entry.name);
        });
    }

    // The application caches folder holds the browser caches, which have a rule of their own.
    std::vector<std::string> browserCaches;
    // Only the first rule titled "Browser caches" is used. Its paths are lowercased so that the
    // test below ignores ASCII case.
    for (const auto& candidate : rules()) {
        if (candidate.title != "Browser caches") continue;
        for (const auto& relative : candidate.relativePaths)
            browserCaches.push_back(Paths::asciiLowercased(rulePath(home_, relative)));
        break;
    }

    const std::string userHome = SystemPaths::homeDirectory();
    const std::vector<std::string> appOwned = SecurityUtils::appOwnedPaths();
    for (const auto& child : children) {
        if (stop.stop_requested()) return;
        // Application cache children that contain, equal or lie inside a browser cache path are
        // left out, so the same bytes are not listed under both rules.
        if (rule.title == "Application caches") {
            std::string lowered = Paths::asciiLowercased(child);
            if (std::any_of(browserCaches.begin(), browserCaches.end(),
                            [&](const std::string& entry) { return overlaps(lowered, entry); }))
                continue;
        }
        MeasuredSize size = sizeOf(child, database_, stop);
        // Each child must reach the threshold on its own. Unlike the combined case, an incomplete
        // child below it is dropped.
        if (size.bytes < rule.minimumBytes) continue;

        CleanupSafety safety = rule.safety;
        CleanupRecommendation::Action action = rule.action;
        // Children that SecurityUtils reports as protected are still listed, but they are marked
        // do-not-remove and get no action.
        if (SecurityUtils::evaluate(child, userHome, appOwned, true).isProtected()) {
            safety = CleanupSafety::doNotRemove;
            action = CleanupRecommendation::Action::none();
        }
        out.push_back({.title = rule.title + ": " + Paths::lastComponent(child),
                       .detail = rule.detail,
                       .paths = {child},
                       .bytes = size.bytes,
                       .isPartial = size.incomplete,
                       .safety = safety,
                       .action = action,
                       .symbolName = rule.symbol,
                       .pathBytes = {size.bytes}});
    }
}

void CleanupAnalyzer::addLargeDownloads(std::vector<CleanupRecommendation>& out) const
{
    std::vector<FileItem> files;
    // A failing query only leaves out the download findings; everything found so far is kept.
    try {
        files = database_->largestFiles(25, std::nullopt, home_ + "/Downloads", 500'000'000);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& file : files) {
        out.push_back({.title = "Large download: " + file.name,
                       .detail = "Downloaded files are often installers or archives you no longer need.",
                       .paths = {pathOf(file)},
                       .bytes = file.allocatedSize,
                       .isPartial = false,
                       .safety = CleanupSafety::review,
                       .action = CleanupRecommendation::Action::moveToTrash(),
                       .symbolName = "arrow.down.circle",
                       .pathBytes = {file.allocatedSize}});
    }
}

void CleanupAnalyzer::addOldNodeModules(std::vector<CleanupRecommendation>& out) const
{
    // Folders are old when their modification time lies before this cutoff. Folders without a date
    // are skipped below.
    const double cutoff = now() - ninetyDays;
    std::vector<FolderItem> folders;
    try {
        folders = database_->folders("node_modules", true, 50);
    } catch (const std::exception&) {
        return;
    }
    for (const auto& folder : folders) {
        // A folder without a date is never taken for old.
        if (!folder.modified || !(*folder.modified < cutoff)) continue;
        // Folders under 50,000,000 allocated bytes are skipped.
        if (folder.totalAllocated < 50'000'000) continue;
        // The title names the project by the folder's parent: "/p/site/node_modules" gives "site".
        out.push_back(
            {.title = "Old node_modules: " + Paths::lastComponent(Paths::deletingLastComponent(folder.path)),
             .detail = "Not modified in 90+ days. Reinstall with npm/yarn/pnpm install when you return to the project.",
             .paths = {folder.path},
             .bytes = folder.totalAllocated,
             .isPartial = folder.isRestricted,
             .safety = CleanupSafety::review,
             .action = CleanupRecommendation::Action::moveToTrash(),
             .symbolName = "cube.box",
             .pathBytes = {folder.totalAllocated}});
    }
}
