#include "index/FolderTotalsChanges.h"

#include <sqlite3.h>
#include <algorithm>
#include <string>
#include <vector>

using Statement = SQLiteConnection::Statement;
using Totals = FolderTotalsChanges::Totals;

FolderTotalsChanges::Totals& FolderTotalsChanges::Totals::operator+=(const Totals& other)
{
    alloc += other.alloc;
    size += other.size;
    files += other.files;
    dirs += other.dirs;
    return *this;
}

namespace {

Totals operator-(Totals a, const Totals& b) { return a += -b; }

} // namespace

FolderTotalsChanges::FolderTotalsChanges(SQLiteConnection& db)
{
    // By name: a cache of an older layout may hold its columns in another order.
    const std::pair<const char*, int*> wanted[] = {
        {"parent_id", &columns_.parent},        {"restricted", &columns_.restricted},
        {"direct_alloc", &columns_.directAlloc}, {"direct_size", &columns_.directSize},
        {"direct_files", &columns_.directFiles}, {"total_alloc", &columns_.totalAlloc},
        {"total_size", &columns_.totalSize},     {"total_files", &columns_.totalFiles},
        {"total_dirs", &columns_.totalDirs}};
    db.query("SELECT cid, name FROM pragma_table_info('folders')", {}, [&](Statement& row) {
        const std::string name = row.text(1);
        for (const auto& [column, number] : wanted)
            if (name == column) *number = static_cast<int>(row.integer(0));
    });
    for (const auto& [column, number] : wanted)
        if (*number < 0) holds_ = false;
}

template <class Value>
Totals FolderTotalsChanges::direct(const Value& value) const
{
    return {.alloc = value(columns_.directAlloc).value_or(0),
            .size = value(columns_.directSize).value_or(0),
            .files = value(columns_.directFiles).value_or(0)};
}

template <class Value>
Totals FolderTotalsChanges::stored(const Value& value) const
{
    return {.alloc = value(columns_.totalAlloc).value_or(0),
            .size = value(columns_.totalSize).value_or(0),
            .files = value(columns_.totalFiles).value_or(0),
            .dirs = value(columns_.totalDirs).value_or(0)};
}

void FolderTotalsChanges::note(const SQLiteConnection::RowChange& change)
{
    if (!holds_ || change.table != "folders") return;
    // Past that many folders written, a pass over every folder row costs less than asking
    // after each, and holds nothing per folder.
    constexpr std::size_t foldersLimit = std::size_t{1} << 16;
    if (own_.size() + below_.size() + removed_.size() > foldersLimit) {
        giveUp();
        return;
    }
    const auto before = [&](int column) { return change.before(column); };
    const auto after = [&](int column) { return change.after(column); };
    const std::int64_t id = change.rowID;
    // A folder counts itself among the folders of each one above it.
    const auto withItself = [](Totals figures) {
        figures.dirs = 1;
        return figures;
    };
    switch (change.write) {
    case SQLiteConnection::RowWrite::insert: {
        if (removed_.contains(id)) {
            giveUp();   // an id used again: which row a lookup finds is not known
            return;
        }
        const Totals figures = direct(after);
        // Its totals are its figures; those of its subfolders, all new, come with their rows.
        own_[id] += figures - stored(after);
        if (const auto parent = after(columns_.parent)) below_[*parent] += withItself(figures);
        restricted_ += after(columns_.restricted).value_or(0) != 0 ? 1 : 0;
        return;
    }
    case SQLiteConnection::RowWrite::remove: {
        const auto parent = before(columns_.parent);
        // Its figures as they stand: what its earlier writes moved went up already, so this
        // takes away those it had when the totals stood. Each row below it goes by its own deletion.
        if (parent) below_[*parent] += -withItself(direct(before));
        own_.erase(id);
        removed_[id] = parent;
        restricted_ -= before(columns_.restricted).value_or(0) != 0 ? 1 : 0;
        return;
    }
    case SQLiteConnection::RowWrite::update: {
        const auto parent = before(columns_.parent);
        if (change.newRowID != id || parent != after(columns_.parent)) {
            giveUp();
            return;
        }
        if (const Totals moved = direct(after) - direct(before); moved != Totals{}) {
            own_[id] += moved;
            if (parent) below_[*parent] += moved;
        }
        // Totals written by anyone but the finish stand for nothing it counts on.
        if (const Totals written = stored(after) - stored(before); written != Totals{}) own_[id] += -written;
        restricted_ += (after(columns_.restricted).value_or(0) != 0 ? 1 : 0) -
                       (before(columns_.restricted).value_or(0) != 0 ? 1 : 0);
        return;
    }
    }
}

void FolderTotalsChanges::giveUp()
{
    holds_ = false;
    own_ = {};
    below_ = {};
    removed_ = {};
}

std::optional<std::optional<std::int64_t>> FolderTotalsChanges::parentOf(SQLiteConnection& db, std::int64_t id)
{
    if (const auto gone = removed_.find(id); gone != removed_.end()) return gone->second;
    std::optional<std::optional<std::int64_t>> parent;
    db.query("SELECT parent_id FROM folders WHERE id = ?", {id}, [&](Statement& row) {
        parent = row.isNull(0) ? std::nullopt : std::optional(row.integer(0));
    });
    return parent;
}

bool FolderTotalsChanges::apply(SQLiteConnection& db)
{
    if (!holds_) return false;
    // A deleted folder whose subfolder row stayed leaves a tree the totals no longer reach.
    for (const auto& [id, parent] : removed_)
        if (db.scalarInt("SELECT EXISTS (SELECT 1 FROM folders WHERE parent_id = ?)", {id}) != 0) return false;

    // What moved below a folder moves it and every folder above it; deleted ones only pass it
    // on. Each folder reached is looked up once, and passes on what reached it once every
    // folder below it has: a folder that never gets there lies on a loop.
    struct Reached {
        Totals moved;
        std::optional<std::int64_t> parent;
        std::size_t waitingFor = 0;   // folders below it that have not passed theirs on
    };
    std::unordered_map<std::int64_t, Reached> reached;   // its elements stay where they are
    for (const auto& [first, moved] : below_) {
        if (moved == Totals{}) continue;
        auto [entry, walk] = reached.try_emplace(first);
        entry->second.moved += moved;
        for (std::int64_t folder = first; walk;) {
            const auto parent = parentOf(db, folder);
            if (!parent) return false;
            reached.at(folder).parent = *parent;
            if (!*parent) break;
            const auto [above, isNew] = reached.try_emplace(**parent);
            ++above->second.waitingFor;
            folder = **parent;
            walk = isNew;
        }
    }
    std::vector<std::int64_t> ready;
    for (const auto& [id, folder] : reached)
        if (folder.waitingFor == 0) ready.push_back(id);
    std::size_t passed = 0;
    while (!ready.empty()) {
        const std::int64_t id = ready.back();
        ready.pop_back();
        ++passed;
        const Reached& folder = reached.at(id);
        if (!removed_.contains(id)) own_[id] += folder.moved;
        if (!folder.parent) continue;
        Reached& above = reached.at(*folder.parent);
        above.moved += folder.moved;
        if (--above.waitingFor == 0) ready.push_back(*folder.parent);
    }
    if (passed != reached.size()) return false;

    // In the order of the rows, so that each page is read and written once.
    std::vector<std::pair<std::int64_t, Totals>> moves;
    moves.reserve(own_.size());
    for (const auto& [id, moved] : own_)
        if (moved != Totals{}) moves.emplace_back(id, moved);
    std::sort(moves.begin(), moves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, moved] : moves) {
        // The index on the allocated total is left alone where that total stays.
        const std::int64_t written =
            moved.alloc != 0
                ? db.runValues("UPDATE OR FAIL folders SET total_alloc = total_alloc + ?, total_size = total_size + ?, "
                               "total_files = total_files + ?, total_dirs = total_dirs + ? WHERE id = ?",
                               moved.alloc, moved.size, moved.files, moved.dirs, id)
                : db.runValues("UPDATE OR FAIL folders SET total_size = total_size + ?, "
                               "total_files = total_files + ?, total_dirs = total_dirs + ? WHERE id = ?",
                               moved.size, moved.files, moved.dirs, id);
        if (written != 1) return false;
    }
    return true;
}
