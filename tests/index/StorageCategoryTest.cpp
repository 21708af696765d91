/*
 * Checks the storage category list and its text lookups. The first test walks the category list to
 * confirm each position is its raw value and that conversion back rejects anything outside 0 to
 * 25. The second test compares display names, symbol names and detection notes against expected
 * strings, and requires all display names to be distinct.
 */
#include "index/StorageCategory.h"

#include <gtest/gtest.h>

#include <set>

TEST(StorageCategory, RawValuesRoundTripAndRejectOutOfRange)
{
    const auto& all = allStorageCategories();
    // Exactly 26 categories, ordered with other first and cloudStorage last.
    ASSERT_EQ(all.size(), 26u);
    EXPECT_EQ(all.front(), StorageCategory::other);
    EXPECT_EQ(all.back(), StorageCategory::cloudStorage);
    // Each position equals its raw value both ways: raw 0 gives other and raw 25 gives
    // cloudStorage.
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(rawValue(all[static_cast<size_t>(i)]), i);
        EXPECT_EQ(storageCategoryFromRawValue(i), all[static_cast<size_t>(i)]);
    }
    // One below the range, one past the last value, and a value far beyond any index all yield
    // nullopt; the raw value is printed on failure.
    for (std::int64_t raw : {-1LL, 26LL, 1LL << 40}) EXPECT_EQ(storageCategoryFromRawValue(raw), std::nullopt) << raw;
}

TEST(StorageCategory, TextsMatchTheirCategories)
{
    struct Case { StorageCategory category; const char* display; const char* symbol; };
    // A sample of categories, including the first and last, rather than every one.
    const Case cases[] = {
        {.category = StorageCategory::other, .display = "Other", .symbol = "questionmark.folder"},
        {.category = StorageCategory::developer,
         .display = "Developer Files",
         .symbol = "chevron.left.forwardslash.chevron.right"},
        {.category = StorageCategory::nodeJS, .display = "Node.js", .symbol = "cube.box"},
        {.category = StorageCategory::iOSBackups, .display = "iOS Backups", .symbol = "iphone"},
        {.category = StorageCategory::archives, .display = "Archives & Disk Images", .symbol = "archivebox"},
        {.category = StorageCategory::cloudStorage, .display = "iCloud & Cloud Storage", .symbol = "icloud"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayName(c.category), c.display);
        EXPECT_EQ(symbolName(c.category), c.symbol);
    }
    // Documents, downloads and desktop share one detection note.
    EXPECT_EQ(detectionNote(StorageCategory::documents), detectionNote(StorageCategory::downloads));
    EXPECT_EQ(detectionNote(StorageCategory::documents), detectionNote(StorageCategory::desktop));
    EXPECT_EQ(detectionNote(StorageCategory::archives), "Archives and disk images (.zip, .tar.gz, .7z, .iso \xE2\x80\xA6).");
    EXPECT_EQ(detectionNote(StorageCategory::other), "Files that didn't match any rule. Kestrelmoor doesn't guess.");
    // The categories a Linux disk fills say how in the places of Linux.
    for (const auto category : {StorageCategory::applications, StorageCategory::videos, StorageCategory::caches,
                                StorageCategory::logs, StorageCategory::archives, StorageCategory::system}) {
        const std::string note(detectionNote(category));
        // None of these notes may contain any of the listed strings.
        for (const char* foreign : {"macOS", "Library/", "~/Movies", ".dmg", ".app)", "/private"})
            EXPECT_EQ(note.find(foreign), std::string::npos) << note;
    }
    EXPECT_EQ(detectionNote(StorageCategory::videos), "Video files, plus everything in ~/Videos.");

    // Search matches categories by display-name prefix, so names must be distinct.
    std::set<std::string_view> names;
    for (auto c : allStorageCategories()) names.insert(displayName(c));
    // A set of 26 means no two of the 26 categories share a display name.
    EXPECT_EQ(names.size(), 26u);
}
