/*
 * Tests the file table in layers. First come the pure functions of FileTableModel that sort rows,
 * fold header clicks into a sort order, rank by size and format cells. Then come the geometry
 * FileTableDelegate::nameLayout computes for a name cell and FileTable::idealWidth. Last is a
 * shown FileTable widget, checked for keeping rows, current index and selection on their files
 * through sorts and new lists. Right-click, double-click and the delete action must act on the
 * selection as the view shows it, and help text must follow the mouse along a name cell. The
 * widget fixture builds a 900 × 300 table over RecordingModel's model before each test.
 */
#include "ui/components/FileTable.h"

#include "analysis/FileItemPath.h"
#include "support/ScannedTree.h"
#include "support/TestHome.h"
#include "ui/components/FileContextMenu.h"
#include "ui/components/FileTableDelegate.h"
#include "ui/components/LocaleText.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "support/FileItems.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QMouseEvent>
#include <QTableView>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Column = FileTableModel::Column;
using SortOrder = FileTableModel::SortOrder;

// A list in the screen's order, with ties in size, extensions differing in case only,
// numbers inside names and missing dates.
const std::vector<FileItem>& sample()
{
    // Static, so every call returns the same vector and row numbers from sortedRows() index into
    // it. allocatedSize is 100, 100, 300, 50 and 100 for ids 1 to 5; files 2 and 5 have no
    // modified date, and none has a created date.
    static const std::vector<FileItem> files{
        fileAt("/data/1/b.jpg", {.id = 1, .size = 100, .allocatedSize = 100, .modified = 10, .category = StorageCategory::photos}),
        fileAt("/data/2/A.JPG", {.id = 2, .fileExtension = "JPG", .size = 100, .allocatedSize = 100, .category = StorageCategory::documents}),
        fileAt("/data/3/readme", {.id = 3, .size = 300, .allocatedSize = 300, .modified = 5, .category = StorageCategory::archives}),
        fileAt("/data/4/a10.txt", {.id = 4, .size = 50, .allocatedSize = 50, .modified = 20, .category = StorageCategory::documents}),
        fileAt("/data/5/a9.txt", {.id = 5, .size = 100, .allocatedSize = 100}),
    };
    return files;
}

// Turns row numbers into file ids so expected orders read as ids.
std::vector<std::int64_t> idsInOrder(const std::vector<FileItem>& files, const std::vector<int>& rows)
{
    std::vector<std::int64_t> ids;
    for (int row : rows)
        ids.push_back(files[static_cast<std::size_t>(row)].id);
    return ids;
}

} // namespace

TEST(FileTableModel, SortsStablyByEachKeyInTurn)
{
    ensureApplication();
    struct Case {
        const char* what;
        SortOrder order;
        std::vector<std::int64_t> expected;
    };
    // Traced on sample(), size descending gives 3 (300), then 1, 2 and 5 (100 each, screen order
    // kept), then 4 (50). "JPG" and "jpg" are kept apart rather than tied, with file 2's "JPG"
    // first ascending. Files without an extension sort after all others ascending and before them
    // descending, while the two txt files keep screen order both ways. Digits in names compare by
    // value, so a9 precedes a10, and missing dates sort below every date.
    const std::vector<Case> cases{
        {.what = "size, largest first; ties keep the screen's order",
         .order = {{.column = Column::size, .ascending = false}},
         .expected = {3, 1, 2, 5, 4}},
        {.what = "size, smallest first",
         .order = {{.column = Column::size, .ascending = true}},
         .expected = {4, 1, 2, 5, 3}},
        {.what = "type: jpg and JPG apart, no extension last",
         .order = {{.column = Column::type, .ascending = true}},
         .expected = {2, 1, 4, 5, 3}},
        {.what = "type descending: no extension first",
         .order = {{.column = Column::type, .ascending = false}},
         .expected = {3, 4, 5, 1, 2}},
        {.what = "type, then name among equal types",
         .order = {{.column = Column::type, .ascending = true}, {.column = Column::name, .ascending = true}},
         .expected = {2, 1, 5, 4, 3}},
        {.what = "name: numbers by value, letter case ignored",
         .order = {{.column = Column::name, .ascending = true}},
         .expected = {2, 5, 4, 1, 3}},
        {.what = "modified: missing dates first",
         .order = {{.column = Column::modified, .ascending = true}},
         .expected = {2, 5, 3, 1, 4}},
        {.what = "modified descending: missing dates last",
         .order = {{.column = Column::modified, .ascending = false}},
         .expected = {4, 1, 3, 2, 5}},
        {.what = "category by its name, not its number",
         .order = {{.column = Column::category, .ascending = true}},
         .expected = {3, 2, 4, 5, 1}},
        {.what = "created: all missing, the screen's order",
         .order = {{.column = Column::created, .ascending = true}},
         .expected = {1, 2, 3, 4, 5}},
        {.what = "no keys: the screen's order", .order = {}, .expected = {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys apply in turn and rows still equal keep the screen's order. By category, archives
        // (3) precede documents (2, 4) by their names.
        EXPECT_EQ(idsInOrder(sample(), FileTableModel::sortedRows(sample(), c.order)), c.expected);
    }
}

TEST(FileTableModel, HeaderClicksPutTheColumnFirst)
{
    struct Case {
        SortOrder before;
        Column clicked;
        SortOrder after;
    };
    // Clicking the first key flips its direction. Clicking any other column moves it to the front
    // ascending, whatever direction it had, and the other keys follow in their order without a
    // second copy of it; an empty order simply gains the clicked column.
    const std::vector<Case> cases{
        {.before = {{.column = Column::size, .ascending = false}},
         .clicked = Column::size,
         .after = {{.column = Column::size, .ascending = true}}},
        {.before = {{.column = Column::size, .ascending = false}},
         .clicked = Column::name,
         .after = {{.column = Column::name, .ascending = true}, {.column = Column::size, .ascending = false}}},
        {.before = {{.column = Column::name, .ascending = true}, {.column = Column::size, .ascending = false}},
         .clicked = Column::name,
         .after = {{.column = Column::name, .ascending = false}, {.column = Column::size, .ascending = false}}},
        {.before = {{.column = Column::name, .ascending = false}, {.column = Column::size, .ascending = false}},
         .clicked = Column::size,
         .after = {{.column = Column::size, .ascending = true}, {.column = Column::name, .ascending = false}}},
        {.before = {}, .clicked = Column::location, .after = {{.column = Column::location, .ascending = true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTableModel::afterHeaderClick(c.before, c.clicked), c.after);
}

TEST(FileTableModel, RanksFollowSizeOnlyAndKeepTheScreensOrderForTies)
{
    ensureApplication();
    // Ranks are 1-based and follow size alone: file 3 (300) is first, the three files of 100 take
    // ranks 2 to 4 in screen order, and file 4 (50) is last.
    const auto ranks = FileTableModel::ranks(sample());
    EXPECT_EQ(ranks, (std::unordered_map<std::int64_t, int>{{3, 1}, {1, 2}, {2, 3}, {5, 4}, {4, 5}}));
    EXPECT_TRUE(FileTableModel::ranks({}).empty());

    FileTableModel model;
    model.setFiles(sample());
    // The model computes no ranks until setShowsRank(true), so the rank role is invalid before.
    EXPECT_TRUE(model.rankMap().empty());
    EXPECT_FALSE(model.index(0, Column::name).data(FileTableModel::rankRole).isValid());
    model.setShowsRank(true);
    // After a sort by name, each row shows its file's size rank with a trailing period, not its
    // row number.
    model.setSortOrder({{.column = Column::name, .ascending = true}});
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, Column::name).data(Qt::DisplayRole).toString() + " " +
                     model.index(row, Column::name).data(FileTableModel::rankRole).toString();
    EXPECT_EQ(shown, QStringList({"A.JPG 3.", "a9.txt 4.", "a10.txt 5.", "b.jpg 2.", "readme 1."}));
}

TEST(FileTableModel, CellTexts)
{
    ensureApplication();
    TestHome home;
    // The size cell uses allocatedSize, not size: 4096 bytes in decimal units is 4.096 KB, shown
    // as "4.10 KB", and the tooltip gives both byte counts with thousands separators.
    const FileItem photo = fileAt(home.path() + "/Pictures/2023/IMG_0001.jpg",
                                  {.id = 1, .size = 12, .allocatedSize = 4096, .created = 1700000000.0,
                                   .modified = 1700000000.0, .category = StorageCategory::photos});
    // At the root with no extension and no dates, it shows type "File", an em dash for both dates
    // and location "/".
    const FileItem bare = fileAt("/.hidden-link", {.id = 2, .flags = FileItem::Flags::hidden | FileItem::Flags::symlink});
    // The stored extension is "13", yet the type shown is "SO".
    const FileItem library = fileAt("/usr/lib/libfoo.so.13", {.id = 3, .fileExtension = "13"});

    struct Case {
        const FileItem& item;
        Column column;
        QString expected;
    };
    const QString dash = QString::fromUtf8("\u2014");
    // Inside the home folder the location starts with "~"; created dates use the same LocaleText
    // formatting as the table.
    const std::vector<Case> cases{
        {.item = photo, .column = Column::size, .expected = "4.10 KB"},
        {.item = photo, .column = Column::type, .expected = "JPG"},
        {.item = photo, .column = Column::category, .expected = "Photos"},
        {.item = photo, .column = Column::created, .expected = LocaleText::abbreviatedDate(1700000000.0)},
        {.item = photo, .column = Column::location, .expected = "~/Pictures/2023"},
        {.item = bare, .column = Column::type, .expected = "File"},
        {.item = library, .column = Column::type, .expected = "SO"},   // a version after the name is no type
        {.item = bare, .column = Column::modified, .expected = dash},
        {.item = bare, .column = Column::created, .expected = dash},
        {.item = bare, .column = Column::location, .expected = "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTableModel::cellText(c.item, c.column), c.expected) << c.column;
    EXPECT_EQ(FileTableModel::sizeToolTip(photo), QString::fromUtf8("4,096 bytes on disk \u00b7 12 bytes logical"));

    FileTableModel model;
    model.setFiles({photo, bare});
    // rowOf() maps an id to its current row. The name cell's tooltip is the full path, and the
    // symbol and hidden roles reflect the symlink and hidden flags.
    const QModelIndex root = model.index(model.rowOf(2), Column::name);
    EXPECT_EQ(root.data(Qt::ToolTipRole).toString(), "/.hidden-link");
    EXPECT_EQ(root.data(FileTableModel::symbolRole).toString(), "link");
    EXPECT_TRUE(root.data(FileTableModel::hiddenRole).toBool());
    const QModelIndex image = model.index(model.rowOf(1), Column::name);
    EXPECT_EQ(image.data(FileTableModel::symbolRole).toString(), "photo.on.rectangle");
    EXPECT_FALSE(image.data(FileTableModel::hiddenRole).toBool());
    EXPECT_EQ(model.headerData(Column::location, Qt::Horizontal, Qt::DisplayRole).toString(), "Location");
}

TEST(FileTableDelegate, NameCellLayout)
{
    ensureApplication();
    const QFontMetrics metrics(QApplication::font());
    // A 280-pixel cell at x 100. The icon starts 4 pixels in (104) or, with ranks, after a rank
    // frame at least 28 wide and a 6-pixel gap; the name starts 16 + 6 past the icon, and the
    // markers are 12 wide, per the last argument.
    const QRect cell(100, 0, 280, 24);
    struct Case {
        const char* what;
        // The widest rank text in the list, which sets the frame width shared by every row.
        QString rankWidthText;
        bool showsRank;
        bool hidden;
        bool hardLink;
        int iconLeft;
        int rankWidth;
    };
    const std::vector<Case> cases{
        {.what = "no rank",
         .rankWidthText = "",
         .showsRank = false,
         .hidden = false,
         .hardLink = false,
         .iconLeft = 104,
         .rankWidth = 0},
        {.what = "short ranks keep the minimum frame",
         .rankWidthText = "9.",
         .showsRank = true,
         .hidden = false,
         .hardLink = false,
         .iconLeft = 104 + 28 + 6,
         .rankWidth = 28},
        {.what = "long ranks widen every row's frame alike",
         .rankWidthText = "100000.",
         .showsRank = true,
         .hidden = true,
         .hardLink = false,
         .iconLeft = 104 + metrics.horizontalAdvance("100000.") + 6,
         .rankWidth = metrics.horizontalAdvance("100000.")},
        {.what = "a hard link's marker follows the name",
         .rankWidthText = "",
         .showsRank = false,
         .hidden = false,
         .hardLink = true,
         .iconLeft = 104,
         .rankWidth = 0},
        {.what = "both markers, hidden first",
         .rankWidthText = "9.",
         .showsRank = true,
         .hidden = true,
         .hardLink = true,
         .iconLeft = 104 + 28 + 6,
         .rankWidth = 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name is too long in every case, so it is shortened in the middle, keeping its start
        // and its ".bin" end.
        const auto layout = FileTableDelegate::nameLayout(cell, metrics, c.rankWidthText, c.showsRank,
                                                          "a-rather-long-file-name-that-cannot-fit-in-the-cell.bin",
                                                          c.hidden, c.hardLink, 12);
        EXPECT_EQ(layout.icon.left(), c.iconLeft);
        EXPECT_EQ(layout.rank.width(), c.rankWidth);
        EXPECT_EQ(layout.name.left(), c.iconLeft + 16 + 6);
        EXPECT_TRUE(layout.shownName.startsWith("a-rather")) << layout.shownName.toStdString();
        EXPECT_TRUE(layout.shownName.endsWith(".bin")) << layout.shownName.toStdString();
        // Everything stays inside the cell, the markers included, and nothing overlaps.
        const QRect last = c.hardLink ? layout.hardLinkMarker : c.hidden ? layout.hiddenMarker : layout.name;
        // The rightmost element is the hard-link marker, else the hidden marker, else the name.
        // QRect::right() is left + width − 1, so the bound leaves a 4-pixel right margin.
        EXPECT_LE(last.right(), cell.right() - 4 + 1);
        EXPECT_EQ(layout.hiddenMarker.isEmpty(), !c.hidden);
        EXPECT_EQ(layout.hardLinkMarker.isEmpty(), !c.hardLink);
        if (c.hidden && c.hardLink) {
            EXPECT_GT(layout.hardLinkMarker.left(), layout.hiddenMarker.right());
        }
        if (c.hidden || c.hardLink) {
            EXPECT_GT((c.hidden ? layout.hiddenMarker : layout.hardLinkMarker).left(), layout.name.right());
        }
    }
    // A name that fits is shown whole, its marker right after it; one that just misses is elided.
    const QString name = "notes.md";
    const int width = metrics.horizontalAdvance(name);
    // A cell exactly wide enough for padding, icon, gap and text shows the name whole. Adding 6 +
    // 12 makes room for the hidden marker 6 past the name, while one pixel less than exact forces
    // elision.
    const QRect exact(0, 0, 4 + 16 + 6 + width + 4, 24);
    const auto fits = FileTableDelegate::nameLayout(exact, metrics, "", false, name, false, false, 12);
    EXPECT_EQ(fits.shownName, name);
    EXPECT_EQ(fits.name.width(), width);
    const auto marked = FileTableDelegate::nameLayout(exact.adjusted(0, 0, 6 + 12, 0), metrics, "", false, name,
                                                      true, false, 12);
    EXPECT_EQ(marked.shownName, name);
    EXPECT_EQ(marked.hiddenMarker.left(), marked.name.left() + width + 6);
    const auto misses = FileTableDelegate::nameLayout(exact.adjusted(0, 0, -1, 0), metrics, "", false, name, false,
                                                      false, 12);
    EXPECT_NE(misses.shownName, name);
    EXPECT_LT(misses.name.width(), width);
}

TEST(FileTable, IdealWidthsMakeRoomForLongDates)
{
    ensureApplication();
    QFont tiny = QApplication::font();
    tiny.setPointSize(4);
    QFont large = QApplication::font();
    large.setPointSize(16);
    const QFontMetrics small(tiny);
    const QFontMetrics wide(large);
    // Name and location have fixed ideal widths whatever the font. Modified and created keep
    // minimums of 130 and 96 even with a 4-point font, and with a 16-point font the modified
    // column grows past its formatted text.
    EXPECT_EQ(FileTable::idealWidth(Column::name, wide), 280);
    EXPECT_EQ(FileTable::idealWidth(Column::location, wide), 260);
    EXPECT_EQ(FileTable::idealWidth(Column::modified, small), 130);
    EXPECT_EQ(FileTable::idealWidth(Column::created, small), 96);
    FileItem dated;
    dated.modified = 1790636280.0;
    EXPECT_GT(FileTable::idealWidth(Column::modified, wide),
              wide.horizontalAdvance(FileTableModel::cellText(dated, Column::modified)));
}

namespace {

class FileTableTest : public ::testing::Test, protected RecordingModel {
protected:
    void SetUp() override
    {
        // Shown and sized so that visual rectangles, hit tests and header sections have real
        // geometry.
        table = std::make_unique<FileTable>(*model, true);
        table->resize(900, 300);
        table->show();
    }

    // Real files under the test's home folder, so that removal requests judge real paths.
    std::vector<FileItem> realFiles()
    {
        std::vector<FileItem> files;
        // Each file exists under Downloads with size and allocatedSize id × 1000, so trash
        // requests judge real paths.
        for (std::int64_t id = 1; id <= 4; ++id) {
            files.push_back(fileAt(home.write("Downloads/file" + std::to_string(id) + ".bin"),
                                   {.id = id, .size = id * 1000, .allocatedSize = id * 1000}));
        }
        return files;
    }

    // Reads the selection as the view shows it, through its selection model, for comparison with
    // the table's own selection().
    std::set<std::int64_t> idsShownSelected() const
    {
        std::set<std::int64_t> ids;
        for (const QModelIndex& index : table->view()->selectionModel()->selectedRows())
            ids.insert(table->tableModel()->fileAt(index.row()).id);
        return ids;
    }

    QPoint centreOf(std::int64_t id) const
    {
        // The centre of the file's type cell, a point inside its row that does not depend on the
        // name cell's layout.
        return table->view()->visualRect(table->tableModel()->index(table->tableModel()->rowOf(id), Column::type))
            .center();
    }

    void press(Qt::MouseButton button, const QPoint& at)
    {
        // A full press and release without modifiers, sent straight to the viewport, where the
        // view handles mouse input.
        QWidget* viewport = table->view()->viewport();
        QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), button, button, Qt::NoModifier);
        QApplication::sendEvent(viewport, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(viewport, &up);
    }

    std::unique_ptr<FileTable> table;
};

} // namespace

TEST_F(FileTableTest, OpensSortedBySizeWithTheHeaderMarked)
{
    // The default order is size descending, so file 3 (300) is row 0.
    table->setFiles(sample());
    EXPECT_EQ(table->sortOrder(), (SortOrder{{.column = Column::size, .ascending = false}}));
    QHeaderView* header = table->view()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), Column::size);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(table->tableModel()->fileAt(0).id, 3);

    // Emitting sectionClicked acts as a header click: name goes first ascending and size stays
    // second.
    emit header->sectionClicked(Column::name);
    EXPECT_EQ(table->sortOrder(),
              (SortOrder{{.column = Column::name, .ascending = true}, {.column = Column::size, .ascending = false}}));
    EXPECT_EQ(header->sortIndicatorSection(), Column::name);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    // Each column keeps its own minimum width.
    header->resizeSection(Column::size, 10);
    // Each section has its own minimum width, 62 for size and 150 for name; resizing those two
    // leaves type at 60.
    EXPECT_EQ(header->sectionSize(Column::size), 62);
    header->resizeSection(Column::name, 10);
    EXPECT_EQ(header->sectionSize(Column::name), 150);
    EXPECT_EQ(header->sectionSize(Column::type), 60);
}

TEST_F(FileTableTest, SelectionSurvivesResortsAndNewLists)
{
    table->setFiles(sample());
    // Counts announcements: setSelection makes one, the list that drops file 2 makes the second,
    // and re-sorting makes none.
    int changes = 0;
    QObject::connect(table.get(), &FileTable::selectionChanged, [&] { ++changes; });
    table->setSelection({2, 4});
    EXPECT_EQ(idsShownSelected(), (std::set<std::int64_t>{2, 4}));

    // Sorting twice, ascending then descending, moves rows, but the selection follows the ids.
    table->sortByColumn(Column::name);
    EXPECT_EQ(idsShownSelected(), (std::set<std::int64_t>{2, 4}));
    table->sortByColumn(Column::name);
    EXPECT_EQ(idsShownSelected(), (std::set<std::int64_t>{2, 4}));

    // A file that leaves the list leaves the selection; the ones that stay stay selected.
    std::vector<FileItem> next{sample()[3], fileAt("/data/9/new.bin", {.id = 9, .size = 7, .allocatedSize = 7})};
    table->setFiles(next);
    EXPECT_EQ(idsShownSelected(), (std::set<std::int64_t>{4}));
    EXPECT_EQ(table->selection(), (std::set<std::int64_t>{4}));
    EXPECT_EQ(changes, 2);

    // A click in the view is the selection.
    press(Qt::LeftButton, centreOf(9));
    // The click on file 9's row replaced the selection and was announced once more.
    EXPECT_EQ(table->selection(), (std::set<std::int64_t>{9}));
    EXPECT_EQ(changes, 3);
}

TEST_F(FileTableTest, RowsKeepTheirPlaceInTheViewThroughNewListsAndSorts)
{
    // The tester checks the model's signals as the table changes it and aborts the test on any
    // inconsistency.
    QAbstractItemModelTester tester(table->tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    table->setFiles(sample());
    QTableView* view = table->view();
    table->setSelection({5});
    ASSERT_EQ(view->currentIndex().row(), table->tableModel()->rowOf(5));
    // This persistent index must follow file 1 through reorders instead of staying on its row
    // number.
    const QPersistentModelIndex held = table->tableModel()->index(table->tableModel()->rowOf(1), Column::name);

    // The same files, one of them grown: no reset, the current row and the selection stay on their files.
    int resets = 0;
    QObject::connect(table->tableModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    std::vector<FileItem> grown = sample();
    // Size order follows allocatedSize, so file 5 at 1000 becomes the largest and moves to row 0;
    // its current row and selection move with it.
    grown[4].allocatedSize = 1000;
    table->setFiles(grown);
    EXPECT_EQ(table->tableModel()->fileAt(0).id, 5);
    EXPECT_EQ(table->tableModel()->fileAt(view->currentIndex().row()).id, 5);
    EXPECT_EQ(table->selection(), (std::set<std::int64_t>{5}));
    ASSERT_TRUE(held.isValid());
    EXPECT_EQ(table->tableModel()->fileAt(held.row()).id, 1);

    table->sortByColumn(Column::name);
    EXPECT_EQ(table->tableModel()->fileAt(view->currentIndex().row()).id, 5);
    EXPECT_EQ(table->tableModel()->fileAt(held.row()).id, 1);
    // Emptying the list and refilling it still emits no reset.
    table->setFiles({});
    table->setFiles(sample());
    EXPECT_EQ(resets, 0);

    // Ctrl+click on the selected row leaves nothing selected.
    table->setSelection({3});
    const QPoint at = centreOf(3);
    QWidget* viewport = view->viewport();
    // Ctrl with a press and release on the only selected row deselects it.
    QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::ControlModifier);
    QApplication::sendEvent(viewport, &up);
    EXPECT_TRUE(table->selection().empty());
    // Even with nothing selected, the row itself gives one context file.
    EXPECT_EQ(table->contextFiles(table->tableModel()->rowOf(3)).size(), 1u);
}

// The menu acts on what the table shows as selected, and Details follows it.
TEST_F(FileTableTest, RightClickSelectsTheRowItActsOnUnlessItIsInTheSelection)
{
    table->setFiles(sample());
    table->setSelection({1, 5});
    std::vector<std::set<std::int64_t>> announced;
    QObject::connect(table.get(), &FileTable::selectionChanged, table.get(),
                     [&] { announced.push_back(table->selection()); });

    // File 3's row lies outside the selection, so the right-click selects it alone, makes it
    // current and announces the change before the menu takes its files.
    FileContextMenu* single = table->openContextMenu(centreOf(3));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->files().size(), 1u);
    EXPECT_EQ(single->files().front().id, 3);
    EXPECT_EQ(table->selection(), std::set<std::int64_t>{3});
    EXPECT_EQ(idsShownSelected(), std::set<std::int64_t>{3});
    EXPECT_EQ(table->tableModel()->fileAt(table->view()->currentIndex().row()).id, 3);
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.back(), std::set<std::int64_t>{3});

    // A row inside the selection keeps all of it, in the screen's order whatever the table's sort.
    table->setSelection({1, 5});
    // File 5 is in the selection, so the menu gets both files, 1 before 5 as in the list given to
    // setFiles.
    FileContextMenu* both = table->openContextMenu(centreOf(5));
    ASSERT_TRUE(both);
    ASSERT_EQ(both->files().size(), 2u);
    EXPECT_EQ(both->files()[0].id, 1);
    EXPECT_EQ(both->files()[1].id, 5);
    EXPECT_EQ(table->selection(), (std::set<std::int64_t>{1, 5}));

    // A point below the last row hits no index, so no menu opens and the selection stays.
    const QPoint belowRows(20, table->view()->viewport()->height() - 5);
    ASSERT_FALSE(table->view()->indexAt(belowRows).isValid());
    EXPECT_EQ(table->openContextMenu(belowRows), nullptr);
    EXPECT_EQ(table->selection(), (std::set<std::int64_t>{1, 5}));
}

TEST_F(FileTableTest, DoubleClickRevealsTheRowOrTheSelection)
{
    const std::vector<FileItem> files = realFiles();
    table->setFiles(files);
    table->setSelection({1, 3});
    QTableView* view = table->view();
    // File 2 is outside the selection and is revealed alone. File 3 is inside it, so the whole
    // selection is revealed in list order, whichever column was clicked.
    emit view->doubleClicked(table->tableModel()->index(table->tableModel()->rowOf(2), Column::name));
    emit view->doubleClicked(table->tableModel()->index(table->tableModel()->rowOf(3), Column::size));
    EXPECT_EQ(desktop->revealed, (std::vector<std::vector<std::string>>{
                                     {pathOf(files[1])}, {pathOf(files[0]), pathOf(files[2])}}));
}

TEST_F(FileTableTest, DeleteOffersTheSelectedFilesWithValidNames)
{
    std::vector<FileItem> files = realFiles();
    // files[1] has a repaired name, and files[2] keeps a valid name under a repaired folder name;
    // neither may be offered.
    files[1].flags = FileItem::Flags::invalidName;
    // A valid name in a folder whose name was repaired: the path may lead to a sibling's file.
    files[2].folderPath += "/old\xEF\xBF\xBD";
    table->setFiles(files);
    int alerts = 0;
    int requests = 0;
    QObject::connect(model.get(), &AppModel::alertChanged, [&] { ++alerts; });
    QObject::connect(model.get(), &AppModel::trashRequestChanged, [&] { ++requests; });

    // Nothing selected, or only a file whose stored name is not its real one: nothing happens.
    table->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    // Only file 2, then only file 3, then id 7, which is not in the list, must likewise lead to no
    // request.
    table->setSelection({2});
    table->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    table->setSelection({3});
    table->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    table->setSelection({7});
    table->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    // Requests are judged in the background: let any that was wrongly made arrive.
    QThreadPool::globalInstance()->waitForDone();
    // With the pool done, processing events delivers any result a background judgement posted, so
    // zero counts mean none was made.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts, 0);
    EXPECT_EQ(requests, 0);

    table->setSelection({4, 3, 2, 1});
    // From all four, only files 1 and 4 are offered, in list order, with sizes 1000 and 4000 and
    // no alert.
    table->findChild<QAction*>(QStringLiteral("deleteAction"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return model->trashRequest().has_value(); }));
    EXPECT_EQ(alerts, 0);
    const std::vector<TrashCandidate> expected{
        {.path = pathOf(files[0]), .name = "file1.bin", .size = 1000, .isDirectory = false, .note = std::nullopt},
        {.path = pathOf(files[3]), .name = "file4.bin", .size = 4000, .isDirectory = false, .note = std::nullopt},
    };
    EXPECT_EQ(model->trashRequest()->candidates, expected);

    // The Delete key triggers it only while focus is within the table or its children.
    EXPECT_EQ(table->findChild<QAction*>(QStringLiteral("deleteAction"))->shortcut(), QKeySequence(QKeySequence::Delete));
    EXPECT_EQ(table->findChild<QAction*>(QStringLiteral("deleteAction"))->shortcutContext(), Qt::WidgetWithChildrenShortcut);
}

TEST_F(FileTableTest, ScreenshotOfAScannedFolder)
{
    namespace fs = std::filesystem;
    // Writes a file of the given byte count under the test home, creating its folders first.
    auto make = [&](const std::string& relative, std::size_t bytes) {
        const fs::path path = fs::path(home.path()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
    };
    const std::vector<std::pair<std::string, std::size_t>> tree{
        {"Downloads/ubuntu-24.04-desktop-amd64.iso", 900'000},
        {"Downloads/Installer Package.dmg", 420'000},
        {"Downloads/photos-backup-2023.zip", 610'000},
        {"Downloads/invoice_march.pdf", 48'000},
        {"Downloads/a file with a really long name that will not fit into the name column at all.txt", 22'000},
        {"Documents/Thesis/final draft v12.docx", 130'000},
        {"Documents/Thesis/figures/plot-01.png", 75'000},
        {"Documents/Thesis/figures/plot-02.png", 74'000},
        {"Documents/budget.xlsx", 36'000},
        {"Documents/notes", 3'000},
        {"Pictures/2023/IMG_0001.JPG", 310'000},
        {"Pictures/2023/IMG_0002.jpg", 295'000},
        {"Pictures/2023/IMG_0003.heic", 180'000},
        {"Movies/holiday.mp4", 780'000},
        {"Movies/clip.mov", 260'000},
        {"Music/album/01 Opening.mp3", 92'000},
        {"Music/album/02 Second.flac", 240'000},
        {"Projects/site/node_modules/left-pad/index.js", 12'000},
        {"Projects/site/package-lock.json", 64'000},
        {"Projects/site/.env", 600},
        {"Projects/tool/build/tool.o", 140'000},
        {"Projects/tool/main.cpp", 18'000},
        {".cache/thumbnails/large/3f2a.png", 40'000},
        {".bash_history", 9'000},
        {"Library/Logs/app.log", 55'000},
        {"VMs/test.qcow2", 500'000},
    };
    for (const auto& [relative, bytes] : tree)
        make(relative, bytes);
    // Adds a symbolic link to a file in the tree; the size check uses ASSERT_GE, so the scan may
    // return more items than were written.
    fs::create_symlink(fs::path(home.path()) / "Downloads/photos-backup-2023.zip",
                       fs::path(home.path()) / "Downloads/latest-backup.zip");

    ScannedTree scanned;
    scanned.scan({home.path()});
    const std::vector<FileItem> files = scanned.database.largestFiles(40);
    ASSERT_GE(files.size(), tree.size());

    // A larger table for the screenshot, with two rows selected; processEvents lets it lay out and
    // paint before the capture.
    table->resize(1180, 960);
    table->setFiles(files);
    table->setSelection({files[2].id, files[3].id});
    QApplication::processEvents();
    saveScreenshot(*table, "FileTable");
    // Row 0 is the largest file and shows rank "1.".
    EXPECT_EQ(table->tableModel()->index(0, Column::name).data(FileTableModel::rankRole).toString(), "1.");

    // Along a hidden file's name cell the help text is its path, and "Hidden file" over the marker.
    std::int64_t hiddenID = 0;
    for (const FileItem& item : files)
        if (item.name == ".bash_history")
            hiddenID = item.id;
    const QModelIndex cell = table->tableModel()->index(table->tableModel()->rowOf(hiddenID), Column::name);
    const QRect rect = table->view()->visualRect(cell);
    QStringList tips;
    // Sends a help event every 4 pixels across the name cell's middle. Consecutive duplicates are
    // collapsed, so tips holds each distinct text the sweep met, in order.
    for (int x = rect.left(); x < rect.right(); x += 4) {
        QHelpEvent help(QEvent::ToolTip, QPoint(x, rect.center().y()), QPoint(x, rect.center().y()));
        QApplication::sendEvent(table->view()->viewport(), &help);
        if (tips.isEmpty() || tips.back() != QToolTip::text())
            tips << QToolTip::text();
    }
    // Both texts must appear: the path along most of the cell and "Hidden file" over the marker.
    EXPECT_TRUE(tips.contains("Hidden file")) << tips.join(" | ").toStdString();
    EXPECT_TRUE(tips.contains(QString::fromStdString(home.path() + "/.bash_history"))) << tips.join(" | ").toStdString();
}
