/*
 * Indexes a folder's subfolder rows by name without copying them; take() hands each row out at
 * most once, and forEachLeft() visits the rest in name order.
 */
#include "index/SubfolderRows.h"

#include <algorithm>
#include <utility>

SubfolderRows::SubfolderRows(const std::vector<FolderDifferences::StoredRow>& rows)
{
    entries_.reserve(rows.size());
    for (const auto& row : rows) entries_.push_back({.row = &row});
    // Stable, so rows of one name are taken in their stored order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.row->name < b.row->name; });
}

const FolderDifferences::StoredRow* SubfolderRows::take(std::string_view name)
{
    auto entry = std::lower_bound(entries_.begin(), entries_.end(), name,
                                  [](const Entry& a, std::string_view key) { return a.row->name < key; });
    for (; entry != entries_.end() && entry->row->name == name; ++entry)
        if (!std::exchange(entry->taken, true)) return entry->row;
    return nullptr;
}
