/*
 * Checks DesktopApplicationScanner against desktop entries and package data laid out in temporary
 * folders. The first test covers the static helpers that read IDs, Flatpak deploy folders, /opt
 * folders and AppStream or snap versions from plain strings. The other tests cover
 * readApplications, which turns each entry into an ApplicationInfo. Its source, path, executable,
 * architectures, version, removal command and sized packages come from the dpkg folder, home
 * folder and snap root given to the scanner. One test reads the real machine instead, and skips
 * when it finds no Debian-packaged application.
 */
#include "app/system/DesktopApplicationScanner.h"

#include "support/DesktopEntryFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <unistd.h>

namespace {

using Arch = CPUArchitecture;

// Returns the first application with this display name, and records a test failure naming it when
// none matches.
const ApplicationInfo& named(const std::vector<ApplicationInfo>& apps, const std::string& name)
{
    const auto it = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.name == name; });
    EXPECT_NE(it, apps.end()) << name;
    return *it;
}

} // namespace

TEST(DesktopApplicationScanner, ReadsFolderAndVersionFacts)
{
    // The .desktop suffix is dropped only when something comes before it. A name that is the bare
    // suffix, or has no suffix, comes back whole.
    EXPECT_EQ(DesktopApplicationScanner::applicationID("org.example.App.desktop"), "org.example.App");
    EXPECT_EQ(DesktopApplicationScanner::applicationID("plain"), "plain");
    EXPECT_EQ(DesktopApplicationScanner::applicationID(".desktop"), ".desktop");

    // The deploy folder is the part of the path before the export/share/applications tail. An
    // entry outside any Flatpak deploy yields none.
    const struct {
        const char* path;
        std::optional<std::string> folder;
    } deploys[] = {
        {.path = "/var/lib/flatpak/app/org.x.Y/x86_64/stable/ab12/export/share/applications/org.x.Y.desktop",
         .folder = "/var/lib/flatpak/app/org.x.Y/x86_64/stable/ab12"},
        {.path = "/usr/share/applications/org.x.Y.desktop", .folder = std::nullopt},
    };
    for (const auto& c : deploys)
        EXPECT_EQ(DesktopApplicationScanner::flatpakDeployFolder(c.path), c.folder) << c.path;

    // An executable under /opt belongs to the folder one level below /opt only when it sits inside
    // such a folder, as /opt/Editor does here. A file directly in /opt, or under a look-alike
    // prefix such as /optional, gives none.
    const struct {
        const char* executable;
        std::optional<std::string> folder;
    } opts[] = {
        {.executable = "/opt/Editor/bin/editor", .folder = "/opt/Editor"},
        {.executable = "/opt/tool", .folder = std::nullopt}, // a file right in /opt owns no folder
        {.executable = "/optional/bin/x", .folder = std::nullopt},
        {.executable = "/usr/bin/editor", .folder = std::nullopt},
    };
    for (const auto& c : opts)
        EXPECT_EQ(DesktopApplicationScanner::optFolder(c.executable), c.folder) << c.executable;

    // The version comes from the first release element, whatever its quote style or attribute
    // order. In the first text 2.1 is taken over the later 2.0. A release without a version
    // attribute, or no release at all, gives none.
    const struct {
        const char* text;
        std::optional<std::string> version;
    } appStream[] = {
        {.text =
             R"(<component><releases><release version="2.1" date="2024-01-02"/><release version="2.0"/></releases>)",
         .version = "2.1"},
        {.text = R"(<release date="2024-01-02" version='3.0'>)", .version = "3.0"},
        {.text = R"(<release date="2024-01-02"/>)", .version = std::nullopt},
        {.text = R"(<component/>)", .version = std::nullopt},
    };
    for (const auto& c : appStream)
        EXPECT_EQ(DesktopApplicationScanner::appStreamVersion(c.text), c.version) << c.text;

    // The value of the version: line is returned with its quotes removed. YAML without that key
    // gives none.
    EXPECT_EQ(DesktopApplicationScanner::snapVersion("name: snapped\nversion: '1.2.3'\nsummary: x\n"), "1.2.3");
    EXPECT_EQ(DesktopApplicationScanner::snapVersion("name: snapped\n"), std::nullopt);
}

TEST(DesktopApplicationScanner, EntriesSharingAFolderKeepIdentitiesOfTheirOwn)
{
    TempDir dir;
    // Nothing is written under the dpkg or snap paths, so neither entry can belong to a package or
    // snap.
    const DesktopApplicationScanner scanner{
        .packages = DebianPackages(dir.file("dpkg")), .home = dir.makeFolder("home"), .snapRoot = dir.file("snap")};
    const auto apps = scanner.readApplications({
        desktopEntry("suite-draw.desktop", "Suite Draw", dir.write("share/applications/suite-draw.desktop", "x"),
                     "/opt/Suite/bin/draw"),
        desktopEntry("suite-write.desktop", "Suite Write", dir.write("share/applications/suite-write.desktop", "x"),
                     "/opt/Suite/bin/write"),
    });
    // Both executables lie under /opt/Suite, so both take it as their path. id() still follows
    // each entry's own desktop file name, so the shared folder does not merge the two.
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].path, "/opt/Suite");
    EXPECT_EQ(apps[1].path, "/opt/Suite");
    EXPECT_EQ(apps[0].id(), "suite-draw.desktop");
    EXPECT_EQ(apps[1].id(), "suite-write.desktop");
}

TEST(DesktopApplicationScanner, DescribesPackagedApplications)
{
    TempDir dir;
    const std::string home = dir.makeFolder("home");

    // A Debian package that ships the entry and its executable.
    const auto editorEntry = dir.write("share/applications/editor.desktop", "[Desktop Entry]\n");
    // An ELF header with e_machine 62, which the scanner reports below as x86_64.
    const auto editor = dir.write("bin/editor", elfHeader(62));
    // The status stanza supplies the version, epoch included. The .list file ties both the entry
    // and the executable to package editor, which makes the application a Debian one.
    dir.write("dpkg/status", "Package: editor\nStatus: install ok installed\nVersion: 2:9.0-1\n");
    dir.write("dpkg/info/editor.list", editorEntry + "\n" + editor + "\n");
    // An entry of no package, its command a script.
    const auto loose = dir.write("share/applications/loose.desktop", "[Desktop Entry]\n");
    // A shell script has no binary header, so this entry ends up with no architectures.
    const auto script = dir.write("bin/loose", "#!/bin/sh\n");

    // A system Flatpak, its entry exported through a link.
    const std::string deploy = dir.makeFolder("flatpak/app/org.example.Flat/x86_64/stable/ab12");
    // The metadata's command, flat, is found under the deploy's files/bin and replaces the entry's
    // /usr/bin/flatpak as the executable. Its header, e_machine 183, reads as arm64.
    dir.write("flatpak/app/org.example.Flat/x86_64/stable/ab12/metadata", "[Application]\ncommand=flat\n");
    dir.write("flatpak/app/org.example.Flat/x86_64/stable/ab12/files/bin/flat", elfHeader(183));
    dir.write("flatpak/app/org.example.Flat/x86_64/stable/ab12/files/share/metainfo/org.example.Flat.metainfo.xml",
              R"(<component><releases><release version="4.2"/></releases></component>)");
    const auto exported = dir.write(
        "flatpak/app/org.example.Flat/x86_64/stable/ab12/export/share/applications/org.example.Flat.desktop", "x");
    dir.makeFolder("flatpak/exports/share/applications");
    const auto flatEntry = dir.file("flatpak/exports/share/applications/org.example.Flat.desktop");
    // The exported entry is only a link into the deploy. The scanner has to resolve it to reach
    // the deploy folder that becomes the application's path.
    ASSERT_EQ(::symlink(exported.c_str(), flatEntry.c_str()), 0);
    // A Flatpak of the user's own installation.
    const auto userEntry = dir.write(
        "home/.local/share/flatpak/app/org.example.Mine/x86_64/stable/cd34/export/share/applications/org.example.Mine.desktop",
        "x");

    // A snap, its current revision a link.
    dir.write("snap/snapped/12/meta/snap.yaml", "name: snapped\nversion: \"1.2\"\n");
    // current points at revision 12. The application's path is that resolved revision folder, not
    // the link.
    ASSERT_EQ(::symlink("12", dir.file("snap/snapped/current").c_str()), 0);
    const auto snapEntry = dir.write("share/applications/snapped_snapped.desktop", "x");

    auto flat = desktopEntry("org.example.Flat.desktop", "Flat", flatEntry, "/usr/bin/flatpak");
    flat.flatpakID = "org.example.Flat";
    auto mine = desktopEntry("org.example.Mine.desktop", "Mine", userEntry, "/usr/bin/flatpak");
    mine.flatpakID = "org.example.Mine";
    auto snapped = desktopEntry("snapped_snapped.desktop", "Snapped", snapEntry, "/usr/bin/env");
    snapped.snapName = "snapped";

    DesktopApplicationScanner scanner{
        .packages = DebianPackages(dir.file("dpkg")), .home = home, .snapRoot = dir.file("snap")};
    // Entries are passed in with Mine last, to show that the output order does not follow the
    // input order.
    const auto apps = scanner.readApplications({desktopEntry("editor.desktop", "Editor", editorEntry, editor), flat,
                                                desktopEntry("loose.desktop", "loose", loose, script), snapped, mine});
    ASSERT_EQ(apps.size(), 5u);
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    // Results come back sorted by name without regard to case. Lower-case loose sits between Flat
    // and Mine, and Mine precedes Snapped.
    EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Flat", "loose", "Mine", "Snapped"}));

    const auto& debian = named(apps, "Editor");
    EXPECT_EQ(debian.source, InstallSource::debian);
    // A Debian application's path is its desktop entry, not the folder of its executable.
    EXPECT_EQ(debian.path, editorEntry);
    EXPECT_EQ(debian.bundleIdentifier, "editor");
    EXPECT_EQ(debian.desktopEntryID, "editor.desktop");
    EXPECT_EQ(debian.executablePath, editor);
    EXPECT_EQ(debian.executableName, "editor");
    EXPECT_EQ(debian.architectures, std::vector<Arch>{Arch::x86_64});
    EXPECT_EQ(debian.version, "2:9.0-1");
    EXPECT_EQ(debian.packageName, "editor");
    // The removal command names only the owning package, since editor depends on nothing of its
    // own source.
    EXPECT_EQ(debian.removalCommand, "sudo apt remove editor");
    EXPECT_TRUE(debian.isSizedByPackage());
    // Package applications report no code signature.
    EXPECT_EQ(debian.signature.kind, CodeSignatureStatus::Case::unavailable);

    // A separate scan with the same scanner. An entry that launches /usr/bin/env keeps no
    // executable, since env only starts the real program.
    const auto enved = scanner.readApplications({desktopEntry("e.desktop", "Env", loose, "/usr/bin/env")});
    ASSERT_EQ(enved.size(), 1u);
    EXPECT_FALSE(enved[0].executablePath) << "env is not the application";

    const auto& plain = named(apps, "loose");
    EXPECT_EQ(plain.source, InstallSource::desktopEntry);
    // An entry of no package gets source desktopEntry and no removal command.
    EXPECT_FALSE(plain.isPackageManaged());
    EXPECT_FALSE(plain.removalCommand);
    EXPECT_TRUE(plain.architectures.empty());

    const auto& system = named(apps, "Flat");
    EXPECT_EQ(system.source, InstallSource::flatpak);
    EXPECT_EQ(system.path, deploy);
    EXPECT_EQ(system.bundleIdentifier, "org.example.Flat");
    // The executable path is built from the resolved deploy folder, not from the path of the link
    // that was passed in.
    EXPECT_EQ(system.executablePath, deploy + "/files/bin/flat");
    EXPECT_EQ(system.architectures, std::vector<Arch>{Arch::arm64});
    EXPECT_EQ(system.version, "4.2");
    EXPECT_EQ(system.removalCommand, "flatpak uninstall org.example.Flat");
    // A Flatpak is not sized by a Debian package.
    EXPECT_FALSE(system.isSizedByPackage());

    const auto& user = named(apps, "Mine");
    // A deploy under the home folder's .local/share/flatpak marks a per-user installation, which
    // adds --user to the uninstall command.
    EXPECT_EQ(user.removalCommand, "flatpak uninstall --user org.example.Mine");
    EXPECT_EQ(user.path, home + "/.local/share/flatpak/app/org.example.Mine/x86_64/stable/cd34");
    // No command in its metadata: the entry's own executable stays.
    EXPECT_EQ(user.executablePath, "/usr/bin/flatpak");

    const auto& snap = named(apps, "Snapped");
    EXPECT_EQ(snap.source, InstallSource::snap);
    // The path is the revision folder behind current, and the version comes from that revision's
    // meta/snap.yaml with its double quotes removed.
    EXPECT_EQ(snap.path, dir.file("snap/snapped/12"));
    EXPECT_EQ(snap.version, "1.2");
    EXPECT_EQ(snap.removalCommand, "sudo snap remove snapped");
    // snap's launcher is not the application's executable.
    EXPECT_FALSE(snap.executablePath);
}

// The desktop applications of this machine, when it has one of a Debian package.
TEST(DesktopApplicationScanner, ListsThisMachinesPackagedApplications)
{
    // The home points at a folder that does not exist, so no per-user data is found.
    const DesktopApplicationScanner scanner{.packages = DebianPackages(), .home = "/nonexistent-home"};
    const auto apps = scanner.readApplications(DesktopApplicationScanner::installedEntries());
    const auto packaged = std::find_if(apps.begin(), apps.end(), [](const ApplicationInfo& app) {
        // The search keeps only a Debian application with a resolved executable and a readable
        // architecture, so the checks below have something to test.
        return app.source == InstallSource::debian && app.executablePath && !app.architectures.empty();
    });
    // A machine without such an application skips the test instead of failing it.
    if (packaged == apps.end()) GTEST_SKIP() << "no desktop application of a Debian package is installed";
    EXPECT_FALSE(packaged->name.empty());
    EXPECT_TRUE(packaged->executablePath->starts_with("/"));
    EXPECT_NE(packaged->architectures.front(), Arch::unknown);
    EXPECT_TRUE(packaged->version);
    // The packages chosen for sizing must occupy disk space and include the package that owns the
    // entry.
    EXPECT_GT(DebianPackages().size(packaged->sizedPackages).allocatedBytes, 0);
    EXPECT_NE(std::find(packaged->sizedPackages.begin(), packaged->sizedPackages.end(), *packaged->packageName),
              packaged->sizedPackages.end());
}

// Vim's entry is vim-common's; its executable, reached through the alternatives link,
// is vim's; vim-runtime holds most of its bytes. All three make up the application.
TEST(DesktopApplicationScanner, SizesTheProgramByThePackagesItIsMadeOf)
{
    TempDir dir;
    const auto entry = dir.write("usr/share/applications/vim.desktop", "[Desktop Entry]\n");
    // vim.basic is an x86_64 ELF header plus 3000 bytes. /usr/bin/vim reaches it only through
    // /etc/alternatives/vim, so both links must be resolved to find vim.list as its owner.
    const auto basic = dir.write("usr/bin/vim.basic", elfHeader(62) + std::string(3000, 'v'));
    // A 40000-byte runtime file, which vim.list does not own.
    const auto runtime = dir.write("usr/share/vim/vim90/syntax/c.vim", 40000);
    const auto xxd = dir.write("usr/bin/xxd", 2000);
    // dash is a package of its own, so it is not part of vim's source.
    const auto shell = dir.write("usr/bin/dash", 1000);
    const auto notesEntry = dir.write("usr/share/applications/notes.desktop", "[Desktop Entry]\n");
    const auto notesScript = dir.write("usr/share/notes/notes.sh", 500);
    dir.makeFolder("etc/alternatives");
    ASSERT_EQ(::symlink(basic.c_str(), dir.file("etc/alternatives/vim").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("etc/alternatives/vim").c_str(), dir.file("usr/bin/vim").c_str()), 0);
    // vim depends on vim-common and vim-runtime, both of source vim, and on libc6 of source glibc.
    // vim-common pulls in xxd, also of source vim. Notes depends on dash, which belongs to neither
    // source.
    dir.write("dpkg/status",
              "Package: vim\nStatus: install ok installed\nArchitecture: amd64\nVersion: 2:9.0-2\n"
              "Depends: vim-common (= 2:9.0-2), vim-runtime (= 2:9.0-2), libc6 (>= 2.34)\n\n"
              "Package: vim-common\nStatus: install ok installed\nArchitecture: all\nSource: vim\nVersion: 2:9.0-2\n"
              "Depends: xxd\n\n"
              "Package: vim-runtime\nStatus: install ok installed\nArchitecture: all\nSource: vim\nVersion: 2:9.0-2\n\n"
              "Package: xxd\nStatus: install ok installed\nArchitecture: amd64\nSource: vim\nVersion: 2:9.0-2\n\n"
              "Package: libc6\nStatus: install ok installed\nArchitecture: amd64\nSource: glibc\n\n"
              "Package: dash\nStatus: install ok installed\nArchitecture: amd64\nVersion: 0.5.12\n\n"
              "Package: notes\nStatus: install ok installed\nArchitecture: all\nVersion: 1.0\nDepends: dash\n");
    dir.write("dpkg/info/vim.list", basic + "\n");
    dir.write("dpkg/info/vim-common.list", entry + "\n");
    dir.write("dpkg/info/vim-runtime.list", runtime + "\n");
    dir.write("dpkg/info/xxd.list", xxd + "\n");
    // The libc path is listed but never written, and libc6 is of another source, so it adds
    // nothing to vim's figures.
    dir.write("dpkg/info/libc6.list", dir.file("lib/libc.so.6") + "\n");
    dir.write("dpkg/info/dash.list", shell + "\n");
    dir.write("dpkg/info/notes.list", notesEntry + "\n" + notesScript + "\n");

    const DesktopApplicationScanner scanner{.packages = DebianPackages(dir.file("dpkg")),
                                            .home = dir.makeFolder("home")};
    const auto apps = scanner.readApplications({desktopEntry("vim.desktop", "Vim", entry, dir.file("usr/bin/vim")),
                                                // "sh -c notes.sh": the shell is not the application.
                                                desktopEntry("notes.desktop", "Notes", notesEntry, shell)});
    const auto& vim = named(apps, "Vim");
    // The entry belongs to vim-common, but its executable belongs to vim, another package of the
    // same source. Sizing therefore starts from vim and takes in vim's same-source dependencies.
    EXPECT_EQ(vim.packageName, "vim-common");
    // The command removes what the figure counts, not only the package of the entry.
    EXPECT_EQ(vim.removalCommand, "sudo apt remove vim vim-common vim-runtime xxd");
    // libc6 is absent because its source is glibc.
    EXPECT_EQ(vim.sizedPackages, (std::vector<std::string>{"vim", "vim-common", "vim-runtime", "xxd"}));
    const auto size = scanner.packages.size(vim.sizedPackages);
    // The byte total is vim.basic's header plus 3000, the 40000-byte runtime file, the 2000-byte
    // xxd and the 16-byte entry text. These are four files, one from each sized package.
    EXPECT_EQ(size.logicalBytes, static_cast<std::int64_t>(elfHeader(62).size() + 3000 + 40000 + 2000 + 16));
    EXPECT_EQ(size.fileCount, 4);

    // Notes runs dash, a package of another source, so only notes itself is sized and named for
    // removal.
    EXPECT_EQ(named(apps, "Notes").sizedPackages, std::vector<std::string>{"notes"});

    // Entries of no package, as an installer or the user writes them: one that starts a packaged
    // program is sized by that program's package; one that starts a shell is not the shell's.
    const auto ownEntry = dir.write("home/.local/share/applications/my-vim.desktop", "[Desktop Entry]\n");
    // This entry launches dash directly, like Notes, but no package owns the entry.
    const auto shellEntry = dir.write("home/.local/share/applications/script.desktop", "[Desktop Entry]\n");
    const auto loose = scanner.readApplications(
        {desktopEntry("my-vim.desktop", "My Vim", ownEntry, dir.file("usr/bin/vim")),
         desktopEntry("script.desktop", "Script", shellEntry, shell)});
    const auto& mine = named(loose, "My Vim");
    // No package owns this entry, but vim owns its executable. The application is described
    // through vim: source, package, version, sizing and removal all follow vim.
    EXPECT_EQ(mine.source, InstallSource::debian);
    EXPECT_EQ(mine.packageName, "vim");
    EXPECT_EQ(mine.version, "2:9.0-2");
    EXPECT_EQ(mine.sizedPackages, (std::vector<std::string>{"vim", "vim-common", "vim-runtime", "xxd"}));
    EXPECT_EQ(mine.removalCommand, "sudo apt remove vim vim-common vim-runtime xxd");
    EXPECT_EQ(named(apps, "Notes").removalCommand, "sudo apt remove notes");
    // The shell entry gets no package and nothing to size, because the shell is not taken as the
    // application.
    EXPECT_EQ(named(loose, "Script").packageName, std::nullopt);
    EXPECT_TRUE(named(loose, "Script").sizedPackages.empty());

    // Each rule calls sizedPackages with vim-common as the entry's package. An executable in that
    // same package sizes it with its own same-source dependencies. An executable in another
    // package of the same source sizes that package with its dependencies. Anything else sizes the
    // entry's package alone.
    const struct {
        const char* description;
        std::optional<std::string> executablePackage;
        std::vector<std::string> sized;
    } rules[] = {
        {.description = "executable of the entry's own package",
         .executablePackage = "vim-common",
         .sized = {"vim-common", "xxd"}},
        {.description = "executable of another package of the source",
         .executablePackage = "vim",
         .sized = {"vim", "vim-common", "vim-runtime", "xxd"}},
        {.description = "executable of another source", .executablePackage = "dash", .sized = {"vim-common"}},
        {.description = "executable of no package", .executablePackage = std::nullopt, .sized = {"vim-common"}},
    };
    // The origins are given directly here, so vim-common's list holds only xxd and vim's list
    // includes vim-common.
    const std::map<std::string, DebianPackages::Origin> origins{
        {"vim", {.source = "vim", .sameSourceDependencies = {"vim-common", "vim-runtime", "xxd"}}},
        {"vim-common", {.source = "vim", .sameSourceDependencies = {"xxd"}}},
        {"dash", {.source = "dash", .sameSourceDependencies = {}}},
    };
    for (const auto& rule : rules)
        EXPECT_EQ(DesktopApplicationScanner::sizedPackages("vim-common", rule.executablePackage, origins), rule.sized)
            << rule.description;
}
