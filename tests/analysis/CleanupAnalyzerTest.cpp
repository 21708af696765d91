/*
 * Runs CleanupAnalyzer against temporary home folders, with an optional scanned-size index and a
 * separate system root. Each test checks which recommendations come out, in what order, and with
 * what paths, sizes, safety and actions. HOME and XDG_DATA_HOME are set through ScopedEnvironment
 * objects held for the length of each test. Disk rules measure files reserved under the home,
 * while index rules read sizes recorded in a ScannedTree. Passing home.file("no system") as the
 * system root points at a folder that is never created, so those tests get no system findings.
 * Results are picked out by title through the two helpers below.
 */
#include "analysis/CleanupAnalyzer.h"
#include "support/ScannedTree.h"
#include "support/ScopedEnvironment.h"
#include "support/ReservedFile.h"
#include "support/ScratchBase.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

// Returns a pointer into the list, valid only while that list lives. It gives the first match when
// titles repeat, and nullptr when there is none.
const CleanupRecommendation* findTitled(const std::vector<CleanupRecommendation>& list, const std::string& title)
{
    for (const auto& r : list)
        if (r.title == title) return &r;
    return nullptr;
}

// Keeps the result order, so comparing title vectors also checks the ranking.
std::vector<std::string> titles(const std::vector<CleanupRecommendation>& list)
{
    std::vector<std::string> result;
    for (const auto& r : list) result.push_back(r.title);
    return result;
}

double daysAgo(double days)
{
    using namespace std::chrono;
    // The result is seconds since the epoch as a double, so daysAgo(100) is 8'640'000 seconds
    // before now.
    return duration<double>(system_clock::now().time_since_epoch()).count() - days * 86'400;
}

// This note is appended to the detail of a partial finding, as the Mail case below expects.
constexpr const char* restrictedNote = " (Size may be incomplete: some folders are restricted.)";

} // namespace

TEST(CleanupRecommendationRecord, IdentityAndSafetyTexts)
{
    CleanupRecommendation trash{.title = "Trash",
                                .detail = "",
                                .paths = {"/Users/a/.Trash"},
                                .bytes = 5,
                                .isPartial = false,
                                .safety = CleanupSafety::safe,
                                .action = CleanupRecommendation::Action::openInFinder(),
                                .symbolName = "trash",
                                .pathBytes = {5}};
    // The id joins the title and the paths with "|", and the paths with commas: two paths give
    // "T|/x,/y".
    EXPECT_EQ(trash.id(), "Trash|/Users/a/.Trash");
    CleanupRecommendation two{.title = "T",
                              .detail = "",
                              .paths = {"/x", "/y"},
                              .bytes = 0,
                              .isPartial = false,
                              .safety = CleanupSafety::review,
                              .action = CleanupRecommendation::Action::none(),
                              .symbolName = "",
                              .pathBytes = {}};
    EXPECT_EQ(two.id(), "T|/x,/y");
    CleanupRecommendation partial = trash;
    partial.isPartial = true;
    // isPartial takes part in equality but not in the id, so the partial and the whole form of a
    // finding share one id.
    EXPECT_NE(partial, trash);
    EXPECT_EQ(partial.id(), trash.id());

    using Action = CleanupRecommendation::Action;
    // A command with empty text is still a command, different from none and moveToTrash; two
    // commands are equal only when their texts are equal.
    EXPECT_NE(Action::command(""), Action::none());
    EXPECT_NE(Action::command(""), Action::moveToTrash());
    EXPECT_EQ(Action::command("yarn cache clean"), Action::command("yarn cache clean"));
    EXPECT_NE(Action::command("yarn cache clean"), Action::command("pnpm store prune"));

    // Every safety case survives the round trip through its raw text, and matching is
    // case-sensitive, so lower-case text is rejected.
    for (CleanupSafety safety : allCleanupSafetyCases) EXPECT_EQ(cleanupSafetyFromRawValue(rawValue(safety)), safety);
    EXPECT_EQ(rawValue(CleanupSafety::review), "Review Before Removing");
    EXPECT_EQ(cleanupSafetyFromRawValue("safe to remove"), std::nullopt);
}

TEST(CleanupAnalyzer, EachKindOfRuleOnADiskWithoutIndex)
{
    // Path safety protects all of /tmp, so this home lies where a child can still be movable.
    TempDir home(unprotectedScratchBase());
    ScopedEnvironment homeVariable("HOME", home.path());
    // The program's own data folder lands inside the logs folder, where path safety must protect it.
    ScopedEnvironment dataVariable("XDG_DATA_HOME", home.file("Library/Logs"));

    // DerivedData at 12 MB and the npm cache at 11 MB lie above their thresholds, so both appear
    // as findings.
    reserveFile(home.file("Library/Developer/Xcode/DerivedData/App/big.o"), 12'000'000);
    reserveFile(home.file(".npm/_cacache/index/blob"), 11'000'000);
    reserveFile(home.file("Library/Logs/App/today.log"), 5'000'000);           // allocated just above the threshold
    reserveFile(home.file("Library/Logs/Quiet/today.log"), 4'990'000);         // allocated just below it
    // A 6 MB file lying directly in the logs folder gives no "User logs" finding of its own.
    reserveFile(home.file("Library/Logs/.DS_Store"), 6'000'000);
    // The symlink to App adds no finding, so App is not reported a second time.
    std::filesystem::create_symlink(home.file("Library/Logs/App"), home.file("Library/Logs/Link"));
    reserveFile(home.file("Library/Logs/Kestrelmoor/cache.bin"), 6'000'000);
    reserveFile(home.file("Library/Developer/Xcode/iOS DeviceSupport/17.0/a"), 6'000'000);  // per child: each below 10 MB
    reserveFile(home.file("Library/Developer/Xcode/iOS DeviceSupport/17.1/a"), 6'000'000);
    // A Trash holding a single one-byte file is still a finding.
    home.write(".Trash/old.txt", "x");
    home.makeFolder("Library/Application Support");  // exists, but empty and readable: no finding of its own

    std::vector<std::string> progress;
    // This analyzer has no index, and its system root does not exist.
    CleanupAnalyzer analyzer(home.path(), nullptr, home.file("no system"));
    auto result = analyzer.analyze([&](const std::string& title) { progress.push_back(title); });

    // The callback receives 24 titles, including rules that end with no finding.
    EXPECT_EQ(progress.size(), 24u);
    EXPECT_EQ(progress.front(), "Xcode DerivedData");
    EXPECT_EQ(progress.back(), "Application Data");
    // The data home here is the logs folder, so the applications' data is found there.
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Application Data", "Xcode DerivedData", "npm cache",
                                                        "User logs: Kestrelmoor", "User logs: App", "Trash"}));

    using Action = CleanupRecommendation::Action;
    struct Expected {
        const char* title;
        CleanupSafety safety;
        Action action;
        std::vector<std::string> paths;
    } expected[] = {
        {.title = "Xcode DerivedData",
         .safety = CleanupSafety::safe,
         .action = Action::moveToTrash(),
         .paths = {home.file("Library/Developer/Xcode/DerivedData")}},
        {.title = "npm cache",
         .safety = CleanupSafety::safe,
         .action = Action::command("npm cache clean --force"),
         .paths = {home.file(".npm/_cacache")}},
        {.title = "User logs: App",
         .safety = CleanupSafety::safe,
         .action = Action::moveToTrash(),
         .paths = {home.file("Library/Logs/App")}},
        {.title = "User logs: Kestrelmoor",
         .safety = CleanupSafety::doNotRemove,
         .action = Action::none(),
         .paths = {home.file("Library/Logs/Kestrelmoor")}},
        {.title = "Trash",
         .safety = CleanupSafety::safe,
         .action = Action::openInFinder(),
         .paths = {home.file(".Trash")}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        const auto* r = findTitled(result, e.title);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->safety, e.safety);
        EXPECT_EQ(r->action, e.action);
        EXPECT_EQ(r->paths, e.paths);
        EXPECT_FALSE(r->isPartial);
    }
    // The check is "at least", because the size counted is the space allocated on disk, which may
    // be larger than the bytes written.
    EXPECT_GE(findTitled(result, "User logs: App")->bytes, 5'000'000);
    EXPECT_EQ(findTitled(result, "User logs: App")->detail,
              "Diagnostic logs. Safe to remove unless you're troubleshooting.");

    // An empty Trash is no finding.
    std::filesystem::remove(home.file(".Trash/old.txt"));
    // The same analyzer is run again without a progress callback. Once the Trash is empty it
    // yields no finding, though one byte was enough before.
    EXPECT_EQ(findTitled(analyzer.analyze(nullptr), "Trash"), nullptr);
}

TEST(CleanupAnalyzer, IndexedSizesBrowserCachesAndRestrictedPlaces)
{
    // This home sits in the default scratch base, and every finding expected here comes from the
    // index.
    TempDir home;
    ScopedEnvironment homeVariable("HOME", home.path());
    ScannedTree index;
    // Five cache folders of 60 MB each are recorded; FIREFOX differs from Firefox only by case.
    for (const char* name : {"Firefox", "FIREFOX", "Google", "BraveSoftware", "com.apple.Safari"}) {
        home.makeFolder(std::string("Library/Caches/") + name);
        index.record(home.file(std::string("Library/Caches/") + name), 60'000'000);
    }
    home.makeFolder("Library/Caches/Google/Chrome");
    index.record(home.file("Library/Caches/Google/Chrome"), 70'000'000);
    home.makeFolder("Library/Mail");
    // Mail is recorded with 0 bytes and extra arguments, and the test below expects a partial
    // finding from it.
    index.record(home.file("Library/Mail"), 0, 1'700'000'000, true);
    index.finish();

    CleanupAnalyzer analyzer(home.path(), &index.database, home.file("no system"));
    auto result = analyzer.analyze(nullptr);
    // Only three findings appear. The Google parent and FIREFOX give none of their own, and
    // com.apple.Safari counts as an application cache, not a browser. They are ranked by size: 190
    // MB, 60 MB, then 0.
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Browser caches", "Application caches: com.apple.Safari",
                                                        "Mail data"}));
    const auto* browsers = findTitled(result, "Browser caches");
    ASSERT_NE(browsers, nullptr);
    // Chrome is counted from its own 70 MB subfolder, not from the Google folder's 60 MB.
    EXPECT_EQ(browsers->bytes, 70'000'000 + 60'000'000 + 60'000'000);  // Chrome, Firefox, BraveSoftware
    EXPECT_EQ(browsers->paths.size(), 3u);

    const auto* mail = findTitled(result, "Mail data");
    ASSERT_NE(mail, nullptr);
    // A partial finding is listed even at zero bytes, and its detail carries the restricted note.
    EXPECT_EQ(mail->bytes, 0);
    EXPECT_TRUE(mail->isPartial);
    EXPECT_EQ(mail->detail, std::string("Managed by Mail. Remove large attachments from within Mail.") + restrictedNote);
    EXPECT_EQ(mail->safety, CleanupSafety::doNotRemove);
}

TEST(CleanupAnalyzer, DownloadsAndOldNodeModulesComeFromTheIndex)
{
    TempDir home;
    ScopedEnvironment homeVariable("HOME", home.path());
    ScannedTree index;
    // The last argument names the large file, and the finding points at Downloads/installer.dmg
    // rather than at the folder.
    index.record(home.file("Downloads"), 500'000'000, 1'700'000'000, false, "installer.dmg");
    // One byte under 500'000'000 gives no finding, so exactly 500 MB is enough.
    index.record(home.file("Downloads/More"), 499'999'999, 1'700'000'000, false, "almost.zip");
    index.record(home.file("proj/node_modules"), 500'000'000, daysAgo(100));
    // For node_modules, exactly 50'000'000 bytes is enough and 49'999'999 is not. A folder touched
    // 10 days ago is too recent, and a timestamp of 0 gives no finding.
    index.record(home.file("edge/node_modules"), 50'000'000, daysAgo(100));
    index.record(home.file("short/node_modules"), 49'999'999, daysAgo(100));
    index.record(home.file("fresh/node_modules"), 80'000'000, daysAgo(10));
    index.record(home.file("undated/node_modules"), 80'000'000, 0);
    index.finish();

    std::vector<std::string> progress;
    std::stop_source source;
    // The stop is requested before analyze runs, so no rule reports progress; the index findings
    // still come back.
    source.request_stop();
    CleanupAnalyzer analyzer(home.path(), &index.database, home.file("no system"));
    auto result = analyzer.analyze([&](const std::string& title) { progress.push_back(title); }, source.get_token());

    EXPECT_TRUE(progress.empty());
    // Equal sizes keep their order: downloads before node_modules folders.
    EXPECT_EQ(titles(result), (std::vector<std::string>{"Large download: installer.dmg", "Old node_modules: proj",
                                                        "Old node_modules: edge"}));
    // result[1] is proj: at 500 MB it ties with the download and stays behind it.
    EXPECT_EQ(result[1].paths, (std::vector<std::string>{home.file("proj/node_modules")}));
    EXPECT_EQ(result[0].paths, (std::vector<std::string>{home.file("Downloads/installer.dmg")}));
    EXPECT_EQ(result[0].safety, CleanupSafety::review);

    // Without an index there are no index findings at all.
    EXPECT_TRUE(CleanupAnalyzer(home.path(), nullptr, home.file("no system")).analyze(nullptr).empty());
}

TEST(CleanupAnalyzer, FreedesktopPlacesBesideTheirMacFolders)
{
    TempDir home(unprotectedScratchBase());
    ScopedEnvironment homeVariable("HOME", home.path());
    // Here the data home is set to the usual ~/.local/share.
    ScopedEnvironment dataVariable("XDG_DATA_HOME", home.file(".local/share"));
    // The three browser caches add up to 12 + 11 + 1 = 24 MB, and chromium's 1 MB still joins the
    // group.
    reserveFile(home.file(".cache/google-chrome/Default/Cache/data"), 12'000'000);
    reserveFile(home.file(".cache/mozilla/firefox/profile/cache2/entries"), 11'000'000);
    reserveFile(home.file(".cache/chromium/Default/blob"), 1'000'000);
    reserveFile(home.file(".cache/yarn/v6/package.tgz"), 11'000'000);
    // thumbnails is not a browser, so it comes out as an application cache.
    reserveFile(home.file(".cache/thumbnails/large/blob"), 60'000'000);
    reserveFile(home.file(".local/share/Trash/files/old.iso"), 3'000'000);
    home.write(".local/share/Trash/info/old.iso.trashinfo", "[Trash Info]");
    reserveFile(home.file(".local/share/app/state.db"), 2'000'000);

    auto result = CleanupAnalyzer(home.path(), nullptr, home.file("no system")).analyze(nullptr);

    struct Expected {
        const char* title;
        std::vector<std::string> relativePaths;
        std::int64_t atLeast;
        CleanupRecommendation::Action action;
    } expected[] = {
        {.title = "Browser caches",
         .relativePaths = {".cache/google-chrome", ".cache/chromium", ".cache/mozilla"},
         .atLeast = 24'000'000,
         .action = CleanupRecommendation::Action::moveToTrash()},
        {.title = "Yarn cache",
         .relativePaths = {".cache/yarn"},
         .atLeast = 11'000'000,
         .action = CleanupRecommendation::Action::command("yarn cache clean")},
        {.title = "Application caches: thumbnails",
         .relativePaths = {".cache/thumbnails"},
         .atLeast = 60'000'000,
         .action = CleanupRecommendation::Action::moveToTrash()},
        {.title = "Trash",
         .relativePaths = {".local/share/Trash"},
         .atLeast = 3'000'000,
         .action = CleanupRecommendation::Action::openInFinder()},
        {.title = "Application Data",
         .relativePaths = {".local/share"},
         .atLeast = 2'000'000,
         .action = CleanupRecommendation::Action::none()},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        const auto* r = findTitled(result, e.title);
        ASSERT_NE(r, nullptr);
        std::vector<std::string> paths;
        for (const auto& relative : e.relativePaths) paths.push_back(home.file(relative));
        EXPECT_EQ(r->paths, paths);
        EXPECT_GE(r->bytes, e.atLeast);
        EXPECT_EQ(r->action, e.action);
        // Every path carries its own size, and they add up to the finding's.
        ASSERT_EQ(r->pathBytes.size(), r->paths.size());
        std::int64_t sum = 0;
        for (auto size : r->pathBytes) sum += size;
        // Checks that the per-path sizes add up exactly to the finding's size.
        EXPECT_EQ(sum, r->bytes);
    }
    // The Trash inside the data folder is a finding of its own, not counted a second time.
    EXPECT_LT(findTitled(result, "Application Data")->bytes, 3'000'000);
    const auto* browsers = findTitled(result, "Browser caches");
    // pathBytes follows the order of paths: index 0 is google-chrome and index 1 is chromium.
    EXPECT_GE(browsers->pathBytes[0], 12'000'000);
    EXPECT_LT(browsers->pathBytes[1], 2'000'000);
    // The browsers' caches inside ~/.cache are not listed a second time as application caches.
    for (const char* browser : {"google-chrome", "mozilla", "chromium"})
        EXPECT_EQ(findTitled(result, std::string("Application caches: ") + browser), nullptr) << browser;
}

TEST(CleanupAnalyzer, TheTrashIsWhereTheDataHomeSaysAndOnOtherVolumes)
{
    TempDir home(unprotectedScratchBase());
    // The data home lies in a separate temporary folder, outside the home.
    TempDir data(unprotectedScratchBase());
    ScopedEnvironment homeVariable("HOME", home.path());
    ScopedEnvironment dataVariable("XDG_DATA_HOME", data.path());
    reserveFile(data.file("Trash/files/old.iso"), 4'000'000);
    reserveFile(data.file("app/state.db"), 1'000);
    reserveFile(home.file(".local/share/Trash/files/stale.iso"), 1'000);   // not the Trash while the data home is elsewhere

    // This home has no index and no system root, so only disk rules apply.
    const auto result = CleanupAnalyzer(home.path(), nullptr, home.file("no system")).analyze(nullptr);
    const auto* trash = findTitled(result, "Trash");
    ASSERT_NE(trash, nullptr);
    // Only the Trash under the data home is listed, and the one under ~/.local/share is ignored.
    EXPECT_EQ(trash->paths, std::vector<std::string>{data.file("Trash")});
    EXPECT_GE(trash->bytes, 4'000'000);
    EXPECT_EQ(trash->action, CleanupRecommendation::Action::openInFinder());

    // The applications' data is the data home's too, not a fixed ~/.local/share.
    const auto* support = findTitled(result, "Application Data");
    ASSERT_NE(support, nullptr);
    // Application Data is still a finding though the data home holds only 1'000 bytes besides the
    // Trash.
    EXPECT_EQ(support->paths, std::vector<std::string>{data.path()});
}

// The package cache and the journal are the system's: commands to copy, never moved.
TEST(CleanupAnalyzer, TheSystemsPackageCacheAndJournalOfferTheirOwnCommands)
{
    TempDir home(unprotectedScratchBase());
    TempDir system;
    ScopedEnvironment homeVariable("HOME", home.path());
    // The paths are relative, so system.file places them under the temporary root that is passed
    // to the analyzer.
    reserveFile(system.file("var/cache/apt/archives/libfoo_1.0_amd64.deb"), 12'000'000);
    reserveFile(system.file("var/log/journal/abc/system.journal"), 120'000'000);

    // The third constructor argument is the system root, and every system path is looked up under
    // it.
    const auto result = CleanupAnalyzer(home.path(), nullptr, system.path()).analyze(nullptr);
    using Action = CleanupRecommendation::Action;
    const struct { const char* title; const char* path; CleanupSafety safety; Action action; } expected[] = {
        {.title = "Package cache",
         .path = "var/cache/apt/archives",
         .safety = CleanupSafety::safe,
         .action = Action::command("sudo apt-get clean")},
        {.title = "System journal",
         .path = "var/log/journal",
         .safety = CleanupSafety::review,
         .action = Action::command("sudo journalctl --vacuum-size=500M")},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.title);
        const auto* r = findTitled(result, e.title);
        ASSERT_NE(r, nullptr);
        // Each finding points at its folder under the given root.
        EXPECT_EQ(r->paths, std::vector<std::string>{system.file(e.path)});
        EXPECT_EQ(r->safety, e.safety);
        EXPECT_EQ(r->action, e.action);
    }
    // Below their thresholds they are no findings.
    std::filesystem::resize_file(system.file("var/cache/apt/archives/libfoo_1.0_amd64.deb"), 1'000);
    std::filesystem::resize_file(system.file("var/log/journal/abc/system.journal"), 1'000);
    const auto small = CleanupAnalyzer(home.path(), nullptr, system.path()).analyze(nullptr);
    EXPECT_EQ(findTitled(small, "Package cache"), nullptr);
    EXPECT_EQ(findTitled(small, "System journal"), nullptr);
}
