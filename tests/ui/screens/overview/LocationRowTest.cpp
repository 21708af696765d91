/*
 * Checks LocationRow, a clickable row that shows a named location with its symbol and path. For a
 * folder that was scanned, it also shows the stored size and file count; without one, it shows a
 * "Not scanned" note instead. The fixture's text() helper reads the visible label of a given
 * object name and returns "<missing>" for a part that is absent or hidden. The expected cases can
 * therefore state that size and count are hidden, in the same way as they state the text. Further
 * tests cover how a path is shortened under home, how the symbol is tinted, and that clicks on any
 * child reach the row's action.
 */
#include "ui/screens/overview/LocationRow.h"

#include "ui/support/UiTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "app/QtText.h"
#include "support/TestHome.h"
#include "ui/components/CategoryColor.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/TextStyle.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

class LocationRowTest : public ::testing::Test {
protected:
    // Every widget test needs the application object before a widget is built.
    void SetUp() override { ensureApplication(); }

    // The text of a part the row shows.
    QString text(const LocationRow& row, const char* name)
    {
        // A part may be a QLabel or an ElidedLabel, so both lookups are tried; a part that exists
        // but is hidden counts as missing.
        if (auto* label = row.findChild<QLabel*>(QLatin1String(name)); label && label->isVisibleTo(&row))
            return label->text();
        if (auto* elided = row.findChild<ElidedLabel*>(QLatin1String(name)); elided && elided->isVisibleTo(&row))
            return elided->text();
        return QStringLiteral("<missing>");
    }
};

TEST_F(LocationRowTest, ShowsTheStoredFiguresOrThatTheFolderWasNotScanned)
{
    TestHome home;
    FolderItem restricted;
    restricted.path = home.path() + "/Library";
    // 7,340,032 bytes and 1234 files; the count is expected with a grouping separator, as "1,234
    // files".
    restricted.totalAllocated = 7'340'032;
    restricted.fileCount = 1234;
    restricted.isRestricted = true;
    // The copy differs only in isRestricted, so the restricted and readable cases show the same
    // figures.
    FolderItem readable = restricted;
    readable.isRestricted = false;

    struct Case {
        std::string name;
        std::optional<FolderItem> folder;
        bool restrictedLabel;
        QString size;
        QString count;
        bool notScanned;
    };
    // The expected size comes from ByteFormatter itself, so the test does not depend on its units
    // or rounding.
    const QString size = qstr(ByteFormatter::string(7'340'032));
    // A restricted folder still shows its stored figures and adds the restricted marker; a single
    // file uses the singular; with no folder, size and count are hidden and "Not scanned" shows.
    const Case cases[] = {
        {.name = "restricted",
         .folder = restricted,
         .restrictedLabel = true,
         .size = size,
         .count = "1,234 files",
         .notScanned = false},
        {.name = "one file",
         .folder =
             [&] {
                 FolderItem one = readable;
                 one.fileCount = 1;
                 return one;
             }(),
         .restrictedLabel = false,
         .size = size,
         .count = "1 file",
         .notScanned = false},
        {.name = "readable",
         .folder = readable,
         .restrictedLabel = false,
         .size = size,
         .count = "1,234 files",
         .notScanned = false},
        {.name = "unscanned",
         .folder = std::nullopt,
         .restrictedLabel = false,
         .size = "<missing>",
         .count = "<missing>",
         .notScanned = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty third argument means the row has no click action here.
        LocationRow row({.name = "Library (User)",
                         .path = home.path() + "/Library",
                         .symbolName = "building.columns",
                         .category = std::nullopt},
                        c.folder, {});
        EXPECT_EQ(text(row, "name"), "Library (User)");
        // A path inside the test home is shown with "~" in place of the home directory.
        EXPECT_EQ(text(row, "path"), "~/Library");
        EXPECT_EQ(row.findChild<QWidget*>("restricted")->isVisibleTo(&row), c.restrictedLabel);
        EXPECT_EQ(text(row, "size"), c.size);
        EXPECT_EQ(text(row, "count"), c.count);
        // Compares the presence of the "Not scanned" text with the expected flag, since the helper
        // returns "<missing>" when it is hidden.
        EXPECT_EQ(text(row, "notScanned") == "Not scanned", c.notScanned);
    }
}

TEST_F(LocationRowTest, APathOutsideHomeIsShownAsItIs)
{
    // /System lies outside home, so it is shown unchanged.
    LocationRow row(
        {.name = "System", .path = "/System", .symbolName = "gearshape.2", .category = StorageCategory::system},
        std::nullopt, {});
    EXPECT_EQ(text(row, "path"), "/System");
}

TEST_F(LocationRowTest, TheSymbolTakesTheCategoryColourOrTheSecondaryOne)
{
    // A location with a category takes that category's colour; one without a category takes the
    // secondary text colour.
    EXPECT_EQ(LocationRow::symbolTint(
                  {.name = "Music", .path = "/m", .symbolName = "music.note", .category = StorageCategory::music}),
              categoryColor(StorageCategory::music));
    EXPECT_EQ(LocationRow::symbolTint(
                  {.name = "Users", .path = "/Users", .symbolName = "person.2", .category = std::nullopt}),
              textColor(TextEmphasis::secondary));
}

TEST_F(LocationRowTest, AClickAnywhereOnTheRowRunsItsAction)
{
    int clicks = 0;
    LocationRow row({.name = "Music", .path = "/m", .symbolName = "music.note", .category = StorageCategory::music},
                    std::nullopt, [&] { ++clicks; });
    row.resize(500, row.sizeHint().height());
    row.show();
    // No label takes the pointer, so a click on the name or the path reaches the row.
    for (const char* name : {"name", "path", "notScanned", "symbol"}) {
        auto* child = row.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(child, nullptr) << name;
        // childAt returns null at the child's centre only when the child lets the pointer through
        // to the row beneath it.
        EXPECT_EQ(row.childAt(child->geometry().center()), nullptr) << name;
    }
    // Two clicks must run the action twice, once for each click.
    row.click();
    row.click();
    EXPECT_EQ(clicks, 2);
}

} // namespace
