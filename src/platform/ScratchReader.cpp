/*
 * readMore first drops the taken bytes. It then reads at least a chunk, or as much as is still
 * kept if that is larger, so a record that does not fit doubles the buffer on each call.
 */
#include "platform/ScratchReader.h"

#include <algorithm>
#include <span>

ScratchReader::ScratchReader(const ScratchSpace& space, std::uint64_t offset, std::uint64_t size, std::size_t chunk)
    : space_(space), offset_(offset), left_(size), chunk_(std::max<std::size_t>(chunk, 1))
{
}

bool ScratchReader::readMore()
{
    if (left_ == 0)
        return false;
    buffer_.erase(0, taken_);
    taken_ = 0;
    // Example: with a chunk of 4096 and 6000 bytes kept, 6000 are read, or fewer if less of the
    // range is left.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, std::max(chunk_, buffer_.size())));
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + want);
    const std::size_t got = space_.read(offset_, std::span(buffer_.data() + kept, want));
    buffer_.resize(kept + got);
    if (got == 0)
        throw ScratchSpace::Unreadable("the scratch space ended before what was stored in it");
    offset_ += got;
    left_ -= got;
    return true;
}
