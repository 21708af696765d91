/*
 * Tests DirectoryReader, which lists a folder through a callback per entry and stats single paths,
 * returning an error value rather than throwing. The tests cover what an entry reports without
 * following links, how errno values map to errors, and a real folder without read permission. They
 * also cover how names that are not UTF-8 are repaired and marked, and how
 * keepRepairedNamesDistinct renames repaired names that would clash.
 */
#include "scanning/DirectoryReader.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/ScriptedFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keys the entries by name so their order does not matter. A failure value that tests false means
// the read succeeded.
std::map<std::string, RawDirectoryEntry> listing(const DirectoryReader& reader, const std::string& path)
{
    std::map<std::string, RawDirectoryEntry> entries;
    const auto failure = reader.read(path, [&](const RawDirectoryEntry& entry) { entries[entry.name] = entry; });
    EXPECT_FALSE(failure) << path;
    return entries;
}

} // namespace

TEST(DirectoryReader, ReportsEntriesAsTheyAreWithoutFollowingLinks)
{
    TempDir dir;
    dir.write("tree/file.txt", 5000);
    dir.makeFolder("tree/sub");
    dir.makeFolder("target");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("tree/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/nowhere", dir.file("tree/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.file("tree/pipe").c_str(), 0600), 0);

    const DirectoryReader reader;
    const auto entries = listing(reader, dir.file("tree"));
    ASSERT_EQ(entries.size(), 5u);   // "." and ".." never appear
    EXPECT_EQ(entries.at("file.txt").kind, RawDirectoryEntry::Kind::file);
    EXPECT_EQ(entries.at("file.txt").size, 5000);
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("tree/file.txt").c_str(), &info), 0);
    // allocatedSize counts the 512-byte blocks of st_blocks, so it can differ from size, here
    // 5000.
    EXPECT_EQ(entries.at("file.txt").allocatedSize, info.st_blocks * 512);
    EXPECT_EQ(entries.at("file.txt").inode, info.st_ino);
    EXPECT_EQ(entries.at("file.txt").device, info.st_dev);
    EXPECT_EQ(entries.at("file.txt").linkCount, 1u);
    // modified is seconds as a double, so the nanosecond part is compared within a microsecond.
    EXPECT_NEAR(entries.at("file.txt").modified, static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9, 1e-6);
    EXPECT_EQ(entries.at("sub").kind, RawDirectoryEntry::Kind::directory);
    // A symlink is reported as itself, and its size is the length of the target path it stores,
    // not the target's size. A dangling link is still a symlink, and a fifo falls into other.
    EXPECT_EQ(entries.at("to-folder").kind, RawDirectoryEntry::Kind::symlink);
    EXPECT_EQ(entries.at("to-folder").size, static_cast<std::int64_t>(dir.file("target").size()));
    EXPECT_EQ(entries.at("dangling").kind, RawDirectoryEntry::Kind::symlink);
    EXPECT_EQ(entries.at("pipe").kind, RawDirectoryEntry::Kind::other);

    dir.makeFolder("empty");
    EXPECT_TRUE(listing(reader, dir.file("empty")).empty());

    // stat on a single path takes the entry's name from the path's last component, and like the
    // listing it reports a link rather than its target.
    RawDirectoryEntry self;
    ASSERT_FALSE(reader.stat(dir.file("tree/file.txt"), self));
    EXPECT_EQ(self.name, "file.txt");
    EXPECT_TRUE(self.hasValidName);
    ASSERT_FALSE(reader.stat(dir.file("tree/dangling"), self));
    EXPECT_EQ(self.kind, RawDirectoryEntry::Kind::symlink);
}

TEST(DirectoryReader, FailuresAreMappedByCause)
{
    TempDir dir;
    dir.write("plain.txt", "x");
    ScriptedFileSystem fileSystem;
    // The scripted file system fails reads of these paths with the given errno. The missing path
    // and the plain file reach the disk, which gives ENOENT and ENOTDIR.
    fileSystem.readFailures[dir.file("refused")] = EACCES;
    fileSystem.readFailures[dir.file("denied")] = EPERM;
    fileSystem.readFailures[dir.file("broken")] = EIO;
    const DirectoryReader reader(fileSystem);
    const auto nothing = [](const RawDirectoryEntry&) { ADD_FAILURE() << "no entry expected"; };

    struct Case { std::string path; DirectoryReadError expected; };
    // EPERM is folded into the same error as EACCES. Other codes such as EIO keep their own, so
    // EIO and EROFS compare unequal.
    const Case cases[] = {
        {.path = dir.file("missing"), .expected = DirectoryReadError::fromErrno(ENOENT)},
        {.path = dir.file("plain.txt"), .expected = DirectoryReadError::fromErrno(ENOTDIR)},
        {.path = dir.file("refused"), .expected = DirectoryReadError::fromErrno(EACCES)},
        {.path = dir.file("denied"), .expected = DirectoryReadError::fromErrno(EACCES)},
        {.path = dir.file("broken"), .expected = DirectoryReadError::fromErrno(EIO)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.read(c.path, nothing), c.expected) << c.path;
    EXPECT_EQ(DirectoryReadError::fromErrno(ENOENT).kind(), DirectoryReadError::Kind::vanished);
    EXPECT_EQ(DirectoryReadError::fromErrno(EPERM).kind(), DirectoryReadError::Kind::accessDenied);
    EXPECT_EQ(DirectoryReadError::fromErrno(EIO).code(), EIO);
    EXPECT_NE(DirectoryReadError::fromErrno(EIO), DirectoryReadError::fromErrno(EROFS));

    RawDirectoryEntry entry;
    EXPECT_EQ(reader.stat(dir.file("missing"), entry), DirectoryReadError::fromErrno(ENOENT));
}

TEST(DirectoryReader, ARealFolderWithoutReadPermissionIsRefused)
{
    // When this returns true, this run ends at once. The check needs a process that permissions
    // bind, since a privileged one can read a mode-0 folder.
    if (runAgainUnprivileged()) return;
    TempDir dir;
    const std::string locked = dir.makeFolder("locked");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(DirectoryReader().read(locked, [](const RawDirectoryEntry&) { ADD_FAILURE() << "no entry expected"; }),
              DirectoryReadError::fromErrno(EACCES));
}

TEST(DirectoryReader, NamesThatAreNotUtf8AreRepairedAndMarked)
{
    struct Case { std::string bytes; std::string decoded; bool valid; };
    // Bad bytes become the mark and the name is flagged invalid. A cut-off or partial sequence
    // gives one mark for its longest bad prefix, while an encoded surrogate or an overlong form
    // gives one mark per byte. A name that already holds the mark keeps its text but is still
    // flagged.
    const Case cases[] = {
        {.bytes = "plain.txt", .decoded = "plain.txt", .valid = true},
        {.bytes = "caf\xC3\xA9", .decoded = "caf\xC3\xA9", .valid = true},
        {.bytes = "bad\xFF.txt", .decoded = "bad\xEF\xBF\xBD.txt", .valid = false},
        {.bytes = "\xC3", .decoded = "\xEF\xBF\xBD", .valid = false},                          // cut-off sequence
        // one mark for the maximal bad prefix
        {.bytes = "\xE2\x82x", .decoded = "\xEF\xBF\xBDx", .valid = false},
        // encoded surrogate
        {.bytes = "\xED\xA0\x80", .decoded = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", .valid = false},
        {.bytes = "\xC0\xAF", .decoded = "\xEF\xBF\xBD\xEF\xBF\xBD", .valid = false},          // overlong "/"
        // a real U+FFFD is not a clean name
        {.bytes = "has\xEF\xBF\xBDmark", .decoded = "has\xEF\xBF\xBDmark", .valid = false},
    };
    for (const auto& c : cases) {
        // valid starts true, so each case shows whether decodedName clears it.
        bool valid = true;
        EXPECT_EQ(DirectoryReader::decodedName(c.bytes, valid), c.decoded) << c.bytes;
        EXPECT_EQ(valid, c.valid) << c.bytes;
    }

    TempDir dir;
    // A real file with a bad byte in its name shows that a listing applies the same repair and
    // flag.
    dir.write("names/bad\xFF.txt", "x");
    const auto entries = listing(DirectoryReader(), dir.file("names"));
    ASSERT_EQ(entries.count("bad\xEF\xBF\xBD.txt"), 1u);
    EXPECT_FALSE(entries.at("bad\xEF\xBF\xBD.txt").hasValidName);
}

// Each list is one folder's repaired names, given in two listing orders; the same names come out.
TEST(DirectoryReader, NamesThatRepeatOnceRepairedBecomeDistinctWhateverTheOrder)
{
    const std::string mark = "\xEF\xBF\xBD";
    struct Item { std::string diskName; std::string expected; };
    struct Case { const char* what; std::vector<Item> items; };
    // When repair makes names equal, all but one get the hex of their replaced bytes in
    // parentheses, such as " (ff)". Which one keeps the plain name depends on the disk bytes, not
    // on the order. A name already holding the mark on disk keeps it. A suffixed name that is
    // already taken gets a further suffix, as in " (ff) (ff)".
    const Case cases[] = {
        {.what = "two bytes",
         .items = {{.diskName = "a\xFF", .expected = "a" + mark + " (ff)"},
                   {.diskName = "a\xFE", .expected = "a" + mark}}},
        {.what = "a real mark keeps its name",
         .items = {{.diskName = "a\xFF", .expected = "a" + mark + " (ff)"},
                   {.diskName = "a" + mark, .expected = "a" + mark}}},
        {.what = "no repeat",
         .items = {{.diskName = "a\xFF", .expected = "a" + mark}, {.diskName = "b\xFF", .expected = "b" + mark}}},
        {.what = "three, several bytes",
         .items = {{.diskName = "a\xFF\xFE", .expected = "a" + mark + mark + " (ff fe)"},
                   {.diskName = "a\xC3\xC3", .expected = "a" + mark + mark},
                   {.diskName = "a\xFE\xFF", .expected = "a" + mark + mark + " (fe ff)"}}},
        {.what = "a suffix already taken",
         .items = {{.diskName = "a\xFF", .expected = "a" + mark + " (ff) (ff)"},
                   {.diskName = "a\xFE", .expected = "a" + mark},
                   {.diskName = "a" + mark + " (ff)", .expected = "a" + mark + " (ff)"}}},
    };
    for (const auto& c : cases) {
        // Running each case in both orders shows the outcome does not depend on the listing order.
        for (const bool reversed : {false, true}) {
            std::vector<Item> items = c.items;
            if (reversed)
                std::reverse(items.begin(), items.end());
            std::vector<std::string> names;
            for (const auto& item : items) {
                bool valid = true;
                names.push_back(DirectoryReader::decodedName(item.diskName, valid));
            }
            // Each ListedName points at its decoded name, so keepRepairedNamesDistinct can rewrite
            // it in place, and carries the disk bytes that the suffix is formed from.
            std::vector<DirectoryReader::ListedName> listed;
            for (std::size_t i = 0; i < items.size(); ++i)
                listed.push_back({.name = &names[i], .diskName = items[i].diskName});
            DirectoryReader::keepRepairedNamesDistinct(listed);
            for (std::size_t i = 0; i < items.size(); ++i)
                EXPECT_EQ(names[i], items[i].expected) << c.what << (reversed ? " reversed" : "");
        }
    }
}

