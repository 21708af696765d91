#pragma once

#include "index/SQLiteConnection.h"

#include <cstdint>
#include <optional>
#include <unordered_map>

// How the folders' subtree totals move with the folder rows written through one connection,
// told row by row as SQLite writes them (SQLiteConnection::onRowChange), so that a finish can
// move the stored totals by that instead of reading every folder row. It stands on totals that
// were right when it started (the totals mark, see FolderDigests) and on a tree that changes
// only by rows inserted and deleted: a folder row given another parent or another id ends it,
// as do more folders written than it holds.
class FolderTotalsChanges {
public:
    // A folder's totals, or what a write moves them by; direct figures count no folder.
    struct Totals {
        std::int64_t alloc = 0;
        std::int64_t size = 0;
        std::int64_t files = 0;
        std::int64_t dirs = 0;
        friend bool operator==(const Totals&, const Totals&) = default;
        Totals& operator+=(const Totals& other);
        Totals operator-() const { return {.alloc = -alloc, .size = -size, .files = -files, .dirs = -dirs}; }
    };

    // Reads where the folder rows hold their values. Fails with SQLiteError.
    explicit FolderTotalsChanges(SQLiteConnection& db);

    void note(const SQLiteConnection::RowChange& change);
    // False once a write came that it cannot follow.
    bool holds() const { return holds_; }
    // How many more folders are restricted than when it started.
    std::int64_t restrictedChange() const { return restricted_; }

    // Moves the stored totals of every folder the writes reach, through `db`, which must not
    // tell this object of its own writes. False when the rows are not as the writes left them
    // (a folder row missing, or left below a folder deleted): then some totals may be moved
    // and the caller totals every folder again. Fails with SQLiteError.
    bool apply(SQLiteConnection& db);

private:
    struct Columns {
        int parent = -1;
        int restricted = -1;
        int directAlloc = -1;
        int directSize = -1;
        int directFiles = -1;
        int totalAlloc = -1;
        int totalSize = -1;
        int totalFiles = -1;
        int totalDirs = -1;
    };
    // A row's direct figures (no folder among them) and its stored totals, before or after.
    template <class Value>
    Totals direct(const Value& value) const;
    template <class Value>
    Totals stored(const Value& value) const;

    // Holds nothing more, for good.
    void giveUp();
    // The parent of a folder row, from the rows deleted or else the cache; none for a root.
    // Nothing when the row is missing.
    std::optional<std::optional<std::int64_t>> parentOf(SQLiteConnection& db, std::int64_t id);

    Columns columns_;
    bool holds_ = true;
    // What each folder's stored totals must move by for the writes to its own row...
    std::unordered_map<std::int64_t, Totals> own_;
    // ...and for those below it, by the parent of the rows written: that folder's and those
    // above it.
    std::unordered_map<std::int64_t, Totals> below_;
    // The folder rows deleted, with their parents as they were.
    std::unordered_map<std::int64_t, std::optional<std::int64_t>> removed_;
    std::int64_t restricted_ = 0;
};
