#include "index/FolderComparison.h"

#include "index/ReadTransaction.h"
#include "index/SQLiteConnection.h"
#include "index/StoredRowReads.h"

#include <algorithm>
#include <utility>

namespace FolderComparison {
namespace {

using StoredRowReads::FileDifferences;
using StoredRowReads::FileRow;
using StoredRowReads::compareFiles;
using StoredRowReads::directFigures;
using StoredRowReads::holdsFigures;
using StoredRowReads::movedKeys;
using StoredRowReads::readFigures;
using StoredRowReads::selectFilesSQL;
using StoredRowReads::selectStoredRowSQL;
using StoredRowReads::storedChildren;
using StoredRowReads::storedFile;
using StoredRowReads::storedRow;
using StoredRowReads::unchanged;
using Statement = SQLiteConnection::Statement;
using ChangedFile = FolderDifferences::ChangedFile;

// The folder's row set against the listing, whose files are those of the snapshot and those `summed`.
FolderDifferences differencesFrom(const FolderDifferences::StoredRow& row, const DirectorySnapshot& snapshot,
                                  std::uint64_t rewritesSeen, const FolderDigests::FileSum& summed)
{
    return {.folderID = row.id,
            .rewritesSeen = rewritesSeen,
            .storedParentID = row.parentID,
            .sameNameAndDepth = row.name == snapshot.name && row.depth == snapshot.depth,
            .rowCurrent = holdsFigures(row, snapshot, directFigures(snapshot, summed)),
            .storedDigest = row.digest};
}

// The folder's row at the snapshot's path set against the listing; nothing when no row is stored there.
std::optional<FolderDifferences> compareRow(SQLiteConnection& db, const DirectorySnapshot& snapshot,
                                            std::uint64_t rewritesSeen, const FolderDigests::FileSum& summed)
{
    static const std::string sql = std::string(selectStoredRowSQL) + "f.path = ?";
    std::optional<FolderDifferences::StoredRow> stored;
    db.query(sql, {snapshot.path}, [&](Statement& row) {
        if (!stored) stored = storedRow(row);
    });
    if (!stored) return std::nullopt;
    return differencesFrom(*stored, snapshot, rewritesSeen, summed);
}

// The subfolders' rows, but for a folder that lists none and whose rows are its listing's: it has none.
void compareChildren(SQLiteConnection& db, const DirectorySnapshot& snapshot, bool sameDigest, FolderDifferences& read)
{
    if (sameDigest && read.rowCurrent && snapshot.subdirectories.empty()) return;
    const ReadTransaction transaction(db);   // none of its own inside the comparison's
    read.children = storedChildren(db, read.folderID);
}

// How a listed file differs from the row it took by the key of its name, read again by id;
// nothing when the row is the file's after all.
std::optional<ChangedFile> changeFrom(SQLiteConnection& db, const ScannedFile& file, std::int64_t id)
{
    const std::optional<FileRow> cached = storedFile(db, id);
    if (!cached) return ChangedFile{};   // as new, meanwhile
    const bool sameName = cached->name == file.name;
    if (sameName && unchanged(file, *cached)) return std::nullopt;
    ChangedFile change{.storedID = id,
                       .movedKeys = movedKeys(file, *cached),
                       .storedCategory = cached->category,
                       .storedCounted = cached->counted};
    if (!sameName) change.movedKeys |= ChangedFile::name;
    return change;
}

} // namespace

std::optional<FolderDifferences> compare(SQLiteConnection& db, const DirectorySnapshot& snapshot,
                                         std::uint64_t rewritesSeen, std::uint64_t digest,
                                         const FolderDigests::FileSum& summed, const FolderDifferences::KnownRow* known)
{
    // The row as the parent's comparison read it is the listing's still (its digest covers the
    // path too): its own is not read again, nor, for a folder that holds no subfolder, the rows
    // below it.
    if (known && digest != FolderDigests::unknown && digest == known->row.digest) {
        FolderDifferences read =
            differencesFrom(known->row, snapshot, std::min(rewritesSeen, known->rewritesSeen), summed);
        compareChildren(db, snapshot, true, read);
        return read;
    }
    const ReadTransaction transaction(db);
    std::optional<FolderDifferences> read = compareRow(db, snapshot, rewritesSeen, summed);
    if (!read) return std::nullopt;
    const bool sameDigest = digest != FolderDigests::unknown && digest == read->storedDigest;
    if (summed.files > 0 && !sameDigest) return std::nullopt;
    if (!sameDigest) {
        FileDifferences files = compareFiles(db, read->folderID, snapshot.files);
        read->files = std::move(files.changed);
        read->goneFiles = std::move(files.gone);
    }
    compareChildren(db, snapshot, sameDigest, *read);
    return read;
}

std::optional<StoredFileTable> readFileTable(SQLiteConnection& db, const std::string& path, std::uint64_t seed,
                                             int nameKeyBits)
{
    const ReadTransaction transaction(db);
    std::optional<StoredFileTable> table;
    db.query("SELECT id, direct_files FROM folders WHERE path = ?", {path}, [&](Statement& row) {
        table.emplace(row.integer(0), seed, nameKeyBits);
        table->reserve(static_cast<std::size_t>(std::max<std::int64_t>(row.integer(1), 0)));
    });
    if (!table) return std::nullopt;
    FileRow cached;
    ScannedFile listed;   // the row as a listing that matches it holds it
    db.query(selectFilesSQL, {table->folderID()}, [&](Statement& row) {
        readFigures(row, cached);
        listed.name.assign(row.textView(1));
        listed.size = cached.size;
        listed.allocatedSize = cached.alloc;
        listed.countedAllocatedSize = cached.counted;
        listed.modified = cached.modified;
        listed.flags.rawValue = cached.flags;
        listed.inode = static_cast<std::uint64_t>(cached.inode);
        table->add(cached.id, listed);
    });
    table->seal();
    return table;
}

std::vector<ChangedFile> matchFiles(SQLiteConnection& db, StoredFileTable& table, std::vector<ScannedFile>& files)
{
    std::vector<ChangedFile> changed;
    std::optional<ReadTransaction> transaction;   // at the first row read again
    std::size_t kept = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint64_t fileKey = table.fileKey(files[i]);
        const StoredFileTable::Row* row = table.take(table.nameKey(files[i].name), fileKey);
        std::optional<ChangedFile> change;
        if (!row) {
            change = ChangedFile{};
        } else if (row->fileKey != fileKey) {
            if (!transaction) transaction.emplace(db);
            change = changeFrom(db, files[i], row->id);
        }
        if (!change) continue;
        change->position = kept;
        changed.push_back(*change);
        if (kept != i) files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
    files.shrink_to_fit();
    return changed;
}

std::optional<FolderDifferences> compareMatched(SQLiteConnection& db, const DirectorySnapshot& snapshot,
                                                std::uint64_t rewritesSeen, const FolderDigests::FileSum& listed,
                                                const StoredFileTable& table)
{
    const ReadTransaction transaction(db);
    std::optional<FolderDifferences> read = compareRow(db, snapshot, rewritesSeen, listed);
    if (!read || read->folderID != table.folderID()) return std::nullopt;
    // The parts' writes drop it as they are committed; the listing's is stored in any case.
    read->storedDigest = FolderDigests::unknown;
    for (const std::int64_t id : table.untaken())
        if (const auto cached = storedFile(db, id))
            read->goneFiles.push_back({.id = id, .category = cached->category, .counted = cached->counted});
    compareChildren(db, snapshot, false, *read);
    return read;
}

} // namespace FolderComparison
