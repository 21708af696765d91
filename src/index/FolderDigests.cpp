#include "index/FolderDigests.h"

#include "index/MultiRowSQL.h"
#include "index/SQLiteConnection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace FolderDigests {
namespace {

// A strong 64-bit finalizer: every input bit moves every output bit.
std::uint64_t mixed(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Folds values in order into one key, from the cache's own seed, so that no listing can be
// made on purpose to match rows it differs from.
class Key {
public:
    explicit Key(std::uint64_t seed) : state_(seed) {}

    Key& add(std::uint64_t value)
    {
        state_ = mixed((state_ ^ value) + 0x9e3779b97f4a7c15ULL);
        return *this;
    }
    Key& add(std::int64_t value) { return add(static_cast<std::uint64_t>(value)); }
    Key& add(double value) { return add(std::bit_cast<std::uint64_t>(value)); }
    Key& add(std::string_view text)
    {
        add(static_cast<std::uint64_t>(text.size()));
        std::size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            add(word);
        }
        if (at < text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, text.size() - at);
            add(word);
        }
        return *this;
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_;
};

constexpr std::string_view seedKey = "folder_digest_seed";
// The row of the sums mark; rows marks are below it, between -2^62 and -1 (newRowsMark), and
// the totals mark below them.
constexpr std::int64_t sumsRow = 0;
constexpr std::int64_t totalsRow = -(std::int64_t{1} << 62) - 1;

// Each drops the digest of the folder whose rows it sees written (only the columns a digest
// covers count), the sums mark where file rows may change, every writer's rows mark on any
// write that a scan's view of the cache rests on, and the totals mark on any write of a row but
// a visit stamp.
struct Trigger {
    std::string_view name;
    std::string_view body;
    // Left out by a bulk load: it would cost each row written as much as the row itself. Its
    // finish counts the rows instead (WriteBatch::lookForForeignRows).
    bool onInsert = false;
    // Drops digests or the sums mark, not only the other marks.
    bool dropsDigests = false;
};
constexpr std::array<Trigger, 9> triggers = {{
    {.name = "folder_digests_file_added",
     .body =
         "AFTER INSERT ON files BEGIN DELETE FROM folder_digests WHERE folder_id <= 0 OR folder_id = NEW.folder_id; END",
     .onInsert = true,
     .dropsDigests = true},
    {.name = "folder_digests_file_removed",
     .body =
         "AFTER DELETE ON files BEGIN DELETE FROM folder_digests WHERE folder_id <= 0 OR folder_id = OLD.folder_id; END",
     .dropsDigests = true},
    {.name = "folder_digests_file_changed",
     .body = "AFTER UPDATE ON files BEGIN DELETE FROM folder_digests WHERE folder_id <= 0 OR folder_id = OLD.folder_id "
             "OR folder_id = NEW.folder_id; END",
     .dropsDigests = true},
    {.name = "folder_digests_folder_added",
     .body = "AFTER INSERT ON folders BEGIN DELETE FROM folder_digests WHERE folder_id < 0; END",
     .onInsert = true},
    // A folder row that goes may leave file rows behind, which the sums would still count.
    {.name = "folder_digests_folder_removed",
     .body =
         "AFTER DELETE ON folders BEGIN DELETE FROM folder_digests WHERE folder_id <= 0 OR folder_id = OLD.id; END",
     .dropsDigests = true},
    {.name = "folder_digests_folder_changed",
     .body =
         "AFTER UPDATE OF id, path, depth, modified, restricted, category, direct_alloc, direct_size, direct_files, "
         "direct_dirs ON folders BEGIN DELETE FROM folder_digests WHERE folder_id < 0 OR folder_id = OLD.id "
         "OR folder_id = NEW.id; END",
     .dropsDigests = true},
    {.name = "folder_digests_folder_relinked",
     .body = "AFTER UPDATE OF parent_id, name ON folders BEGIN DELETE FROM folder_digests WHERE folder_id < 0; END"},
    // A visit changes no total.
    {.name = "folder_digests_folder_stamped",
     .body = "AFTER UPDATE OF scan_id ON folders BEGIN DELETE FROM folder_digests WHERE folder_id BETWEEN "
             "-4611686018427387904 AND -1; END"},
    // Totals written but by the pass that sets the mark after them.
    {.name = "folder_digests_folder_totalled",
     .body = "AFTER UPDATE OF total_alloc, total_size, total_files, total_dirs ON folders BEGIN DELETE FROM "
             "folder_digests WHERE folder_id = -4611686018427387905; END"},
}};
static_assert(totalsRow == -4611686018427387904 - 1, "the triggers on stamps and totals name the totals mark");
// The triggers a batch suspends, by BulkWrite, with the statement that does their work once.
struct Suspendable {
    const Trigger& trigger;
    std::string_view work;
};
constexpr std::array<Suspendable, bulkWrites> suspendable = {{
    {.trigger = triggers[7], .work = "DELETE FROM folder_digests WHERE folder_id BETWEEN -4611686018427387904 AND -1"},
    {.trigger = triggers[8], .work = "DELETE FROM folder_digests WHERE folder_id = -4611686018427387905"},
}};
static_assert(suspendable[0].trigger.name == "folder_digests_folder_stamped" &&
              suspendable[0].trigger.body.find(suspendable[0].work) != std::string_view::npos);
static_assert(suspendable[1].trigger.name == "folder_digests_folder_totalled" &&
              suspendable[1].trigger.body.find(suspendable[1].work) != std::string_view::npos);

// Earlier triggers of other names, whose work those above took over.
constexpr std::array<std::string_view, 1> retiredTriggers = {"folder_digests_folder_moved"};

void createTrigger(SQLiteConnection& db, const Trigger& trigger)
{
    db.execute("CREATE TRIGGER IF NOT EXISTS " + std::string(trigger.name) + " " + std::string(trigger.body) + ";");
}

void createTriggers(SQLiteConnection& db)
{
    for (const auto name : retiredTriggers)
        db.execute("DROP TRIGGER IF EXISTS " + std::string(name) + ";");
    for (const auto& trigger : triggers)
        createTrigger(db, trigger);
}

} // namespace

std::uint64_t nameKey(std::uint64_t seed, std::string_view name) { return Key(seed).add(name).value(); }

std::uint64_t fileKey(std::uint64_t seed, const ScannedFile& file)
{
    return Key(seed)
        .add(file.name)
        .add(file.size)
        .add(file.allocatedSize)
        .add(file.modified)
        .add(file.countedAllocatedSize)
        .add(static_cast<std::int64_t>(file.flags.rawValue))
        .add(static_cast<std::int64_t>(file.inode))
        .value();
}

void FileSum::add(std::uint64_t seed, const std::vector<ScannedFile>& more)
{
    for (const auto& file : more) {
        directAlloc += file.countedAllocatedSize;
        directSize += file.size;
        // A sum of the files' keys, which does not depend on their order.
        keys += fileKey(seed, file);
    }
    files += static_cast<std::int64_t>(more.size());
}

std::uint64_t of(std::uint64_t seed, const DirectorySnapshot& snapshot, FileSum parted)
{
    FileSum& sum = parted;
    sum.add(seed, snapshot.files);
    const std::uint64_t row = Key(seed)
                                  .add(snapshot.path)
                                  .add(static_cast<std::int64_t>(snapshot.depth))
                                  .add(snapshot.modified)
                                  .add(static_cast<std::int64_t>(snapshot.isRestricted ? 1 : 0))
                                  .add(static_cast<std::int64_t>(rawValue(snapshot.category)))
                                  .add(sum.directAlloc)
                                  .add(sum.directSize)
                                  .add(sum.files)
                                  .add(static_cast<std::int64_t>(snapshot.subdirectories.size()))
                                  .value();
    const std::uint64_t digest = Key(seed).add(row).add(sum.keys).add(static_cast<std::uint64_t>(sum.files)).value();
    return digest == unknown ? 1 : digest;
}

void create(SQLiteConnection& db)
{
    db.execute("CREATE TABLE IF NOT EXISTS folder_digests(folder_id INTEGER PRIMARY KEY, digest INTEGER NOT NULL);");
    db.run("INSERT OR IGNORE INTO meta(key, value) VALUES(?, random())", {seedKey});
    track(db);
}

std::uint64_t seed(SQLiteConnection& db)
{
    return static_cast<std::uint64_t>(db.scalarInt("SELECT value FROM meta WHERE key = ?", {seedKey}));
}

std::uint64_t stored(SQLiteConnection& db, std::int64_t folderID)
{
    return static_cast<std::uint64_t>(db.scalarInt("SELECT digest FROM folder_digests WHERE folder_id = ?", {folderID}));
}

namespace {

constexpr std::string_view storeSQL = "INSERT OR REPLACE INTO folder_digests(folder_id, digest) VALUES";

const MultiRowSQL& storeManySQL()
{
    static const MultiRowSQL sql(storeSQL, 64, 0, 2,
                                 [](int first) { return "(" + MultiRowSQL::parameterList(first, 2) + ")"; });
    return sql;
}

} // namespace

void store(SQLiteConnection& db, std::int64_t folderID, std::uint64_t digest)
{
    if (digest == unknown) {
        db.runValues("DELETE FROM folder_digests WHERE folder_id = ?", folderID);
        return;
    }
    const std::pair<std::int64_t, std::uint64_t> one{folderID, digest};
    storeAll(db, {&one, 1});
}

void storeAll(SQLiteConnection& db, std::span<const std::pair<std::int64_t, std::uint64_t>> digests)
{
    const MultiRowSQL& sql = storeManySQL();
    for (std::size_t first = 0; first < digests.size(); first += sql.maxRows()) {
        const std::size_t rows = std::min(sql.maxRows(), digests.size() - first);
        auto statement = db.prepareToRebind(sql.text(rows));
        for (std::size_t row = 0; row < rows; ++row) {
            const auto& [folderID, digest] = digests[first + row];
            statement.bindAt(sql.firstOf(row), folderID);
            statement.bindAt(sql.firstOf(row) + 1, static_cast<std::int64_t>(digest));
        }
        statement.runOnce();
    }
}

namespace {

bool triggerExists(SQLiteConnection& db, std::string_view name)
{
    return db.scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ?", {name}) != 0;
}

// Whether every trigger is there, or every one but those on inserts, and no retired one.
bool present(SQLiteConnection& db, bool insertsToo)
{
    for (const auto& trigger : triggers)
        if ((insertsToo || !trigger.onInsert) && !triggerExists(db, trigger.name))
            return false;
    return std::none_of(retiredTriggers.begin(), retiredTriggers.end(),
                        [&](std::string_view name) { return triggerExists(db, name); });
}

void drop(SQLiteConnection& db, bool insertsOnly)
{
    for (const auto& trigger : triggers)
        if (trigger.onInsert || !insertsOnly)
            db.execute("DROP TRIGGER IF EXISTS " + std::string(trigger.name) + ";");
    db.execute("DELETE FROM folder_digests;");
}

} // namespace

bool tracksRewrites(SQLiteConnection& db) { return present(db, false); }

bool suspendTracking(SQLiteConnection& db, BulkWrite writes)
{
    const Suspendable& suspended = suspendable[static_cast<std::size_t>(writes)];
    if (!triggerExists(db, suspended.trigger.name)) return false;
    db.execute("DROP TRIGGER " + std::string(suspended.trigger.name));
    db.execute(std::string(suspended.work));
    return true;
}

void resumeTracking(SQLiteConnection& db, BulkWrite writes)
{
    createTrigger(db, suspendable[static_cast<std::size_t>(writes)].trigger);
}

void track(SQLiteConnection& db)
{
    if (present(db, true))
        return;
    // Where only triggers that drop the other marks were missing (as in an earlier set of
    // them), every digest and the sums mark were kept as these keep them; those marks go.
    const bool digestsHold = std::all_of(triggers.begin(), triggers.end(), [&](const Trigger& trigger) {
        return !trigger.dropsDigests || triggerExists(db, trigger.name);
    });
    if (digestsHold)
        db.execute("DELETE FROM folder_digests WHERE folder_id < 0;");
    resumeTracking(db, digestsHold);
}

void stopTracking(SQLiteConnection& db) { drop(db, false); }

void stopTrackingInserts(SQLiteConnection& db) { drop(db, true); }

void resumeTracking(SQLiteConnection& db, bool digestsHold)
{
    if (!digestsHold)
        db.execute("DELETE FROM folder_digests;");
    createTriggers(db);
}

namespace {

bool marked(SQLiteConnection& db, std::int64_t row)
{
    return db.scalarInt("SELECT EXISTS(SELECT 1 FROM folder_digests WHERE folder_id = ?)", {row}) != 0;
}

void mark(SQLiteConnection& db, std::int64_t row)
{
    db.runValues("INSERT OR REPLACE INTO folder_digests(folder_id, digest) VALUES(?, 0)", row);
}

} // namespace

bool sumsMarked(SQLiteConnection& db) { return marked(db, sumsRow); }

std::optional<std::int64_t> markedTotals(SQLiteConnection& db)
{
    std::optional<std::int64_t> restricted;
    db.query("SELECT digest FROM folder_digests WHERE folder_id = ?", {totalsRow},
             [&](SQLiteConnection::Statement& row) { restricted = row.integer(0); });
    return restricted;
}

void markTotals(SQLiteConnection& db, std::int64_t restrictedFolders)
{
    db.runValues("INSERT OR REPLACE INTO folder_digests(folder_id, digest) VALUES(?, ?)", totalsRow, restrictedFolders);
}

void markSums(SQLiteConnection& db) { mark(db, sumsRow); }

std::int64_t newRowsMark()
{
    std::random_device random;
    const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    return -static_cast<std::int64_t>(bits >> 2) - 1;
}

bool rowsMarked(SQLiteConnection& db, std::int64_t mark) { return marked(db, mark); }

void markRows(SQLiteConnection& db, std::int64_t markRow) { mark(db, markRow); }

} // namespace FolderDigests
