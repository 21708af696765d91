/*
 * Lists one folder for one scan reader. read() feeds each entry to visit, which sorts it into
 * files and subfolders, and once enough files gather it hands them to the writer as a part through
 * the shared handoff. The later steps settle the result: endParts closes the parting,
 * settleFailure decides what a failed read leaves, and complete repairs names, drops exclusions
 * and loops and sorts subfolders. Then compare checks the listing against stored rows, and finish
 * logs loops, queues the folder and returns its subfolders as jobs. The bool steps return false
 * when the listing goes no further, for instance because it was given up, lost or marked
 * readAgain.
 */
#include "scanning/FolderListing.h"

#include "index/CaseFolding.h"
#include "index/DirectorySync.h"
#include "index/FolderComparison.h"
#include "index/StorageDatabase.h"
#include "index/SubfolderRows.h"
#include "platform/Paths.h"
#include "scanning/DirectoryReader.h"
#include "scanning/FolderHandoff.h"
#include "scanning/LostFolders.h"
#include "scanning/PauseGate.h"
#include "scanning/ScanCounters.h"
#include "scanning/ScanPlan.h"
#include "scanning/StoredRowsReader.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

namespace {

// Turns an errno-style code into the system's message for it, which becomes the text logged when a
// folder is lost.
std::string systemErrorText(int code) { return std::generic_category().message(code); }

// A listed file or symbolic link as the cache stores it. A multiply linked file keeps its
// inode: which of its links counts its bytes is known once the walk is over.
ScannedFile scannedFile(const RawDirectoryEntry& entry, const StorageCategorizer::FolderContext& context)
{
    const bool isLink = entry.kind == RawDirectoryEntry::Kind::symlink;
    // Only a non-link entry with two or more links counts as a hard link; a symbolic link never
    // does, whatever its count.
    const bool linked = !isLink && entry.linkCount >= 2;
    FileItem::Flags flags;
    // Precondition: entry.name is not empty, since front() reads its first character.
    if (entry.name.front() == '.')
        flags.insert(FileItem::Flags::hidden);
    if (isLink)
        flags.insert(FileItem::Flags::symlink);
    if (linked)
        flags.insert(FileItem::Flags::hardLink);
    if (!entry.hasValidName)
        flags.insert(FileItem::Flags::invalidName);
    // Symbolic links get an empty extension, so their category comes from the folder context
    // alone.
    std::string extension = isLink ? std::string() : CaseFolding::lowercased(Paths::extension(entry.name));
    const StorageCategory category = StorageCategorizer::category(extension, context);
    // countedAllocatedSize starts equal to allocatedSize, and inode stays zero unless the file is
    // a hard link.
    return {.name = entry.name,
            .fileExtension = std::move(extension),
            .size = entry.size,
            .allocatedSize = entry.allocatedSize,
            .countedAllocatedSize = entry.allocatedSize,
            .modified = entry.modified,
            .created = entry.created,
            .accessed = entry.accessed,
            .flags = flags,
            .inode = linked ? entry.inode : 0,
            .category = category};
}

} // namespace

FolderReaders::FolderListing::FolderListing(const FolderReaders& readers, const Job& job, Reader& reader,
                                            Listing& listing, const std::function<void()>& beforeWait)
    : parts_(readers.parts_),
      plan_(readers.plan_),
      handoff_(readers.handoff_),
      lost_(readers.lost_),
      job_(job),
      reader_(reader),
      listing_(listing),
      beforeWait_(beforeWait),
      context_(parts_.categorizer.context(job.path, job.trail ? &*job.trail : nullptr, trail_)),
      prefix_(job.path == "/" ? std::string("/") : job.path + "/"),
      folder_{.snapshot = {.path = job.path,
                           .name = job.name,
                           .parentID = job.parentID,
                           .folderID = job.folderID,
                           .depth = job.depth},
              .parentSlot = job.parentSlot,
              .slot = std::make_shared<FolderSlot>(),
              .reader = reader.index}
{
}

bool FolderReaders::FolderListing::read()
{
    const FolderLocation location{.parent = job_.parent,
                                  .path = job_.pathOnDisk(),
                                  .followsLink = !job_.parent && job_.depth == 0,
                                  .device = job_.device,
                                  .inode = job_.inode,
                                  .budget = job_.parent ? nullptr : plan_.budget};
    const DirectoryReader::Visitor visitor = [this](const RawDirectoryEntry& entry) { visit(entry); };
    failure_ = parts_.directoryReader.readPatiently(location, visitor, opened_, plan_.stop, beforeWait_);
    // When descriptors run out, the folder is recorded as lost, unless the scan is being stopped.
    if (failure_ && failure_->lacksDescriptors()) {
        if (!plan_.stop.stop_requested())
            lose(systemErrorText(failure_->code()));
        return false;
    }
    // A listing given up during the read stops here. If a part found no match in the stored rows,
    // dropping the match either marks readAgain or loses the folder.
    if (listing_.parting == Parting::givenUp) {
        if (unmatched_)
            dropMatch();
        return false;
    }
    return true;
}

bool FolderReaders::FolderListing::endParts()
{
    Parting& parting = listing_.parting;
    // Such a listing is set against the stored rows by its digest alone, which it must then
    // have: nothing is done with it yet that a listing again would repeat.
    const bool incomplete = failure_ || opened_.gaps.any() || repairedNames_ || !folder_.links.empty();
    // Example: a summed folder whose read hit gaps ends here as readAgain, and none of its files
    // are handed over.
    if (parting == Parting::summed && incomplete) {
        parting = Parting::readAgain;
        return false;
    }
    if (parting == Parting::matched) {
        // Its last files go as a part too: its last piece holds none.
        if (!incomplete)
            handPart();
        // An incomplete matched listing, or one where a part found no match, cannot be set against
        // the stored rows.
        if (incomplete || unmatched_)
            dropMatch();
        if (incomplete || parting == Parting::givenUp || parting == Parting::readAgain)
            return false;
    }
    return true;
}

bool FolderReaders::FolderListing::settleFailure()
{
    if (!failure_)
        return true;
    // Parts already handed over cannot be taken back, so the folder is lost instead of synced as
    // empty.
    if (folder_.parted.files > 0) {
        // Its parts are written: as a folder refused now it would keep their rows. Its resume reads it again.
        lose(systemErrorText(failure_->code()));
        return false;
    }
    // A folder that vanished while it was read ends the listing here.
    if (failure_->kind() == DirectoryReadError::Kind::vanished)
        return false;
    // Refused or failed: synced as known in part, with nothing in it.
    folder_.snapshot.files.clear();
    folder_.snapshot.subdirectories.clear();
    onDisk_.clear();
    folder_.links.clear();
    folder_.countedBytes = 0;
    repairedNames_ = false;
    return true;
}

void FolderReaders::FolderListing::complete()
{
    if (repairedNames_) {
        keepNamesDistinct();
        dropExcludedRepairedSubfolders();
    }
    // A job opened through a parent handle, the starting job, or a job that already carries a list
    // reuses its own list, which may be null. Only a job opened by path below the start builds one
    // by reading the status of its ancestors.
    above_ = job_.parent || job_.depth == 0 || job_.inodesAbove ? job_.inodesAbove : inodesAbove();
    // Loops are checked only after a complete read; a settled failure has already cleared the
    // subfolders.
    if (!failure_)
        dropLoops();
    putSubfoldersInNameOrder();
    setFigures();
}

bool FolderReaders::FolderListing::compare()
{
    compareRows();
    // A summed folder whose sum agrees with the stored rows becomes matchAgain and goes no further
    // here.
    if (folder_.summed && !folder_.differences) {
        listing_.parting = Parting::matchAgain;
        return false;
    }
    // A matched folder with no differences cannot be confirmed, so its match is dropped.
    if (folder_.matched && !folder_.differences) {
        dropMatch();
        return false;
    }
    return true;
}

std::vector<FolderReaders::Job> FolderReaders::FolderListing::finish()
{
    listing_.storedFiles.reset();
    for (const auto& loop : loops_) {
        parts_.counters.folderFailed();
        // Each detected loop counts as a failed folder and is logged with the ancestor it repeats.
        parts_.database.logError(loop.path, "File system loop detected: the same folder as " + loop.ancestor +
                                                "; not entered");
    }
    // childJobs reads folder_, so it must run before folder_ is moved into the reader's list
    // below.
    std::vector<Job> children = childJobs();
    // The reader goes on with the last first: the walk goes down in order of name.
    std::reverse(children.begin(), children.end());
    // Handed over before any other reader can read its subfolders, so the writer meets it before them.
    reader_.listedEntries += folder_.entries();
    reader_.listed.push_back(std::move(folder_));
    return children;
}

void FolderReaders::FolderListing::visit(const RawDirectoryEntry& entry)
{
    // Once the listing is given up, the remaining entries are ignored.
    if (listing_.parting == Parting::givenUp)
        return;
    // One invalid name anywhere triggers the repair steps in complete and makes the listing
    // incomplete.
    if (!entry.hasValidName)
        repairedNames_ = true;
    switch (entry.kind) {
    case RawDirectoryEntry::Kind::other:
        return;
    case RawDirectoryEntry::Kind::directory:
        addSubfolder(entry);
        return;
    case RawDirectoryEntry::Kind::file:
    case RawDirectoryEntry::Kind::symlink:
        addFile(entry);
        return;
    }
}

void FolderReaders::FolderListing::addSubfolder(const RawDirectoryEntry& entry)
{
    // Subfolders on another device are left out entirely.
    if (entry.device != job_.device)
        return;
    // Names that needed repair are checked against exclusions later, once complete has made them
    // distinct.
    if (entry.hasValidName && !plan_.exclusions.empty() &&
        plan_.exclusions.excludes(childPath_.assign(prefix_).append(entry.name)))
        return;
    folder_.snapshot.subdirectories.push_back(ScannedSubdirectory{.name = entry.name, .modified = entry.modified});
    // onDisk_ runs in step with subdirectories, and every later erase or reorder touches both at
    // the same index. An unknown mount-root state counts as a possible mount.
    onDisk_.push_back(SubfolderOnDisk{
        .diskName = entry.diskName, .inode = entry.inode, .mayBeMount = entry.isMountRoot.value_or(true)});
}

void FolderReaders::FolderListing::addFile(const RawDirectoryEntry& entry)
{
    std::vector<ScannedFile>& files = folder_.snapshot.files;
    // Room for a small folder's files at its first file, and none for a folder without files.
    if (files.empty())
        files.reserve(16);
    const std::size_t position = files.size();
    const ScannedFile& file = files.emplace_back(scannedFile(entry, context_));
    if (!entry.hasValidName)
        repairedFiles_.emplace_back(position, entry.diskName);
    // A hard link's bytes stay out of countedBytes.
    if (file.flags.contains(FileItem::Flags::hardLink))
        folder_.links.push_back(ListedFolder::Link{
            .position = position, .key = LinkCarriers::Key{.device = entry.device, .inode = entry.inode}});
    else
        folder_.countedBytes += entry.allocatedSize;
    // keptFiles_ counts files held back from earlier parts. Example: with filesPerPart 1000 and 3
    // kept, a part goes at the 1003rd file. A whole listing never parts.
    if (files.size() - keptFiles_ >= plan_.filesPerPart && listing_.parting != Parting::whole)
        handPart();
}

void FolderReaders::FolderListing::handPart()
{
    Parting& parting = listing_.parting;
    // The parting is decided once, at the first full part, and holds for the rest of the listing.
    if (parting == Parting::undecided)
        parting = partingOf();
    if (parting != Parting::parts && parting != Parting::summed && parting != Parting::matched)
        return;
    // A stop request or a slot marked failed gives the listing up rather than handing more parts.
    if (plan_.stop.stop_requested() || folder_.slot->failed.load(std::memory_order_relaxed)) {
        giveUp();
        return;
    }
    std::vector<ScannedFile> plain = takePlainFiles();
    // The links and repaired names left behind become the kept count for the next threshold.
    keptFiles_ = folder_.snapshot.files.size();
    // Every part's files go into the running sum, including summed parts whose files are then
    // dropped.
    folder_.parted.add(plan_.digestSeed, plain);
    std::optional<FolderDifferences> changes;
    if (parting == Parting::matched) {
        changes = matchPart(plain);
        if (!changes) {
            unmatched_ = true;
            giveUp();
            return;
        }
    }
    // Summed parts only feed the sum: their files are destroyed when plain leaves scope. An empty
    // part is not handed over.
    if (parting == Parting::summed || plain.empty()) {
        parts_.pauseGate.waitIfPaused(plan_.stop, beforeWait_);
        return;
    }
    handOverPart(std::move(plain), std::move(changes));
}

void FolderReaders::FolderListing::handOverPart(std::vector<ScannedFile> plain,
                                                std::optional<FolderDifferences> changes)
{
    const DirectorySnapshot& snapshot = folder_.snapshot;
    ListedFolder part{.snapshot = {.path = snapshot.path,
                                   .name = snapshot.name,
                                   .parentID = snapshot.parentID,
                                   .folderID = snapshot.folderID,
                                   .depth = snapshot.depth,
                                   .files = std::move(plain)},
                      .parentSlot = folder_.parentSlot,
                      .slot = folder_.slot,
                      .differences = std::move(changes),
                      .reader = reader_.index,
                      .isPart = true};
    // dropMatch reads this count: with no part handed yet, the folder can still be read again.
    ++partsHanded_;
    reader_.listedEntries += part.entries();
    reader_.listed.push_back(std::move(part));
    reader_.handOver(handoff_);
    // The parts written meanwhile go now, not once the folder is listed.
    handoff_.freeReturned(reader_.index, reader_.freed);
    parts_.pauseGate.waitIfPaused(plan_.stop, beforeWait_);
}

void FolderReaders::FolderListing::giveUp()
{
    listing_.parting = Parting::givenUp;
    // Swapping with an empty vector also releases the files' memory, which clear would keep.
    std::vector<ScannedFile>().swap(folder_.snapshot.files);
}

FolderReaders::Parting FolderReaders::FolderListing::partingOf()
{
    // Where the writer only inserts the folder's files: no stored row of them can be doubled.
    if (plan_.fillsEmptyIndex)
        return Parting::parts;
    if (!reader_.stored)
        return Parting::whole;
    reader_.endRead();   // a read left open would show rows as they were when it began
    try {
        // If the folder already holds file rows, its parts are only summed, so they can be checked
        // against those rows; otherwise plain parts are handed over.
        return DirectorySync::holdsFileRows(reader_.stored->connection(), job_.path) ? Parting::summed
                                                                                     : Parting::parts;
    } catch (const std::exception&) {
        return Parting::whole;
    }
}

std::vector<ScannedFile> FolderReaders::FolderListing::takePlainFiles()
{
    std::vector<ScannedFile>& files = folder_.snapshot.files;
    std::vector<ListedFolder::Link>& links = folder_.links;
    std::vector<ScannedFile> plain;
    plain.reserve(files.size() - links.size());
    // Links and repaired names stay, moved to the front in their order; their positions follow.
    std::size_t link = 0;
    std::size_t repaired = 0;
    std::size_t kept = 0;
    // This single pass advances through links and repairedFiles_ together, so both must be in
    // ascending position order, as addFile appends them. Example: five files with a link at 1 and
    // a repaired name at 3 give plain files 0, 2 and 4, and leave the link at 0 and the repaired
    // name at 1.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const bool isLink = link < links.size() && links[link].position == i;
        const bool isRepaired = repaired < repairedFiles_.size() && repairedFiles_[repaired].first == i;
        if (!isLink && !isRepaired) {
            plain.push_back(std::move(files[i]));
            continue;
        }
        if (isLink)
            links[link++].position = kept;
        if (isRepaired)
            repairedFiles_[repaired++].first = kept;
        if (kept != i)
            files[kept] = std::move(files[i]);
        ++kept;
    }
    files.resize(kept);
    return plain;
}

std::optional<FolderDifferences> FolderReaders::FolderListing::matchPart(std::vector<ScannedFile>& files)
{
    // Rows read again in a read older than the table's could be older than the rewrites it saw.
    reader_.endRead();
    // storedFiles must be set for a matched listing, since it is dereferenced here.
    FolderDifferences changes{.folderID = listing_.storedFiles->folderID(), .rewritesSeen = listing_.rewritesSeen};
    try {
        changes.files = FolderComparison::matchFiles(reader_.stored->connection(), *listing_.storedFiles, files);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return changes;
}

void FolderReaders::FolderListing::dropMatch()
{
    if (partsHanded_ == 0) {
        listing_.parting = Parting::readAgain;
        return;
    }
    // Once parts have been handed over, the folder cannot simply be read again, so it is lost.
    lose(std::string(unmatchedMessage));
}

void FolderReaders::FolderListing::lose(const std::string& message)
{
    reader_.endRead();   // the loss is logged under the cache's lock
    lost_.lose(job_.path, message);
}

void FolderReaders::FolderListing::keepNamesDistinct()
{
    DirectorySnapshot& snapshot = folder_.snapshot;
    std::vector<DirectoryReader::ListedName> names;
    // Only subfolders with a separate disk name were repaired; their names are adjusted in place
    // through the pointers.
    for (std::size_t i = 0; i < onDisk_.size(); ++i)
        if (!onDisk_[i].diskName.empty())
            names.push_back({.name = &snapshot.subdirectories[i].name, .diskName = onDisk_[i].diskName});
    DirectoryReader::keepRepairedNamesDistinct(names);
    names.clear();
    // Files are made distinct as a group separate from the subfolders.
    for (const auto& [position, diskName] : repairedFiles_)
        names.push_back({.name = &snapshot.files[position].name, .diskName = diskName});
    DirectoryReader::keepRepairedNamesDistinct(names);
}

void FolderReaders::FolderListing::dropExcludedRepairedSubfolders()
{
    if (plan_.exclusions.empty())
        return;
    auto& subdirectories = folder_.snapshot.subdirectories;
    // The loop runs backwards so that each erase leaves the indexes still to visit unchanged.
    for (std::size_t i = subdirectories.size(); i-- > 0;) {
        // Valid names were already checked against exclusions when they were added.
        if (onDisk_[i].diskName.empty() ||
            !plan_.exclusions.excludes(childPath_.assign(prefix_).append(subdirectories[i].name)))
            continue;
        subdirectories.erase(subdirectories.begin() + static_cast<std::ptrdiff_t>(i));
        onDisk_.erase(onDisk_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

FolderReaders::FolderListing::InodesAbove FolderReaders::FolderListing::inodesAbove() const
{
    // The list has one slot per level above the job, left zero where an ancestor is unknown.
    auto inodes = std::make_shared<std::vector<std::uint64_t>>(static_cast<std::size_t>(job_.depth), 0);
    std::string path = job_.pathOnDisk();
    // Example: a job at "/data/x/y" (depth 2) stats "/data/x" at depth 1 and "/data" at depth 0,
    // resolving the latter through links.
    for (int depth = job_.depth - 1; depth >= 0; --depth) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos)
            break;
        // max keeps "/" when the only slash left is the first character.
        path.resize(std::max<std::size_t>(slash, 1));
        // The root may be reached through links, as the scan opened it.
        const std::string resolved = depth == 0 ? parts_.fileSystem.realPath(path).value_or(path) : path;
        FileStatus status;
        // An ancestor is recorded only if its status is read and it is on the job's device.
        if (parts_.fileSystem.linkStatus(resolved, status) == 0 && status.device == job_.device)
            (*inodes)[static_cast<std::size_t>(depth)] = status.inode;
    }
    return inodes;
}

void FolderReaders::FolderListing::dropLoops()
{
    const auto stepsUp = [&](std::uint64_t inode) -> std::optional<int> {
        if (opened_.handle)
            if (const auto steps = opened_.handle->stepsUpTo(job_.device, inode))
                return steps;
        if (above_)
            for (std::size_t depth = 0; depth < above_->size(); ++depth)
                if ((*above_)[depth] == inode)
                    return job_.depth - static_cast<int>(depth);
        return std::nullopt;
    };
    auto& subdirectories = folder_.snapshot.subdirectories;
    for (std::size_t i = subdirectories.size(); i-- > 0;) {
        // Only subfolders that may be mount roots are checked against ancestors.
        if (!onDisk_[i].mayBeMount)
            continue;
        const auto steps = stepsUp(onDisk_[i].inode);
        if (!steps)
            continue;
        std::string ancestor = job_.path;
        // The job path is trimmed one component per step to name the repeated ancestor.
        for (int step = 0; step < *steps; ++step)
            ancestor.resize(std::max<std::size_t>(ancestor.rfind('/'), 1));
        loops_.push_back(
            Loop{.path = DirectorySync::childPath(job_.path, subdirectories[i].name), .ancestor = ancestor});
        subdirectories.erase(subdirectories.begin() + static_cast<std::ptrdiff_t>(i));
        onDisk_.erase(onDisk_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void FolderReaders::FolderListing::putSubfoldersInNameOrder()
{
    auto& subdirectories = folder_.snapshot.subdirectories;
    const auto byName = [](const ScannedSubdirectory& left, const ScannedSubdirectory& right) {
        return left.name < right.name;
    };
    // An already sorted list, the common case, is left untouched.
    if (std::is_sorted(subdirectories.begin(), subdirectories.end(), byName))
        return;
    // Sorting indexes rather than entries keeps subdirectories and onDisk_ permuted together.
    std::vector<std::size_t> order(subdirectories.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t left, std::size_t right) { return byName(subdirectories[left], subdirectories[right]); });
    std::vector<ScannedSubdirectory> sorted;
    std::vector<SubfolderOnDisk> sortedOnDisk;
    sorted.reserve(order.size());
    sortedOnDisk.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(subdirectories[i]));
        sortedOnDisk.push_back(std::move(onDisk_[i]));
    }
    subdirectories = std::move(sorted);
    onDisk_ = std::move(sortedOnDisk);
}

void FolderReaders::FolderListing::setFigures()
{
    DirectorySnapshot& snapshot = folder_.snapshot;
    // The modified time is zero when the folder's own status was not read.
    snapshot.modified = opened_.self ? opened_.self->modified : 0.0;
    // Entries it holds but that could not be read leave it known in part, like a refused one.
    snapshot.isRestricted = failure_.has_value() || opened_.gaps.any();
    // A forced category wins, then the fallback, then other.
    snapshot.category = context_.forcedCategory.value_or(context_.fallbackCategory.value_or(StorageCategory::other));
    folder_.failure = failure_;
    // Gaps are kept only for a read that did not fail.
    if (!failure_)
        folder_.gaps = opened_.gaps;
    folder_.countedBefore = listing_.countedBefore;
    folder_.summed = listing_.parting == Parting::summed;
    folder_.matched = listing_.parting == Parting::matched;
}

void FolderReaders::FolderListing::compareRows()
{
    const DirectorySnapshot& snapshot = folder_.snapshot;
    // Rows of a folder known in part, or under repaired names, may differ from its listing;
    // the digest of a folder holding links is taken once their bytes are known.
    folder_.digestKnown = !snapshot.isRestricted && !repairedNames_;
    if (folder_.digestKnown && folder_.links.empty())
        folder_.digest = FolderDigests::of(plan_.digestSeed, snapshot, folder_.parted);
    // A folder holding links is synced after the walk, against the rows as they are then; the
    // rows of a folder handed in parts are its parts' own.
    if (!folder_.links.empty())
        folder_.known = job_.known;
    // No comparison runs without stored rows, for a folder holding links, for a new row, or for a
    // folder handed in plain parts.
    if (!reader_.stored || !folder_.links.empty() || snapshot.isNewRow ||
        (folder_.parted.files > 0 && !folder_.summed && !folder_.matched))
        return;
    // Only a summed listing passes its parts' running sum; every other listing compares with an
    // empty sum.
    const FolderDigests::FileSum summed = folder_.summed ? folder_.parted : FolderDigests::FileSum{};
    try {
        if (folder_.matched) {
            // Its rows are read as they stand now, not as an older read saw them.
            reader_.endRead();
            SQLiteConnection& db = reader_.stored->connection();
            folder_.differences = FolderComparison::compareMatched(db, snapshot, listing_.rewritesSeen,
                                                                   folder_.parted, *listing_.storedFiles);
            return;
        }
        // A fresh read begins, tagged with the rewrites committed so far, so that its rows are not
        // older than them.
        const std::uint64_t rewrites = reader_.stored->begin(parts_.database.rewritesCommitted());
        folder_.differences = FolderComparison::compare(reader_.stored->connection(), snapshot, rewrites,
                                                        folder_.digest, summed, job_.known ? &*job_.known : nullptr);
        reader_.stored->folderCompared();
    } catch (const std::exception&) {
        reader_.endRead();
        folder_.differences.reset();   // the writer compares it itself
    }
}

std::vector<FolderReaders::Job> FolderReaders::FolderListing::childJobs() const
{
    const auto& subdirectories = folder_.snapshot.subdirectories;
    std::vector<Job> jobs;
    jobs.reserve(subdirectories.size());
    // The sync keeps the first of names that repeat once repaired and logs the others;
    // reading those would fill the first one's row.
    std::set<std::string_view> names;
    std::optional<SubfolderRows> storedRows;
    if (folder_.differences)
        storedRows.emplace(folder_.differences->children);
    for (std::size_t i = 0; i < subdirectories.size(); ++i) {
        const auto& subdirectory = subdirectories[i];
        // A repeated name is skipped after its first occurrence.
        if (!names.insert(subdirectory.name).second)
            continue;
        Job child{.path = DirectorySync::childPath(job_.path, subdirectory.name),
                  .name = subdirectory.name,
                  .depth = job_.depth + 1,
                  .device = job_.device,
                  .parent = opened_.handle,
                  .inode = onDisk_[i].inode,
                  .parentSlot = folder_.slot,
                  .inodesAbove = above_,
                  .trail = trail_};
        const std::string& diskName = onDisk_[i].diskName;
        // A child gets a disk path when its parent has one or its own name was repaired, so it
        // opens by its real name.
        if (!job_.diskPath.empty() || !diskName.empty())
            child.diskPath =
                DirectorySync::childPath(job_.pathOnDisk(), diskName.empty() ? subdirectory.name : diskName);
        // A subfolder already stored keeps its folder ID, with this folder as its parent.
        if (const auto stored = listing_.storedChildren.find(child.name); stored != listing_.storedChildren.end()) {
            child.parentID = job_.folderID;
            child.folderID = stored->second;
        }
        // The stored row found for this child goes with it as known, along with the rewrites this
        // comparison saw.
        if (const auto* row = storedRows ? storedRows->take(child.name) : nullptr)
            child.known = FolderDifferences::KnownRow{.row = *row, .rewritesSeen = folder_.differences->rewritesSeen};
        jobs.push_back(std::move(child));
    }
    return jobs;
}
