#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What a scan reader found when it set one folder's listing against the rows the cache had
// committed for it, so that the writer need not read those rows again. It holds only while
// no other write has touched the folder's rows since it was read (see WriteBatch::noteRewrite).
struct FolderDifferences {
    // A folder's row as a comparison reads it.
    struct StoredRow {
        std::int64_t id = 0;
        std::optional<std::int64_t> parentID{};
        std::string name;
        std::string path;
        std::int64_t depth = 0;
        std::optional<double> modified{};
        std::int64_t restricted = 0;
        std::int64_t category = 0;
        std::int64_t directAlloc = 0;
        std::int64_t directSize = 0;
        std::int64_t directFiles = 0;
        std::int64_t directDirs = 0;
        std::uint64_t digest = 0;   // as stored (FolderDigests), or unknown

        friend bool operator==(const StoredRow&, const StoredRow&) = default;
    };
    // A subfolder's row, read with its parent's, so that the subfolder's own comparison need
    // not read it again; it holds as the parent's comparison does (`rewritesSeen`).
    struct KnownRow {
        StoredRow row;
        std::uint64_t rewritesSeen = 0;

        friend bool operator==(const KnownRow&, const KnownRow&) = default;
    };

    std::int64_t folderID = 0;
    std::uint64_t rewritesSeen = 0;   // WriteBatch::rewritesCommitted() before the rows were read
    // The row's parent as stored; name and depth are compared already.
    std::optional<std::int64_t> storedParentID{};
    bool sameNameAndDepth = false;
    // Its date, restricted flag, category and direct figures are what the sync would write.
    bool rowCurrent = false;
    // A listed file that differs from its stored row, or has none.
    struct ChangedFile {
        // Indexed columns of a stored row: only those that moved are written, so that an
        // index whose key stays is not touched; and its name, with its extension, for a row
        // taken by the key of a name it does not hold (see StoredFileTable).
        enum Key : std::uint8_t { size = 1, alloc = 2, category = 4, name = 8 };

        std::size_t position = 0;               // in the listing
        std::optional<std::int64_t> storedID;   // absent for a new file
        std::uint8_t movedKeys = 0;
        // What the stored row counted, taken out of the category sums when it is rewritten.
        std::int64_t storedCategory = 0;
        std::int64_t storedCounted = 0;
    };
    // A stored row no listed file matched.
    struct GoneFile {
        std::int64_t id = 0;
        std::int64_t category = 0;
        std::int64_t counted = 0;
    };
    // In listing order.
    std::vector<ChangedFile> files{};
    std::vector<GoneFile> goneFiles{};
    std::vector<StoredRow> children{};   // every stored row whose parent is the folder
    std::uint64_t storedDigest = 0;      // the folder's digest as stored (FolderDigests), or unknown

    // Set by the sync when the folder's visit stamp was all it had to write and it left that
    // to the caller, who writes many at once with DirectorySync::stampVisited.
    bool stampLeft = false;

    bool filesUnchanged() const { return files.empty() && goneFiles.empty(); }
};
