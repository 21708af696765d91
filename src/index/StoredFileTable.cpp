/*
 * Holds one folder's stored file rows compactly and matches listed files to them. Rows are added
 * in stored order, then seal() groups their positions into buckets by the top bits of each name
 * key. take() first tries the row after the one taken last, and only otherwise searches the name
 * key's bucket. Each row is marked when taken, so it is claimed at most once, and untaken()
 * returns the ids that no file claimed.
 */
#include "index/StoredFileTable.h"

#include "index/FolderDigests.h"

#include <bit>
#include <optional>

std::uint64_t StoredFileTable::nameKey(std::string_view name) const
{
    const std::uint64_t key = FolderDigests::nameKey(seed_, name);
    // The mask keeps only the low bits. At 64 bits or more the full key is used, since shifting by
    // 64 would be undefined.
    return nameKeyBits_ >= 64 ? key : key & ((std::uint64_t{1} << nameKeyBits_) - 1);
}

std::uint64_t StoredFileTable::fileKey(const ScannedFile& file) const { return FolderDigests::fileKey(seed_, file); }

void StoredFileTable::add(std::int64_t id, const ScannedFile& file)
{
    rows_.push_back(Row{.nameKey = nameKey(file.name), .id = id, .fileKey = fileKey(file)});
}

void StoredFileTable::seal()
{
    // Memory is given back only when spare room exceeds an eighth of the rows, for example 1000
    // rows held in room for 1200.
    if (rows_.capacity() > rows_.size() + rows_.size() / 8)
        rows_.shrink_to_fit();
    taken_.assign(rows_.size(), false);
    // About four rows a bucket: a file not found in order is looked for among a few rows. The
    // rows are counted into their buckets in one pass and placed in another, each in order.
    bucketBits_ = static_cast<int>(std::bit_width(rows_.size() / 4));
    bucketStarts_.assign((std::size_t{1} << bucketBits_) + 1, 0);
    for (const Row& row : rows_)
        ++bucketStarts_[bucketOf(row.nameKey) + 1];
    for (std::size_t bucket = 1; bucket < bucketStarts_.size(); ++bucket)
        bucketStarts_[bucket] += bucketStarts_[bucket - 1];
    byBucket_.resize(rows_.size());
    // Each bucket's start moves on by the rows placed in it, up to the next one's start.
    for (std::size_t at = 0; at < rows_.size(); ++at)
        byBucket_[bucketStarts_[bucketOf(rows_[at].nameKey)]++] = static_cast<std::uint32_t>(at);
    // The placing pass left each start at its bucket's end, which is the next bucket's start, so
    // shifting the starts up by one restores them.
    for (std::size_t bucket = bucketStarts_.size() - 1; bucket > 0; --bucket)
        bucketStarts_[bucket] = bucketStarts_[bucket - 1];
    bucketStarts_[0] = 0;
}

std::size_t StoredFileTable::bucketOf(std::uint64_t nameKey) const
{
    // With a single bucket the shift would be by 64, so that case returns bucket 0 directly.
    return bucketBits_ == 0 ? 0 : static_cast<std::size_t>(nameKey >> (64 - bucketBits_));
}

const StoredFileTable::Row* StoredFileTable::takeAt(std::size_t at)
{
    taken_[at] = true;
    next_ = at + 1;
    return &rows_[at];
}

const StoredFileTable::Row* StoredFileTable::take(std::uint64_t nameKey, std::uint64_t fileKey)
{
    if (next_ < rows_.size() && !taken_[next_] && rows_[next_].nameKey == nameKey && rows_[next_].fileKey == fileKey)
        return takeAt(next_);
    const std::size_t bucket = bucketOf(nameKey);
    std::optional<std::size_t> chosen;
    for (std::size_t i = bucketStarts_[bucket]; i < bucketStarts_[bucket + 1]; ++i) {
        const std::uint32_t at = byBucket_[i];
        if (rows_[at].nameKey != nameKey || taken_[at])
            continue;
        // The first untaken row with the name key is the fallback, and a row that also matches the
        // figures key replaces it.
        if (!chosen || rows_[at].fileKey == fileKey)
            chosen = at;
        if (rows_[at].fileKey == fileKey)
            break;
    }
    return chosen ? takeAt(*chosen) : nullptr;
}

std::vector<std::int64_t> StoredFileTable::untaken() const
{
    std::vector<std::int64_t> ids;
    for (std::size_t at = 0; at < rows_.size(); ++at)
        if (!taken_[at])
            ids.push_back(rows_[at].id);
    return ids;
}
