#pragma once

#include "index/FolderDifferences.h"
#include "index/FolderDigests.h"
#include "index/ScanRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class SQLiteConnection;
class WriteBatch;

// Writes the differences between one folder's listing and its stored rows.
namespace DirectorySync {

// Thrown, with nothing written, by a sync of a folder whose row would go in under a parent
// row that is gone since the parent's sync (the Trash removed it): the folder was removed with
// it, and is left out with everything below it.
struct ParentRowGone : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Logged for a subfolder whose name, once repaired, repeats an earlier one of the same listing.
inline constexpr std::string_view duplicateFolderMessage = "Folder name repeats another in the same folder; skipped";

// Fails with SQLiteError; what ran before the failure stays in the open batch, and the
// folder keeps its old scan id so that a resumed scan reads it again.
// With `read`, the stored rows are taken from it instead of being queried, while it still
// holds (see FolderDifferences). A folder that only needs its
// visit stamp then is left to stampVisited().
// While the batch's PendingFolderRows is active, new subfolders get ids whose rows wait for
// their own syncs, which insert them whole; a new row whose batch was lost fails its sync.
// `digest` is the listing's folder digest (FolderDigests), stored with the rows once they are
// written; unknown where the rows once synced may differ from the listing.
// `parted`: the files of a folder written before in parts (insertPart), which are the folder's
// too; the snapshot then holds the rest, and its row holds no other file rows (holdsNoFiles).
DirectorySyncResult sync(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID, double now,
                         FolderDifferences* read = nullptr, std::uint64_t digest = 0,
                         const FolderDigests::FileSum& parted = {});

// Syncs a folder whose listing only summed its plain files (`summed`), through the reader's
// comparison `read`, which found the folder's stored digest to be the listing's `digest`: its
// file rows are what the listing says, and none is read or written. Nothing, with nothing
// written, when that comparison no longer holds (another write since), since a listing not
// held whole cannot be set against the rows. Fails like sync().
std::optional<DirectorySyncResult> syncSummed(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID,
                                              double now, FolderDifferences& read, std::uint64_t digest,
                                              const FolderDigests::FileSum& summed);

// A matched folder's writes (see FolderComparison): a part's files as `read` (with its folder
// and its rewrites seen) says they differ; nothing, with nothing written, when that no longer
// holds. Fails like sync().
std::optional<DirectorySyncResult> syncMatchedPart(WriteBatch& batch, const DirectorySnapshot& part, double now,
                                                   FolderDifferences& read);
// Syncs the last piece through that comparison `read`, which holds the rows its parts' files did
// not take; `listed` sums the files the piece does not hold (a summed folder's too). Nothing,
// with nothing written, when that comparison no longer holds. Fails like sync().
std::optional<DirectorySyncResult> syncMatched(WriteBatch& batch, const DirectorySnapshot& snapshot,
                                               std::int64_t scanID, double now, FolderDifferences& read,
                                               std::uint64_t digest, const FolderDigests::FileSum& listed);

// A folder's files may be written in parts while it is still listed, where they are only
// inserted: its row holds no file rows. Whether the folder at `path` has a row holding file
// rows, through a connection of the caller's own. Fails with SQLiteError.
bool holdsFileRows(SQLiteConnection& db, const std::string& path);
// Before a folder's first part: its row's id, resolved as sync() resolves it, or nothing when
// the row holds file rows after all, which the parts would double. Fails like sync().
std::optional<std::int64_t> beginParts(WriteBatch& batch, const DirectorySnapshot& snapshot);
// Inserts a part's files under the folder's row; returns the rows written. Nothing, with nothing
// written, when rows were rewritten since `rewritesSeen` (WriteBatch::rewrites() before the
// first part): the folder's row may be gone. Fails like sync().
std::optional<std::int64_t> insertPart(WriteBatch& batch, std::int64_t folderID, const std::vector<ScannedFile>& files,
                                       double now, std::uint64_t rewritesSeen);
// Syncs the last piece of a folder whose parts wrote `parted` (see sync()); nothing, with
// nothing written, when rows were rewritten since `rewritesSeen`, as the digest of the whole
// listing would then stand for rows that may have changed. Fails like sync().
std::optional<DirectorySyncResult> syncParted(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID,
                                              double now, std::uint64_t digest, const FolderDigests::FileSum& parted,
                                              std::uint64_t rewritesSeen);

// Writes the visit stamps that syncs with a comparison left (FolderDifferences::stampLeft)
// and commits when due; `stampChunk` of them to a statement, a short last chunk padded. They
// do not count towards a batch's size: each commit writes out every page changed since the
// last, and the commits that stamps brought forward wrote the scattered pages of changed rows
// more than once. A stamp lost with its batch costs only a listing read again. Fails with
// SQLiteError.
constexpr std::size_t stampChunk = 64;
void stampVisited(WriteBatch& batch, const std::vector<std::int64_t>& folderIDs, std::int64_t scanID, double now);

// Writes the folder's own row and its subfolders' rows only, for a folder whose files are
// synced later: its files, figures and scan id stay as stored until then. The result holds
// the ids and no counts. Fails like sync().
DirectorySyncResult syncSubfolders(WriteBatch& batch, const DirectorySnapshot& snapshot);

// Deletes the folder rows at and below `path` with their files; returns the folder rows deleted.
std::int64_t deleteSubtree(WriteBatch& batch, std::string_view path);

// Takes the id SQLite gave a folder row the writer inserted. Where ids are not handed out in
// advance (PendingFolderRows), it may be one whose row another program deleted alone: the
// file rows left under it are no files of the new folder, and go.
void claimFolderID(WriteBatch& batch, std::int64_t id);

// Moves the depth of the folder at `path` and of everything below it by `delta`, so that
// every folder stays deeper than its parent when a subtree changes place.
void shiftDepth(SQLiteConnection& db, std::string_view path, std::int64_t delta);

// The path of `name` inside the folder at `folder`.
std::string childPath(std::string_view folder, std::string_view name);

} // namespace DirectorySync
