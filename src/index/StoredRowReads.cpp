/*
 * Sets a folder's listed files against its stored file rows, and reads stored file and folder
 * rows. compareFiles walks the listing in order and asks StoredFiles for each file's row. A file
 * with no row, or one that unchanged() rejects, becomes a ChangedFile carrying movedKeys().
 * finish() then turns the rows no file took into GoneFiles. StoredFiles keeps one prepared
 * statement stepping through the folder's rows for the whole comparison, so every take() comes
 * before finish().
 */
#include "index/StoredRowReads.h"

#include <cmath>
#include <unordered_map>

namespace StoredRowReads {
namespace {

using Statement = SQLiteConnection::Statement;
using ChangedFile = FolderDifferences::ChangedFile;

// Listed and stored modified times this close count as the same: 10.0003 against 10.0 is
// unchanged, 10.001 against 10.0 is not.
constexpr double modifiedTolerance = 0.0005;

constexpr std::string_view selectFileSQL =
    "SELECT id, name, size, alloc, modified, counted_alloc, flags, inode, category FROM files WHERE id = ?";

// The stored file rows of one folder, matched against its listing. An unchanged folder
// lists its files in the order they were stored, so rows are taken by position, straight
// from the query, until the first difference; from then on by name. Nothing may be written
// to the cache until finish().
class StoredFiles {
public:
    StoredFiles(SQLiteConnection& db, std::int64_t folderID) : statement_(db.prepare(selectFilesSQL))
    {
        statement_.bindAt(1, folderID);
        // Primes current_ with the first row, which the first take() compares by position.
        advance();
    }
    ~StoredFiles() { statement_.reset(); }
    StoredFiles(const StoredFiles&) = delete;
    StoredFiles& operator=(const StoredFiles&) = delete;

    // The row stored for the file, or null. Of rows under a repeated name an unchanged one
    // is preferred, so that such names do not trade rows on every rescan.
    const FileRow* take(const ScannedFile& file)
    {
        if (!indexed_) {
            if (hasRow_) {
                // Only names repaired to U+FFFD can repeat within one folder.
                const bool mayRepeat = file.name.find("\xEF\xBF\xBD") != std::string::npos;
                // A repeated name takes the positional row only when it is unchanged; otherwise
                // the rows are indexed, so that an unchanged row of that name further on can be
                // chosen.
                if (currentName() == file.name && (!mayRepeat || unchanged(file, current_))) {
                    // Copied out because advance() overwrites current_; the pointer returned stays
                    // good only until the next take().
                    taken_ = current_;
                    advance();
                    return &taken_;
                }
            }
            // From the first mismatch on, the current row and every later one are copied with
            // their names, since the name view lasts only until the next step.
            while (hasRow_) {
                current_.name.assign(currentName());
                rows_.push_back(current_);
                advance();
            }
            // Built only after rows_ stops growing: the keys view the names in rows_, which a
            // reallocation would move.
            for (std::size_t i = 0; i < rows_.size(); ++i) byName_.emplace(rows_[i].name, i);
            indexed_ = true;
        }
        auto [first, last] = byName_.equal_range(file.name);
        if (first == last) return nullptr;
        auto chosen = first;
        // Prefers the first unchanged row of the name; with none, the first in the bucket is taken
        // and reported as changed.
        for (auto it = first; it != last; ++it) {
            if (unchanged(file, rows_[it->second])) {
                chosen = it;
                break;
            }
        }
        FileRow& row = rows_[chosen->second];
        // Erasing the key hands each row out once; taken keeps finish() from reporting it gone.
        byName_.erase(chosen);
        row.taken = true;
        return &row;
    }

    // Ends the query; the rows no file was matched to.
    std::vector<FolderDifferences::GoneFile> finish()
    {
        std::vector<FolderDifferences::GoneFile> untaken;
        // Rows the statement never reached are gone: a listing of 3 files against 5 rows stored in
        // that order takes 3 by position, and the last 2 are stepped in here.
        for (; hasRow_; advance())
            untaken.push_back({.id = current_.id, .category = current_.category, .counted = current_.counted});
        for (const auto& row : rows_)
            if (!row.taken) untaken.push_back({.id = row.id, .category = row.category, .counted = row.counted});
        statement_.reset();
        return untaken;
    }

private:
    std::string_view currentName() const { return statement_.textView(1); }

    void advance()
    {
        hasRow_ = statement_.step();
        if (hasRow_) readFigures(statement_, current_);
    }

    Statement statement_;
    bool hasRow_ = false;
    FileRow current_;   // its name only when materialized
    FileRow taken_;
    std::vector<FileRow> rows_;
    bool indexed_ = false;
    std::unordered_multimap<std::string_view, std::size_t> byName_;
};

} // namespace

// Columns by their place in selectFilesSQL; column 1, the name, is left to the caller.
void readFigures(const Statement& row, FileRow& cached)
{
    cached.id = row.integer(0);
    cached.size = row.integer(2);
    cached.alloc = row.integer(3);
    cached.modified = row.real(4);
    cached.counted = row.integer(5);
    cached.flags = row.integer(6);
    cached.inode = row.integer(7);
    cached.category = row.integer(8);
}

bool unchanged(const ScannedFile& file, const FileRow& cached)
{
    return file.size == cached.size && file.allocatedSize == cached.alloc &&
           std::fabs(file.modified - cached.modified) <= modifiedTolerance &&
           file.countedAllocatedSize == cached.counted &&
           // A link added or removed changes only the link count (and ctime): the flags
           // and the inode recorded with them show it.
           file.flags.rawValue == cached.flags && static_cast<std::int64_t>(file.inode) == cached.inode;
}

// Bits of the keys that differ: a file whose size alone moved yields ChangedFile::size, one whose
// modified time alone moved yields 0.
std::uint8_t movedKeys(const ScannedFile& file, const FileRow& cached)
{
    std::uint8_t keys = 0;
    if (file.size != cached.size) keys |= ChangedFile::size;
    if (file.allocatedSize != cached.alloc) keys |= ChangedFile::alloc;
    if (rawValue(file.category) != cached.category) keys |= ChangedFile::category;
    return keys;
}

std::optional<FileRow> storedFile(SQLiteConnection& db, std::int64_t id)
{
    Statement statement = db.prepare(selectFileSQL);
    statement.bindAt(1, id);
    if (!statement.step()) return std::nullopt;
    FileRow cached;
    readFigures(statement, cached);
    cached.name.assign(statement.textView(1));
    statement.reset();
    return cached;
}

FileDifferences compareFiles(SQLiteConnection& db, std::int64_t folderID, const std::vector<ScannedFile>& files)
{
    FileDifferences differences;
    StoredFiles stored(db, folderID);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileRow* cached = stored.take(files[i]);
        // A file with no row gets no stored id and counts as new; an unchanged file is left out of
        // the differences.
        if (!cached)
            differences.changed.push_back({.position = i, .storedID = std::nullopt});
        else if (!unchanged(files[i], *cached))
            differences.changed.push_back({.position = i,
                                           .storedID = cached->id,
                                           .movedKeys = movedKeys(files[i], *cached),
                                           .storedCategory = cached->category,
                                           .storedCounted = cached->counted});
    }
    differences.gone = stored.finish();
    return differences;
}

DirectFigures directFigures(const DirectorySnapshot& snapshot, const FolderDigests::FileSum& earlier)
{
    // Earlier sums plus the snapshot's files: 10 earlier files and a snapshot of 3 give 13. Alloc
    // adds the counted allocated size, not the allocated size.
    DirectFigures figures{.alloc = earlier.directAlloc,
                          .size = earlier.directSize,
                          .files = earlier.files + static_cast<std::int64_t>(snapshot.files.size())};
    for (const auto& file : snapshot.files) {
        figures.alloc += file.countedAllocatedSize;
        figures.size += file.size;
    }
    return figures;
}

bool holdsFigures(const FolderDifferences::StoredRow& row, const DirectorySnapshot& snapshot,
                  const DirectFigures& direct)
{
    // Exact comparisons with no tolerance, modified included; restricted is stored as 0 or 1.
    return row.modified == snapshot.modified && row.restricted == (snapshot.isRestricted ? 1 : 0) &&
           row.category == rawValue(snapshot.category) && row.directAlloc == direct.alloc &&
           row.directSize == direct.size && row.directFiles == direct.files &&
           row.directDirs == static_cast<std::int64_t>(snapshot.subdirectories.size());
}

FolderDifferences::StoredRow storedRow(const Statement& row)
{
    // Columns in the order of selectStoredRowSQL; a null parent or modified time becomes nullopt,
    // and a folder without a digest row reads digest 0 through IFNULL.
    return {.id = row.integer(0),
            .parentID = row.isNull(1) ? std::nullopt : std::optional(row.integer(1)),
            .name = row.text(2),
            .path = row.text(3),
            .depth = row.integer(4),
            .modified = row.isNull(5) ? std::nullopt : std::optional(row.real(5)),
            .restricted = row.integer(6),
            .category = row.integer(7),
            .directAlloc = row.integer(8),
            .directSize = row.integer(9),
            .directFiles = row.integer(10),
            .directDirs = row.integer(11),
            .digest = static_cast<std::uint64_t>(row.integer(12))};
}

std::vector<FolderDifferences::StoredRow> storedChildren(SQLiteConnection& db, std::int64_t folderID)
{
    // Built once, on the first call: the condition completes the WHERE that selectStoredRowSQL
    // ends with.
    static const std::string sql = std::string(selectStoredRowSQL) + "f.parent_id = ?";
    std::vector<FolderDifferences::StoredRow> children;
    db.query(sql, {folderID}, [&](Statement& row) { children.push_back(storedRow(row)); });
    return children;
}

} // namespace StoredRowReads
