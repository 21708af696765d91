#pragma once

#include "platform/ScratchFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// Room for what a process would rather not keep in memory: the bytes appended go to a scratch
// file in a folder of the caller's choosing while one can be made and written there, and to
// memory from the first time one cannot (a full disk, a missing folder, no folder given).
class ScratchSpace {
public:
    // The scratch file could not be read back, or what was read back is not what was written.
    struct Unreadable : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // `folder`: where the scratch file goes; empty keeps everything in memory.
    explicit ScratchSpace(std::string folder);

    // Adds the bytes at the end: where they start.
    std::uint64_t append(std::string_view bytes);
    std::uint64_t size() const { return fileSize() + memory_.size(); }
    // Reads into `buffer` from `offset`: the bytes read, fewer only past the end or where the
    // file's part ends. Fails with Unreadable.
    std::size_t read(std::uint64_t offset, std::span<char> buffer) const;
    // Forgets everything.
    void clear();

private:
    std::uint64_t fileSize() const { return file_ ? file_->size() : 0; }

    std::string folder_;
    std::optional<ScratchFile> file_;
    bool fileRefused_ = false;
    std::string memory_;   // after the file's part
};
