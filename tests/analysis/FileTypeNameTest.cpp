/*
 * Checks how FileTypeName picks the short type label of a file from its name and lowercased
 * extension, where a trailing version number is passed over in favour of the extension before it.
 */
#include "analysis/FileTypeName.h"

#include "index/CaseFolding.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

TEST(FileTypeName, AVersionAfterTheNameIsNoType)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    // libfoo.so.13 and names with longer version tails all show SO. python3.11, x.2 and .13 show
    // File, and 7z, 3gp and the 7z in movie.7z.001 stay types.
    const Case cases[] = {
        {.name = "photo.JPG", .shown = "JPG"},
        {.name = "libfoo.so", .shown = "SO"},
        {.name = "libfoo.so.13", .shown = "SO"},
        {.name = "libstdc++.so.6.0.30", .shown = "SO"},
        {.name = "libQt5Core.so.5.15.0_X5", .shown = "SO"},
        {.name = "libnode.so.0-STABLE", .shown = "SO"},
        {.name = "python3.11", .shown = "File"},
        {.name = "gcc-12", .shown = "File"},
        {.name = "ld-linux-x86-64.so.2", .shown = "SO"},
        {.name = "backup.tar.gz", .shown = "GZ"},
        // Types that start with a digit are types.
        {.name = "archive.7z", .shown = "7Z"},
        {.name = "clip.3gp", .shown = "3GP"},
        {.name = "movie.7z.001", .shown = "7Z"},
        {.name = ".13", .shown = "File"},
        {.name = "README", .shown = "File"},
        {.name = ".bashrc", .shown = "File"},
        {.name = "x.2", .shown = "File"},
    };
    for (const Case& c : cases) {
        FileItem file;
        file.name = c.name;
        // The extension is lowercased before the lookup, as FileItem carries it; the label still
        // comes out uppercase.
        file.fileExtension = CaseFolding::lowercased(Paths::extension(c.name));
        EXPECT_EQ(FileTypeName::of(file), c.shown) << c.name;
    }
    // typeExtension returns the inner extension that a version suffix hides, or an empty string
    // when the part before the version has none.
    EXPECT_EQ(FileTypeName::typeExtension("libfoo.so.13", "13"), "so");
    EXPECT_EQ(FileTypeName::typeExtension("python3.11", "11"), "");
}
