/*
 * Checks DebianPackages against a small dpkg database written into a temporary folder: a status
 * file of package stanzas, plus per-package file lists and checksum lists under info. The
 * fixture's list for editor names the root, a folder, a file, a hard link to that file, a desktop
 * entry and a path that does not exist, so owners, versions and sizes can be compared with known
 * answers. Each DebianPackages is built from the dpkg folder alone. The last test writes a
 * database of its own to follow dependencies within one source package.
 */
#include "platform/DebianPackages.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct DpkgFixture {
    DpkgFixture()
    {
        // The stanzas are separated by blank lines. The removed package's status is not "install
        // ok installed", and libmulti is i386, so its list file carries ":i386" in its name.
        dir.write("dpkg/status", "Package: editor\nStatus: install ok installed\nVersion: 2:9.0-1\nArchitecture: amd64\n\n"
                                 "Package: removed\nStatus: deinstall ok config-files\nVersion: 1.0\n\n"
                                 "Package: libmulti\nStatus: install ok installed\nArchitecture: i386\nVersion: 3.1\n");
        editorFile = dir.write("root/usr/bin/editor", 5000);
        entryFile = dir.write("root/usr/share/applications/editor.desktop", 100);
        ::link(editorFile.c_str(), dir.file("root/usr/bin/editor-link").c_str());
        dir.write("dpkg/info/editor.list", "/.\n" + dir.file("root/usr") + "\n" + editorFile + "\n"
                                               + dir.file("root/usr/bin/editor-link") + "\n" + entryFile + "\n"
                                               + dir.file("root/usr/share/gone") + "\n");
        // Only libmulti's list is named with its architecture, and owners is expected to report
        // that qualified name for the file.
        dir.write("dpkg/info/libmulti:i386.list", dir.file("root/usr/lib/libmulti.so") + "\n");
        dir.write("dpkg/info/editor.md5sums", entryFile + "\n");
    }

    DebianPackages packages() const { return DebianPackages(dir.file("dpkg")); }

    TempDir dir;
    std::string editorFile;
    std::string entryFile;
};

} // namespace

TEST(DebianPackages, FindsOwnersAndVersions)
{
    const DpkgFixture f;
    const auto packages = f.packages();
    // "/nowhere" is in no list, so the expected map holds only the two owned paths and has no
    // entry for it.
    const auto owners = packages.owners({f.entryFile, f.dir.file("root/usr/lib/libmulti.so"), "/nowhere"});
    EXPECT_EQ(owners, (std::map<std::string, std::string>{{f.entryFile, "editor"},
                                                          {f.dir.file("root/usr/lib/libmulti.so"), "libmulti:i386"}}));

    const struct {
        const char* package;
        std::optional<std::string> version;
    } cases[] = {
        {.package = "editor", .version = "2:9.0-1"},
        {.package = "libmulti:i386", .version = "3.1"},
        {.package = "removed", .version = std::nullopt}, // only its configuration is left
        {.package = "unknown", .version = std::nullopt},
    };
    // The package name is streamed with each check, so a failing case shows which package it was.
    for (const auto& c : cases)
        EXPECT_EQ(packages.version(c.package), c.version) << c.package;
}

TEST(DebianPackages, SizesEachRegularFileOnce)
{
    const DpkgFixture f;
    // Folders, a missing file and a second hard link to the same file add nothing.
    const auto size = f.packages().size({"editor"});
    // The two regular files are editor (5000 bytes) and the desktop entry (100 bytes), giving 5000
    // + 100 = 5100 logical bytes. For allocated bytes only a lower bound is checked.
    EXPECT_EQ(size.fileCount, 2);
    EXPECT_EQ(size.logicalBytes, 5100);
    EXPECT_GE(size.allocatedBytes, 5100);
    EXPECT_FALSE(size.wasCancelled);

    // The stop is requested before the call, so the result is expected to report the walk as
    // cancelled.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(f.packages().size({"editor"}, stop.get_token()).wasCancelled);
    // An unknown package has no file list, so nothing is counted.
    EXPECT_EQ(f.packages().size({"unknown"}).fileCount, 0);
}

TEST(DebianPackages, DependencyNames)
{
    const struct {
        const char* field;
        std::vector<std::string> names;
    } cases[] = {
        {.field = "vim-common (= 2:9.0.1378-2), vim-runtime (= 2:9.0.1378-2), libc6 (>= 2.34)",
         .names = {"vim-common", "vim-runtime", "libc6"}},
        {.field = "gpgv | gpgv2 | gpgv1, adduser", .names = {"gpgv", "gpgv2", "gpgv1", "adduser"}},
        {.field = "python3:any, libfoo [amd64] <!nocheck>", .names = {"python3", "libfoo"}},
        {.field = "", .names = {}},
        {.field = " , ,", .names = {}},
    };
    // The cases expect that version constraints are dropped, alternatives split at "|" give one
    // name each, ":any" and bracketed architecture or angle-bracket restrictions are stripped, and
    // that an empty field or a field of bare separators gives no names.
    for (const auto& c : cases) EXPECT_EQ(DebianPackages::dependencyNames(c.field), c.names) << c.field;
}

// A program split into packages of one source, as vim is: the executable in vim, the
// desktop entry in vim-common, the runtime files in vim-runtime.
TEST(DebianPackages, OriginsFollowDependenciesOfTheSameSource)
{
    TempDir dir;
    // xxd's Source field carries a version in parentheses and is still expected to count as vim.
    // libgpm2 is depended on but has no stanza. libc6 appears twice, once for each architecture.
    dir.write("dpkg/status",
              "Package: vim\nStatus: install ok installed\nArchitecture: amd64\nVersion: 2:9.0-2\n"
              "Depends: vim-common (= 2:9.0-2), vim-runtime (= 2:9.0-2), libc6 (>= 2.34), libgpm2\n\n"
              "Package: vim-common\nStatus: install ok installed\nArchitecture: all\nSource: vim\nVersion: 2:9.0-2\n"
              "Depends: xxd\n\n"
              "Package: vim-runtime\nStatus: install ok installed\nArchitecture: all\nSource: vim\nVersion: 2:9.0-2\n\n"
              "Package: xxd\nStatus: install ok installed\nArchitecture: amd64\nSource: vim (2:9.0-2)\n\n"
              "Package: libc6\nStatus: install ok installed\nArchitecture: amd64\nSource: glibc\nMulti-Arch: same\n"
              "Depends: libgcc-s1\n\n"
              "Package: libc6\nStatus: install ok installed\nArchitecture: i386\nSource: glibc\nMulti-Arch: same\n\n"
              "Package: vim-doc\nStatus: deinstall ok config-files\nArchitecture: all\nSource: vim\n\n"
              "Package: vim-tiny\nStatus: install ok installed\nArchitecture: amd64\nSource: vim\n"
              "Pre-Depends: vim-doc\nDepends: libc6, vim-common\n\n"
              "Package: libc-bin\nStatus: install ok installed\nArchitecture: amd64\nSource: glibc\n"
              "Depends: libc6 (>> 2.36)\n");
    // Only libc6 has per-architecture lists. The expected origin of the amd64 libc-bin therefore
    // names "libc6:amd64".
    dir.write("dpkg/info/libc6:amd64.list", "/lib/x86_64-linux-gnu/libc.so.6\n");
    dir.write("dpkg/info/libc6:i386.list", "/lib/i386-linux-gnu/libc.so.6\n");
    const DebianPackages packages(dir.file("dpkg"));
    // "absent" has no stanza and gets no entry in the result.
    const auto origins = packages.origins({"vim", "vim-common", "vim-tiny", "libc-bin", "libc6:i386", "absent"});

    using Origin = DebianPackages::Origin;
    EXPECT_EQ(origins, (std::map<std::string, Origin>{
                           // Through vim-common to xxd, whose source names a version; not glibc's libc6.
                           {"vim", {.source = "vim", .sameSourceDependencies = {"vim-common", "vim-runtime", "xxd"}}},
                           {"vim-common", {.source = "vim", .sameSourceDependencies = {"xxd"}}},
                           // A package that is no longer installed is not a part.
                           {"vim-tiny", {.source = "vim", .sameSourceDependencies = {"vim-common", "xxd"}}},
                           // Named by the file list of the depender's architecture.
                           {"libc-bin", {.source = "glibc", .sameSourceDependencies = {"libc6:amd64"}}},
                           {"libc6:i386", {.source = "glibc", .sameSourceDependencies = {}}},
                       }));
}
