/*
 * Tests SearchService::run, which parses search text, reads files and folders from a
 * StorageDatabase and matches the given applications. It returns each group together with the
 * parsed query and a duration. The fixture fills a cache through the scanner's beginScan,
 * syncDirectory and finishScan calls, so every row is committed before a search runs. The tests
 * cover which groups each kind of query fills and that a search needing no index leaves an open
 * batch uncommitted. They also cover that a failing folder query keeps the other groups, that a
 * null database limits the search to applications, and that name matching follows the user's
 * locale.
 */
#include "analysis/SearchService.h"

#include "index/SQLiteConnection.h"
#include "index/StorageDatabase.h"
#include "support/ScanSnapshots.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;
using ScanSnapshots::file;

ApplicationInfo application(std::string name, std::optional<std::string> bundleIdentifier)
{
    ApplicationInfo info;
    // Only path, name and bundle identifier are filled; the path is built from the name.
    info.path = "/usr/share/applications/" + name + ".desktop";
    info.name = std::move(name);
    info.bundleIdentifier = std::move(bundleIdentifier);
    return info;
}

template <class Item>
Names names(const std::vector<Item>& items)
{
    Names result;
    for (const auto& item : items)
        result.push_back(item.name);
    return result;
}

// A cache holding /Users/a with a few files and a "Photo Library" folder below it.
class SearchServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scan must be open before syncing. finishScan with the completed status closes it, so
        // every row below is committed when a test starts.
        const auto scanID = db.beginScan({root});
        const auto rootID = db.ensureRoot(root, 1000);
        DirectorySnapshot top = ScanSnapshots::folder(root, std::nullopt, rootID, 0);
        top.files = {file("photo-1.jpg", 3000, 3000), file("Installer.dmg", 2000, 2000),
                     file("notes.txt", 1000, 1000)};
        top.subdirectories = {{.name = "Photo Library", .modified = 1000}};
        // syncDirectory returns the new child folder IDs by name, and the library's ID is taken
        // from there, so the top folder must be synced first.
        const auto children = db.syncDirectory(top, scanID).childIDs;
        DirectorySnapshot library =
            ScanSnapshots::folder(root + "/Photo Library", rootID, children.at("Photo Library"), 1);
        library.files = {file("PHOTO-2.heic", 5000, 5000)};
        db.syncDirectory(library, scanID);
        db.finishScan(scanID, {root}, ScanRecord::Status::completed, 0, 0, 0, 0, 0);
    }

    // Rows another connection sees: only what the cache has committed.
    std::int64_t committedFiles() { return SQLiteConnection(db.path()).scalarInt("SELECT COUNT(*) FROM files"); }

    const std::string root = "/Users/a";
    TempDir dir;
    StorageDatabase db{dir.file("ScanCache.sqlite")};
    // One entry's name lacks photo, but its bundle identifier holds it in upper case; two entries
    // have no identifier at all.
    const std::vector<ApplicationInfo> applications = {
        application("Google Chrome", "com.google.Chrome"),
        application("Photos", "org.gnome.Photos"),
        application("Shotwell", "org.gnome.PHOTO.Shotwell"),
        application("Chrome Remote Desktop", std::nullopt),
        application("Terminal", std::nullopt),
    };
};

TEST_F(SearchServiceTest, WhatEachKindOfSearchReads)
{
    struct Case {
        const char* text;
        Names files;
        Names folders;
        Names applications;
    };
    // Matching ignores case. Files and folders come back largest first: PHOTO-2 at 5000 bytes
    // leads photo-1 at 3000, and the root a leads Photo Library. Applications match by name or
    // bundle identifier and keep their given order. A kind: filter shuts out applications, and
    // app: shuts out files and folders unless a file term is also given. kind:folder alone or
    // empty text finds nothing, and a size bound also admits the root a.
    const std::vector<Case> cases = {
        {.text = "", .files = {}, .folders = {}, .applications = {}},
        {.text = "photo",
         .files = {"PHOTO-2.heic", "photo-1.jpg"},
         .folders = {"Photo Library"},
         .applications = {"Photos", "Shotwell"}},
        {.text = "kind:file photo", .files = {"PHOTO-2.heic", "photo-1.jpg"}, .folders = {}, .applications = {}},
        {.text = "kind:folder photo", .files = {}, .folders = {"Photo Library"}, .applications = {}},
        {.text = "app:chrome", .files = {}, .folders = {}, .applications = {"Google Chrome", "Chrome Remote Desktop"}},
        {.text = "app:Chrome *.dmg",
         .files = {"Installer.dmg"},
         .folders = {},
         .applications = {"Google Chrome", "Chrome Remote Desktop"}},
        {.text = "kind:folder", .files = {}, .folders = {}, .applications = {}},
        {.text = "size > 2.5KB",
         .files = {"PHOTO-2.heic", "photo-1.jpg"},
         .folders = {"a", "Photo Library"},
         .applications = {}},
    };
    for (const auto& c : cases) {
        const SearchResults results = SearchService::run(c.text, &db, applications);
        EXPECT_EQ(names(results.files), c.files) << c.text;
        EXPECT_EQ(names(results.folders), c.folders) << c.text;
        EXPECT_EQ(names(results.applications), c.applications) << c.text;
        // duration is only checked to lie between 0 and 10.
        EXPECT_GE(results.duration, 0.0);
        EXPECT_LT(results.duration, 10.0);
    }
}

TEST_F(SearchServiceTest, TheQueryIsReturnedWithItsApplicationName)
{
    // The returned query is the parse of the text, so callers can see which filters applied.
    const auto results = SearchService::run("app:Chrome *.dmg", &db, applications);
    EXPECT_EQ(results.query.applicationName, "Chrome");
    EXPECT_EQ(results.query.fileExtension, "dmg");
    EXPECT_EQ(results.query.kind, SearchQuery::Kind::files);
}

// A read commits the scanner's open batch; a search that needs no index must leave it alone.
TEST_F(SearchServiceTest, ApplicationOnlySearchesDoNotTouchTheIndex)
{
    // A second scan is left open, so its synced row is not yet committed and another connection
    // still counts only the four files from SetUp.
    const auto scanID = db.beginScan({"/Users/b"});
    const auto rootID = db.ensureRoot("/Users/b", 1000);
    DirectorySnapshot other = ScanSnapshots::folder("/Users/b", std::nullopt, rootID, 0);
    other.files = {file("late.txt", 10, 10)};
    db.syncDirectory(other, scanID);
    ASSERT_EQ(committedFiles(), 4);

    // Neither search needs the index: app: reads only applications, and kind:folder alone has no
    // term, so the open batch stays uncommitted.
    SearchService::run("app:Chrome", &db, applications);
    SearchService::run("kind:folder", &db, applications);
    EXPECT_EQ(committedFiles(), 4);

    // A name search reads the index, which commits the pending row, and the count rises to 5.
    SearchService::run("late", &db, applications);
    EXPECT_EQ(committedFiles(), 5);
}

TEST_F(SearchServiceTest, AFailingFolderQueryKeepsTheFiles)
{
    // The folder query reads total_dirs; the file query does not.
    SQLiteConnection(db.path()).execute("ALTER TABLE folders DROP COLUMN total_dirs;");
    // With total_dirs gone the folder query fails, yet run still returns the files and
    // applications, leaving the folder list empty.
    const auto results = SearchService::run("photo", &db, applications);
    EXPECT_EQ(names(results.files), (Names{"PHOTO-2.heic", "photo-1.jpg"}));
    EXPECT_TRUE(results.folders.empty());
    EXPECT_EQ(names(results.applications), (Names{"Photos", "Shotwell"}));
}

TEST_F(SearchServiceTest, WithoutAnIndexOnlyApplicationsAreSearched)
{
    // A null database is allowed, and only the application list is searched.
    const auto results = SearchService::run("photo", nullptr, applications);
    EXPECT_TRUE(results.files.empty());
    EXPECT_TRUE(results.folders.empty());
    EXPECT_EQ(names(results.applications), (Names{"Photos", "Shotwell"}));
}

TEST(SearchServiceApplications, NamesAreComparedAsTheUsersLocaleFoldsThem)
{
    struct Case {
        const char* locale;
        const char* text;
        Names expected;
    };
    // Each name differs from its search text only by normalization or case folding: a combining
    // accent, ß against SS, an umlaut in another case, and the dotted capital İ.
    const std::vector<ApplicationInfo> applications = {
        application("İstanbul Maps", std::nullopt),
        application("Cafe\u0301 Menu", std::nullopt),
        application("STRASSE", "org.example.Strasse"),
        application("Äpfel", std::nullopt),
    };
    // İ folds to a plain i only under the Turkish locale, so istanbul finds it there but not under
    // en_US. café with a precomposed é matches the decomposed name.
    const std::vector<Case> cases = {
        {.locale = "en_US", .text = "café", .expected = {"Cafe\u0301 Menu"}},
        {.locale = "en_US", .text = "straße", .expected = {"STRASSE"}},
        {.locale = "en_US", .text = "äPFEL", .expected = {"Äpfel"}},
        {.locale = "en_US", .text = "istanbul", .expected = {}},
        {.locale = "tr_TR", .text = "istanbul", .expected = {"İstanbul Maps"}},
    };
    // The default locale is process-wide, so it is saved here and restored after the loop for
    // later tests.
    const icu::Locale saved = icu::Locale::getDefault();
    for (const auto& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(names(SearchService::run(c.text, nullptr, applications).applications), c.expected)
            << c.locale << " " << c.text;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
}

} // namespace
