#pragma once

#include "index/FolderDifferences.h"
#include "index/StorageCategorizer.h"
#include "platform/FileSystem.h"
#include "scanning/DirectoryReadError.h"
#include "scanning/FolderReaders.h"
#include "scanning/ListedFolder.h"
#include "scanning/RawDirectoryEntry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Lists a folder once for FolderReaders::list, in the steps below, holding what the listing
// builds until the folder is left with its reader. A large folder goes to the writer in parts
// as it is listed, or is only summed, where it may (partingOf), or is matched once summed
// (FolderReaders::process); one given up half way (stopped, or dropped by the writer) is not
// handed over at all. Each step that returns false ends the listing with nothing more to do.
class FolderReaders::FolderListing {
public:
    // With the readers' parts, plan, handoff and lost folders.
    FolderListing(const FolderReaders& readers, const Job& job, Reader& reader, Listing& listing,
                  const std::function<void()>& beforeWait);

    // Lists the folder, handing its parts over as they fill; false where the system lacked
    // descriptors (the folder is lost, unless the scan stops) or the listing was given up.
    bool read();
    // Ends a summed or matched listing: a summed one not whole is read again; a matched one
    // hands its last files over as a part, or is dropped.
    bool endParts();
    // Where the listing failed: the folder is lost once parts of it are written, left out
    // where it vanished, and otherwise kept with nothing in it.
    bool settleFailure();
    // Names that repeat once repaired made distinct, hard links recorded, loops dropped,
    // figures set.
    void complete();
    // Sets the listing against the stored rows; a summed one whose files differ is to be
    // listed again matched, and a matched one that cannot be set is dropped.
    bool compare();
    // Logs the loops and leaves the folder with the reader; returns its subfolders' jobs.
    std::vector<Job> finish();

private:
    using InodesAbove = std::shared_ptr<const std::vector<std::uint64_t>>;
    // What a listing holds beside its snapshot, for the subfolders' jobs: each subfolder's
    // name as bytes on disk (empty where the name is valid), its inode, and whether it may
    // be the top of a mount, the only way a folder can meet itself again below itself.
    struct SubfolderOnDisk {
        std::string diskName{};
        std::uint64_t inode = 0;
        bool mayBeMount = true;
    };
    // A subfolder left out as the folder itself or one above it, and that one's path.
    struct Loop {
        std::string path;
        std::string ancestor;
    };

    // One entry as the directory reader hands it.
    void visit(const RawDirectoryEntry& entry);
    void addSubfolder(const RawDirectoryEntry& entry);
    void addFile(const RawDirectoryEntry& entry);
    // Hands the files listed since the last part over, or only sums them, once the folder is
    // large.
    void handPart();
    void handOverPart(std::vector<ScannedFile> plain, std::optional<FolderDifferences> changes);
    void giveUp();
    // How a large folder's files go (asked once, at its first part): in parts only where the
    // writer inserts them all, its row holding none when the scan began or now; summed where
    // its row holds file rows.
    Parting partingOf();
    // Moves the files that are neither multiply linked nor under repaired names out of the
    // snapshot, which keeps the others for the folder's last piece, and their positions there.
    std::vector<ScannedFile> takePlainFiles();
    // Sets a part's files against the rows of a matched listing, keeping only the new and
    // changed ones; nothing where the rows cannot be read.
    std::optional<FolderDifferences> matchPart(std::vector<ScannedFile>& files);
    // A matched listing that cannot go on is read again whole while nothing of it is written;
    // after that, the parts written stay, and the folder is lost for its resume to read again.
    void dropMatch();
    void lose(const std::string& message);
    // Names that repeat once repaired become distinct, among the subfolders and among the files.
    void keepNamesDistinct();
    // Leaves out the subfolders under repaired names that are excluded: only their distinct
    // names are those the cache stores and exclusions name.
    void dropExcludedRepairedSubfolders();
    // The inodes of the folders above a folder opened by path, by depth from the root.
    InodesAbove inodesAbove() const;
    // Leaves out the subfolders that are the folder itself or one above it in the walk (a bind
    // mount inside itself), to be logged: entering them would count that folder again. Only
    // mounts are looked up among the folders above, so deep trees pay nothing per level.
    void dropLoops();
    // Puts the subfolders in order of name, so that the walk goes down in that order: the writer
    // then meets new folders nearly in the order of their paths, and inserts each row next to the
    // one before it in the paths' index rather than anywhere in it.
    void putSubfoldersInNameOrder();
    void setFigures();
    // Takes the listing's folder digest and sets the listing against the stored rows through
    // the reader's own connection (no file row read where the stored digest matches, none left
    // to read in a matched listing); the writer compares what is left itself.
    void compareRows();
    // With the ids a resumed scan's index holds for them.
    std::vector<Job> childJobs() const;

    const Parts& parts_;
    const ScanPlan& plan_;
    FolderHandoff& handoff_;
    LostFolders& lost_;
    const Job& job_;
    Reader& reader_;
    Listing& listing_;
    const std::function<void()>& beforeWait_;

    StorageCategorizer::Trail trail_{};   // what the folder hands its subfolders
    const StorageCategorizer::FolderContext context_;
    const std::string prefix_;   // of its entries' paths
    ListedFolder folder_;
    std::vector<SubfolderOnDisk> onDisk_{};
    bool repairedNames_ = false;   // an entry's name could not be kept as it is on disk
    std::vector<std::pair<std::size_t, std::string>> repairedFiles_{};   // position, name on disk
    std::string childPath_{};   // an entry's path, its room kept from entry to entry
    std::size_t keptFiles_ = 0;   // at the front of snapshot.files: those that stay for the last piece
    std::size_t partsHanded_ = 0;
    bool unmatched_ = false;      // a part of a matched listing could not be set against the rows
    FolderRead opened_{};
    std::optional<DirectoryReadError> failure_{};
    InodesAbove above_{};
    std::vector<Loop> loops_{};
};
