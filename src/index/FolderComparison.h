#pragma once

#include "index/FolderDifferences.h"
#include "index/FolderDigests.h"
#include "index/ScanRecords.h"
#include "index/StoredFileTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SQLiteConnection;

// Sets a folder's listing against its stored rows, through a connection that only reads (a
// reader's own, or the writer's before it syncs), so that the sync need not read them again.
namespace FolderComparison {

// Sets a listing against the rows committed for the folder at the snapshot's path, through a
// connection of the caller's own; nothing when no row is stored there. `rewritesSeen` is
// WriteBatch::rewritesCommitted() as loaded before this call. When the folder's stored digest
// is the listing's `digest`, its file rows are not read: they are what the listing says.
// `summed`: the plain files the listing only summed, which its snapshot no longer holds; such
// a listing is set against the rows only where the stored digest is its own, and otherwise
// gives nothing. `known`: the folder's row as its parent's comparison read it
// (FolderDifferences::children), taken instead of the stored one where its digest is the
// listing's; the comparison then holds as both reads do. Fails with SQLiteError.
std::optional<FolderDifferences> compare(SQLiteConnection& db, const DirectorySnapshot& snapshot,
                                         std::uint64_t rewritesSeen, std::uint64_t digest = 0,
                                         const FolderDigests::FileSum& summed = {},
                                         const FolderDifferences::KnownRow* known = nullptr);

// A large folder whose files differ from its stored rows is *matched*: its rows are read once
// into a StoredFileTable through the reader's connection, each part of its listing is set
// against the table (matchFiles) and its new and changed files written
// (DirectorySync::syncMatchedPart) while the listing goes on, and its last piece, with no file,
// is synced with the rows no listed file took (compareMatched, DirectorySync::syncMatched).
// Each write is made only while nothing else has written the rows since they were read (see
// FolderDifferences).
//
// The file rows of the folder at `path`, through a connection of the caller's own; nothing when
// no row is stored there; its name keys as wide as `nameKeyBits`. Fails with SQLiteError.
std::optional<StoredFileTable> readFileTable(SQLiteConnection& db, const std::string& path, std::uint64_t seed,
                                             int nameKeyBits);
// Sets files of the listing against the table, each taking a row by the key of its name: keeps
// in `files` only those that are new or differ from the row they took, in their order, and
// returns how. A file whose key meets only rows taken already is new; one that took a row of
// another name rewrites its name. Reads those rows again through `db`. Fails with SQLiteError.
std::vector<FolderDifferences::ChangedFile> matchFiles(SQLiteConnection& db, StoredFileTable& table,
                                                       std::vector<ScannedFile>& files);
// Once every file was matched: the folder's row and subfolders set against the listing, whose
// files `listed` sums, and the rows no file took, gone. Nothing when the row at the path is
// not the table's. Fails with SQLiteError.
std::optional<FolderDifferences> compareMatched(SQLiteConnection& db, const DirectorySnapshot& snapshot,
                                                std::uint64_t rewritesSeen, const FolderDigests::FileSum& listed,
                                                const StoredFileTable& table);

} // namespace FolderComparison
