#pragma once

#include "index/FolderDifferences.h"

#include <string_view>
#include <vector>

// A folder's stored subfolder rows by name, looked at in place: the rows must outlive it.
// Names repaired from invalid bytes can repeat, so one name may hold several rows; each row
// is taken at most once.
class SubfolderRows {
public:
    explicit SubfolderRows(const std::vector<FolderDifferences::StoredRow>& rows);

    // The first row of that name not taken yet, now taken; null when there is none.
    const FolderDifferences::StoredRow* take(std::string_view name);

    // The rows not taken, by name.
    template <class Visit>
    void forEachLeft(Visit&& visit) const
    {
        for (const auto& entry : entries_)
            if (!entry.taken) visit(*entry.row);
    }

private:
    struct Entry {
        const FolderDifferences::StoredRow* row = nullptr;
        bool taken = false;
    };
    std::vector<Entry> entries_;
};
