#pragma once

#include "index/FolderDifferences.h"
#include "index/FolderDigests.h"
#include "index/SQLiteConnection.h"
#include "index/ScanRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reads of stored folder and file rows that a folder's sync and a comparison of its
// listing share, and the rules by which a listed file is set against its row.
namespace StoredRowReads {

// A stored file row as a listing is set against it.
struct FileRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t size = 0;
    std::int64_t alloc = 0;
    double modified = 0;
    std::int64_t counted = 0;
    std::int64_t flags = 0;
    std::int64_t inode = 0;
    std::int64_t category = 0;
    bool taken = false;
};

// A folder's file rows, in the order they were stored; ?1 is the folder's id.
inline constexpr std::string_view selectFilesSQL =
    "SELECT id, name, size, alloc, modified, counted_alloc, flags, inode, category FROM files WHERE folder_id = ?";

// A row of selectFilesSQL, but for its name.
void readFigures(const SQLiteConnection::Statement& row, FileRow& file);
// Whether the listed file is as its row holds it, its name aside.
bool unchanged(const ScannedFile& file, const FileRow& row);
// The indexed columns of the row (FolderDifferences::ChangedFile::Key) the listed file moves.
std::uint8_t movedKeys(const ScannedFile& file, const FileRow& row);
// The stored file row of that id, or nothing when it has gone: with another writer's commit
// since the rows were read, which makes the folder's comparison stale.
std::optional<FileRow> storedFile(SQLiteConnection& db, std::int64_t id);

// What differs, in listing order: a stored row id to update, or none for a new file; and the
// ids of the stored rows no listed file matched.
struct FileDifferences {
    std::vector<FolderDifferences::ChangedFile> changed;
    std::vector<FolderDifferences::GoneFile> gone;
};
// The folder's file rows set against the listed files. Fails with SQLiteError.
FileDifferences compareFiles(SQLiteConnection& db, std::int64_t folderID, const std::vector<ScannedFile>& files);

// A folder's own figures: its snapshot's files with those its listing summed or handed in parts.
struct DirectFigures {
    std::int64_t alloc = 0;   // counted bytes
    std::int64_t size = 0;
    std::int64_t files = 0;
};
DirectFigures directFigures(const DirectorySnapshot& snapshot, const FolderDigests::FileSum& earlier);
// Whether a folder's own row holds the figures of its listing, whose files are those of the
// snapshot and those summed before.
bool holdsFigures(const FolderDifferences::StoredRow& row, const DirectorySnapshot& snapshot,
                  const DirectFigures& direct);

// A folder's row as a comparison reads it (storedRow()), with its digest; the condition follows.
inline constexpr std::string_view selectStoredRowSQL =
    "SELECT f.id, f.parent_id, f.name, f.path, f.depth, f.modified, f.restricted, f.category, f.direct_alloc, "
    "f.direct_size, f.direct_files, f.direct_dirs, IFNULL(d.digest, 0) FROM folders AS f "
    "LEFT JOIN folder_digests AS d ON d.folder_id = f.id WHERE ";
FolderDifferences::StoredRow storedRow(const SQLiteConnection::Statement& row);
// The rows of a folder's subfolders. Fails with SQLiteError.
std::vector<FolderDifferences::StoredRow> storedChildren(SQLiteConnection& db, std::int64_t folderID);

} // namespace StoredRowReads
