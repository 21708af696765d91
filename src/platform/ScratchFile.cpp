/*
 * Owns one descriptor to a file with no name, and size_ counts only the bytes committed by whole
 * appends. Moves hand the descriptor over and leave -1 behind, so only one object ever closes it.
 * Positioned reads and writes leave the shared file offset unused.
 */
#include "platform/ScratchFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

std::optional<ScratchFile> ScratchFile::create(const std::string& folder)
{
    // O_TMPFILE makes a file in the folder's file system that never has a name; mode 0600.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, gone from the folder at once.
        std::string name = folder + "/.scratch-XXXXXX";
        // mkostemp replaces the Xs in place, so name holds the real path to unlink.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        return std::nullopt;
    return ScratchFile(fd);
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0))
{
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ScratchFile::~ScratchFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Loops over short writes and retries EINTR. A zero-byte write counts as ENOSPC. On failure size_
// goes back to start, so bytes written past it lie beyond the committed size.
bool ScratchFile::append(std::string_view bytes)
{
    // All or nothing: what a failed call wrote is not part of the file.
    const std::uint64_t start = size_;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            size_ = start;
            return false;
        }
        size_ += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Retries only EINTR; a short count is returned as it is.
std::optional<std::size_t> ScratchFile::read(std::uint64_t offset, std::span<char> buffer) const
{
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}
