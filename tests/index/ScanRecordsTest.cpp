/*
 * Checks small value rules of scan records. Status words parse only when spelled exactly and
 * convert back to the same word. A search query's empty and advanced flags are checked, and error
 * entries that differ only in their message must compare and hash apart.
 */
#include "index/ScanRecords.h"

#include <gtest/gtest.h>

TEST(ScanRecords, StatusWordsAreExact)
{
    struct Case { const char* text; std::optional<ScanRecord::Status> status; };
    const Case cases[] = {
        {.text = "running", .status = ScanRecord::Status::running},
        {.text = "completed", .status = ScanRecord::Status::completed},
        {.text = "cancelled", .status = ScanRecord::Status::cancelled},
        {.text = "failed", .status = ScanRecord::Status::failed},
        {.text = "Completed", .status = std::nullopt},
        {.text = "canceled", .status = std::nullopt},
        {.text = "", .status = std::nullopt},
    };
    for (const auto& c : cases) {
        // A capitalised word, the one-l spelling and the empty string all give no status, so
        // parsing neither folds case nor accepts variants.
        EXPECT_EQ(scanStatusFromRawValue(c.text), c.status) << c.text;
        // Each known status must turn back into exactly the word it was parsed from.
        if (c.status) {
            EXPECT_EQ(rawValue(*c.status), c.text);
        }
    }
}

TEST(ScanRecords, SearchQueryAdvancedAndEmptyIgnoreKindAndLimit)
{
    SearchQuery blank;
    blank.limit = 50;
    EXPECT_TRUE(blank.isEmpty());
    EXPECT_FALSE(blank.isAdvanced());

    SearchQuery named;
    named.nameGlob = "*.log";
    named.kind = SearchQuery::Kind::folders;
    EXPECT_FALSE(named.isEmpty());
    EXPECT_FALSE(named.isAdvanced());

    SearchQuery app;
    app.applicationName = "Safari";
    EXPECT_FALSE(app.isEmpty());
    EXPECT_FALSE(app.isAdvanced());

    SearchQuery folder;
    folder.folderContains = "Library";
    // Unlike a name glob or an application name, a folder filter marks the query advanced.
    EXPECT_TRUE(folder.isAdvanced());
    SearchQuery category;
    category.category = StorageCategory::other;   // raw value 0 still counts as present
    EXPECT_TRUE(category.isAdvanced());
    EXPECT_FALSE(category.isEmpty());

    // The kind list's order is fixed: the raw value of its third entry is checked.
    EXPECT_EQ(rawValue(allSearchKinds()[2]), "Folders");
}

TEST(ScanRecords, ErrorEntriesDifferingInMessageAreDistinct)
{
    ScanErrorEntry a{.id = 1, .date = 10.0, .path = "/a", .message = "denied"};
    ScanErrorEntry b{.id = 1, .date = 10.0, .path = "/a", .message = "vanished"};
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<ScanErrorEntry>{}(a), std::hash<ScanErrorEntry>{}(b));
}
