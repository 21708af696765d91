#pragma once

#include "index/ScanRecords.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The file rows one folder had in the cache, in under 30 bytes a row, for a folder too large to
// hold its listing or its rows whole: each row's id, a key of its name and a key of its name with
// the figures a sync compares (FolderDigests::fileKey), under the cache's digest seed. Listed
// files take rows by the key of their name, each row at most once (see
// FolderComparison::matchFiles). Two names may share a key: a file that takes a row of another
// name is told by that row's figures key, and rewritten under its own name.
//
// A folder lists its files in the order their rows were stored, but for those added since, so
// a file is looked for first at the row after the one taken last, read in order; only a file
// not found there is looked up by its name key.
class StoredFileTable {
public:
    struct Row {
        std::uint64_t nameKey = 0;
        std::int64_t id = 0;
        std::uint64_t fileKey = 0;
    };

    // Keys of names narrowed to `nameKeyBits` bits make names meet under one key, as tests want.
    StoredFileTable(std::int64_t folderID, std::uint64_t seed, int nameKeyBits = 64)
        : folderID_(folderID), seed_(seed), nameKeyBits_(nameKeyBits)
    {
    }

    std::int64_t folderID() const { return folderID_; }
    std::size_t size() const { return rows_.size(); }

    std::uint64_t nameKey(std::string_view name) const;
    std::uint64_t fileKey(const ScannedFile& file) const;

    // Filling: room for `rows`, then each row as a listing would hold it, then seal() once.
    void reserve(std::size_t rows) { rows_.reserve(rows); }
    void add(std::int64_t id, const ScannedFile& file);
    void seal();

    // Takes a row not taken yet under a file's name key, one with the file's figures key where
    // there is one, so that names that repeat keep their rows; null when there is none.
    const Row* take(std::uint64_t nameKey, std::uint64_t fileKey);
    // The ids of the rows no file took, in no particular order.
    std::vector<std::int64_t> untaken() const;

private:
    std::size_t bucketOf(std::uint64_t nameKey) const;
    const Row* takeAt(std::size_t at);

    std::int64_t folderID_;
    std::uint64_t seed_;
    int nameKeyBits_;
    std::vector<Row> rows_;   // as stored
    std::vector<bool> taken_;
    std::size_t next_ = 0;    // after the row taken last
    // The positions of the rows by bucket of their name keys (its top bits), in stored order
    // within each, and where each bucket begins there, and its end.
    std::vector<std::uint32_t> byBucket_;
    int bucketBits_ = 0;
    std::vector<std::uint32_t> bucketStarts_;
};
