/*
 * Counts new, changed and deleted files as stored or pending. add grows the pending counts,
 * batchStored folds them into the stored counts, and batchLost drops them. seeLostBatches also
 * drops them, but only when the cache's count of lost batches has moved since it was last seen.
 */
#include "scanning/ChangeLedger.h"

#include "index/ScanRecords.h"

void ChangeLedger::add(const DirectorySyncResult& result) { addFileChanges(pending_, result); }

void ChangeLedger::batchStored()
{
    // This is taken before pending_ is cleared, so it holds both stored and pending.
    stored_ = claimable();
    pending_ = {};
}

void ChangeLedger::batchLost() { pending_ = {}; }

void ChangeLedger::seeLostBatches(std::uint64_t lostBatches)
{
    if (lostBatches == lostBatchesSeen_)
        return;
    lostBatchesSeen_ = lostBatches;
    batchLost();
}

ChangeLedger::Changes ChangeLedger::claimable() const
{
    Changes claimable = stored_;
    addFileChanges(claimable, pending_);
    return claimable;
}
