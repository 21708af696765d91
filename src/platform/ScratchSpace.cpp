#include "platform/ScratchSpace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

ScratchSpace::ScratchSpace(std::string folder) : folder_(std::move(folder)), fileRefused_(folder_.empty()) {}

std::uint64_t ScratchSpace::append(std::string_view bytes)
{
    const std::uint64_t start = size();
    if (!fileRefused_ && !file_)
        file_ = ScratchFile::create(folder_);
    // Once the file refused bytes, all that comes after stays here, so the two parts stay in order.
    if (!fileRefused_ && file_ && file_->append(bytes))
        return start;
    fileRefused_ = true;
    memory_.append(bytes);
    return start;
}

std::size_t ScratchSpace::read(std::uint64_t offset, std::span<char> buffer) const
{
    const std::uint64_t inFile = fileSize();
    if (offset >= inFile) {
        const std::uint64_t at = offset - inFile;
        if (at >= memory_.size())
            return 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), memory_.size() - at));
        std::memcpy(buffer.data(), memory_.data() + at, count);
        return count;
    }
    // Only what went in whole: a write that failed may have left bytes past the end.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), inFile - offset));
    const auto got = file_->read(offset, buffer.first(want));
    if (!got || *got == 0)
        throw Unreadable(std::string("the scratch file could not be read back: ") +
                         (got ? "it ended early" : std::strerror(errno)));
    return *got;
}

void ScratchSpace::clear()
{
    file_.reset();
    fileRefused_ = folder_.empty();
    std::string().swap(memory_);
}
