/*
 * Tests FolderHandle's handles of nested folders. Under a DescriptorBudget they close descriptors
 * and open them again on use, starting from the nearest ancestor that is still open, and they
 * refuse to reopen when a folder on the way was replaced. It also checks openPath on paths longer
 * than PATH_MAX, DescriptorLimit's arithmetic, and stepsUpTo, which counts the parents up to a
 * folder given by device and inode. The helpers build a chain top/l1/.../lN on disk and read each
 * level inside the handle of the level above.
 */
#include "platform/DescriptorBudget.h"
#include "platform/DescriptorLimit.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::ptrdiff_t openDescriptors()
{
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// The inode of an open descriptor, used to check which folder a handle really reached.
std::uint64_t inodeOf(int descriptor)
{
    struct stat info {};
    EXPECT_EQ(::fstat(descriptor, &info), 0);
    return info.st_ino;
}

// lstat, so that a link is reported as itself and not as its target.
std::uint64_t inodeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_ino;
}

// The handles of a chain of folders top/l1/.../l<depth>, each opened inside the one above.
std::vector<std::shared_ptr<const FolderHandle>> openChain(const std::string& top, int depth,
                                                           std::shared_ptr<DescriptorBudget> budget)
{
    const FileSystem& fileSystem = FileSystem::standard();
    std::vector<std::shared_ptr<const FolderHandle>> chain;
    // Only the top read is given the budget. The test below expects that budget to cover the whole
    // chain.
    FolderRead read = fileSystem.readFolder(
        {.parent = nullptr, .path = top, .followsLink = false, .device = 0, .inode = 0, .budget = budget},
        [](auto, auto&) {});
    EXPECT_EQ(read.failure, 0);
    chain.push_back(read.handle);
    std::string path = top;
    for (int level = 1; level <= depth; ++level) {
        path += "/l" + std::to_string(level);
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        // The device and inode come from the lstat just above, so each read is checked against the
        // folder that is there now.
        read = fileSystem.readFolder({.parent = chain.back(),
                                      .path = path,
                                      .followsLink = false,
                                      .device = info.st_dev,
                                      .inode = info.st_ino,
                                      .budget = nullptr},
                                     [](auto, auto&) {});
        EXPECT_EQ(read.failure, 0) << path;
        chain.push_back(read.handle);
    }
    return chain;
}

// Makes the folders top/l1/.../l<depth>/below; returns the paths of all but below, top first.
std::vector<std::string> makeChain(const std::string& top, int depth)
{
    std::vector<std::string> paths{top};
    for (int level = 1; level <= depth; ++level)
        paths.push_back(paths.back() + "/l" + std::to_string(level));
    // The last one holds a folder too, so that every one of them is kept open by its read.
    fs::create_directories(paths.back() + "/below");
    return paths;
}

} // namespace

TEST(FolderHandle, ABudgetKeepsFewOpenAndEveryHandleStillReachesItsFolder)
{
    TempDir dir;
    const std::vector<std::string> paths = makeChain(dir.file("top"), 6);
    const auto before = openDescriptors();
    {
        // A budget of 2 for seven handles: top and l1 through l6.
        const auto budget = std::make_shared<DescriptorBudget>(2);
        const auto chain = openChain(paths[0], 6, budget);
        EXPECT_EQ(budget->openCount(), 2u);
        EXPECT_EQ(openDescriptors(), before + 2);
        // In any order of use, each is opened again where needed, from its nearest open ancestor.
        for (const std::size_t level : {0u, 6u, 3u, 5u, 1u, 4u, 2u, 6u}) {
            // The descriptor stays open while the Use exists.
            const FolderHandle::Use use(*chain[level]);
            ASSERT_GE(use.descriptor(), 0) << level;
            EXPECT_EQ(inodeOf(use.descriptor()), inodeOf(paths[level])) << level;
            EXPECT_LE(budget->openCount(), 2u) << level;
        }
        EXPECT_LE(budget->peakOpenCount(), 2u);
        // shed closes every descriptor the budget counts. Level 4 must still open afterwards, with
        // nothing of the chain left open.
        budget->shed();
        EXPECT_EQ(budget->openCount(), 0u);
        EXPECT_EQ(openDescriptors(), before);
        {
            const FolderHandle::Use use(*chain[4]);
            EXPECT_EQ(inodeOf(use.descriptor()), inodeOf(paths[4]));
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FolderHandle, AFolderReplacedOnTheWayIsNotReopened)
{
    struct Case {
        const char* what;
        int replaced;   // level renamed away and made anew
        bool asLink;    // the new item is a link to the old folder
        int failure;
    };
    const Case cases[] = {
        {.what = "the folder itself replaced", .replaced = 3, .asLink = false, .failure = ENOENT},
        {.what = "an ancestor replaced", .replaced = 1, .asLink = false, .failure = ENOENT},
        {.what = "an ancestor swapped for a link to it", .replaced = 2, .asLink = true, .failure = ENOTDIR},
        {.what = "the starting folder replaced", .replaced = 0, .asLink = false, .failure = ENOENT},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::vector<std::string> paths = makeChain(dir.file("top"), 3);
        // A budget of 1 followed by shed, so that using chain[3] must reopen each level by name
        // from the start.
        const auto budget = std::make_shared<DescriptorBudget>(1);
        const auto chain = openChain(paths[0], 3, budget);
        budget->shed();
        const std::string& moved = paths[static_cast<std::size_t>(c.replaced)];
        // After the rename there are two setups. With asLink, a link stands at the old name.
        // Otherwise create_directories(paths.back()) remakes the chain's missing path with new
        // folders of other inodes; with replaced = 0 that includes top itself.
        fs::rename(moved, moved + "-old");
        if (c.asLink)
            fs::create_directory_symlink(moved + "-old", moved);
        else
            fs::create_directories(paths.back());   // the same names, other folders
        const FolderHandle::Use use(*chain[3]);
        // The expected failure is ENOENT when a new folder has another inode, and ENOTDIR when a
        // link is found where a folder was.
        EXPECT_EQ(use.descriptor(), -1) << c.what;
        EXPECT_EQ(use.failure(), c.failure) << c.what;
    }
}

// Past the path length limit a folder is opened a component at a time, and only the last
// component, when asked, may be a link that is followed.
TEST(FolderHandle, APathPastTheLengthLimitIsOpenedAComponentAtATime)
{
    TempDir dir;
    // 120 levels of 40-character names add 120 × 41 = 4920 bytes to the temporary path, which is
    // past PATH_MAX.
    const std::string level(40, 'd');
    std::string deep = dir.path();
    // The chain is built with mkdirat and openat relative to the previous level, because the full
    // path soon becomes too long to pass to open.
    int folder = ::open(deep.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(::mkdirat(folder, level.c_str(), 0755), 0);
        const int next = ::openat(folder, level.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        deep += "/" + level;
    }
    ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
    ASSERT_EQ(::mkdirat(folder, "end", 0755), 0);
    // "link" leads to end, and "up" leads back to the same folder, so "up/end" reaches end only
    // through a link in the middle.
    ASSERT_EQ(::symlinkat("end", folder, "link"), 0);
    ASSERT_EQ(::symlinkat(".", folder, "up"), 0);
    struct stat end {};
    ASSERT_EQ(::fstatat(folder, "end", &end, 0), 0);
    ::close(folder);

    struct Case { std::string path; bool followsLink; bool opens; };
    // Doubled and trailing slashes are expected to open. A link opens only with followsLink. A
    // link before the last component fails even when links are followed, and a missing item fails.
    const Case cases[] = {
        {.path = deep + "/end", .followsLink = false, .opens = true},
        {.path = deep + "//end/", .followsLink = false, .opens = true},
        {.path = deep + "/link", .followsLink = false, .opens = false},
        {.path = deep + "/link", .followsLink = true, .opens = true},
        {.path = deep + "/link/", .followsLink = true, .opens = true},
        {.path = deep + "/up/end", .followsLink = true, .opens = false},   // a link on the way
        {.path = deep + "/missing", .followsLink = true, .opens = false},
    };
    for (const auto& c : cases) {
        const int descriptor = FolderHandle::openPath(c.path, c.followsLink);
        EXPECT_EQ(descriptor >= 0, c.opens) << c.path.substr(deep.size()) << " follows " << c.followsLink;
        if (descriptor < 0)
            continue;
        // Every path that opens must reach end itself.
        EXPECT_EQ(inodeOf(descriptor), end.st_ino) << c.path.substr(deep.size());
        ::close(descriptor);
    }
}

TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardLimit)
{
    // The soft limit is lowered to 256 for the checks, and the saved limits are set back at the
    // end.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(DescriptorLimit::current(), 256u);
    // The three expectations fit the current limit divided by the first argument and kept between
    // the second and third: 256 / 4 = 64; 256 / 64 = 4, raised to 16; 256 / 1 = 256, capped at
    // 100.
    EXPECT_EQ(DescriptorLimit::folderBudget(4, 16, 4096), 64u);
    EXPECT_EQ(DescriptorLimit::folderBudget(64, 16, 4096), 16u);
    EXPECT_EQ(DescriptorLimit::folderBudget(1, 16, 100), 100u);
    // The returned value is expected to be the new soft limit, which equals the hard limit.
    EXPECT_EQ(DescriptorLimit::raiseToHardLimit(), saved.rlim_max);
    rlimit raised {};
    ::getrlimit(RLIMIT_NOFILE, &raised);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(FolderHandle, KnowsHowFarUpTheWalkAFolderLies)
{
    TempDir dir;
    const auto paths = makeChain(dir.file("top"), 3);
    // beside lies next to l2 inside l1, so it is no ancestor of l3.
    fs::create_directory(dir.file("top/l1/beside"));
    const auto chain = openChain(paths[0], 3, nullptr);
    struct stat info {};
    for (int level = 0; level <= 3; ++level) {
        ASSERT_EQ(::lstat(paths[level].c_str(), &info), 0);
        // chain[3] is l3, so top is 3 steps up and l3 itself 0.
        EXPECT_EQ(chain[3]->stepsUpTo(info.st_dev, info.st_ino), 3 - level) << paths[level];
        // Nothing below a folder is among its ancestors.
        if (level > 0) {
            EXPECT_EQ(chain[level - 1]->stepsUpTo(info.st_dev, info.st_ino), std::nullopt) << paths[level];
        }
    }
    ASSERT_EQ(::lstat(dir.file("top/l1/beside").c_str(), &info), 0);
    EXPECT_EQ(chain[3]->stepsUpTo(info.st_dev, info.st_ino), std::nullopt);
    // An inode number is the same folder only on the same device.
    ASSERT_EQ(::lstat(paths[1].c_str(), &info), 0);
    EXPECT_EQ(chain[3]->stepsUpTo(info.st_dev + 1, info.st_ino), std::nullopt);
}
