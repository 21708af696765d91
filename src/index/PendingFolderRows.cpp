/*
 * Holds the rows of new subfolders from the moment they get ids until they are inserted, either
 * whole, many to a statement, or bare. start() sets the next id past the highest stored one. add()
 * hands ids out in rising order and files each row at slot id − first_ in rows_. complete() marks
 * a slot whole and queues its figures in whole_. The insert methods mark rows in only after their
 * statements succeed. lost() records the ids given since the last commit as a range and drops
 * every held row without rewinding next_, so no id is ever handed out twice.
 */
#include "index/PendingFolderRows.h"

#include "index/FolderDigests.h"
#include "index/MultiRowSQL.h"
#include "index/SQLiteConnection.h"

#include <algorithm>
#include <iterator>

namespace {

// OR FAIL spares the statement journal: a row refused loses the batch anyway (WriteBatch).
constexpr std::string_view insertBareSQL =
    "INSERT OR FAIL INTO folders(id, parent_id, path, name, depth, modified) VALUES(?, ?, ?, ?, ?, ?)";

// Must match the 17 columns named in the statement's head; firstOf(i) is 1 + i × 17, so row 0
// binds ?1..?17, row 1 ?18..?34, and 32 rows reach ?544.
constexpr std::size_t wholeColumns = 17;
// Built once on first use: index 0 holds an empty text and index n the statement for n rows, up to
// wholeRowsPerStatement.
const MultiRowSQL& insertWholeSQL()
{
    static const MultiRowSQL sql(
        "INSERT OR FAIL INTO folders(id, parent_id, path, name, depth, modified, restricted, scan_id, scanned_at, category,\n"
        "    direct_alloc, direct_size, direct_files, direct_dirs, total_alloc, total_size, total_files)\nVALUES",
        PendingFolderRows::wholeRowsPerStatement, 0, wholeColumns,
        [](int first) { return "(" + MultiRowSQL::parameterList(first, wholeColumns) + ")"; });
    return sql;
}

} // namespace

// stop() comes first, so nothing from an earlier scan survives. With highestID 40, the first id
// given is 41, and the batch and the slots both start there.
void PendingFolderRows::start(std::int64_t highestID, std::vector<std::string> storedPaths)
{
    stop();
    active_ = true;
    next_ = highestID + 1;
    batchStart_ = next_;
    first_ = next_;
    storedPaths_.insert(std::make_move_iterator(storedPaths.begin()), std::make_move_iterator(storedPaths.end()));
}

// next_, batchStart_ and first_ are left as they are; start() sets all three again.
void PendingFolderRows::stop()
{
    active_ = false;
    rows_.clear();
    whole_.clear();
    waitingCount_ = 0;
    storedPaths_.clear();
    lostIDs_.clear();
}

std::int64_t PendingFolderRows::add(std::int64_t parentID, std::string path, std::size_t nameLength,
                                    std::int64_t depth, double modified)
{
    // The id is taken before its slot is opened, so openSlot() sees the id this row will use.
    const std::int64_t id = next_++;
    openSlot(id);
    // For "/a/bc" with nameLength 2, nameStart is 3. A nameLength longer than the path clamps to
    // 0, so the whole path becomes the name.
    const std::size_t nameStart = path.size() - std::min(nameLength, path.size());
    rows_.push_back(Row{.parentID = parentID,
                        .path = std::move(path),
                        .nameStart = nameStart,
                        .depth = depth,
                        .modified = modified,
                        .state = Row::State::waiting});
    ++waitingCount_;
    return id;
}

// With nothing waiting, the slots restart at this id. Otherwise, with first_ 10 and slots for 10
// and 11, id 14 pads slots for 12 and 13 in state in, which slotOf() never matches as waiting or
// whole.
void PendingFolderRows::openSlot(std::int64_t id)
{
    if (waitingCount_ == 0) {
        rows_.clear();
        first_ = id;
        return;
    }
    // Ids used by rows inserted at once meanwhile keep empty slots.
    while (first_ + static_cast<std::int64_t>(rows_.size()) < id) rows_.emplace_back();
}

std::optional<std::size_t> PendingFolderRows::slotOf(std::int64_t id, Row::State state) const
{
    // Ids before first_ or past the last slot have no slot. A slot in a different state, such as a
    // padded one, also gives none.
    if (id < first_ || id - first_ >= static_cast<std::int64_t>(rows_.size())) return std::nullopt;
    const auto slot = static_cast<std::size_t>(id - first_);
    return rows_[slot].state == state ? std::optional(slot) : std::nullopt;
}

const PendingFolderRows::Row* PendingFolderRows::waiting(std::int64_t id) const
{
    const auto slot = slotOf(id);
    return slot ? &rows_[*slot] : nullptr;
}

// False without a waiting row under the id, for instance one already whole or dropped by lost().
// The row keeps its path, which insertWhole() still binds.
bool PendingFolderRows::complete(const WholeRow& row)
{
    const auto slot = slotOf(row.id);
    if (!slot) return false;
    rows_[*slot].state = Row::State::whole;
    whole_.push_back(row);
    return whole_.size() >= wholeRowsPerStatement;
}

void PendingFolderRows::noteIn(Row& row)
{
    row.state = Row::State::in;
    // Swapping with an empty string frees the path's buffer, which clear() would keep. The slot
    // itself stays until the slots are dropped.
    std::string().swap(row.path);
    --waitingCount_;
}

void PendingFolderRows::used(std::int64_t id)
{
    // Only raises next_: an id below it leaves it unchanged, as does any id while inactive.
    if (active_ && id >= next_) next_ = id + 1;
}

void PendingFolderRows::noteStored(std::string path)
{
    if (active_) storedPaths_.insert(std::move(path));
}

void PendingFolderRows::insertWhole(SQLiteConnection& db)
{
    if (whole_.empty()) return;
    const MultiRowSQL& sql = insertWholeSQL();
    // The text for exactly whole_.size() rows. Every parameter is bound again below, so the
    // bindings need not be cleared first.
    auto statement = db.prepareToRebind(sql.text(whole_.size()));
    std::vector<std::pair<std::int64_t, std::uint64_t>> digests;
    digests.reserve(whole_.size());
    for (std::size_t i = 0; i < whole_.size(); ++i) {
        const WholeRow& whole = whole_[i];
        // complete() put each queued row's slot in state whole, and nothing changes that before
        // noteIn().
        const Row& row = rows_[*slotOf(whole.id, Row::State::whole)];
        int index = sql.firstOf(i);
        const auto bind = [&](const auto& value) { statement.bindAt(index++, value); };
        bind(whole.id);
        bind(row.parentID);
        // Bound without a copy, so the path and name must stay unchanged until runOnce();
        // noteIn(), which frees the path, comes only after it.
        statement.bindTextInPlace(index++, row.path);
        statement.bindTextInPlace(index++, row.name());
        bind(row.depth);
        bind(whole.modified);
        bind(whole.restricted ? 1 : 0);
        bind(whole.scanID);
        bind(whole.scannedAt);
        bind(whole.category);
        bind(whole.directAlloc);
        bind(whole.directSize);
        bind(whole.directFiles);
        bind(whole.directDirs);
        // A leaf's totals are its own; the finish adds the subfolders' to the others'.
        bind(whole.directAlloc);
        bind(whole.directSize);
        bind(whole.directFiles);
        // Only known digests are stored.
        if (whole.digest != FolderDigests::unknown) digests.emplace_back(whole.id, whole.digest);
    }
    // If this throws, whole_ and the slots are left untouched, so the rows are still held.
    statement.runOnce();
    // After the rows they stand for.
    FolderDigests::storeAll(db, digests);
    // Rows are marked in only once both their insert and their digests have succeeded.
    for (const WholeRow& whole : whole_) noteIn(rows_[*slotOf(whole.id, Row::State::whole)]);
    whole_.clear();
    // When nothing else waits, the slots are no longer needed.
    if (waitingCount_ == 0) rows_.clear();
}

void PendingFolderRows::insertAll(SQLiteConnection& db)
{
    insertWhole(db);
    if (waitingCount_ == 0) return;
    // At this point only waiting slots remain, because insertWhole() turned every whole one in.
    // Walking the slots in order inserts ids first_, first_+1 and so on, in rising order.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& row = rows_[i];
        if (row.state != Row::State::waiting) continue;
        const std::int64_t id = first_ + static_cast<std::int64_t>(i);
        db.runValues(insertBareSQL, id, row.parentID, row.path, row.name(), row.depth, row.modified);
        noteIn(row);
    }
    // Every slot is in by now and waitingCount_ has fallen to zero through noteIn().
    rows_.clear();
}

void PendingFolderRows::lost()
{
    if (!active_) return;
    // With ids 41 to 57 given since the last commit, the range (41, 58) is recorded. next_ stays
    // at 58, so none of those ids is given again.
    if (next_ > batchStart_) lostIDs_.emplace_back(batchStart_, next_);
    batchStart_ = next_;
    // Held rows are dropped without being inserted.
    rows_.clear();
    whole_.clear();
    waitingCount_ = 0;
}

bool PendingFolderRows::wasLost(std::int64_t id) const
{
    // A linear search over every range recorded since start().
    return std::any_of(lostIDs_.begin(), lostIDs_.end(),
                       [id](const auto& range) { return id >= range.first && id < range.second; });
}
