/*
 * Measures how much a path takes up, either by walking it on disk or by reading the totals the
 * index stored for it. The walk keeps a stack of pending folders, each opened inside its parent's
 * open handle. It adds every file and symbolic link to the counts and collects subfolders, which
 * it pushes once their folder has been read. Hard-linked files are tracked by device and inode so
 * that their allocated bytes count once. cachedOrCalculatedSize tries the index first and walks,
 * staying on the starting volume, only when no scanned row is found.
 */
#include "scanning/FolderAnalyzer.h"

#include "index/StorageDatabase.h"
#include "platform/DescriptorBudget.h"
#include "platform/DescriptorLimit.h"
#include "platform/FolderHandle.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The walk's own loop checks the stop token only at every 256th folder it takes (the 256th, the
// 512th, and so on), so a walk of fewer than 256 folders never ends with wasCancelled set.
constexpr std::uint64_t cancellationInterval = 256;

// Inode numbers repeat across volumes, so a hard link is known by both.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept
    {
        // The device hash is multiplied before the XOR, so an identity whose device and inode hash
        // alike does not come out as zero.
        return std::hash<std::uint64_t>{}(id.inode) ^ (std::hash<std::uint64_t>{}(id.device) * 0x9e3779b97f4a7c15ULL);
    }
};

} // namespace

FolderSizeResult FolderAnalyzer::size(const std::string& path, bool stayOnVolume, std::stop_token stop,
                                      const DirectoryReader& reader)
{
    FolderSizeResult result;
    RawDirectoryEntry start;
    // A truthy result from stat ends here with exists still false and every count zero.
    if (reader.stat(path, start))
        return result;
    result.exists = true;
    switch (start.kind) {
    case RawDirectoryEntry::Kind::file:
    case RawDirectoryEntry::Kind::symlink:
        result.allocatedSize = start.allocatedSize;
        result.logicalSize = start.size;
        result.fileCount = 1;
        return result;
    // An entry of another kind exists but adds nothing to any count.
    case RawDirectoryEntry::Kind::other:
        return result;
    case RawDirectoryEntry::Kind::directory:
        break;
    }

    const std::uint64_t rootDevice = start.device;
    // Folders are opened inside their open parents, so that no path has to fit the kernel's
    // length limit; the budget keeps a deep tree's waiting folders from using up descriptors.
    struct Pending {
        std::shared_ptr<const FolderHandle> parent;   // absent for the starting folder
        std::string name;                              // its path for the starting folder
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    // One budget is shared by every location opened without a parent handle; locations opened
    // inside a parent pass none.
    const auto budget = std::make_shared<DescriptorBudget>(DescriptorLimit::folderBudget(8, 16, 512));
    // The starting folder is opened by its full path, and every later one by name within its
    // parent's handle.
    std::vector<Pending> stack{Pending{.parent = nullptr, .name = path, .device = start.device, .inode = start.inode}};
    std::vector<Pending> subfolders;
    std::unordered_set<FileIdentity, FileIdentityHash> linkedFiles;
    std::uint64_t foldersTaken = 0;

    while (!stack.empty()) {
        // The walk is depth-first: the subfolder pushed last is read next.
        const Pending folder = std::move(stack.back());
        stack.pop_back();
        if (++foldersTaken % cancellationInterval == 0 && stop.stop_requested()) {
            result.wasCancelled = true;
            return result;
        }
        subfolders.clear();
        const FolderLocation location{.parent = folder.parent,
                                      .path = folder.name,
                                      .followsLink = false,
                                      .device = folder.device,
                                      .inode = folder.inode,
                                      .budget = folder.parent ? nullptr : budget};
        FolderRead opened;
        const auto failure = reader.readPatiently(location, [&](const RawDirectoryEntry& entry) {
            switch (entry.kind) {
            case RawDirectoryEntry::Kind::file:
            case RawDirectoryEntry::Kind::symlink:
                result.fileCount += 1;
                result.logicalSize += entry.size;
                // Logical size counts every link, but allocated size counts once per device and
                // inode. Example: a 4096-byte-allocated file with 3 links in three folders adds 3
                // to fileCount, its size three times to logicalSize, and 4096 once to
                // allocatedSize.
                if (entry.kind == RawDirectoryEntry::Kind::symlink || entry.linkCount < 2
                    || linkedFiles.insert({.device = entry.device, .inode = entry.inode}).second)
                    result.allocatedSize += entry.allocatedSize;
                break;
            case RawDirectoryEntry::Kind::directory:
                // A subfolder on another volume is neither counted nor entered when stayOnVolume
                // is set.
                if (stayOnVolume && entry.device != rootDevice)
                    break;
                result.folderCount += 1;
                // When the entry has a separate on-disk name, the folder must be opened by that
                // name.
                subfolders.push_back(Pending{.parent = nullptr,
                                             .name = entry.diskName.empty() ? entry.name : entry.diskName,
                                             .device = entry.device,
                                             .inode = entry.inode});
                break;
            case RawDirectoryEntry::Kind::other:
                break;
            }
        }, opened, stop);
        // On a failed read, the subfolders gathered so far are not pushed. A folder that vanished
        // is not counted as restricted; any other failure is.
        if (failure) {
            if (failure->kind() != DirectoryReadError::Kind::vanished)
                result.restrictedFolderCount += 1;
            continue;
        }
        // Entries that are there but could not be read leave the size short, as a refused folder does.
        if (opened.gaps.any())
            result.restrictedFolderCount += 1;
        for (auto& subfolder : subfolders) {
            // The folder itself or one above it again (a bind mount inside itself): counted once.
            if (opened.handle && opened.handle->stepsUpTo(subfolder.device, subfolder.inode)) {
                // Undoes the count made when the subfolder was listed, since that folder is
                // already counted.
                result.folderCount -= 1;
                continue;
            }
            // The parent handle is known only now that this folder is open, so it is filled in
            // before the push.
            subfolder.parent = opened.handle;
            stack.push_back(std::move(subfolder));
        }
    }
    return result;
}

// Returns nothing when the database throws, has no row for the path, or has a row that was never
// scanned.
std::optional<FolderSizeResult> FolderAnalyzer::indexedSize(const std::string& path, StorageDatabase& database)
{
    std::optional<FolderItem> row;
    try {
        row = database.folder(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!row || !row->lastScanned)
        return std::nullopt;
    FolderSizeResult result;
    result.allocatedSize = row->totalAllocated;
    result.logicalSize = row->totalSize;
    result.fileCount = row->fileCount;
    result.folderCount = row->folderCount;
    // A restricted stored folder shows as a single restricted folder, however many inside it were
    // refused.
    result.restrictedFolderCount = row->isRestricted ? 1 : 0;
    result.exists = true;
    return result;
}

// With no database, or no usable row, the walk runs with stayOnVolume set.
FolderSizeResult FolderAnalyzer::cachedOrCalculatedSize(const std::string& path, StorageDatabase* database,
                                                        std::stop_token stop)
{
    if (database)
        if (auto indexed = indexedSize(path, *database))
            return *indexed;
    return size(path, true, stop);
}
