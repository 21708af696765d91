#include "index/ScanFinish.h"

#include "index/DirectorySync.h"
#include "index/FolderDigests.h"
#include "index/FolderTotalsChanges.h"
#include "index/IndexQueries.h"
#include "index/IndexRows.h"
#include "index/ScanCacheSchema.h"
#include "index/SQLiteConnection.h"
#include "index/WriteBatch.h"
#include "platform/Paths.h"

#include <algorithm>
#include <map>
#include <optional>

namespace ScanFinish {
namespace {

using Statement = SQLiteConnection::Statement;

// Deletes the former root at `path` and what lies below it, except the current roots
// inside it and their subtrees: a scan of a folder inside a former root keeps that folder.
void deleteAround(WriteBatch& batch, const std::string& path, const std::vector<std::string>& kept)
{
    auto& db = batch.connection();
    std::vector<std::int64_t> doomed;
    db.query("SELECT id, path FROM folders WHERE path = ? OR (path >= ? AND path < ?)", IndexRows::subtreeValues(path),
             [&](Statement& row) {
                 const std::string folder = row.text(1);
                 const auto keeps = [&](const std::string& root) { return Paths::isWithin(folder, root); };
                 if (std::none_of(kept.begin(), kept.end(), keeps)) doomed.push_back(row.integer(0));
             });
    for (const std::int64_t id : doomed) {
        db.run("DELETE FROM files WHERE folder_id = ?", {id});
        db.run("DELETE FROM folders WHERE id = ?", {id});
    }
    batch.count(static_cast<std::int64_t>(doomed.size()));
}

// Deletes the folders under `roots` that scan `scanID` did not sync, and every root row
// that is not one of `roots`.
void pruneUnvisited(WriteBatch& batch, std::int64_t scanID, const std::vector<std::string>& roots)
{
    auto& db = batch.connection();
    for (const auto& root : roots) {
        auto values = IndexRows::subtreeValues(root);
        values.insert(values.begin(), scanID);
        std::vector<std::string> unvisited;
        db.query("SELECT path FROM folders WHERE scan_id <> ? AND (path = ? OR (path >= ? AND path < ?))", values,
                 [&](Statement& row) { unvisited.push_back(row.text(0)); });
        // Outermost first, so that a subtree goes in one deletion.
        std::stable_sort(unvisited.begin(), unvisited.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        for (const auto& path : unvisited) DirectorySync::deleteSubtree(batch, path);
    }

    std::vector<std::string> formerRoots;
    db.query("SELECT path FROM folders WHERE parent_id IS NULL", {},
             [&](Statement& row) { formerRoots.push_back(row.text(0)); });
    for (const auto& path : formerRoots) {
        if (std::find(roots.begin(), roots.end(), path) != roots.end()) continue;
        std::vector<std::string> inside;
        for (const auto& root : roots)
            if (Paths::isWithin(root, path)) inside.push_back(root);
        if (inside.empty())
            DirectorySync::deleteSubtree(batch, path);
        else
            deleteAround(batch, path, inside);
    }
}

// A folder row `f` whose parent row is gone.
const std::string orphanCondition =
    "parent_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM folders AS p WHERE p.id = f.parent_id)";

// Deletes every folder whose parent row is gone, with its subtree: no tree reaches them, so
// nothing else would remove them, and the category totals would count files the folder
// totals do not.
void removeOrphanFolders(WriteBatch& batch)
{
    auto& db = batch.connection();
    static const std::string sql = "SELECT path FROM folders AS f WHERE " + orphanCondition;
    for (;;) {
        std::vector<std::string> orphans;
        db.query(sql, {}, [&](Statement& row) { orphans.push_back(row.text(0)); });
        if (orphans.empty())
            break;
        std::stable_sort(orphans.begin(), orphans.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        for (const auto& path : orphans) DirectorySync::deleteSubtree(batch, path);
    }
}

// A folder's figures: direct ones or those of its whole subtree.
using Figures = FolderTotalsChanges::Totals;

// A subfolder's subtree, the subfolder itself among the folders below.
void addSubfolder(Figures& to, const Figures& sub)
{
    to += sub;
    ++to.dirs;
}

// A folder row's figures: its direct ones, to which its subtree is added, and the totals it
// has stored.
const std::string figureColumns =
    "direct_alloc, direct_size, direct_files, total_alloc, total_size, total_files, total_dirs";

struct RowFigures {
    Figures sum{};
    Figures stored{};
};

// The figures of a row whose figureColumns start at column `first`.
RowFigures readFigures(const Statement& row, int first)
{
    return {.sum = {.alloc = row.integer(first), .size = row.integer(first + 1), .files = row.integer(first + 2)},
            .stored = {.alloc = row.integer(first + 3),
                       .size = row.integer(first + 4),
                       .files = row.integer(first + 5),
                       .dirs = row.integer(first + 6)}};
}

// Writes a folder's subtree totals where they changed, leaving the index on the allocated
// total alone where that total stayed. OR FAIL spares the statement journal, as for the scan's
// other updates.
void store(SQLiteConnection& db, std::int64_t id, const RowFigures& figures)
{
    const Figures& sum = figures.sum;
    if (sum.alloc != figures.stored.alloc)
        db.runValues("UPDATE OR FAIL folders SET total_alloc = ?, total_size = ?, total_files = ?, total_dirs = ? WHERE id = ?",
                     sum.alloc, sum.size, sum.files, sum.dirs, id);
    else if (sum != figures.stored)
        db.runValues("UPDATE OR FAIL folders SET total_size = ?, total_files = ?, total_dirs = ? WHERE id = ?", sum.size,
                     sum.files, sum.dirs, id);
}

// A root's subtree in the index-wide totals; the roots themselves count as folders.
void countRoot(ScanTotals& totals, const Figures& sum)
{
    totals.fileCount += sum.files;
    totals.folderCount += sum.dirs + 1;
    totals.allocatedBytes += sum.alloc;
}

// What a pass over the folder rows in id order found.
struct IDOrderPass {
    enum class End {
        done,
        unvisitedMet,   // stopped at a row the scan did not visit
        unordered,      // not run, the ids being out of order, or stopped with too many sums open
    };
    End end = End::done;
    ScanTotals totals{};
    bool orphans = false;   // when done: a parent row some folder names is gone
};

// Open sums held at most by a pass in id order: past them, the walk down each tree takes over.
constexpr std::size_t openSumsLimit = std::size_t{1} << 16;

// Every folder's subtree totals in one pass over the rows from the highest id down, when the
// ids are in order: a folder's subfolders then come before it, so that its totals are whole
// when it is met, and only the open sums are held. With `visitedBy`, stops at the first row
// that scan did not visit. The folders under a parent row that is gone head trees of their
// own, which add to no root.
IDOrderPass totalInIDOrder(SQLiteConnection& db, std::optional<std::int64_t> visitedBy)
{
    IDOrderPass pass;
    // Asked first, through the parent index, which holds both ids: a folder out of order met
    // in the pass would leave its parent's totals written without it.
    if (db.scalarInt("SELECT EXISTS (SELECT 1 FROM folders WHERE parent_id >= id)") != 0) {
        pass.end = IDOrderPass::End::unordered;
        return pass;
    }
    // By parent id. Every id still to come is below the last one met, so a key above it is a
    // parent row that is gone.
    std::map<std::int64_t, Figures> open;
    auto lastParent = open.end();
    static const std::string sql =
        "SELECT id, parent_id, restricted, scan_id, " + figureColumns + " FROM folders ORDER BY id DESC";
    auto rows = db.prepare(sql);
    while (rows.step()) {
        const std::int64_t id = rows.integer(0);
        const bool isRoot = rows.isNull(1);
        const std::int64_t parent = rows.integer(1);
        if (visitedBy && rows.integer(3) != *visitedBy) {
            pass.end = IDOrderPass::End::unvisitedMet;
            break;
        }
        if (rows.integer(2) == 1) ++pass.totals.restrictedFolders;
        RowFigures figures = readFigures(rows, 4);
        while (!open.empty() && open.rbegin()->first >= id) {
            const auto highest = std::prev(open.end());
            if (highest->first == id)
                figures.sum += highest->second;
            else
                pass.orphans = true;
            if (highest == lastParent) lastParent = open.end();
            open.erase(highest);
        }
        // Only rows already read are written: those still to come read as they were.
        store(db, id, figures);
        if (isRoot) {
            countRoot(pass.totals, figures.sum);
            continue;
        }
        if (lastParent == open.end() || lastParent->first != parent) lastParent = open.try_emplace(parent).first;
        addSubfolder(lastParent->second, figures.sum);
        if (open.size() > openSumsLimit) {
            pass.end = IDOrderPass::End::unordered;
            break;
        }
    }
    rows.reset();
    pass.orphans = pass.end == IDOrderPass::End::done && (pass.orphans || !open.empty());
    return pass;
}

// A folder on the way down the tree: its figures as its subtree is added in, and its
// subfolders, entered one after the other.
struct Frame {
    RowFigures figures{};
    std::int64_t id = 0;
    bool isRoot = false;
    std::vector<std::int64_t> children{};
    std::size_t next = 0;
};

Frame enter(SQLiteConnection& db, std::int64_t id, bool isRoot)
{
    Frame frame{.id = id, .isRoot = isRoot};
    static const std::string sql = "SELECT " + figureColumns + " FROM folders WHERE id = ?";
    auto row = db.prepare(sql);
    row.bindValues(id);
    if (row.step()) frame.figures = readFigures(row, 0);
    row.reset();
    auto children = db.prepare("SELECT id FROM folders WHERE parent_id = ?");
    children.bindValues(id);
    while (children.step()) frame.children.push_back(children.integer(0));
    children.reset();
    return frame;
}

// The folders that head a tree: the roots, and the folders whose parent row is gone, which
// a finish that prunes removes first.
std::vector<std::pair<std::int64_t, bool>> treeTops(SQLiteConnection& db)
{
    std::vector<std::pair<std::int64_t, bool>> tops;
    static const std::string sql =
        "SELECT id, parent_id IS NULL FROM folders AS f WHERE parent_id IS NULL OR (" + orphanCondition + ")";
    db.query(sql, {}, [&](Statement& row) { tops.emplace_back(row.integer(0), row.integer(1) != 0); });
    return tops;
}

// Every folder's subtree totals from its direct figures, walking each tree depth first so
// that only the folders on the way down are held, whatever the size of the index and the
// order of its ids: a folder's totals are complete once its last subfolder is left.
ScanTotals totalDepthFirst(SQLiteConnection& db)
{
    ScanTotals totals;
    totals.restrictedFolders = db.scalarInt("SELECT COUNT(*) FROM folders WHERE restricted = 1");
    std::vector<Frame> path;
    for (const auto& [top, isRoot] : treeTops(db)) {
        path.push_back(enter(db, top, isRoot));
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next < frame.children.size()) {
                const std::int64_t child = frame.children[frame.next++];
                path.push_back(enter(db, child, false));
                continue;
            }
            store(db, frame.id, frame.figures);
            const Frame done = std::move(frame);
            path.pop_back();
            if (done.isRoot) countRoot(totals, done.figures.sum);
            if (!path.empty()) addSubfolder(path.back().figures.sum, done.figures.sum);
        }
    }
    return totals;
}

// The index-wide totals of a pass that met every row in id order, marked as standing when
// every row reaches a root.
ScanTotals marked(SQLiteConnection& db, const IDOrderPass& pass)
{
    if (pass.end == IDOrderPass::End::done && !pass.orphans)
        FolderDigests::markTotals(db, pass.totals.restrictedFolders);
    return pass.totals;
}

// Every folder's subtree totals; returns the index-wide totals.
ScanTotals recomputeTotals(SQLiteConnection& db)
{
    const IDOrderPass pass = totalInIDOrder(db, std::nullopt);
    return pass.end == IDOrderPass::End::done ? marked(db, pass) : totalDepthFirst(db);
}

// The totals the last marking pass stored, while they stand and no row is left to prune: the
// mark says no folder row was written since but for its visit stamp, so the rows are those the
// pass met, each under a root, as many as the roots' totals count; the scan's own stamps, each
// row counted once, took that many.
std::optional<ScanTotals> standingTotals(SQLiteConnection& db, std::int64_t visitsStamped)
{
    const auto restricted = FolderDigests::markedTotals(db);
    if (!restricted) return std::nullopt;
    ScanTotals totals = IndexQueries::rootTotals(db);
    if (totals.folderCount != visitsStamped) return std::nullopt;
    totals.restrictedFolders = *restricted;
    return totals;
}

// The stored totals moved by the writes since they last stood, when every folder row is one
// the scan visited: then none is to go, and rows met nowhere else are no concern.
std::optional<ScanTotals> movedTotals(SQLiteConnection& db, std::int64_t scanID, WriteBatch::TrackedTotals& tracked)
{
    if (db.scalarInt("SELECT EXISTS (SELECT 1 FROM folders WHERE scan_id <> ?)", {scanID}) != 0) return std::nullopt;
    if (!tracked.changes.apply(db)) return std::nullopt;
    ScanTotals totals = IndexQueries::rootTotals(db);
    totals.restrictedFolders = tracked.restrictedFolders + tracked.changes.restrictedChange();
    FolderDigests::markTotals(db, totals.restrictedFolders);
    return totals;
}

} // namespace

ScanTotals pruneAndTotalFolders(WriteBatch& batch, const TotalsRequest& request)
{
    auto& db = batch.connection();
    std::optional<WriteBatch::TrackedTotals> tracked = batch.takeFolderTotals();
    if (request.prune && request.visitsStamped > 0)
        if (const auto standing = standingTotals(db, request.visitsStamped)) return *standing;
    batch.suspendTracking(FolderDigests::BulkWrite::totals);
    if (request.prune && tracked)
        if (const auto moved = movedTotals(db, request.scanID, *tracked)) return *moved;
    if (request.prune) {
        // Mostly nothing is to go, which the pass that totals the folders finds on its way.
        const IDOrderPass pass = totalInIDOrder(db, request.scanID);
        if (pass.end == IDOrderPass::End::done && !pass.orphans) return marked(db, pass);
        const bool unordered = pass.end == IDOrderPass::End::unordered;
        const bool unvisited =
            pass.end == IDOrderPass::End::unvisitedMet ||
            (unordered &&
             db.scalarInt("SELECT EXISTS (SELECT 1 FROM folders WHERE scan_id <> ?)", {request.scanID}) != 0);
        static const std::string anyOrphan = "SELECT EXISTS (SELECT 1 FROM folders AS f WHERE " + orphanCondition + ")";
        if (unvisited || pass.orphans || (unordered && db.scalarInt(anyOrphan) != 0)) {
            if (request.indexFiles && unvisited) db.execute(ScanCacheSchema::rescanIndex);
            pruneUnvisited(batch, request.scanID, request.roots);
            removeOrphanFolders(batch);
        }
    }
    return recomputeTotals(db);
}

namespace {

using CategorySums = WriteBatch::CategoryChanges;

// Only ever the sums of the file rows, so they are marked as such.
void storeCategoryTotals(SQLiteConnection& db, const CategorySums& sums)
{
    FolderDigests::markSums(db);
    db.run("DELETE FROM category_totals");
    for (const auto& [category, sum] : sums)
        db.run("INSERT INTO category_totals(category, bytes, files) VALUES(?, ?, ?)", {category, sum.bytes, sum.files});
}

} // namespace

bool addCategoryChanges(SQLiteConnection& db, bool fromEmpty, const WriteBatch::CategoryChanges& changes)
{
    CategorySums sums;
    if (!fromEmpty)
        db.query("SELECT category, bytes, files FROM category_totals", {}, [&](Statement& row) {
            auto& sum = sums[row.integer(0)];
            sum.bytes += row.integer(1);
            sum.files += row.integer(2);
        });
    for (const auto& [category, change] : changes) {
        auto& sum = sums[category];
        sum.bytes += change.bytes;
        sum.files += change.files;
    }
    for (auto it = sums.begin(); it != sums.end();) {
        const auto [bytes, files] = it->second;
        if (files < 0 || (files == 0 && bytes != 0))
            return false;
        // A pass over the rows lists no category that has none.
        it = files == 0 ? sums.erase(it) : std::next(it);
    }
    storeCategoryTotals(db, sums);
    return true;
}

void rebuildCategoryTotals(SQLiteConnection& db)
{
    // One pass in table order, summed here: grouping in SQL sorts every row or walks the
    // category index and looks each row up out of table order.
    CategorySums sums;
    auto rows = db.prepare("SELECT category, counted_alloc FROM files");
    while (rows.step()) {
        auto& sum = sums[rows.integer(0)];
        sum.bytes += rows.integer(1);
        ++sum.files;
    }
    storeCategoryTotals(db, sums);
}

void removeOrphanFilesAndRebuildCategoryTotals(WriteBatch& batch)
{
    auto& db = batch.connection();
    std::vector<std::int64_t> folders;
    folders.reserve(static_cast<std::size_t>(db.scalarInt("SELECT COUNT(*) FROM folders")));
    db.query("SELECT id FROM folders", {}, [&](Statement& row) { folders.push_back(row.integer(0)); });
    if (!std::is_sorted(folders.begin(), folders.end())) std::sort(folders.begin(), folders.end());

    CategorySums sums;
    std::vector<std::int64_t> orphaned;   // folder ids of file rows whose folder row is gone
    {
        auto rows = db.prepare("SELECT folder_id, category, counted_alloc FROM files");
        // A folder's files were mostly written together, so neighbours share their folder.
        std::optional<std::int64_t> folder;
        bool known = true;
        while (rows.step()) {
            if (const std::int64_t id = rows.integer(0); id != folder) {
                folder = id;
                known = std::binary_search(folders.begin(), folders.end(), id);
                if (!known) orphaned.push_back(id);
            }
            if (!known) continue;
            auto& sum = sums[rows.integer(1)];
            sum.bytes += rows.integer(2);
            ++sum.files;
        }
    }
    std::sort(orphaned.begin(), orphaned.end());
    orphaned.erase(std::unique(orphaned.begin(), orphaned.end()), orphaned.end());
    for (const std::int64_t id : orphaned) batch.count(db.run("DELETE FROM files WHERE folder_id = ?", {id}));
    storeCategoryTotals(db, sums);
}

} // namespace ScanFinish
