/*
 * Tests how folders are sorted into storage categories and how file extensions then pick a
 * category. The path rules are checked once against a single home, then again by walking each path
 * down from the root, where each folder's context comes from its parent's trail and must equal the
 * context of its whole path. Further tests cover the freedesktop trash under XDG_DATA_HOME, Linux
 * system trees, rules tied to the home, the extension tables with their near misses, and the case
 * folding that the path rules compare after.
 */
#include "index/CaseFolding.h"
#include "index/StorageCategorizer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using C = StorageCategory;
using Context = StorageCategorizer::FolderContext;

// A forced category wins over the extension, as zip under git and qcow2 under caches show below.
Context forced(C category) { return {.forcedCategory = category, .fallbackCategory = std::nullopt}; }
// A fallback category gives way to archive and virtual-machine extensions but not to photo or
// document ones: zip in downloads is archives, while jpg there stays downloads.
Context fallback(C category) { return {.forcedCategory = std::nullopt, .fallbackCategory = category}; }
// Neither a forced nor a fallback category, so the extension alone decides.
const Context none{};

struct Case { std::string folder; Context expected; };

// With the home /users/ann.
const std::vector<Case>& folderRuleCases()
{
    // Built once and shared by the rules test and the trail test. The cases pin down
    // whole-component matching: /var/lib/dockerish is only system, /users/ann/downloadsold and
    // /users/ann.npm get nothing, and .yarn/releases gets nothing while .yarn/cache is yarn. They
    // also pin the order of groups: a .git inside downloads is forced git, while .github there
    // keeps the downloads fallback.
    static const std::vector<Case> cases = {
        {.folder = "/Users/Ann/Projects/site/node_modules/lodash", .expected = forced(C::nodeJS)},
        {.folder = "/users/ann/node_modules", .expected = forced(C::nodeJS)},
        {.folder = "/users/ann/.nvm/versions", .expected = forced(C::nodeJS)},
        {.folder = "/users/ann/.npm/_cacache", .expected = forced(C::npm)},
        {.folder = "/users/ann/library/caches/yarn/berry", .expected = forced(C::yarn)},
        {.folder = "/users/ann/work/.yarn/cache", .expected = forced(C::yarn)},
        {.folder = "/users/ann/work/.yarn/releases", .expected = none},
        {.folder = "/users/ann/work/.pnpm-store/v3", .expected = forced(C::pnpm)},
        {.folder = "/users/ann/library/caches/com.apple.safari", .expected = forced(C::caches)},
        {.folder = "/users/ann/library/caches/com.apple.dt.xcode", .expected = forced(C::xcode)},
        {.folder = "/applications/xcode-beta.app/contents", .expected = forced(C::xcode)},
        {.folder = "/applications/safari.app", .expected = forced(C::applications)},
        {.folder = "/applications/utilities", .expected = forced(C::applications)},
        {.folder = "/opt/tools/xcode-helper.app", .expected = forced(C::applications)},
        {.folder = "/applications/docker.app/contents", .expected = forced(C::docker)},
        {.folder = "/users/ann/.local/share/containers/storage", .expected = forced(C::docker)},
        // The system-wide engines' stores, under the system tree /var.
        {.folder = "/var/lib/docker/overlay2/abc/diff/usr/lib", .expected = forced(C::docker)},
        {.folder = "/var/lib/containers/storage", .expected = forced(C::docker)},
        {.folder = "/var/lib/dockerish", .expected = forced(C::system)},
        {.folder = "/users/ann/.gradle/caches", .expected = forced(C::android)},
        {.folder = "/users/ann/library/application support/mobilesync/backup/x", .expected = forced(C::iOSBackups)},
        {.folder = "/users/ann/downloads", .expected = fallback(C::downloads)},
        {.folder = "/users/ann/downloads/reports", .expected = fallback(C::downloads)},
        {.folder = "/users/ann/downloads/site/.git", .expected = forced(C::git)},
        {.folder = "/users/ann/downloads/site/.git/objects/ab", .expected = forced(C::git)},
        {.folder = "/users/ann/downloads/site/.github", .expected = fallback(C::downloads)},
        {.folder = "/users/ann/downloadsold", .expected = none},
        {.folder = "/users/ann/desktop", .expected = fallback(C::desktop)},
        {.folder = "/users/ann/documents/taxes", .expected = fallback(C::documents)},
        {.folder = "/users/ann/pictures", .expected = fallback(C::photos)},
        {.folder = "/users/ann/movies", .expected = fallback(C::videos)},
        // the freedesktop.org name of the folder
        {.folder = "/users/ann/videos/holiday", .expected = fallback(C::videos)},
        {.folder = "/users/ann/music/itunes", .expected = fallback(C::music)},
        {.folder = "/volumes/backup/.trashes/501", .expected = forced(C::trash)},
        {.folder = "/users/ann/.trash", .expected = forced(C::trash)},
        {.folder = "/users/ann/library/mail/v10", .expected = forced(C::mail)},
        {.folder = "/users/ann/library/mobile documents/com~apple~clouddocs", .expected = forced(C::cloudStorage)},
        {.folder = "/users/ann/.cache/pip", .expected = forced(C::caches)},
        {.folder = "/users/ann/app/deriveddata", .expected = forced(C::caches)},
        {.folder = "/private/var/folders/xy", .expected = forced(C::caches)},
        {.folder = "/private/var/log/asl", .expected = forced(C::logs)},
        {.folder = "/private/etc", .expected = forced(C::system)},
        {.folder = "/usr/local/bin", .expected = forced(C::system)},
        {.folder = "/opt/homebrew/cellar", .expected = forced(C::developer)},
        {.folder = "/users/ann/.cargo/registry", .expected = forced(C::developer)},
        {.folder = "/users/ann/go/pkg/mod", .expected = forced(C::developer)},
        {.folder = "/users/ann/go/src", .expected = none},
        {.folder = "/opt/other", .expected = none},
        {.folder = "/", .expected = none},
        {.folder = "/users/ann", .expected = none},
        {.folder = "/users/ann/vms/win.vmwarevm/disk", .expected = forced(C::virtualMachines)},
        {.folder = "/users/ann/my.utm.backup", .expected = none},
        {.folder = "/users/ann/virtualbox vms/ubuntu", .expected = forced(C::virtualMachines)},
        // A component is matched whole, wherever the name also appears as part of another one.
        {.folder = "/srv/xnode_modules/node_modules_x/node_modulesy", .expected = none},
        {.folder = "/srv/xnode_modules/node_modules", .expected = forced(C::nodeJS)},
        {.folder = "/srv/node_modulesnode_modules/node_modules/x", .expected = forced(C::nodeJS)},
        {.folder = "node_modules/x", .expected = none},
        {.folder = "/users/ann/.npmrc", .expected = none},
        {.folder = "/users/ann.npm", .expected = none},
        {.folder = "/users/ann//.npm", .expected = none},
    };
    return cases;
}

// The prefixes of an absolute path, "/" first.
std::vector<std::string> foldersDownTo(const std::string& path)
{
    // The root is added first because the loop only adds prefixes that end just before a slash
    // past the first byte: for /a/b the loop adds /a and the final step adds /a/b, giving /, /a,
    // /a/b.
    std::vector<std::string> folders{"/"};
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        folders.push_back(path.substr(0, slash));
    // For the path / itself, the root is already in the list and must not appear twice.
    if (path != "/")
        folders.push_back(path);
    return folders;
}

// Takes every folder on the way to `path` as a scan's root in turn and derives the contexts
// below it, each from its parent's trail, as the scan does: each must be its whole path's.
void expectTrailsGiveWholePathContexts(const StorageCategorizer& categorizer, const std::string& path)
{
    const std::vector<std::string> folders = foldersDownTo(path);
    // Each folder's expected context is computed from its whole path with no trail; this is the
    // reference every derived context is compared with.
    std::vector<Context> whole;
    for (const auto& folder : folders)
        whole.push_back(categorizer.context(folder));
    // Roots at the top and all the way down, past the start a trail keeps.
    for (std::size_t root = 0; root < folders.size(); root += root < 4 ? 1 : 64) {
        StorageCategorizer::Trail trail;
        // A null parent trail means the root is categorized from scratch. The call also fills the
        // trail its children start from, and its result must already match the whole-path context.
        ASSERT_EQ(categorizer.context(folders[root], nullptr, trail), whole[root]) << folders[root];
        for (std::size_t below = root + 1; below < folders.size(); ++below) {
            // Each step reads the parent's trail and writes a new one, which then serves as the
            // parent's trail for the next folder down, as a scan passes trails from folder to
            // child.
            StorageCategorizer::Trail next;
            const Context derived = categorizer.context(folders[below], &trail, next);
            // Failure messages cut both paths to 300 bytes, since the deep paths here run to
            // thousands.
            ASSERT_EQ(derived, whole[below]) << folders[below].substr(0, 300) << " below the root "
                                             << folders[root].substr(0, 300);
            trail = std::move(next);
        }
    }
}

// Joins `times` copies of a level, each after a slash: repeated("ab", 2) is /ab/ab, and zero times
// gives an empty string.
std::string repeated(const std::string& level, int times)
{
    std::string path;
    for (int i = 0; i < times; ++i)
        path += "/" + level;
    return path;
}

} // namespace

// Every folder here is categorized from its whole path with no trail, and the first group of rules
// that holds decides.
TEST(StorageCategorizer, FolderRulesTakeTheFirstGroupThatHolds)
{
    // The home is given in lower case, the only form that matched an upper-case path in the home
    // test below.
    const StorageCategorizer categorizer("/users/ann");
    for (const auto& c : folderRuleCases())
        EXPECT_EQ(categorizer.context(c.folder), c.expected) << c.folder;
}

TEST(StorageCategorizer, AFolderGetsFromItsParentsTrailTheContextOfItsWholePath)
{
    // Each level plus its slash is 21 bytes, so 250 levels make a 5250-byte stretch.
    const std::string deep = repeated("level-of-a-deep-tree", 250);   // past the start a trail keeps
    // One 200-byte component, to put a single long name between a rule and the folders around it.
    const std::string longName(200, 'n');
    const std::string kelvin = "\xE2\x84\xAA";   // KELVIN SIGN, one byte once lower-cased
    std::vector<std::string> paths;
    // Only absolute paths without doubled slashes are walked, because otherwise the prefixes would
    // not all be folders on the way down: a doubled slash yields a prefix ending in a slash.
    for (const auto& c : folderRuleCases())
        if (c.folder.front() == '/' && c.folder.find("//") == std::string::npos)
            paths.push_back(c.folder);
    // Each rule that looks anywhere in a path, met far above the folder and far below the root.
    const std::string more[] = {
        "/Users/Ann" + deep + "/node_modules/x",
        "/srv/node_modules" + deep,
        "/users/ann/downloads" + deep + "/site/.git/objects",
        "/users/ann/downloads/site/.git" + deep,
        "/users/ann/downloads" + deep + "/" + longName + "/.yarn/cache/x",
        "/srv/.yarn/cache" + deep,
        "/srv/work/.pnpm-store" + deep,
        "/users/ann/work/" + longName + "/.yarn/cache",
        "/srv" + deep + "/Google/AndroidStudio2024/system",
        "/srv/Google/AndroidStudio" + deep,
        "/srv/" + longName + "/google/androidstudio",
        "/mnt/disk" + deep + "/.Trash/1000/files",
        "/mnt/disk/.Trash/1000" + deep,
        "/mnt/disk/" + longName + "/.Trash/1000",
        "/media/usb" + deep + "/.Trash-1000/files",
        "/volumes/backup/.Trashes" + deep,
        "/applications" + deep + "/Xcode-beta.app/Contents",
        "/applications/Xcode-beta.app" + deep,
        "/srv/app.app" + deep,
        "/srv/site/DerivedData" + deep,
        "/users/ann/vms" + deep + "/win.vmwarevm/disk",
        "/users/ann/vms/win.pvm" + deep,
        "/users/ann/vms/win.utm" + deep,
        "/users/ann" + repeated(kelvin + kelvin + kelvin, 40) + "/.git",
        "/home/\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\xCE\xA3/Downloads/CAFE\xCC\x81",   // a final sigma, a combining accent
        "/users/ann/Downloads" + deep,
    };
    // The hand-made deep and long paths join the listed folders, so both go through the same walk.
    paths.insert(paths.end(), std::begin(more), std::end(more));
    // Rules reaching across components, met at every distance from the root in short steps,
    // so that some start just inside and some just outside the bytes a trail reads again.
    std::string shortSteps;
    // The comma expression raises steps before appending, so the stretch grows as /bb, /bb/ccc,
    // /bb/ccc/d, /bb/ccc/d/ee, with names one to three bytes long. The first round has no stretch,
    // so each rule is also met directly under /srv. Four rules at sixteen depths make 64 paths.
    for (int steps = 0; steps < 16; ++steps, shortSteps += "/" + std::string(1 + steps % 3, 'a' + steps))
        for (const char* rule : {"/.Yarn/cache/x", "/Google/AndroidStudio/x", "/.trash/1000/x", "/node_modules/x"})
            paths.push_back("/srv" + shortSteps + rule);
    const StorageCategorizer categorizer("/users/ann");
    for (const auto& path : paths)
        expectTrailsGiveWholePathContexts(categorizer, path);
    // Rules that reach past the start a trail keeps are read from the whole path.
    const std::string farHome = "/home" + deep;
    // The home itself is over 5000 bytes deep, so the downloads and .cache rules, which start at
    // the home, begin far above the folders that are rooted near the bottom.
    expectTrailsGiveWholePathContexts(StorageCategorizer(farHome), farHome + "/downloads/x/.cache");
    expectTrailsGiveWholePathContexts(StorageCategorizer(farHome), farHome + "/.cache/yarn/v6");
    // A home inside the system's folders: the rule on those stops at the home.
    expectTrailsGiveWholePathContexts(StorageCategorizer("/var/home/ann"), "/var/home/ann/projects/x");
}

TEST(StorageCategorizer, TheFreedesktopTrashesAreTheTrash)
{
    struct Case {
        const char* folder;
        Context expected;
    };
    {
        // With XDG_DATA_HOME empty, the home trash is expected under .local/share of the given
        // home, as the first cases show.
        ScopedEnvironment unset("XDG_DATA_HOME", "");
        const StorageCategorizer categorizer("/home/ann");
        // A bare .Trash, a .Trash-x name, a look-alike of the Trash name and another user's home
        // trash are all left uncategorized.
        const Case cases[] = {
            {.folder = "/home/ann/.local/share/Trash", .expected = forced(C::trash)},
            {.folder = "/home/ann/.local/share/Trash/files/Project", .expected = forced(C::trash)},
            {.folder = "/media/ann/USB/.Trash-1000/files", .expected = forced(C::trash)},
            {.folder = "/mnt/disk/.Trash/1000/files/report", .expected = forced(C::trash)},
            {.folder = "/mnt/disk/.Trash", .expected = none},
            {.folder = "/mnt/disk/.Trash-x/files", .expected = none},
            {.folder = "/home/ann/.local/share/trashy", .expected = none},
            {.folder = "/home/bob/.local/share/Trash/files", .expected = none},
        };
        for (const auto& c : cases)
            EXPECT_EQ(categorizer.context(c.folder), c.expected) << c.folder;
        // The forced trash context wins over a document extension, so a pdf in the trash counts as
        // trash.
        EXPECT_EQ(StorageCategorizer::category("pdf", categorizer.context("/home/ann/.local/share/Trash/files")),
                  C::trash);
    }
    // With XDG_DATA_HOME set, the home trash moves under it and the .local/share one is no longer
    // recognized. The categorizer is built after the setting is made.
    ScopedEnvironment data("XDG_DATA_HOME", "/home/ann/Data");
    const StorageCategorizer categorizer("/home/ann");
    EXPECT_EQ(categorizer.context("/home/ann/Data/Trash/files"), forced(C::trash));
    EXPECT_EQ(categorizer.context("/home/ann/.local/share/Trash/files"), none);
}

TEST(StorageCategorizer, LinuxSystemFoldersLogsAndCaches)
{
    const StorageCategorizer categorizer("/home/ann");
    struct Case { const char* folder; Context expected; };
    // Under /var, only log and cache give logs and caches; any other name, even logs or cached, is
    // plain system. /etcetera and /libexec match no system folder, so names are compared as whole
    // components, and /VAR/LOG shows the comparison happens after folding case.
    const Case cases[] = {
        {.folder = "/var/log", .expected = forced(C::logs)},
        {.folder = "/var/log/journal/0123abcd", .expected = forced(C::logs)},
        {.folder = "/var/cache", .expected = forced(C::caches)},
        {.folder = "/var/cache/apt/archives", .expected = forced(C::caches)},
        {.folder = "/var/lib/dpkg", .expected = forced(C::system)},
        {.folder = "/var/logs", .expected = forced(C::system)},
        {.folder = "/var/cached", .expected = forced(C::system)},
        {.folder = "/var", .expected = forced(C::system)},
        {.folder = "/var/tmp", .expected = forced(C::system)},
        {.folder = "/etc", .expected = forced(C::system)},
        {.folder = "/etc/apt/sources.list.d", .expected = forced(C::system)},
        {.folder = "/boot/grub", .expected = forced(C::system)},
        {.folder = "/lib/modules/6.1.0", .expected = forced(C::system)},
        {.folder = "/lib32", .expected = forced(C::system)},
        {.folder = "/lib64", .expected = forced(C::system)},
        {.folder = "/libx32/gconv", .expected = forced(C::system)},
        {.folder = "/usr/lib/x86_64-linux-gnu", .expected = forced(C::system)},
        {.folder = "/tmp/build", .expected = forced(C::system)},
        {.folder = "/etcetera", .expected = none},
        {.folder = "/library", .expected = forced(C::system)},     // the macOS rule, kept
        {.folder = "/libexec", .expected = none},
        // Served data and mounted media are people's, not the system's.
        {.folder = "/srv/www", .expected = none},
        {.folder = "/srv", .expected = none},
        {.folder = "/media/ann/usb", .expected = none},
        {.folder = "/mnt/data", .expected = none},
        {.folder = "/opt/google/chrome", .expected = none},
        // Narrower rules of earlier groups still win inside a system tree.
        {.folder = "/var/lib/app/node_modules/left-pad", .expected = forced(C::nodeJS)},
        {.folder = "/etc/project/.git/objects", .expected = forced(C::git)},
        {.folder = "/usr/share/app.app/contents", .expected = forced(C::applications)},
        {.folder = "/var/cache/app/.git", .expected = forced(C::git)},
        {.folder = "/VAR/LOG/Xorg", .expected = forced(C::logs)},
        // The macOS places keep their verdicts.
        {.folder = "/private/var/log/asl", .expected = forced(C::logs)},
        {.folder = "/private/var/folders/xy", .expected = forced(C::caches)},
        {.folder = "/private/var/db", .expected = forced(C::system)},
        {.folder = "/cores", .expected = forced(C::system)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(categorizer.context(c.folder), c.expected) << c.folder;
    // A forced logs or caches context wins over the gz and deb extensions, which with no context
    // give archives and other.
    EXPECT_EQ(StorageCategorizer::category("gz", categorizer.context("/var/log/apt")), C::logs);
    EXPECT_EQ(StorageCategorizer::category("deb", categorizer.context("/var/cache/apt/archives")), C::caches);

    // A home kept inside a system tree is still the user's.
    const StorageCategorizer inVar("/var/home/ann");
    // The home itself and its plain folders get nothing although they sit under /var, while
    // /var/lib and /var/log outside the home keep their system verdicts.
    const Case homeCases[] = {
        {.folder = "/var/home/ann", .expected = none},
        {.folder = "/var/home/ann/Downloads", .expected = fallback(C::downloads)},
        {.folder = "/var/home/ann/.cache/thumbnails", .expected = forced(C::caches)},
        {.folder = "/var/home/ann/notes", .expected = none},
        {.folder = "/var/lib", .expected = forced(C::system)},
        {.folder = "/var/log", .expected = forced(C::logs)},
    };
    for (const auto& c : homeCases)
        EXPECT_EQ(inVar.context(c.folder), c.expected) << c.folder;
}

TEST(StorageCategorizer, HomeRulesFollowTheHomeFolder)
{
    // A Linux home; the rules apply to whatever home the scan gives.
    const StorageCategorizer categorizer("/home/ann");
    EXPECT_EQ(categorizer.context("/home/ann/Downloads/x"), fallback(C::downloads));
    EXPECT_EQ(categorizer.context("/home/ann/.cache/yarn/v6"), forced(C::yarn));
    EXPECT_EQ(categorizer.context("/home/ann/.cache/thumbnails"), forced(C::caches));
    // The Downloads of another user, or of a home whose name only starts with ann, gets nothing,
    // because the home is matched as whole components.
    EXPECT_EQ(categorizer.context("/home/bob/Downloads"), none);
    EXPECT_EQ(categorizer.context("/home/annie/Downloads"), none);
    // Non-ASCII letters are lower-cased too before the rules compare.
    EXPECT_EQ(StorageCategorizer("/home/Ängel").context("/home/Ängel/Downloads"), none);
    // Only a home folded in advance matches. The folder side is folded, so an upper-case path then
    // reaches the downloads rule.
    EXPECT_EQ(StorageCategorizer(CaseFolding::lowercased("/home/Ängel")).context("/HOME/ÄNGEL/Downloads"),
              fallback(C::downloads));
}

TEST(StorageCategorizer, ExtensionsGiveWayToForcedButNotToFallbackForImagesAndArchives)
{
    struct Case { const char* extension; Context context; C expected; };
    const Case cases[] = {
        {.extension = "zip", .context = fallback(C::downloads), .expected = C::archives},
        {.extension = "vmdk", .context = fallback(C::downloads), .expected = C::virtualMachines},
        {.extension = "jpg", .context = fallback(C::downloads), .expected = C::downloads},
        {.extension = "", .context = fallback(C::downloads), .expected = C::downloads},
        {.extension = "pdf", .context = fallback(C::photos), .expected = C::photos},
        {.extension = "zip", .context = forced(C::git), .expected = C::git},
        {.extension = "qcow2", .context = forced(C::caches), .expected = C::caches},
        {.extension = "pdf", .context = none, .expected = C::documents},
        {.extension = "swift", .context = none, .expected = C::developer},
        {.extension = "wasm", .context = none, .expected = C::developer},
        {.extension = "img", .context = none, .expected = C::archives},
        {.extension = "jxl", .context = none, .expected = C::photos},
        {.extension = "vob", .context = none, .expected = C::videos},
        {.extension = "wma", .context = none, .expected = C::music},
        {.extension = "odp", .context = none, .expected = C::documents},
        {.extension = "ovf", .context = none, .expected = C::virtualMachines},
        {.extension = "xyz", .context = none, .expected = C::other},
        {.extension = "", .context = none, .expected = C::other},
        // callers lower-case; the sets hold lower case only
        {.extension = "JPG", .context = none, .expected = C::other},
    };
    // The extension is passed without a dot. An empty extension falls to the context, or to other
    // when there is none.
    for (const auto& c : cases)
        EXPECT_EQ(StorageCategorizer::category(c.extension, c.context), c.expected) << c.extension;
}

TEST(StorageCategorizer, EveryListedExtensionAndNothingCloseToOne)
{
    struct Set { C category; std::vector<std::string> extensions; };
    // The category each extension must give with no folder context. The lists are spelled out so
    // that every name is checked.
    const Set sets[] = {
        {.category = C::virtualMachines, .extensions = {"vmdk", "vdi", "qcow2", "vhd", "vhdx", "hdd", "ova", "ovf"}},
        {.category = C::archives,
         .extensions = {"zip", "tar", "gz",  "tgz",  "bz2",         "tbz",  "xz",  "txz", "zst", "7z",  "rar", "dmg",
                        "iso", "xip", "pkg", "mpkg", "sparseimage", "cpgz", "lz4", "jar", "ipa", "apk", "aab", "img"}},
        {.category = C::photos,
         .extensions = {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif",  "tiff", "raw", "cr2",  "cr3",
                        "nef", "arw",  "dng", "orf",  "raf",  "rw2", "webp", "bmp",  "psd", "avif", "jxl"}},
        {.category = C::videos,
         .extensions = {"mov", "mp4", "m4v", "avi", "mkv", "wmv", "flv", "webm", "mpg", "mpeg", "3gp", "mts", "m2ts",
                        "braw", "r3d", "vob"}},
        {.category = C::music,
         .extensions = {"mp3", "aac", "m4a", "flac", "wav", "aif", "aiff", "alac", "ogg", "opus", "mid", "midi", "caf",
                        "wma"}},
        {.category = C::developer,
         .extensions = {"swift", "m",   "mm",    "h",     "hpp",       "c",    "cc",      "cpp",    "cxx",   "js",
                        "mjs",   "cjs", "ts",    "tsx",   "jsx",       "py",   "pyc",     "rb",     "go",    "rs",
                        "java",  "kt",  "kts",   "scala", "cs",        "php",  "dart",    "lua",    "sh",    "zsh",
                        "o",     "a",   "dylib", "so",    "xcarchive", "dsym", "pbxproj", "gradle", "class", "wasm"}},
        {.category = C::documents,
         .extensions = {"pdf", "doc", "docx", "pages", "key", "numbers", "xls", "xlsx", "ppt", "pptx", "txt", "rtf",
                        "rtfd", "md", "csv", "epub", "odt", "ods", "odp"}},
    };
    // Collects every name across the sets, both to count them and to tell a listed neighbour from
    // an unlisted one.
    std::set<std::string> listed;
    for (const auto& set : sets)
        for (const auto& extension : set.extensions) {
            listed.insert(extension);
            EXPECT_EQ(StorageCategorizer::category(extension, none), set.category) << extension;
        }
    // The sets hold 8 + 24 + 22 + 16 + 14 + 40 + 19 = 143 names, so the size check fails if any
    // name is listed in two sets.
    EXPECT_EQ(listed.size(), 143u);
    // Longer and shorter spellings, other cases and a zero byte name no set.
    for (const auto& extension : listed) {
        // Near misses are one byte added at either end, the first byte dropped, and a zero byte at
        // either end. For m, dropping the first byte gives the empty name.
        for (const std::string& near : std::vector<std::string>{extension + "x", extension.substr(1), extension + std::string(1, '\0'),
                                       std::string(1, '\0') + extension, "x" + extension}) {
            // A neighbour that is itself listed is skipped: ts plus x is tsx, and mm without its
            // first byte is m.
            if (!listed.count(near)) {
                EXPECT_EQ(StorageCategorizer::category(near, none), C::other) << extension << " as " << near;
            }
        }
        std::string upper = extension;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Upper-case spellings must give other, since the lookup does not fold case.
        if (upper != extension) {
            EXPECT_EQ(StorageCategorizer::category(upper, none), C::other) << upper;
        }
    }
    // sparseimage is the longest listed name, yet its doubled form still falls to other, as does a
    // 16-byte name.
    EXPECT_EQ(StorageCategorizer::category("sparseimagesparseimage", none), C::other);
    EXPECT_EQ(StorageCategorizer::category("0123456789abcdef", none), C::other);
}

TEST(CaseFolding, FoldsCaseAndCanonicalSpellings)
{
    EXPECT_EQ(CaseFolding::lowercased("/Users/ANN"), "/users/ann");
    // Folding reaches letters beyond ASCII, including two-byte ones such as Ä and Ω.
    EXPECT_EQ(CaseFolding::lowercased("/ÄRGER/Ωmega"), "/ärger/ωmega");
    // "é" precomposed and as "e" plus a combining acute accent fold alike.
    EXPECT_EQ(CaseFolding::lowercased("Caf\xC3\x89"), CaseFolding::lowercased("CAFE\xCC\x81"));
    EXPECT_EQ(CaseFolding::lowercased(""), "");
}
