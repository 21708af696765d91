/*
 * Keeps one return bin per reader beside the handoff queue. The writer's giveBack moves written
 * folders into bins in runs that belong to the same reader. Each reader's freeReturned empties its
 * own bin and destroys those folders on its own thread.
 */
#include "scanning/FolderHandoff.h"

#include <algorithm>
#include <iterator>

FolderHandoff::FolderHandoff(std::size_t readers, std::size_t capacity, std::size_t entryBudget)
    : queue_(capacity, entryBudget)
{
    bins_.reserve(readers);
    for (std::size_t i = 0; i < readers; ++i)
        bins_.push_back(std::make_unique<ReturnBin>());
}

void FolderHandoff::giveBack(std::vector<ListedFolder>& written)
{
    // A reader hands its folders over together, so they come back in runs, a lock each.
    for (auto run = written.begin(); run != written.end();) {
        const std::size_t reader = run->reader;
        const auto end =
            std::find_if(run, written.end(), [&](const ListedFolder& folder) { return folder.reader != reader; });
        auto& bin = *bins_[reader];
        std::lock_guard guard(bin.lock);
        std::move(run, end, std::back_inserter(bin.folders));
        run = end;
    }
}

void FolderHandoff::freeReturned(std::size_t reader, std::vector<ListedFolder>& spare)
{
    {
        auto& bin = *bins_[reader];
        std::lock_guard guard(bin.lock);
        // The swap moves the bin's folders out while the lock is held; clearing spare afterwards
        // destroys them with the lock released.
        spare.swap(bin.folders);
    }
    spare.clear();
}
