/*
 * Reads the dashboard figures from the storage database, each through readInto, so a query that
 * throws leaves only its own field at its default. loadFigures fills the volume, totals, category
 * usage, history and last scan. loadLargestItems adds the largest file, the largest deep-enough
 * folder and the recent large files to a summary that already exists. loadSummary runs the two in
 * that order.
 */
#include "analysis/StorageAnalyzer.h"

#include "analysis/VolumeService.h"
#include "index/StorageDatabase.h"

#include <algorithm>

namespace StorageAnalyzer {

namespace {

// Assigns what read returns to field. Any exception is swallowed, and the field keeps the value it
// had.
template <class Read, class Field>
void readInto(Field& field, Read&& read)
{
    try {
        field = read();
    } catch (...) {
        // Each field stays empty on its own failure.
    }
}

// Counts non-empty components, so repeated and trailing slashes add nothing: "/home/a/b/" gives 3,
// while "/" and "" give 0.
int componentCount(const std::string& path)
{
    int count = 0;
    bool inComponent = false;
    for (const char c : path) {
        if (c == '/') {
            inComponent = false;
        } else if (!inComponent) {
            inComponent = true;
            ++count;
        }
    }
    return count;
}

// The largest folder at depths 1 to 6 deep enough to say something; the rows come
// largest first, so the first that qualifies is the answer. The window grows until one
// qualifies or the index has no more rows.
std::optional<FolderItem> largestDeepFolder(StorageDatabase& database)
{
    // The window goes 64, 512, 4096, 32768, then 262144. The cap is checked after each search, so
    // 262144 rows is the last window read.
    for (std::int64_t limit = 64;; limit *= 8) {
        const auto folders = database.largestFolders(limit, largestFolderMaxDepth);
        const auto found = std::find_if(folders.begin(), folders.end(), [](const FolderItem& folder) {
            return componentCount(folder.path) >= largestFolderMinimumComponents;
        });
        if (found != folders.end())
            return *found;
        // Fewer rows than asked for means the index has no more to offer.
        if (static_cast<std::int64_t>(folders.size()) < limit || limit >= 262'144)
            return std::nullopt;
    }
}

} // namespace

StorageSummary loadFigures(StorageDatabase& database, std::optional<VolumeInfo> volume)
{
    StorageSummary summary;
    summary.volume = std::move(volume);
    readInto(summary.totals, [&] { return database.totals(); });
    readInto(summary.categories, [&] {
        auto categories = database.categoryTotals();
        // Categories with zero or negative bytes are dropped.
        std::erase_if(categories, [](const CategoryUsage& usage) { return usage.bytes <= 0; });
        return categories;
    });
    readInto(summary.history, [&] { return database.history(historyLimit); });
    readInto(summary.lastScan, [&] { return database.lastScan(); });
    return summary;
}

void loadLargestItems(StorageDatabase& database, double now, StorageSummary& summary)
{
    readInto(summary.largestFile, [&]() -> std::optional<FileItem> {
        auto files = database.largestFiles(1, std::nullopt, std::nullopt, 0);
        return files.empty() ? std::nullopt : std::optional(std::move(files.front()));
    });
    readInto(summary.largestFolder, [&] { return largestDeepFolder(database); });
    readInto(summary.recentLargeFiles, [&] {
        // The cutoff is now minus the window, 2,592,000 seconds earlier.
        return database.recentLargeFiles(now - recentLargeFileWindow, recentLargeFileMinimum, recentLargeFileLimit);
    });
}

StorageSummary loadSummary(StorageDatabase& database, std::optional<VolumeInfo> volume, double now)
{
    StorageSummary summary = loadFigures(database, std::move(volume));
    loadLargestItems(database, now, summary);
    return summary;
}

} // namespace StorageAnalyzer
