/*
 * Drives ChangeLedger through scripted writer events and checks its two totals: what is known
 * stored and what the scan may claim, which is the stored total plus the changes still waiting. A
 * sync adds waiting changes and a stored batch moves them into the stored total. A rolled-back
 * batch drops them, and so does a lost-batch count from elsewhere that rises above the last one
 * seen. Each case starts a new ledger from its resumed totals and three batches lost earlier.
 */
#include "scanning/ChangeLedger.h"

#include "index/ScanRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Changes = ChangeLedger::Changes;

// One step of a scan's writes as the writer sees them.
struct Step {
    // Only sync reads changes and only lostBatchesNow reads lostBatches. The other kinds take no
    // numbers.
    enum Kind { sync, stored, lost, lostBatchesNow } kind;
    int changes = 0;                // of a sync: as many new, changed and deleted files
    std::uint64_t lostBatches = 0;  // of lostBatchesNow
};

// Puts the same count in all three kinds, so one number stands for a whole Changes value.
Changes of(std::int64_t n) { return Changes{.newFiles = n, .changedFiles = n, .deletedFiles = n}; }

// Builds the sync result that ledger.add takes, with n new, changed and deleted files.
DirectorySyncResult synced(int n)
{
    DirectorySyncResult result;
    result.newFiles = result.changedFiles = result.deletedFiles = n;
    return result;
}

} // namespace

TEST(ChangeLedger, ClaimsWhatTheCacheStoredOrStillHolds)
{
    struct Case {
        std::string what;
        Changes start;
        std::vector<Step> steps;
        Changes stored;
        Changes claimable;
    };
    // In "a commit after a loss": start 1 is stored. Sync 5 waits, so 6 is claimable. The count
    // rising from 3 to 7 drops those 5. Sync 2 and then stored makes stored 3. Sync 1 waits, so
    // claimable is 4.
    const std::vector<Case> cases{
        {.what = "nothing written",
         .start = of(0),
         .steps = {},
         .stored = of(0),
         .claimable = of(0)},
        {.what = "a resumed scan starts from its record",
         .start = of(7),
         .steps = {{.kind = Step::sync, .changes = 2}},
         .stored = of(7),
         .claimable = of(9)},
        {.what = "waiting changes count once stored",
         .start = of(0),
         .steps = {{.kind = Step::sync, .changes = 2}, {.kind = Step::sync, .changes = 3}, {.kind = Step::stored}},
         .stored = of(5),
         .claimable = of(5)},
        {.what = "a rolled-back batch takes its waiting changes along",
         .start = of(0),
         .steps = {{.kind = Step::sync, .changes = 2},
                   {.kind = Step::stored},
                   {.kind = Step::sync, .changes = 3},
                   {.kind = Step::lost},
                   {.kind = Step::sync, .changes = 1}},
         .stored = of(2),
         .claimable = of(3)},
        {.what = "a batch lost by another write is seen by its count",
         .start = of(0),
         .steps = {{.kind = Step::sync, .changes = 2},
                   {.kind = Step::stored},
                   {.kind = Step::sync, .changes = 3},
                   {.kind = Step::lostBatchesNow, .changes = 0, .lostBatches = 1},
                   {.kind = Step::sync, .changes = 4}},
         .stored = of(2),
         .claimable = of(6)},
        {.what = "the same count again loses nothing more",
         .start = of(0),
         .steps = {{.kind = Step::lostBatchesNow, .changes = 0, .lostBatches = 1},
                   {.kind = Step::sync, .changes = 4},
                   {.kind = Step::lostBatchesNow, .changes = 0, .lostBatches = 1},
                   {.kind = Step::stored}},
         .stored = of(4),
         .claimable = of(4)},
        {.what = "batches lost before the scan began are no loss of its own",
         .start = of(0),
         .steps = {{.kind = Step::lostBatchesNow, .changes = 0, .lostBatches = 0}, {.kind = Step::sync, .changes = 1}},
         .stored = of(0),
         .claimable = of(1)},
        {.what = "a commit after a loss stores what came since",
         .start = of(1),
         .steps = {{.kind = Step::sync, .changes = 5},
                   {.kind = Step::lostBatchesNow, .changes = 0, .lostBatches = 4},
                   {.kind = Step::sync, .changes = 2},
                   {.kind = Step::stored},
                   {.kind = Step::sync, .changes = 1}},
         .stored = of(3),
         .claimable = of(4)},
    };
    for (const auto& c : cases) {
        // Three batches had been lost before each scan began.
        ChangeLedger ledger(c.start, 3);
        for (const auto& step : c.steps) {
            switch (step.kind) {
            case Step::sync:
                ledger.add(synced(step.changes));
                break;
            case Step::stored:
                ledger.batchStored();
                break;
            case Step::lost:
                ledger.batchLost();
                break;
            case Step::lostBatchesNow:
                // The three batches lost before the scan are added here, so lostBatches 0 stands
                // for an unchanged count.
                ledger.seeLostBatches(3 + step.lostBatches);
                break;
            }
        }
        EXPECT_EQ(ledger.stored(), c.stored) << c.what;
        EXPECT_EQ(ledger.claimable(), c.claimable) << c.what;
    }
}
