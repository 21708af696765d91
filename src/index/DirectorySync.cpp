#include "index/DirectorySync.h"

#include "index/FolderDigests.h"
#include "index/IndexRows.h"
#include "index/MultiRowSQL.h"
#include "index/SQLiteConnection.h"
#include "index/ScanErrorLog.h"
#include "index/StoredRowReads.h"
#include "index/SubfolderRows.h"
#include "index/WriteBatch.h"
#include "platform/Paths.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <sqlite3.h>
#include <utility>

namespace DirectorySync {
namespace {

using Statement = SQLiteConnection::Statement;
using ChangedFile = FolderDifferences::ChangedFile;
using StoredRowReads::DirectFigures;
using StoredRowReads::FileDifferences;
using StoredRowReads::compareFiles;
using StoredRowReads::directFigures;
using StoredRowReads::holdsFigures;
using StoredRowReads::selectStoredRowSQL;
using StoredRowReads::storedChildren;
using StoredRowReads::storedRow;

constexpr std::string_view insertFilesSQL =
    "INSERT OR FAIL INTO files(folder_id, name, ext, size, alloc, counted_alloc, modified, created, accessed, flags, inode, "
    "category, scanned_at)\nVALUES";
constexpr std::string_view insertChildSQL =
    "INSERT OR IGNORE INTO folders(id, parent_id, path, name, depth, modified) VALUES(?, ?, ?, ?, ?, ?)";

// The rows of the folder at `path` and below it, with their files; returns the folder rows deleted.
std::int64_t deleteRows(WriteBatch& batch, std::string_view path)
{
    auto& db = batch.connection();
    const auto bounds = IndexRows::subtreeValues(path);
    db.run("DELETE FROM files WHERE folder_id IN (SELECT id FROM folders WHERE path = ? OR (path >= ? AND path < ?))",
           bounds);
    const std::int64_t deleted = db.run("DELETE FROM folders WHERE path = ? OR (path >= ? AND path < ?)", bounds);
    batch.count(deleted);
    return deleted;
}

// The nine values of a file the file statements bind after their leading ones, from `first`
// on, of which an update leaves out the indexed columns not in `keys`, and begins with the
// name and extension where `keys` holds the name; returns the next index.
int bindFileValues(Statement& statement, int first, const ScannedFile& file, std::uint8_t keys = 7)
{
    using Key = FolderDifferences::ChangedFile::Key;
    int index = first;
    const auto bind = [&](const auto& value) { statement.bindAt(index++, value); };
    if (keys & Key::name) {
        bind(file.name);
        bind(file.fileExtension);
    }
    if (keys & Key::size) bind(file.size);
    if (keys & Key::alloc) bind(file.allocatedSize);
    bind(file.countedAllocatedSize);
    bind(file.modified);
    bind(file.created);
    bind(file.accessed);
    bind(file.flags.rawValue);
    bind(static_cast<std::int64_t>(file.inode));
    if (keys & Key::category) bind(rawValue(file.category));
    return index;
}

// Inserts files of one folder, many rows per statement: a statement's cursors stay where its
// last row went, so the rows of a chunk cost no descent from the roots of the table and its
// index each. OR FAIL keeps the rows before a failing one, as one statement per row would, and
// spares the statement journal, which would copy every page the statement touches.
class FileInserter {
public:
    static constexpr std::size_t chunkRows = 32;

    FileInserter(WriteBatch& batch, std::int64_t folderID, double now) : batch_(batch), folderID_(folderID), now_(now) {}

    // The file must outlive the next flush(); returns the rows written by this call.
    std::int64_t add(const ScannedFile& file)
    {
        pending_[count_++] = &file;
        return count_ == chunkRows ? flush() : 0;
    }

    // Writes what was added since the last flush and counts each row as one write.
    std::int64_t flush()
    {
        const std::size_t rows = count_;
        if (rows == 0) return 0;
        // Every parameter is bound below; the folder and the time once for all rows.
        const MultiRowSQL& sql = insertSQL();
        Statement statement = batch_.connection().prepareToRebind(sql.text(rows));
        statement.bindAt(1, folderID_);
        statement.bindAt(2, now_);
        for (std::size_t row = 0; row < rows; ++row) {
            const int first = sql.firstOf(row);
            statement.bindTextInPlace(first, pending_[row]->name);
            statement.bindTextInPlace(first + 1, pending_[row]->fileExtension);
            bindFileValues(statement, first + 2, *pending_[row]);
        }
        count_ = 0;
        statement.runOnce();
        for (std::size_t row = 0; row < rows; ++row)
            batch_.noteFileRowAdded(rawValue(pending_[row]->category), pending_[row]->countedAllocatedSize);
        batch_.count(static_cast<std::int64_t>(rows));
        return static_cast<std::int64_t>(rows);
    }

private:
    // ?1 is the folder and ?2 the time of every row; then each row's own values.
    static const MultiRowSQL& insertSQL()
    {
        static const MultiRowSQL sql(insertFilesSQL, chunkRows, 2, 11, [](int first) {
            return "(?1, " + MultiRowSQL::parameterList(first, 11) + ", ?2)";
        });
        return sql;
    }

    WriteBatch& batch_;
    std::int64_t folderID_;
    double now_;
    std::array<const ScannedFile*, chunkRows> pending_{};
    std::size_t count_ = 0;
};

// The caller's id is trusted only while its row still holds this path: after a removal or a
// cleared cache the id may be gone, or taken by another folder.
struct ResolvedFolder {
    std::int64_t id = 0;
    bool placed = false;   // the row already holds the snapshot's parent, name and depth
    bool holdsNothing = false;   // a row this scan made, under which nothing can be written yet
    std::optional<FolderDifferences::StoredRow> stored{};   // the row as it was read, if it was
};

std::optional<std::int64_t> folderIDAtPath(SQLiteConnection& db, const std::string& path)
{
    std::optional<std::int64_t> id;
    db.query("SELECT id FROM folders WHERE path = ?", {path}, [&](Statement& row) {
        if (!id) id = row.integer(0);
    });
    return id;
}

bool holdsRowAt(SQLiteConnection& db, std::int64_t id, std::string_view path)
{
    bool held = false;
    db.query("SELECT path FROM folders WHERE id = ?", {id}, [&](Statement& row) { held = row.textView(0) == path; });
    return held;
}

bool samePlace(const FolderDifferences::StoredRow& row, const DirectorySnapshot& snapshot)
{
    return row.parentID == snapshot.parentID && row.name == snapshot.name && row.depth == snapshot.depth;
}

// Before a sync reads folder rows, the rows that wait go in. A row its parent's sync left
// waiting is not read; it is only trusted while its batch was not lost.
void insertWaitingRowsFor(WriteBatch& batch, const DirectorySnapshot& snapshot)
{
    if (!snapshot.isNewRow || !snapshot.folderID) {
        batch.insertPendingFolderRows();
        return;
    }
    const PendingFolderRows& pending = batch.pendingFolderRows();
    if (!pending.waiting(*snapshot.folderID) && pending.wasLost(*snapshot.folderID))
        throw SQLiteError(SQLITE_ABORT, "the folder row for " + snapshot.path + " was lost with an earlier write");
}

ResolvedFolder resolveFolder(WriteBatch& batch, const DirectorySnapshot& snapshot)
{
    auto& db = batch.connection();
    auto& pending = batch.pendingFolderRows();
    if (snapshot.folderID) {
        if (snapshot.isNewRow && pending.waiting(*snapshot.folderID))
            return {.id = *snapshot.folderID, .placed = true, .holdsNothing = true};
        // A row in the cache may have gone since its parent's sync gave its id (the Trash).
        static const std::string sql = std::string(selectStoredRowSQL) + "f.id = ?";
        std::optional<ResolvedFolder> resolved;
        db.query(sql, {*snapshot.folderID}, [&](Statement& row) {
            if (resolved || row.textView(3) != snapshot.path) return;
            if (snapshot.isNewRow) {
                // Another writer may have written under it since, but in a bulk load, whose
                // finish counts the rows of others.
                resolved = ResolvedFolder{.id = *snapshot.folderID, .placed = true, .holdsNothing = pending.isActive()};
                return;
            }
            FolderDifferences::StoredRow stored = storedRow(row);
            const bool placed = samePlace(stored, snapshot);
            resolved = ResolvedFolder{.id = stored.id, .placed = placed, .stored = std::move(stored)};
        });
        if (resolved) return std::move(*resolved);
    }
    if (auto id = folderIDAtPath(db, snapshot.path)) return {.id = *id, .placed = false};
    // Under a parent whose row went meanwhile, the row would be an orphan, or take that id's
    // next owner for its parent.
    if (snapshot.parentID && !holdsRowAt(db, *snapshot.parentID, Paths::deletingLastComponent(snapshot.path)))
        throw ParentRowGone("the folder row above " + snapshot.path + " is gone");
    db.runValues("INSERT INTO folders(id, parent_id, path, name, depth) VALUES(?, ?, ?, ?, ?)", pending.nextID(),
                 snapshot.parentID, snapshot.path, snapshot.name, snapshot.depth);
    const std::int64_t id = db.lastInsertRowID();
    claimFolderID(batch, id);
    return {.id = id, .placed = true};
}

// The update of a changed file that writes the indexed columns in `keys` and every other one.
const std::string& updateSQL(std::uint8_t keys)
{
    static const std::array<std::string, 16> texts = [] {
        std::array<std::string, 16> all;
        for (std::uint8_t k = 0; k < 16; ++k) {
            std::string text = "UPDATE OR FAIL files SET ";
            if (k & ChangedFile::name) text += "name = ?, ext = ?, ";
            if (k & ChangedFile::size) text += "size = ?, ";
            if (k & ChangedFile::alloc) text += "alloc = ?, ";
            text += "counted_alloc = ?, modified = ?, created = ?, accessed = ?, flags = ?, inode = ?, ";
            if (k & ChangedFile::category) text += "category = ?, ";
            all[k] = text + "scanned_at = ? WHERE id = ?";
        }
        return all;
    }();
    return texts[keys & 15];
}

void updateFile(WriteBatch& batch, const ScannedFile& file, const ChangedFile& changed, double now)
{
    Statement update = batch.connection().prepare(updateSQL(changed.movedKeys));
    const int last = bindFileValues(update, 1, file, changed.movedKeys);
    update.bindAt(last, now);
    update.bindAt(last + 1, *changed.storedID);
    update.runOnce();
    batch.noteFileRowReplaced(changed.storedCategory, changed.storedCounted, rawValue(file.category),
                              file.countedAllocatedSize);
}

std::int64_t insertFiles(WriteBatch& batch, std::int64_t folderID, const std::vector<ScannedFile>& files, double now)
{
    FileInserter inserter(batch, folderID, now);
    std::int64_t written = 0;
    for (const auto& file : files) written += inserter.add(file);
    return written + inserter.flush();
}

void syncFiles(WriteBatch& batch, std::int64_t folderID, const DirectorySnapshot& snapshot, double now,
               FolderDifferences* read, bool holdsNothing, DirectorySyncResult& result)
{
    auto& db = batch.connection();
    if (holdsNothing || snapshot.holdsNoFiles) {
        result.newFiles += static_cast<int>(insertFiles(batch, folderID, snapshot.files, now));
        return;
    }
    FileDifferences queried;
    if (!read) queried = compareFiles(db, folderID, snapshot.files);
    const auto& differences = read ? read->files : queried.changed;
    const auto& gone = read ? read->goneFiles : queried.gone;
    FileInserter inserter(batch, folderID, now);
    for (const auto& changed : differences) {
        const ScannedFile& file = snapshot.files[changed.position];
        if (!changed.storedID) {
            result.newFiles += static_cast<int>(inserter.add(file));
        } else {
            updateFile(batch, file, changed, now);
            ++result.changedFiles;
            batch.count();
        }
    }
    result.newFiles += static_cast<int>(inserter.flush());
    for (const auto& row : gone) {
        db.runValues("DELETE FROM files WHERE id = ?", row.id);
        batch.noteFileRowRemoved(row.category, row.counted);
        ++result.deletedFiles;
        batch.count();
    }
}

// New subfolders' rows wait for their own syncs when `rowsMayWait` (see PendingFolderRows).
void syncChildren(WriteBatch& batch, std::int64_t folderID, const DirectorySnapshot& snapshot,
                  FolderDifferences* read, bool holdsNothing, DirectorySyncResult& result,
                  std::vector<std::string>& duplicates, bool rowsMayWait)
{
    auto& db = batch.connection();
    // The reader's rows are looked at in place: what a reader allocated, the writer does not free.
    std::vector<FolderDifferences::StoredRow> queried;
    if (!read && !holdsNothing) queried = storedChildren(db, folderID);
    SubfolderRows stored(read ? read->children : queried);

    const std::int64_t childDepth = snapshot.depth + 1;
    auto& pending = batch.pendingFolderRows();
    std::string path;
    for (const auto& subfolder : snapshot.subdirectories) {
        const auto [childID, first] = result.childIDs.try_emplace(subfolder.name, 0);
        if (!first) {
            duplicates.push_back(childPath(snapshot.path, subfolder.name));
            continue;
        }
        if (const auto* known = stored.take(subfolder.name)) {
            childID->second = known->id;
            continue;
        }
        path = childPath(snapshot.path, subfolder.name);
        if (rowsMayWait && pending.mayWait(path)) {
            // Its own sync inserts its row whole.
            const std::int64_t id = pending.add(folderID, path, subfolder.name.size(), childDepth, subfolder.modified);
            childID->second = id;
            result.newChildIDs.push_back(id);
            batch.count();
            continue;
        }
        // Ignored when the path has a row already, which costs no lookup of its own.
        if (db.runValues(insertChildSQL, pending.nextID(), folderID, path, subfolder.name, childDepth,
                         subfolder.modified) > 0) {
            const std::int64_t id = db.lastInsertRowID();
            claimFolderID(batch, id);
            childID->second = id;
            result.newChildIDs.push_back(id);
        } else {
            // The rows below the one found may be waiting.
            batch.insertPendingFolderRows();
            std::optional<std::pair<std::int64_t, std::int64_t>> existing;   // id, depth
            db.query("SELECT id, depth FROM folders WHERE path = ?", {path}, [&](Statement& row) {
                if (!existing) existing = std::pair{row.integer(0), row.integer(1)};
            });
            if (!existing) throw SQLiteError(SQLITE_CONSTRAINT, "folder row for " + path + " was refused");
            // A folder known from elsewhere (a former root) moves under this one.
            db.runValues("UPDATE folders SET parent_id = ? WHERE id = ?", folderID, existing->first);
            batch.noteRewrite();
            if (existing->second != childDepth) shiftDepth(db, path, childDepth - existing->second);
            childID->second = existing->first;
        }
        batch.count();
    }
    std::sort(result.newChildIDs.begin(), result.newChildIDs.end());
    // A subfolder gone from the listing takes with it only rows that no later listing of this
    // scan can meet, so comparisons made before stay good: it is not noted as a rewrite.
    stored.forEachLeft([&](const FolderDifferences::StoredRow& gone) {
        result.deletedFolders += static_cast<int>(deleteRows(batch, gone.path));
    });
}

// A visit stamp, scan id ?1 and time ?2, of the rows the condition that follows names. A row
// stamped already is left alone, so that each row counts once among those stamped
// (WriteBatch::visitsStamped). The scan's updates are OR FAIL: with the triggers on the rows,
// plain ones would copy every page they touch to a statement journal first, for a statement
// that no constraint can stop half-way (a full disk loses the batch in either case).
constexpr std::string_view stampSQL =
    "UPDATE OR FAIL folders SET scan_id = ?1, scanned_at = ?2 WHERE scan_id <> ?1 AND id ";

// Writes the folder's own row as `row` says, through the statement that rewrites the least of
// it; true where the row goes in whole, its digest with it.
bool writeFolderRow(WriteBatch& batch, const DirectorySnapshot& snapshot, bool placed, bool rowCurrent,
                    const PendingFolderRows::WholeRow& row)
{
    auto& db = batch.connection();
    const int restricted = row.restricted ? 1 : 0;
    if (placed && rowCurrent) {
        // Only the visit is new.
        static const std::string stampOne = std::string(stampSQL) + "= ?3";
        batch.noteVisitsStamped(db.runValues(stampOne, row.scanID, row.scannedAt, row.id));
        return false;
    }
    if (snapshot.isNewRow && batch.pendingFolderRows().waiting(row.id)) {
        // The row its parent's sync left waiting goes in once, whole, with a new leaf's totals
        // and its digest after it.
        batch.completePendingFolderRow(row);
        return true;
    }
    if (placed && snapshot.isNewRow) {
        // A row made by this scan has no totals yet. Its own figures are all of a leaf's, so
        // the finish finds most folders' totals already right and leaves them alone.
        db.runValues("UPDATE OR FAIL folders SET modified = ?, restricted = ?, scan_id = ?, scanned_at = ?, category = ?,\n"
                     "    direct_alloc = ?, direct_size = ?, direct_files = ?, direct_dirs = ?,\n"
                     "    total_alloc = ?, total_size = ?, total_files = ?\nWHERE id = ?",
                     row.modified, restricted, row.scanID, row.scannedAt, row.category, row.directAlloc,
                     row.directSize, row.directFiles, row.directDirs, row.directAlloc, row.directSize,
                     row.directFiles, row.id);
    } else if (placed) {
        // Leaving parent, name and depth out spares rewriting their index entries on every rescan.
        db.runValues("UPDATE OR FAIL folders SET modified = ?, restricted = ?, scan_id = ?, scanned_at = ?, category = ?,\n"
                     "    direct_alloc = ?, direct_size = ?, direct_files = ?, direct_dirs = ?\nWHERE id = ?",
                     row.modified, restricted, row.scanID, row.scannedAt, row.category, row.directAlloc,
                     row.directSize, row.directFiles, row.directDirs, row.id);
    } else {
        db.runValues("UPDATE OR FAIL folders SET parent_id = ?, name = ?, depth = ?, modified = ?, restricted = ?, scan_id = ?,\n"
                     "    scanned_at = ?, category = ?, direct_alloc = ?, direct_size = ?, direct_files = ?, "
                     "direct_dirs = ?\nWHERE id = ?",
                     snapshot.parentID, snapshot.name, snapshot.depth, row.modified, restricted, row.scanID,
                     row.scannedAt, row.category, row.directAlloc, row.directSize, row.directFiles, row.directDirs,
                     row.id);
    }
    return false;
}

// The reader's rows are the folder's rows only while nothing but this sync has written
// them since, and only for the row the writer resolved.
bool holds(const WriteBatch& batch, const DirectorySnapshot& snapshot, const FolderDifferences& read)
{
    return !snapshot.isNewRow && snapshot.folderID == read.folderID && read.rewritesSeen == batch.rewrites();
}

} // namespace

std::string childPath(std::string_view folder, std::string_view name)
{
    std::string path(folder == "/" ? "" : folder);
    path += '/';
    path += name;
    return path;
}

DirectorySyncResult sync(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID, double now,
                         FolderDifferences* read, std::uint64_t digest, const FolderDigests::FileSum& parted)
{
    batch.beginIfNeeded();
    insertWaitingRowsFor(batch, snapshot);
    auto& db = batch.connection();
    if (read && !holds(batch, snapshot, *read))
        read = nullptr;
    // A listing whose files were only summed holds none of them: set against the rows, it
    // would take every stored file for gone.
    if (!read && parted.files > 0 && !snapshot.holdsNoFiles)
        throw std::logic_error("a folder listed in part was to be compared with its rows: " + snapshot.path);
    DirectorySyncResult result;
    const ResolvedFolder folder = read ? ResolvedFolder{.id = read->folderID,
                                                      .placed = read->storedParentID == snapshot.parentID &&
                                                                read->sameNameAndDepth}
                                       : resolveFolder(batch, snapshot);
    result.folderID = folder.id;

    const DirectFigures direct = directFigures(snapshot, parted);
    syncFiles(batch, result.folderID, snapshot, now, read, folder.holdsNothing, result);
    std::vector<std::string> duplicates;
    syncChildren(batch, result.folderID, snapshot, read, folder.holdsNothing, result, duplicates, true);

    // Stamped last: a folder whose files or children failed to write keeps its old scan id,
    // so a resumed scan reads it again and the finish does not mistake it for visited.
    const std::int64_t subfolderCount = static_cast<std::int64_t>(snapshot.subdirectories.size());
    const auto category = rawValue(snapshot.category);
    const bool onlyVisited = read && folder.placed && read->rowCurrent && read->filesUnchanged() &&
                             result.newChildIDs.empty() && result.deletedFolders == 0 && duplicates.empty() &&
                             result.childIDs.size() == read->children.size();
    if (onlyVisited) {
        read->stampLeft = true;
        // Rows found unchanged by reading them get their digest, so that the next scan need not.
        if (digest != FolderDigests::unknown && digest != read->storedDigest) {
            FolderDigests::store(db, result.folderID, digest);
            batch.count();
        }
        batch.commitIfNeeded();
        return result;
    }
    const bool storesDigest = digest != FolderDigests::unknown && duplicates.empty();
    const PendingFolderRows::WholeRow row{.id = result.folderID,
                                          .modified = snapshot.modified,
                                          .restricted = snapshot.isRestricted,
                                          .scanID = scanID,
                                          .scannedAt = now,
                                          .category = category,
                                          .directAlloc = direct.alloc,
                                          .directSize = direct.size,
                                          .directFiles = direct.files,
                                          .directDirs = subfolderCount,
                                          .digest = storesDigest ? digest : FolderDigests::unknown};
    // Without a comparison, the row as resolved tells whether only its visit is new.
    const bool rowCurrent =
        read ? read->rowCurrent : folder.stored && holdsFigures(*folder.stored, snapshot, direct);
    const bool digestHeld = writeFolderRow(batch, snapshot, folder.placed, rowCurrent, row);
    batch.count();
    // Last, once the rows it stands for are written: any write to them before this one dropped it.
    if (storesDigest) {
        if (!digestHeld) FolderDigests::store(db, result.folderID, digest);
        batch.count();
    }

    for (const auto& path : duplicates) ScanErrorLog::log(batch, path, std::string(duplicateFolderMessage), now);
    batch.commitIfNeeded();
    return result;
}

std::optional<DirectorySyncResult> syncSummed(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID,
                                              double now, FolderDifferences& read, std::uint64_t digest,
                                              const FolderDigests::FileSum& summed)
{
    if (!read.filesUnchanged() || digest == FolderDigests::unknown || read.storedDigest != digest)
        return std::nullopt;
    return syncMatched(batch, snapshot, scanID, now, read, digest, summed);
}

std::optional<DirectorySyncResult> syncMatched(WriteBatch& batch, const DirectorySnapshot& snapshot,
                                               std::int64_t scanID, double now, FolderDifferences& read,
                                               std::uint64_t digest, const FolderDigests::FileSum& listed)
{
    // Seen as it begins: the commits of other writers since the batch before.
    batch.beginIfNeeded();
    if (!holds(batch, snapshot, read)) return std::nullopt;
    return sync(batch, snapshot, scanID, now, &read, digest, listed);
}

std::optional<DirectorySyncResult> syncMatchedPart(WriteBatch& batch, const DirectorySnapshot& part, double now,
                                                   FolderDifferences& read)
{
    batch.beginIfNeeded();
    if (!holds(batch, part, read)) return std::nullopt;
    DirectorySyncResult result{.folderID = read.folderID};
    syncFiles(batch, read.folderID, part, now, &read, false, result);
    batch.commitIfNeeded();
    return result;
}

bool holdsFileRows(SQLiteConnection& db, const std::string& path)
{
    return db.scalarInt("SELECT EXISTS(SELECT 1 FROM files WHERE folder_id = (SELECT id FROM folders WHERE path = ?))",
                        {path}) != 0;
}

std::optional<std::int64_t> beginParts(WriteBatch& batch, const DirectorySnapshot& snapshot)
{
    batch.beginIfNeeded();
    insertWaitingRowsFor(batch, snapshot);
    const ResolvedFolder folder = resolveFolder(batch, snapshot);
    // One of a bulk load is trusted as its other rows are.
    if (folder.holdsNothing || snapshot.holdsNoFiles) return folder.id;
    if (batch.connection().scalarInt("SELECT EXISTS(SELECT 1 FROM files WHERE folder_id = ?)", {folder.id}) != 0)
        return std::nullopt;
    return folder.id;
}

std::optional<std::int64_t> insertPart(WriteBatch& batch, std::int64_t folderID, const std::vector<ScannedFile>& files,
                                       double now, std::uint64_t rewritesSeen)
{
    batch.beginIfNeeded();
    if (batch.rewrites() != rewritesSeen) return std::nullopt;
    const std::int64_t written = insertFiles(batch, folderID, files, now);
    batch.commitIfNeeded();
    return written;
}

std::optional<DirectorySyncResult> syncParted(WriteBatch& batch, const DirectorySnapshot& snapshot, std::int64_t scanID,
                                              double now, std::uint64_t digest, const FolderDigests::FileSum& parted,
                                              std::uint64_t rewritesSeen)
{
    // Seen as it begins: the commits of other writers since the batch before.
    batch.beginIfNeeded();
    if (batch.rewrites() != rewritesSeen) return std::nullopt;
    return sync(batch, snapshot, scanID, now, nullptr, digest, parted);
}

DirectorySyncResult syncSubfolders(WriteBatch& batch, const DirectorySnapshot& snapshot)
{
    batch.beginIfNeeded();
    insertWaitingRowsFor(batch, snapshot);
    DirectorySyncResult result;
    const ResolvedFolder folder = resolveFolder(batch, snapshot);
    result.folderID = folder.id;
    // Repeated names are logged by the folder's full sync. The subfolder rows go in at once:
    // one that cannot fails this sync, so that the folder's files stay out of the cache.
    std::vector<std::string> duplicates;
    syncChildren(batch, result.folderID, snapshot, nullptr, folder.holdsNothing, result, duplicates, false);
    batch.commitIfNeeded();
    return result;
}

void claimFolderID(WriteBatch& batch, std::int64_t id)
{
    auto& pending = batch.pendingFolderRows();
    if (pending.isActive()) {
        // Above every id stored when the load began, when no file row was stored.
        pending.used(id);
        return;
    }
    batch.connection().query("DELETE FROM files WHERE folder_id = ? RETURNING category, counted_alloc", {id},
                             [&](Statement& row) {
                                 batch.noteFileRowRemoved(row.integer(0), row.integer(1));
                                 batch.count();
                             });
}

std::int64_t deleteSubtree(WriteBatch& batch, std::string_view path)
{
    batch.beginIfNeeded();
    batch.insertPendingFolderRows();
    batch.noteRewrite();
    return deleteRows(batch, path);
}

void stampVisited(WriteBatch& batch, const std::vector<std::int64_t>& folderIDs, std::int64_t scanID, double now)
{
    if (folderIDs.empty()) return;
    // One text for every chunk: a short last chunk repeats its last id.
    constexpr std::size_t chunk = stampChunk;
    static const std::string sql = [] {
        std::string text = std::string(stampSQL) + "IN (?";
        for (std::size_t i = 1; i < chunk; ++i) text += ", ?";
        return text + ")";
    }();
    batch.suspendTracking(FolderDigests::BulkWrite::stamps);
    const auto stampsOnly = batch.writingStampsOnly();
    auto& db = batch.connection();
    for (std::size_t first = 0; first < folderIDs.size(); first += chunk) {
        Statement statement = db.prepare(sql);
        statement.bindAt(1, scanID);
        statement.bindAt(2, now);
        const std::size_t count = std::min(chunk, folderIDs.size() - first);
        for (std::size_t i = 0; i < chunk; ++i)
            statement.bindAt(static_cast<int>(i) + 3, folderIDs[first + std::min(i, count - 1)]);
        statement.runOnce();
        batch.noteVisitsStamped(db.changes());
    }
    batch.commitIfNeeded();
}

void shiftDepth(SQLiteConnection& db, std::string_view path, std::int64_t delta)
{
    auto values = IndexRows::subtreeValues(path);
    values.insert(values.begin(), delta);
    db.run("UPDATE folders SET depth = depth + ? WHERE path = ? OR (path >= ? AND path < ?)", values);
}

} // namespace DirectorySync
