#pragma once

#include "analysis/StorageSummary.h"

#include <optional>

class StorageDatabase;

// Builds the dashboard summary from the index and the startup volume. Never fails: a
// read that fails leaves its field empty. Call off the main thread.
namespace StorageAnalyzer {

inline constexpr std::int64_t recentLargeFileMinimum = 100'000'000;
inline constexpr double recentLargeFileWindow = 2'592'000;   // 30 days in seconds
inline constexpr int recentLargeFileLimit = 8;
inline constexpr int historyLimit = 365;
inline constexpr int largestFolderMaxDepth = 6;
// A largest folder must lie at least this many components deep, so that a home folder
// (/home/alice) does not stand in for what actually fills it.
inline constexpr int largestFolderMinimumComponents = 3;

// Everything but the largest items: one short query each.
StorageSummary loadFigures(StorageDatabase& database, std::optional<VolumeInfo> volume);
// The largest file and folder and the recent large files, into those fields of `summary`: while
// a large first scan's indexes are still being built, they read every file row.
void loadLargestItems(StorageDatabase& database, double now, StorageSummary& summary);
// Both, with the volume facts and the current time given.
StorageSummary loadSummary(StorageDatabase& database, std::optional<VolumeInfo> volume, double now);

} // namespace StorageAnalyzer
