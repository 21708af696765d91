/*
 * Tests that FileSystem's folder reads release every descriptor they open, counting the process's
 * open descriptors through /proc/self/fd before and after. The first test throws from the visitor
 * of readDirectory, at the first entry and at the second. The second test reads one folder and
 * then opens items inside its handle with an expected device and inode. It checks which items fail
 * and with what errno, and that no child read keeps a descriptor.
 */
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The iterator's own descriptor is counted alike in every call, so the differences between calls
// stay exact.
std::ptrdiff_t openDescriptors()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

} // namespace

TEST(FileSystemTest, AFolderIsClosedEvenWhenItsVisitorThrows)
{
    TempDir folder;
    folder.write("a.txt", "a");
    folder.write("b.txt", "b");
    const FileSystem& fileSystem = FileSystem::standard();
    const auto before = openDescriptors();
    // Twenty rounds, so that a leak of one descriptor per throw would show as a difference of at
    // least 20.
    for (int round = 0; round < 20; ++round) {
        EXPECT_THROW(fileSystem.readDirectory(folder.path(), [](std::string_view, const FileStatus&) {
            throw std::bad_alloc();
        }),
                     std::bad_alloc);
        int seen = 0;
        EXPECT_THROW(fileSystem.readDirectory(folder.path(), [&](std::string_view, const FileStatus&) {
            // This visitor throws only after it has already returned once, in the middle of the
            // listing.
            if (++seen == 2)
                throw std::runtime_error("second entry");
        }),
                     std::runtime_error);
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FileSystemTest, AFolderIsOpenedInsideItsParentOnlyAsTheItemTheParentListed)
{
    TempDir folder;
    folder.write("top/sub/a.txt", "a");
    folder.write("top/sub/b.txt", "b");
    folder.write("top/plain", "p");
    std::filesystem::create_directory_symlink(folder.file("top/sub"), folder.file("top/link"));
    struct stat sub {};
    ASSERT_EQ(::stat(folder.file("top/sub").c_str(), &sub), 0);

    const FileSystem& fileSystem = FileSystem::standard();
    const auto before = openDescriptors();
    {
        // The top read has no parent, no expected inode and no budget. It only has to succeed and
        // keep a handle, which the reads of the items use as their parent.
        const FolderRead top = fileSystem.readFolder({.parent = nullptr,
                                                      .path = folder.file("top"),
                                                      .followsLink = true,
                                                      .device = 0,
                                                      .inode = 0,
                                                      .budget = nullptr},
                                                     [](auto, auto&) {});
        ASSERT_EQ(top.failure, 0);
        ASSERT_TRUE(top.handle);
        struct Case {
            const char* name;
            std::uint64_t inode;
            int failure;
            int entries;
        };
        // Each case names an item in top together with an expected inode. A wrong inode gives
        // ENOENT. A link or a plain file gives ENOTDIR, even when the link leads to sub.
        const Case cases[] = {
            {.name = "sub", .inode = sub.st_ino, .failure = 0, .entries = 2},
            // another folder moved into its place
            {.name = "sub", .inode = sub.st_ino + 1, .failure = ENOENT, .entries = 0},
            {.name = "link", .inode = sub.st_ino, .failure = ENOTDIR, .entries = 0},   // never followed
            {.name = "plain", .inode = 0, .failure = ENOTDIR, .entries = 0},
            {.name = "missing", .inode = 0, .failure = ENOENT, .entries = 0},
        };
        for (const auto& c : cases) {
            int entries = 0;
            const FolderLocation location{.parent = top.handle,
                                          .path = folder.file("top/") + c.name,
                                          .followsLink = false,
                                          .device = sub.st_dev,
                                          .inode = c.inode,
                                          .budget = nullptr};
            const FolderRead read = fileSystem.readFolder(location, [&](auto, auto&) { ++entries; });
            EXPECT_EQ(read.failure, c.failure) << c.name;
            EXPECT_EQ(entries, c.entries) << c.name;
            // sub holds files only: nothing will be opened inside it, so it is not kept open.
            EXPECT_EQ(read.handle, nullptr) << c.name;
            if (c.failure == 0) {
                ASSERT_TRUE(read.self) << c.name;
                EXPECT_EQ(read.self->inode, sub.st_ino) << c.name;
            }
            // The extra descriptor is the top handle, which is still held in this scope. Each read
            // of an item must have closed whatever it opened.
            EXPECT_EQ(openDescriptors(), before + 1) << c.name;   // top's
        }
    }
    // Leaving the block drops top, which holds the last reference to its handle.
    EXPECT_EQ(openDescriptors(), before);
}
