#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A file of the process's own for what it cannot keep in memory, in a folder of the caller's
// choosing: no other program can find it by name, and it is freed when closed, however the
// process ends.
class ScratchFile {
public:
    // Absent, with errno set, where no such file can be made in `folder`.
    static std::optional<ScratchFile> create(const std::string& folder);

    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // Adds the bytes at the end; false, with errno set and the file as it was, where not all
    // of them went in.
    bool append(std::string_view bytes);
    // Reads into `buffer` from `offset`: the bytes read, 0 at the end, absent with errno set.
    std::optional<std::size_t> read(std::uint64_t offset, std::span<char> buffer) const;
    std::uint64_t size() const { return size_; }

private:
    explicit ScratchFile(int fd) : fd_(fd) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
};
