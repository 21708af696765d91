#pragma once

#include "platform/ScratchSpace.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads a range of a scratch space front to back, a chunk at a time, for records whose length
// shows only as they are read: what a caller has not taken yet stays, and a record longer than
// a chunk is read whole by reading as much again as is left untaken.
class ScratchReader {
public:
    ScratchReader(const ScratchSpace& space, std::uint64_t offset, std::uint64_t size, std::size_t chunk);

    // The bytes read and not taken yet: valid until the next readMore().
    std::string_view unread() const { return std::string_view(buffer_).substr(taken_); }
    // Takes the first `count` unread bytes.
    void take(std::size_t count) { taken_ += count; }
    // Reads on after the unread bytes: false, with nothing read, once the whole range is read.
    // Fails with ScratchSpace::Unreadable, also where the space ends before the range.
    bool readMore();

private:
    const ScratchSpace& space_;
    std::uint64_t offset_;
    std::uint64_t left_;
    std::size_t chunk_;
    std::string buffer_;
    std::size_t taken_ = 0;
};
