/*
 * Chooses, for each multiply linked file, the one link that carries its bytes, by sorting on disk.
 * note() appends each link as a binary record to run_. Once run_ reaches runBytes_, endRun() sorts
 * the run by device, inode and path, appends it to the scratch space sorted_, and records its
 * offset and size in runs_. choose() closes the last run and merges groups of at most mergeFanIn_
 * runs until few enough remain. It then merges those once and sets the bit of each file's first
 * link. choose() comes after every note(), and clear() forgets everything.
 */
#include "scanning/LinkCarriers.h"

#include "platform/ScratchReader.h"

#include <algorithm>
#include <cstring>
#include <queue>
#include <utility>

namespace {

// A link as a record: its file's device and inode, its number, its path's length, its path.
constexpr std::size_t headerSize = 3 * sizeof(std::uint64_t) + sizeof(std::uint32_t);

// A decoded record: path and record are views into the bytes it was read from, so a Link stays
// usable only while those bytes are unchanged.
struct Link {
    LinkCarriers::Key key{};
    std::uint64_t number = 0;
    std::string_view path{};
    std::string_view record{};   // the whole record, path included
};

// The record at the start of `bytes`, absent where it is not whole there.
std::optional<Link> linkAt(std::string_view bytes)
{
    // A record may straddle the end of a chunk, so a short tail is reported as absent rather than
    // damaged, and the caller decides by reading more.
    if (bytes.size() < headerSize)
        return std::nullopt;
    Link link;
    std::uint32_t length = 0;
    std::memcpy(&link.key.device, bytes.data(), 8);
    std::memcpy(&link.key.inode, bytes.data() + 8, 8);
    std::memcpy(&link.number, bytes.data() + 16, 8);
    std::memcpy(&length, bytes.data() + 24, 4);
    // Comparing the bytes left against the length keeps a large length from overflowing a sum;
    // with 40 bytes and a 10-byte path the record needs 28 + 10 = 38 bytes and is whole.
    if (bytes.size() - headerSize < length)
        return std::nullopt;
    link.path = bytes.substr(headerSize, length);
    link.record = bytes.substr(0, headerSize + length);
    return link;
}

bool before(const LinkCarriers::Key& leftKey, std::string_view leftPath, const LinkCarriers::Key& rightKey,
            std::string_view rightPath)
{
    // Orders by device, then inode, then path bytewise, so all links of one file lie together with
    // the smallest path first.
    return leftKey != rightKey ? leftKey < rightKey : leftPath < rightPath;
}

// Reads one sorted run record by record, a chunk at a time.
class RunReader {
public:
    static constexpr std::size_t chunk = std::size_t{16} << 10;

    RunReader(const ScratchSpace& space, std::uint64_t offset, std::uint64_t size) : bytes_(space, offset, size, chunk)
    {
    }

    // The next link, absent at the end of the run; valid until the next call. Fails with
    // ScratchSpace::Unreadable.
    const Link* next()
    {
        // Drops the record handed out last (zero bytes on the first call) before decoding the
        // next, which is why the previous Link's views end here.
        bytes_.take(current_.record.size());
        current_ = {};
        std::optional<Link> link = linkAt(bytes_.unread());
        // A record cut by the chunk end is tried again after each read until it is whole or
        // nothing more can be read.
        while (!link && bytes_.readMore())
            link = linkAt(bytes_.unread());
        if (!link) {
            // Bytes left over that never form a whole record mean the stored run does not decode.
            if (!bytes_.unread().empty())
                throw ScratchSpace::Unreadable("a run of links was stored damaged");
            return nullptr;
        }
        current_ = *link;
        return &current_;
    }

private:
    ScratchReader bytes_;
    Link current_{};
};

} // namespace

LinkCarriers::LinkCarriers(std::string scratchFolder, std::size_t runBytes, std::size_t mergeFanIn)
    : scratchFolder_(std::move(scratchFolder)), runBytes_(runBytes), mergeFanIn_(std::max<std::size_t>(mergeFanIn, 2)),
      sorted_(scratchFolder_)
{
}

void LinkCarriers::note(Key key, std::string_view path)
{
    const auto length = static_cast<std::uint32_t>(path.size());
    const std::size_t start = run_.size();
    run_.resize(start + headerSize);
    std::memcpy(run_.data() + start, &key.device, 8);
    std::memcpy(run_.data() + start + 8, &key.inode, 8);
    // The record's number is the count of links noted before it, which choose() later uses as its
    // bit index.
    std::memcpy(run_.data() + start + 16, &noted_, 8);
    std::memcpy(run_.data() + start + 24, &length, 4);
    run_.append(path);
    ++noted_;
    // A run closes only once it reaches runBytes_, so it can exceed that size by the last record.
    if (run_.size() >= runBytes_)
        endRun();
}

void LinkCarriers::endRun()
{
    // Nothing noted since the last run leaves no empty run behind.
    if (run_.empty())
        return;
    std::vector<Link> links;
    for (std::string_view rest = run_; !rest.empty();) {
        // run_ holds only whole records written by note(), so each decode here finds one.
        const Link link = *linkAt(rest);
        links.push_back(link);
        rest.remove_prefix(link.record.size());
    }
    std::sort(links.begin(), links.end(),
              [](const Link& left, const Link& right) { return before(left.key, left.path, right.key, right.path); });
    std::string sorted;
    sorted.reserve(run_.size());
    for (const Link& link : links)
        sorted.append(link.record);
    run_.clear();
    // The run's offset is where sorted_ placed it, and its size is the length of the sorted bytes.
    runs_.push_back(Run{.offset = sorted_.append(sorted), .size = sorted.size()});
}

template <class Each>
void LinkCarriers::mergeFirstLinks(const ScratchSpace& space, std::span<const Run> runs, Each&& each)
{
    std::vector<RunReader> readers;
    readers.reserve(runs.size());
    for (const Run& run : runs)
        readers.emplace_back(space, run.offset, run.size);
    // priority_queue keeps its greatest element on top, so comparing in reverse puts the smallest
    // link of all readers on top.
    const auto later = [&](const std::pair<const Link*, std::size_t>& left,
                           const std::pair<const Link*, std::size_t>& right) {
        return before(right.first->key, right.first->path, left.first->key, left.first->path);
    };
    std::priority_queue<std::pair<const Link*, std::size_t>, std::vector<std::pair<const Link*, std::size_t>>,
                        decltype(later)>
        heads(later);
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (const Link* link = readers[i].next())
            heads.emplace(link, i);
    std::optional<Key> last;
    while (!heads.empty()) {
        const auto [link, reader] = heads.top();
        heads.pop();
        // Each run is sorted and the heap yields links in overall order, so the first link seen
        // with a new key has that file's smallest path, and its later links are skipped.
        if (last != link->key) {
            last = link->key;
            each(*link);
        }
        // Only the reader whose link was taken moves on, so every Link pointer in the heap stays
        // valid.
        if (const Link* next = readers[reader].next())
            heads.emplace(next, reader);
    }
}

void LinkCarriers::choose()
{
    endRun();
    // Too many runs to read side by side are merged a group at a time into runs of the groups'
    // first links, which the choice below takes as it would have from the whole group.
    while (runs_.size() > mergeFanIn_) {
        ScratchSpace merged(scratchFolder_);
        std::vector<Run> mergedRuns;
        std::string pending;
        // With 130 runs and a fan-in of 64, the groups hold 64, 64 and 2 runs and become 3 runs,
        // and the loop then stops.
        for (std::size_t first = 0; first < runs_.size(); first += mergeFanIn_) {
            const std::uint64_t start = merged.size();
            const std::size_t count = std::min(mergeFanIn_, runs_.size() - first);
            mergeFirstLinks(sorted_, std::span<const Run>(runs_).subspan(first, count), [&](const Link& link) {
                pending.append(link.record);
                // Output is flushed a chunk at a time, so one group's output is never held whole
                // in memory.
                if (pending.size() >= RunReader::chunk) {
                    merged.append(pending);
                    pending.clear();
                }
            });
            merged.append(pending);
            pending.clear();
            // Each group becomes one run, whose size is what merged grew by while it was written.
            mergedRuns.push_back(Run{.offset = start, .size = merged.size() - start});
        }
        sorted_ = std::move(merged);
        runs_ = std::move(mergedRuns);
    }
    // The first link of each file in order of file and path carries it.
    carriers_.assign((noted_ + 63) / 64, 0);
    mergeFirstLinks(sorted_, runs_, [&](const Link& link) {
        if (link.number < noted_)
            carriers_[link.number / 64] |= std::uint64_t{1} << (link.number % 64);
    });
}

void LinkCarriers::clear()
{
    // Swapping with an empty string also releases run_'s capacity, which clear() on the string
    // would keep.
    std::string().swap(run_);
    sorted_.clear();
    runs_.clear();
    noted_ = 0;
    carriers_.clear();
}
