#pragma once

#include "index/StoredFileTable.h"
#include "scanning/DirectoryWorkQueue.h"
#include "scanning/ListedFolder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DirectoryReader;
class FileSystem;
class FolderHandoff;
class LostFolders;
class PauseGate;
class ReaderConnections;
class ScanCounters;
class ScanSession;
class StorageCategorizer;
class StorageDatabase;
class StoredRowsReader;
struct ScanPlan;

// The readers of one scan: each runs work() on a thread of its own, taking folder jobs from
// the queue, listing each folder, setting the listing against the stored rows where it can,
// and handing the listed folders to the writer a few at a time, a large one in parts while it
// is listed (see ListedFolder). The jobs of the subfolders it found stay with it meanwhile:
// another reader may take such a job only once the folder that holds it is with the writer,
// which writes a folder before its subfolders.
class FolderReaders {
public:
    // Logged at a matched folder whose listing could not be matched to the end once its first
    // parts were written.
    static constexpr std::string_view unmatchedMessage =
        "The folder could not be compared with the scan cache to the end; saved in part. Resume reads it again.";

    struct Parts {
        StorageDatabase& database;
        ScanSession& session;
        const FileSystem& fileSystem;
        const DirectoryReader& directoryReader;
        ScanCounters& counters;
        PauseGate& pauseGate;
        const StorageCategorizer& categorizer;
    };

    FolderReaders(Parts parts, const ScanPlan& plan, DirectoryWorkQueue& queue, FolderHandoff& handoff,
                  LostFolders& lost, const ReaderConnections& connections);

    // Reader `index`'s loop, until the walk is over or stopped.
    void work(std::size_t index);

private:
    using Job = DirectoryWorkQueue::Job;
    // Lists one folder for list() (FolderListing.h).
    class FolderListing;

    // One reader's own state.
    struct Reader {
        // Folders handed over at once, at most: each hand-over takes the handoff's lock and may
        // wake the writer.
        static constexpr std::size_t foldersPerHandover = 16;
        static constexpr std::size_t entriesPerHandover = 4096;

        std::size_t index = 0;
        // Its connection to the cache, if any, through which it sets listings against stored rows.
        StoredRowsReader* stored = nullptr;
        std::vector<ListedFolder> listed{};   // in listing order
        std::size_t listedEntries = 0;
        std::vector<Job> kept{};
        std::vector<ListedFolder> freed{};   // room for what the writer gives back, freed here

        // Ends the open read of the cache, if any: the writer may wait for every read to end.
        void endRead() const;
        bool handoverDue() const { return listed.size() >= foldersPerHandover || listedEntries >= entriesPerHandover; }
        // Hands what it listed to the writer, waiting for room without a read open.
        void handOver(FolderHandoff& handoff);
    };

    // How a large folder's files go as it is listed: undecided until it is large; in parts;
    // only summed, where its row holds file rows, as a folder unchanged would have them;
    // matched against those rows, its parts holding what differs; or whole. A summed listing
    // whose files differ from the stored ones is listed again matched (matchAgain), or whole
    // where it cannot be (readAgain).
    enum class Parting { undecided, parts, summed, matched, whole, givenUp, matchAgain, readAgain };
    // One listing of a folder, and what a listing again starts from.
    struct Listing {
        Parting parting = Parting::whole;
        std::map<std::string, std::int64_t> storedChildren{};
        std::optional<ListedFolder::Figures> countedBefore{};
        // For a matched listing: the folder's rows, and the writer's rewrites committed before
        // they were read, which its comparisons hold on.
        std::optional<StoredFileTable> storedFiles{};
        std::uint64_t rewritesSeen = 0;
    };

    // Lists the job's folder and keeps it in the reader's hands until the reader hands over
    // what it listed; returns the jobs of its subfolders.
    std::vector<Job> process(const Job& job, Reader& reader);
    // One listing of it; a summed one whose files differ leaves `listing` to be read again,
    // with nothing done.
    std::vector<Job> list(const Job& job, Reader& reader, Listing& listing, const std::function<void()>& beforeWait);
    // The jobs of a folder this resumed scan has synced already, or nothing when it must be
    // read; then `storedChildren` receives the ids its subfolders have in the index.
    // `countedBefore` receives the stored figures of a folder this resumed scan synced
    // before, read again or not: the counters started from them.
    std::optional<std::vector<Job>> takeFromIndex(const Job& job, std::map<std::string, std::int64_t>& storedChildren,
                                                  std::optional<ListedFolder::Figures>& countedBefore);
    // Reads the stored rows of a folder to be matched into `listing`; false where they cannot be.
    bool readStoredFiles(const Job& job, Reader& reader, Listing& listing);

    Parts parts_;
    const ScanPlan& plan_;
    DirectoryWorkQueue& queue_;
    FolderHandoff& handoff_;
    LostFolders& lost_;
    const ReaderConnections& connections_;
};
