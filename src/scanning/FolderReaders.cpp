#include "scanning/FolderReaders.h"

#include "index/FolderComparison.h"
#include "index/ScanSession.h"
#include "index/StorageDatabase.h"
#include "scanning/FolderHandoff.h"
#include "scanning/FolderListing.h"
#include "scanning/LostFolders.h"
#include "scanning/PauseGate.h"
#include "scanning/ReaderConnections.h"
#include "scanning/ScanCounters.h"
#include "scanning/ScanPlan.h"
#include "scanning/SecurityUtils.h"
#include "scanning/StoredRowsReader.h"

#include <algorithm>
#include <functional>

void FolderReaders::Reader::endRead() const
{
    if (stored)
        stored->end();
}

void FolderReaders::Reader::handOver(FolderHandoff& handoff)
{
    handoff.handOver(listed, listedEntries, [this] { endRead(); });
    listedEntries = 0;
}

FolderReaders::FolderReaders(Parts parts, const ScanPlan& plan, DirectoryWorkQueue& queue, FolderHandoff& handoff,
                             LostFolders& lost, const ReaderConnections& connections)
    : parts_(parts), plan_(plan), queue_(queue), handoff_(handoff), lost_(lost), connections_(connections)
{
}

void FolderReaders::work(std::size_t index)
{
    Reader reader{.index = index, .stored = connections_.of(index)};
    const std::function<void()> endRead = [&] { reader.endRead(); };
    std::optional<Job> job = queue_.next();
    while (job) {
        handoff_.freeReturned(index, reader.freed);
        if (plan_.stop.stop_requested()) {
            reader.handOver(handoff_);
            reader.endRead();
            queue_.complete();
            return;
        }
        // A folder given up here is neither synced nor entered, so the scan must not take
        // its stored rows for gone.
        std::vector<Job> children;
        try {
            children = process(*job, reader);
        } catch (...) {
            reader.endRead();   // the loss is logged under the cache's lock
            lost_.lose(job->path, LostFolders::handledFailure());
        }
        job.reset();   // its folder handles go before this reader waits for the next
        for (auto& child : children)
            reader.kept.push_back(std::move(child));
        // Its own subfolders first, as the walk goes deeper; the others get them once their
        // parents are with the writer.
        if (!reader.kept.empty() && !reader.handoverDue() && !queue_.hasWaitingWorkers()) {
            job = std::move(reader.kept.back());
            reader.kept.pop_back();
            continue;
        }
        reader.handOver(handoff_);
        job = queue_.completeAndNext(std::move(reader.kept), endRead);
        reader.kept.clear();
    }
}

std::optional<std::vector<FolderReaders::Job>> FolderReaders::takeFromIndex(
    const Job& job, std::map<std::string, std::int64_t>& storedChildren,
    std::optional<ListedFolder::Figures>& countedBefore)
{
    std::optional<StorageDatabase::VisitedFolder> visited;
    try {
        visited = parts_.session.visitedChildren(*job.folderID);
    } catch (const std::exception&) {
        return std::nullopt;   // read the folder as if it had not been visited
    }
    if (!visited)
        return std::nullopt;
    // Stored paths hold repaired names that cannot be opened; such a folder is read again.
    const auto repaired = [](const StorageDatabase::ChildFolder& child) {
        return SecurityUtils::hasRepairedName(child.path);
    };
    // Either way its figures are in the earlier ones the counters started from.
    countedBefore = ListedFolder::Figures{.files = visited->files, .bytes = visited->bytes};
    // Which link of a file carries its bytes is decided among the links this scanner meets,
    // so a folder holding links is read again.
    if (visited->linkedFiles > 0 || std::any_of(visited->children.begin(), visited->children.end(), repaired)) {
        // Its subfolders keep their ids, so that those this scan has synced are not read again.
        for (const auto& child : visited->children)
            storedChildren.emplace(child.name, child.id);
        return std::nullopt;
    }
    std::vector<Job> jobs;
    for (const auto& child : visited->children) {
        if (plan_.exclusions.excludes(child.path))
            continue;
        jobs.push_back(Job{.path = child.path,
                           .name = child.name,
                           .parentID = job.folderID,
                           .folderID = child.id,
                           .depth = job.depth + 1,
                           .device = job.device});
    }
    return jobs;
}

std::vector<FolderReaders::Job> FolderReaders::process(const Job& job, Reader& reader)
{
    const std::function<void()> endRead = [&] { reader.endRead(); };
    // What it listed goes to the writer before it waits, so that a pause or a stall holds none back.
    const std::function<void()> beforeWait = [&] {
        reader.handOver(handoff_);
        reader.endRead();
    };
    parts_.pauseGate.waitIfPaused(plan_.stop, beforeWait);
    if (plan_.stop.stop_requested())
        return {};
    // The writer drops what lies below a folder it failed to write; reading it is wasted.
    if (job.parentSlot && job.parentSlot->failed.load(std::memory_order_relaxed))
        return {};
    parts_.counters.folderStarted(job.path);

    Listing listing;
    if (plan_.resuming && job.folderID) {
        endRead();   // the index is read under the cache's lock
        if (auto jobs = takeFromIndex(job, listing.storedChildren, listing.countedBefore))
            return std::move(*jobs);
    }
    listing.parting = plan_.filesPerPart > 0 ? Parting::undecided : Parting::whole;
    std::vector<Job> children = list(job, reader, listing, beforeWait);
    // Its files were only summed, and are not the stored ones: listed again, they are matched
    // against its rows part by part, or, where those cannot be read so, read whole and set
    // against its rows as any other.
    if (listing.parting == Parting::matchAgain) {
        listing.parting = readStoredFiles(job, reader, listing) ? Parting::matched : Parting::readAgain;
        if (listing.parting == Parting::matched)
            children = list(job, reader, listing, beforeWait);
    }
    if (listing.parting == Parting::readAgain) {
        listing.storedFiles.reset();
        listing.parting = Parting::whole;
        children = list(job, reader, listing, beforeWait);
    }
    return children;
}

std::vector<FolderReaders::Job> FolderReaders::list(const Job& job, Reader& reader, Listing& listing,
                                                    const std::function<void()>& beforeWait)
{
    FolderListing folder(*this, job, reader, listing, beforeWait);
    if (!folder.read() || !folder.endParts() || !folder.settleFailure())
        return {};
    folder.complete();
    if (!folder.compare())
        return {};
    return folder.finish();
}

bool FolderReaders::readStoredFiles(const Job& job, Reader& reader, Listing& listing)
{
    // A read left open would show rows as they were when it began.
    reader.endRead();
    try {
        listing.rewritesSeen = reader.stored->begin(parts_.database.rewritesCommitted());
        listing.storedFiles = FolderComparison::readFileTable(reader.stored->connection(), job.path,
                                                                plan_.digestSeed, plan_.nameKeyBits);
    } catch (const std::exception&) {
        listing.storedFiles.reset();
    }
    // Not held open while the folder is listed again.
    reader.endRead();
    return listing.storedFiles.has_value();
}

