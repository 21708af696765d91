/*
 * Checks that ScratchFile keeps appended bytes in a file that has no name in its folder, gives
 * them back from any offset, and stays one open file when moved. create takes a folder and gives
 * nullopt, with errno set, when the file cannot be made there.
 */
#include "platform/ScratchFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// What goes in comes back from any offset, and no other program sees the file in its folder.
TEST(ScratchFile, GivesBackWhatWentInAndLeavesNoNameBehind)
{
    const TempDir folder;
    std::optional<ScratchFile> file = ScratchFile::create(folder.path());
    ASSERT_TRUE(file);
    // Right after creation the folder is empty, so the file never shows a name there.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

    std::string written;
    // 100 parts of 1000 to 1099 bytes each, 104950 bytes in all, with the letter changing per part
    // so misplaced offsets show.
    for (int part = 0; part < 100; ++part) {
        const std::string bytes(1000 + part, static_cast<char>('a' + part % 26));
        ASSERT_TRUE(file->append(bytes));
        written += bytes;
    }
    EXPECT_EQ(file->size(), written.size());
    std::vector<char> buffer(4096);
    // From 10 bytes before the end, read returns min(4096, 10) = 10, the bytes left, not the
    // buffer size.
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1234}, written.size() - 10}) {
        const auto got = file->read(offset, buffer);
        ASSERT_TRUE(got);
        const std::size_t expected = std::min(buffer.size(), written.size() - offset);
        ASSERT_EQ(*got, expected) << offset;
        EXPECT_EQ(std::string(buffer.data(), *got), written.substr(offset, expected)) << offset;
    }
    // Reading at the end gives 0 bytes, which is success and not nullopt.
    EXPECT_EQ(file->read(written.size(), buffer), std::optional<std::size_t>(0));

    // Moved, it is still one file, closed once.
    ScratchFile moved = std::move(*file);
    // Destroying the moved-from object must leave the moved one usable, as the reads that follow
    // expect.
    file.reset();
    EXPECT_EQ(moved.size(), written.size());
    // A 5-byte span limits the read to 5 bytes.
    EXPECT_EQ(moved.read(0, std::span(buffer).first(5)), std::optional<std::size_t>(5));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ScratchFile, IsNotMadeWhereTheFolderIsMissing)
{
    const TempDir folder;
    errno = 0;
    // A missing folder gives no file and a nonzero errno.
    EXPECT_FALSE(ScratchFile::create(folder.file("missing")));
    EXPECT_NE(errno, 0);
}

} // namespace
