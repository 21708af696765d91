/*
 * Stores folders waiting for their links as records, each a length followed by its encoded fields,
 * and gives them back in the order they were added. add() encodes a folder through code(), which
 * lists the fields once for both Encoder and Decoder, so writing and reading follow one layout.
 * Records gather in memory and move to the scratch space each time they reach memoryBudget.
 * takeEach() decodes the spilled records first, then those still in memory, and clears both on
 * success or failure. A short or overlong record throws ScratchSpace::Unreadable.
 */
#include "scanning/FoldersWaitingForLinks.h"

#include "platform/ScratchReader.h"

#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr const char* damaged = "a folder waiting for its links was stored damaged";

class Encoder {
public:
    explicit Encoder(std::string& out) : out_(out) {}

    // Appends the value's bytes as they lie in memory, so a record reads back correctly only where
    // the types have the same layout and byte order.
    template <class T>
        requires std::is_trivially_copyable_v<T>
    void operator()(const T& value)
    {
        out_.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // A string is its length as eight bytes, then its bytes: "abc" takes 8 + 3 = 11 bytes.
    void operator()(const std::string& text)
    {
        (*this)(static_cast<std::uint64_t>(text.size()));
        out_.append(text);
    }
    // A presence flag, then the value only where there is one.
    template <class T>
    void operator()(const std::optional<T>& value)
    {
        (*this)(value.has_value());
        if (value)
            (*this)(*value);
    }
    // The item count goes first, so the decoder can size the vector before reading the items.
    template <class T, class Each>
    void list(const std::vector<T>& items, Each&& each)
    {
        (*this)(static_cast<std::uint64_t>(items.size()));
        for (const T& item : items)
            each(item);
    }
    template <class T, class Each>
    void optional(const std::optional<T>& value, Each&& each)
    {
        (*this)(value.has_value());
        if (value)
            each(*value);
    }

private:
    std::string& out_;
};

class Decoder {
public:
    explicit Decoder(std::string_view in) : in_(in) {}

    template <class T>
        requires std::is_trivially_copyable_v<T>
    void operator()(T& value)
    {
        // take() throws before memcpy could read past the end of the record.
        std::memcpy(&value, take(sizeof value).data(), sizeof value);
    }
    void operator()(std::string& text)
    {
        std::uint64_t size = 0;
        (*this)(size);
        text.assign(take(size));
    }
    template <class T>
    void operator()(std::optional<T>& value)
    {
        bool present = false;
        (*this)(present);
        // Reset first, so an absent flag leaves nothing of an earlier value and a present one
        // starts from a default value.
        value.reset();
        if (present)
            (*this)(value.emplace());
    }
    template <class T, class Each>
    void list(std::vector<T>& items, Each&& each)
    {
        std::uint64_t count = 0;
        (*this)(count);
        // Each item takes a byte at least: a damaged count cannot ask for more room than is left.
        if (count > in_.size())
            throw ScratchSpace::Unreadable(damaged);
        items.resize(static_cast<std::size_t>(count));
        for (T& item : items)
            each(item);
    }
    template <class T, class Each>
    void optional(std::optional<T>& value, Each&& each)
    {
        bool present = false;
        (*this)(present);
        value.reset();
        if (present)
            each(value.emplace());
    }
    bool done() const { return in_.empty(); }

private:
    // Every read passes through here, so a damaged length throws instead of reading beyond the
    // record.
    std::string_view take(std::uint64_t size)
    {
        if (size > in_.size())
            throw ScratchSpace::Unreadable(damaged);
        const std::string_view taken = in_.substr(0, size);
        in_.remove_prefix(size);
        return taken;
    }

    std::string_view in_;
};

// What the sync after the walk reads of a folder, in one order for encoding and decoding.
template <class Coder, class Folder>
void code(Coder& coder, Folder& folder)
{
    // Adding, removing or moving a field changes both encoding and decoding at once.
    auto& snapshot = folder.snapshot;
    coder(snapshot.path);
    coder(snapshot.name);
    coder(snapshot.parentID);
    coder(snapshot.folderID);
    coder(snapshot.depth);
    coder(snapshot.modified);
    coder(snapshot.isRestricted);
    coder(snapshot.category);
    coder(snapshot.isNewRow);
    coder(snapshot.holdsNoFiles);
    coder.list(snapshot.files, [&](auto& file) {
        coder(file.name);
        coder(file.fileExtension);
        coder(file.size);
        coder(file.allocatedSize);
        coder(file.countedAllocatedSize);
        coder(file.modified);
        coder(file.created);
        coder(file.accessed);
        coder(file.flags);
        coder(file.inode);
        coder(file.category);
    });
    coder.list(snapshot.subdirectories, [&](auto& subfolder) {
        coder(subfolder.name);
        coder(subfolder.modified);
    });
    coder(folder.countedBytes);
    coder.list(folder.links, [&](auto& link) { coder(link); });
    coder(folder.digestKnown);
    coder(folder.parted);
    coder(folder.countedBefore);
    coder(folder.lostBatchesBeforeParts);
    coder(folder.rewritesBeforeParts);
    coder(folder.partsWritten.newFiles);
    coder(folder.partsWritten.changedFiles);
    coder(folder.partsWritten.deletedFiles);
    coder(folder.firstLink);
    coder.optional(folder.known, [&](auto& known) {
        auto& row = known.row;
        coder(row.id);
        coder(row.parentID);
        coder(row.name);
        coder(row.path);
        coder(row.depth);
        coder(row.modified);
        coder(row.restricted);
        coder(row.category);
        coder(row.directAlloc);
        coder(row.directSize);
        coder(row.directFiles);
        coder(row.directDirs);
        coder(row.digest);
        coder(known.rewritesSeen);
    });
}

ListedFolder decode(std::string_view record)
{
    Decoder in(record);
    ListedFolder folder;
    code(in, folder);
    // Bytes left over mean the layout read does not match the one written.
    if (!in.done())
        throw ScratchSpace::Unreadable(damaged);
    return folder;
}

// Calls `each` on every whole record at the start of `bytes`: the length of what they took.
std::size_t takeRecords(std::string_view bytes, const std::function<void(ListedFolder&)>& each)
{
    std::size_t at = 0;
    for (;;) {
        std::uint64_t size = 0;
        // The checks subtract from what is left rather than add to `at`, so a damaged size near
        // 2^64 cannot overflow. A record cut off at the end stops the loop. For example, 20 bytes
        // holding one 10-byte record: 8 + 10 = 18 are taken and 2 are left for the caller.
        if (bytes.size() - at < sizeof size)
            return at;
        std::memcpy(&size, bytes.data() + at, sizeof size);
        if (bytes.size() - at - sizeof size < size)
            return at;
        ListedFolder folder = decode(bytes.substr(at + sizeof size, size));
        each(folder);
        at += sizeof size + size;
    }
}

} // namespace

FoldersWaitingForLinks::FoldersWaitingForLinks(std::string scratchFolder) : spilled_(std::move(scratchFolder)) {}

void FoldersWaitingForLinks::add(const ListedFolder& folder)
{
    // The length goes in as a zero placeholder and is filled in once the record is encoded: a
    // folder encoded in 500 bytes gets 500 written at `start`.
    const std::size_t start = held_.size();
    std::uint64_t size = 0;
    try {
        held_.append(sizeof size, '\0');
        Encoder out(held_);
        code(out, folder);
    } catch (...) {
        held_.resize(start);   // no record in part
        throw;
    }
    size = held_.size() - start - sizeof size;
    std::memcpy(held_.data() + start, &size, sizeof size);
    ++count_;
    // Once the buffer holds a mebibyte or more, it moves to the scratch space as one batch and
    // starts again empty.
    if (held_.size() >= memoryBudget) {
        spilled_.append(held_);
        held_.clear();
    }
}

void FoldersWaitingForLinks::takeEach(const std::function<void(ListedFolder&)>& each)
{
    try {
        // Spilled bytes are read in pieces of at most memoryBudget; only whole records at the
        // front of what is unread are taken, and the rest waits for the next read.
        ScratchReader bytes(spilled_, 0, spilled_.size(), memoryBudget);
        while (bytes.readMore())
            bytes.take(takeRecords(bytes.unread(), each));
        // Bytes still unread after the last read, or a cut-off record in memory, mean the stored
        // records are damaged.
        if (!bytes.unread().empty() || takeRecords(held_, each) != held_.size())
            throw ScratchSpace::Unreadable(damaged);
    } catch (...) {
        clear();
        throw;
    }
    clear();
}

void FoldersWaitingForLinks::clear()
{
    spilled_.clear();
    // Swapping with an empty string releases the buffer's memory, which clear() would keep.
    std::string().swap(held_);
    count_ = 0;
}
