/*
 * Tests how FileDetailsLoader turns a path into a FileDetails record. It covers the permission
 * text helper, the fallback type names built from an extension, and load itself on a real file, a
 * hidden folder, a dangling symbolic link and a missing path. The stub describer below knows only
 * .txt, so every other type name comes from the loader's own fallback. Facts that vary by machine,
 * such as the modification time and the owner, are checked against stat and getpwuid rather than
 * fixed values.
 */
#include "analysis/FileDetailsLoader.h"
#include "platform/FileTypeDescriber.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's type database plays no part in what the loader decides.
struct KnownTypes : FileTypeDescriber {
    std::optional<FileTypeDescription> describeFile(const std::string& path) const override
    {
        // Matches the last four characters of the full path, so a path shorter than four bytes or
        // ending in any other suffix gets no description.
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0)
            return FileTypeDescription{.description = "plain text document", .identifier = "text/plain"};
        return std::nullopt;
    }
    std::optional<std::string> describeExtension(const std::string& extension) const override
    {
        // Takes the extension without its dot: "txt" is known, ".txt" is not.
        return extension == "txt" ? std::optional<std::string>("plain text document") : std::nullopt;
    }
};

} // namespace

TEST(FileDetailsLoader, PermissionTextShowsOnlyTheNineAccessBits)
{
    // Special bits are dropped from the text: 04755 and 01777 read the same as 0755 and 0777, and
    // the file-type bits in 0100600 leave only rw-------.
    const struct { std::uint16_t mode; const char* text; } cases[] = {
        {.mode = 0644, .text = "rw-r--r--"},    {.mode = 0755, .text = "rwxr-xr-x"},
        {.mode = 0, .text = "---------"},       {.mode = 0777, .text = "rwxrwxrwx"},
        {.mode = 04755, .text = "rwxr-xr-x"},   {.mode = 01777, .text = "rwxrwxrwx"},
        {.mode = 0100600, .text = "rw-------"}, {.mode = 0070, .text = "---rwx---"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileDetailsLoader::posixString(c.mode), c.text) << std::oct << c.mode;
}

TEST(FileDetailsLoader, TypeDescriptionForExtensions)
{
    const KnownTypes types;
    // An empty extension gets a generic name. An unknown one is uppercased with " file" appended,
    // keeping the whole multi-part extension and turning é into É, so the case mapping goes beyond
    // ASCII. Only an extension the describer knows keeps the describer's wording.
    EXPECT_EQ(FileDetailsLoader::typeDescription("", types), "Document");
    EXPECT_EQ(FileDetailsLoader::typeDescription("xyz", types), "XYZ file");
    EXPECT_EQ(FileDetailsLoader::typeDescription("tar.gz", types), "TAR.GZ file");
    EXPECT_EQ(FileDetailsLoader::typeDescription("jp\u00e9", types), "JP\u00c9 file");
    EXPECT_EQ(FileDetailsLoader::typeDescription("txt", types), "plain text document");
}

TEST(FileDetailsLoader, ReadsTheItemItselfAndItsPermissions)
{
    TempDir dir;
    const KnownTypes types;
    const std::string file = dir.write("notes.txt", 5000);
    // load appends the octal mode in parentheses, and unlike posixString that number keeps the
    // setuid bit: 04711 shows as 4711 while its text part stays rwx--x--x. Mode 0 prints as a
    // single 0.
    const struct { mode_t mode; const char* text; } modes[] = {
        {.mode = 0644, .text = "rw-r--r-- (644)"},
        {.mode = 0755, .text = "rwxr-xr-x (755)"},
        {.mode = 0, .text = "--------- (0)"},
        {.mode = 04711, .text = "rwx--x--x (4711)"},
    };
    for (const auto& m : modes) {
        ASSERT_EQ(::chmod(file.c_str(), m.mode), 0);
        EXPECT_EQ(FileDetailsLoader::load(file, types).posixPermissions, m.text);
    }

    const FileDetails details = FileDetailsLoader::load(file, types);
    EXPECT_TRUE(details.exists);
    EXPECT_EQ(details.typeDescription, "plain text document");
    EXPECT_EQ(details.typeIdentifier, "text/plain");
    EXPECT_EQ(details.logicalSize, 5000);
    // Allocated size is only checked to be a multiple of 512, since how the 5000 bytes round up
    // depends on the file system.
    ASSERT_TRUE(details.allocatedSize);
    EXPECT_EQ(*details.allocatedSize % 512, 0);
    ASSERT_TRUE(details.modified);
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The loaded time is compared with stat's whole seconds within one second, which leaves room
    // for a fractional part in modified.
    EXPECT_NEAR(*details.modified, static_cast<double>(info.st_mtim.tv_sec), 1.0);
    EXPECT_FALSE(details.isSymlink);
    EXPECT_FALSE(details.symlinkDestination);
    EXPECT_FALSE(details.isHidden);
    // The owner is compared only when the current user has a password entry; the group is only
    // required to be present.
    if (const passwd* me = ::getpwuid(::getuid())) {
        EXPECT_EQ(details.owner, std::string(me->pw_name));
    }
    EXPECT_TRUE(details.group);

    // A folder has no file sizes; a dot name is hidden.
    const FileDetails folder = FileDetailsLoader::load(dir.makeFolder(".config-like"), types);
    // A folder goes through the same call: its leading dot makes it hidden, and it carries neither
    // a logical nor an allocated size.
    EXPECT_TRUE(folder.exists);
    EXPECT_TRUE(folder.isHidden);
    EXPECT_FALSE(folder.logicalSize);
    EXPECT_FALSE(folder.allocatedSize);
}

TEST(FileDetailsLoader, DanglingLinksExistAndMissingPathsHaveNoFacts)
{
    TempDir dir;
    const KnownTypes types;
    const std::string link = dir.file("dangling.txt");
    // The target never exists, so the checks below show that load reports the link itself rather
    // than following it: it exists, is a symlink, and its destination is the stored relative text.
    ASSERT_EQ(::symlink("../gone/target.bin", link.c_str()), 0);
    const FileDetails dangling = FileDetailsLoader::load(link, types);
    EXPECT_TRUE(dangling.exists);
    EXPECT_TRUE(dangling.isSymlink);
    // A symbolic link is not counted as an alias.
    EXPECT_FALSE(dangling.isAlias);
    EXPECT_EQ(dangling.symlinkDestination, "../gone/target.bin");
    EXPECT_TRUE(dangling.posixPermissions);

    // A path with nothing at it yields exists false and every fact empty, while its safety record
    // still reports it as protected.
    const FileDetails missing = FileDetailsLoader::load(dir.file("never-there.txt"), types);
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.typeDescription);
    EXPECT_FALSE(missing.modified);
    EXPECT_FALSE(missing.created);
    EXPECT_FALSE(missing.logicalSize);
    EXPECT_FALSE(missing.posixPermissions);
    EXPECT_FALSE(missing.owner);
    EXPECT_TRUE(missing.safety.isProtected());
}
