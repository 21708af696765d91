#include "platform/ScratchReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records as their readers store them: an 8-byte length, then that many bytes.
std::string record(const std::string& body)
{
    const std::uint64_t length = body.size();
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + body;
}

// Takes the whole records at the start of `bytes`: the bytes they took.
std::size_t takeRecords(std::string_view bytes, std::vector<std::string>& taken)
{
    std::size_t at = 0;
    std::uint64_t length = 0;
    while (bytes.size() - at >= sizeof length) {
        std::memcpy(&length, bytes.data() + at, sizeof length);
        if (bytes.size() - at - sizeof length < length)
            break;
        taken.emplace_back(bytes.substr(at + sizeof length, length));
        at += sizeof length + length;
    }
    return at;
}

// Every record of the range, read as the scan reads its spilled records.
std::vector<std::string> readRecords(const ScratchSpace& space, std::uint64_t offset, std::uint64_t size,
                                     std::size_t chunk)
{
    std::vector<std::string> taken;
    ScratchReader reader(space, offset, size, chunk);
    while (reader.readMore())
        reader.take(takeRecords(reader.unread(), taken));
    EXPECT_TRUE(reader.unread().empty());
    return taken;
}

} // namespace

// Records short and much longer than a chunk, split across chunk ends, read whole and in
// order from a space kept in a file and from one kept in memory, and from a range that
// starts after the first record.
TEST(ScratchReader, ReadsEveryRecordWholeWhateverItsLengthAgainstTheChunk)
{
    std::vector<std::string> bodies;
    for (int i = 0; i < 60; ++i)
        bodies.emplace_back(i % 7 == 3 ? 5'000 + i : 10 + 13 * i, static_cast<char>('a' + i % 26));
    const TempDir folder;
    for (const std::string& where : {folder.path(), std::string()}) {
        ScratchSpace space(where);
        std::vector<std::uint64_t> starts;
        for (const auto& body : bodies)
            starts.push_back(space.append(record(body)));
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{64}, std::size_t{1'000}, std::size_t{1} << 20})
            EXPECT_EQ(readRecords(space, 0, space.size(), chunk), bodies) << where << " " << chunk;
        const std::vector<std::string> rest(bodies.begin() + 1, bodies.end());
        EXPECT_EQ(readRecords(space, starts[1], space.size() - starts[1], 100), rest) << where;
    }
}

// A range that goes past what the space holds is a fault of the stored bytes, not an end.
TEST(ScratchReader, FailsWhereTheSpaceEndsBeforeTheRange)
{
    ScratchSpace space("");
    space.append(record("only"));
    ScratchReader reader(space, 0, space.size() + 10, 4);
    EXPECT_THROW(
        {
            while (reader.readMore()) {
            }
        },
        ScratchSpace::Unreadable);
}
