/*
 * Tests FolderTreeRow's layout and text helpers with fixed inputs, and FolderTreeView driven by
 * synthetic mouse, key and context-menu events. MadeUpTree feeds a FolderTreeModel from in-memory
 * read functions and puts it under a shown view, with a model tester checking every change. The
 * last case scans a small tree on disk, expands part of it and saves a screenshot of the view.
 */
#include "ui/components/FolderTreeRow.h"

#include "ui/components/FolderTreeModel.h"
#include "ui/components/FolderTreeView.h"

#include "support/FileItems.h"
#include "support/ScannedTree.h"
#include "support/TempDir.h"
#include "ui/support/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using Row = FolderTreeModel::Row;

// A parentID of nullopt makes a top-level folder, which shows its full path as its name. A folder
// with a parent shows only its last component.
FolderItem item(std::int64_t id, std::optional<std::int64_t> parentID, const std::string& path, std::int64_t total,
                std::int64_t fileCount = 0, std::int64_t folderCount = 0)
{
    return folderAt(path, {.id = id,
                           .parentID = parentID,
                           .totalAllocated = total,
                           .fileCount = fileCount,
                           .folderCount = folderCount});
}

} // namespace

// Lets gtest print all seven rectangles of a Layout when an EXPECT_EQ on layouts fails.
void PrintTo(const FolderTreeRow::Layout& l, std::ostream* out)
{
    for (const QRect& r : {l.icon, l.name, l.restriction, l.bar, l.percent, l.size, l.fileCount})
        *out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ") ";
}

namespace {

void click(QWidget* target, QEvent::Type type, const QPoint& point)
{
    // Press and double-click report the left button as held. Release reports none held, as a real
    // release does.
    QMouseEvent event(type, QPointF(point), target->mapToGlobal(QPointF(point)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void clickAt(QWidget* target, const QPoint& point)
{
    click(target, QEvent::MouseButtonPress, point);
    click(target, QEvent::MouseButtonRelease, point);
}

} // namespace

TEST(FolderTreeRow, LayoutPlacesFixedColumnsAtTheTrailingEdge)
{
    using L = FolderTreeRow::Layout;
    // For a 26-high row the 16-high icon sits at y (26 − 16) / 2 = 5. The texts are inset 1 and
    // are 24 high, and the 6-high bar is at y 10.
    const QRect icon(8, 5, 16, 16);
    // The fixed columns run from the trailing edge: files end at 592, 8 short of 600. Size,
    // percent and bar follow leftward with 6 between each: 406 + 80 = 486, 360 + 40 = 400, 264 +
    // 90 = 354.
    const QRect bar(264, 10, 90, 6), percent(360, 1, 40, 24), size(406, 1, 80, 24), files(492, 1, 100, 24);
    struct Case {
        QRect row;
        int nameWidth, restrictionWidth;
        L expected;
    };
    // The name starts at 30, which is 6 after the icon's end at 24. Unclamped, a 500-wide name
    // stops at 240, leaving 24 before the bar at 264. A restriction follows the name after 6 (80 +
    // 6 = 86); when both are wide, the name shrinks to 104 so the restriction still ends at 240.
    const Case cases[] = {
        {.row = {0, 0, 600, 26},
         .nameWidth = 50,
         .restrictionWidth = 0,
         .expected = L{.icon = icon,
                       .name = {30, 1, 50, 24},
                       .restriction = {},
                       .bar = bar,
                       .percent = percent,
                       .size = size,
                       .fileCount = files}},
        // The name gives way to the fixed columns and the minimum gap.
        {.row = {0, 0, 600, 26},
         .nameWidth = 500,
         .restrictionWidth = 0,
         .expected = L{.icon = icon,
                       .name = {30, 1, 210, 24},
                       .restriction = {},
                       .bar = bar,
                       .percent = percent,
                       .size = size,
                       .fileCount = files}},
        {.row = {0, 0, 600, 26},
         .nameWidth = 50,
         .restrictionWidth = 100,
         .expected = L{.icon = icon,
                       .name = {30, 1, 50, 24},
                       .restriction = {86, 1, 100, 24},
                       .bar = bar,
                       .percent = percent,
                       .size = size,
                       .fileCount = files}},
        {.row = {0, 0, 600, 26},
         .nameWidth = 300,
         .restrictionWidth = 100,
         .expected = L{.icon = icon,
                       .name = {30, 1, 104, 24},
                       .restriction = {140, 1, 100, 24},
                       .bar = bar,
                       .percent = percent,
                       .size = size,
                       .fileCount = files}},
        {.row = {0, 52, 600, 26},
         .nameWidth = 50,
         .restrictionWidth = 0,
         .expected = L{.icon = {8, 57, 16, 16},
                       .name = {30, 53, 50, 24},
                       .restriction = {},
                       .bar = {264, 62, 90, 6},
                       .percent = {360, 53, 40, 24},
                       .size = {406, 53, 80, 24},
                       .fileCount = {492, 53, 100, 24}}},
        // Too narrow: nothing leading is given negative room.
        {.row = {0, 0, 300, 26},
         .nameWidth = 50,
         .restrictionWidth = 100,
         .expected = L{.icon = icon,
                       .name = {30, 1, 0, 24},
                       .restriction = {},
                       .bar = {-36, 10, 90, 6},
                       .percent = {60, 1, 40, 24},
                       .size = {106, 1, 80, 24},
                       .fileCount = {192, 1, 100, 24}}},
    };
    // The message records the row width and the two text widths, so a failure shows which case
    // broke.
    for (const auto& c : cases) {
        const L got = FolderTreeRow::layout(c.row, c.nameWidth, c.restrictionWidth);
        EXPECT_EQ(got, c.expected) << c.row.width() << " " << c.nameWidth << " " << c.restrictionWidth;
    }
}

TEST(FolderTreeRow, Texts)
{
    ensureApplication();
    struct Case {
        std::int64_t total, parentTotal;
        const char* percent;
    };
    // The share is not clamped in the text: during a scan it can pass 100%.
    const Case shares[] = {{.total = 500, .parentTotal = 0, .percent = "0%"},
                           {.total = 1000, .parentTotal = 1000, .percent = "100%"},
                           {.total = 1500, .parentTotal = 1000, .percent = "150%"},
                           {.total = 333, .parentTotal = 1000, .percent = "33%"},
                           {.total = 0, .parentTotal = 0, .percent = "0%"}};
    for (const auto& c : shares) {
        const Row row{.folder = item(1, std::nullopt, "/x", c.total), .parentTotal = c.parentTotal};
        EXPECT_EQ(FolderTreeRow::percentText(row), c.percent) << c.total << "/" << c.parentTotal;
    }
    EXPECT_EQ(FolderTreeRow::share({.folder = item(1, 0, "/x", 500), .parentTotal = 0}), 0.0);

    struct Count {
        std::int64_t files;
        const char* text;
    };
    // One file takes the singular, and large counts get thousands separators.
    for (const auto& c : {Count{.files = 0, .text = "0 files"}, Count{.files = 1, .text = "1 file"},
                          Count{.files = 1234, .text = "1,234 files"}})
        EXPECT_EQ(FolderTreeRow::fileCountText(item(1, 0, "/x", 0, c.files)), c.text);

    EXPECT_EQ(FolderTreeRow::nameText(item(1, std::nullopt, "/Users/alex", 0)), "/Users/alex");
    EXPECT_EQ(FolderTreeRow::nameText(item(2, 1, "/Users/alex/Music", 0)), "Music");
    // 2,000,000,000 bytes show as 2.00, so a GB here is 1000³ bytes.
    EXPECT_EQ(FolderTreeRow::sizeText(item(1, 0, "/x", 2'000'000'000)), "2.00 GB");
}

namespace {

// A tree made up in memory: /top (two subfolders) and /leaf (none), under a tree view.
struct MadeUpTree {
    MadeUpTree()
    {
        // Finds no folder, so the model gets no focus.
        reader.folder = [](const std::string&) { return std::optional<FolderItem>(); };
        reader.rootFolders = [] {
            return std::vector<FolderItem>{item(1, std::nullopt, "/top", 3000, 4, 2), item(2, std::nullopt, "/leaf", 1000, 1, 0)};
        };
        // Returns the same two children for any id. The count is atomic because reads may run off
        // the main thread.
        reader.childFolders = [this](std::int64_t, std::int64_t) {
            ++childReads;
            return std::vector<FolderItem>{item(3, 1, "/top/big", 2000, 3, 0), item(4, 1, "/top/small", 1000, 1, 0)};
        };
        tree.load(reader);
        EXPECT_TRUE(waitUntil([&] { return !tree.isLoading(); }));
        // Shown at a real size, so `visualRect` returns geometry that mouse events can hit.
        view.resize(640, 200);
        view.show();
    }
    // No read runs on past the case: it would count into the next case's tree, made where this one was.
    ~MadeUpTree() { EXPECT_TRUE(finishBackgroundWork()); }
    QModelIndex top() const { return tree.index(0, 0); }
    QModelIndex leaf() const { return tree.index(1, 0); }
    // Where Qt draws the chevron of a top-level line: in the indentation before it.
    QPoint chevronOf(const QModelIndex& index) const
    {
        const QRect line = view.visualRect(index);
        // Half the indentation left of the line's edge falls in the middle of the chevron area.
        return {line.left() - FolderTreeRow::indentation / 2, line.center().y()};
    }

    // Declared first, so the application exists before the model, the tester and the view are
    // constructed.
    bool applicationReady = (ensureApplication(), true);
    std::atomic<int> childReads{0};
    FolderTreeReader reader;
    FolderTreeModel tree;
    QAbstractItemModelTester tester{&tree, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Declared last, so it is destroyed before the model it shows.
    FolderTreeView view{&tree};
};

void key(QWidget* target, int which)
{
    // Only a press is sent; QTreeView expands and collapses on key press.
    QKeyEvent press(QEvent::KeyPress, which, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

} // namespace

// Qt's tree view does the chevrons and the keys; children are read the first time.
TEST(FolderTreeView, ChevronsAndArrowsExpandAndReadChildrenOnce)
{
    MadeUpTree made;
    FolderTreeView& view = made.view;
    int doubleClicks = 0;
    QObject::connect(&view, &QAbstractItemView::doubleClicked, [&] { ++doubleClicks; });
    EXPECT_EQ(made.top().data(Qt::ToolTipRole).toString(), "/top");
    EXPECT_TRUE(made.tree.hasChildren(made.top()));
    EXPECT_FALSE(made.tree.hasChildren(made.leaf()));

    clickAt(view.viewport(), made.chevronOf(made.top()));
    // Expanding triggers the child read, and the rows arrive asynchronously.
    ASSERT_TRUE(waitUntil([&] { return made.tree.rowCount(made.top()) == 2; }));
    EXPECT_TRUE(view.isExpanded(made.top()));
    EXPECT_FALSE(view.selectionModel()->hasSelection()) << "the chevron does not choose the folder";

    clickAt(view.viewport(), made.chevronOf(made.top()));
    EXPECT_FALSE(view.isExpanded(made.top()));
    view.setFocus();
    view.setCurrentIndex(made.top());
    key(&view, Qt::Key_Right);
    EXPECT_TRUE(view.isExpanded(made.top()));
    key(&view, Qt::Key_Left);
    EXPECT_FALSE(view.isExpanded(made.top()));
    // Collapsing keeps the rows already read, so re-expanding reads nothing.
    EXPECT_EQ(made.childReads, 1) << "read once, kept while closed";

    // A double-click opens the folder on the screen, it does not expand it.
    const QPoint onName = view.visualRect(made.top()).center();
    // Press, release, double-click, release: the order of a real double click.
    click(view.viewport(), QEvent::MouseButtonPress, onName);
    click(view.viewport(), QEvent::MouseButtonRelease, onName);
    click(view.viewport(), QEvent::MouseButtonDblClick, onName);
    click(view.viewport(), QEvent::MouseButtonRelease, onName);
    EXPECT_EQ(doubleClicks, 1);
    // QTreeView expands on double-click by default; this view must not.
    EXPECT_FALSE(view.isExpanded(made.top()));
}

TEST(FolderTreeView, ARightClickChoosesTheFolderBeforeItsMenu)
{
    MadeUpTree made;
    FolderTreeView& view = made.view;
    // The current index starts on the other folder, so a choice made by the menu shows as a
    // change.
    view.setCurrentIndex(made.leaf());
    std::optional<std::int64_t> chosenAtMenu;
    QObject::connect(&view, &QWidget::customContextMenuRequested, [&] {
        const QModelIndexList chosen = view.selectionModel()->selectedIndexes();
        // Records the id only when exactly one folder is chosen.
        if (chosen.size() == 1)
            chosenAtMenu = made.tree.row(chosen.first())->folder.id;
    });
    // Asked for without a press that chose the folder, as some pointing devices do.
    const QPoint at = view.visualRect(made.top()).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    // Sent with no press first, so only the menu handling can choose the folder.
    QApplication::sendEvent(view.viewport(), &menu);
    EXPECT_EQ(chosenAtMenu, 1);
    EXPECT_EQ(view.currentIndex(), made.top());
}

TEST(FolderTreeView, ScreenshotOfAScannedTree)
{
    ensureApplication();
    TempDir files;
    TempDir cacheFolder;
    const std::string root = files.makeFolder("alex");
    files.write("alex/Projects/kestrelmoor/build/app.o", 2'400'000);
    files.write("alex/Projects/kestrelmoor/src/main.cpp", 600'000);
    files.write("alex/Projects/kestrelmoor/README.md", 4'000);
    files.write("alex/Projects/website/index.html", 300'000);
    files.write("alex/Photos/2023/beach.jpg", 1'800'000);
    files.write("alex/Photos/2024/mountains.jpg", 3'100'000);
    files.write("alex/Photos/2024/lake.jpg", 900'000);
    files.write("alex/Music/Albums/track01.flac", 1'200'000);
    files.write("alex/Library/Caches/blob.cache", 900'000);
    files.write("alex/Library/Application Support/state.db", 400'000);
    files.write("alex/Downloads/installer.dmg", 2'000'000);
    files.write("alex/Documents/An unusually long folder name kept for the records of the year 2019 and 2020/scan.pdf",
                150'000);
    const std::string locked = files.makeFolder("alex/Private");
    ::chmod(locked.c_str(), 0);
    auto database = std::make_shared<StorageDatabase>(cacheFolder.file("ScanCache.sqlite"));
    ScannedTree::scanInto(*database, {root});
    ::chmod(locked.c_str(), 0755);

    auto reader = FolderTreeReader::of(database);
    const auto privateFolder = database->folder(locked);
    if (!privateFolder || !privateFolder->isRestricted) {
        // Running as root reads everything, so one restricted folder is made up.
        const auto rootID = database->folder(root)->id;
        auto real = reader.childFolders;
        // Replaces the real entry with a restricted one of total 0 under the scanned root.
        reader.childFolders = [real, rootID, locked](std::int64_t id, std::int64_t limit) {
            auto children = real(id, limit);
            if (id == rootID) {
                std::erase_if(children, [&](const FolderItem& f) { return f.path == locked; });
                FolderItem restricted = item(-1, rootID, locked, 0);
                restricted.isRestricted = true;
                children.push_back(restricted);
            }
            return children;
        };
    }

    FolderTreeModel tree;
    FolderTreeView view(&tree);
    view.resize(760, 24 * 15 + 8);
    view.show();
    tree.load(reader);
    ASSERT_TRUE(waitUntil([&] { return !tree.isLoading(); }));
    for (const char* relative : {"alex/Projects", "alex/Projects/kestrelmoor", "alex/Photos", "alex/Documents"}) {
        const auto folder = *database->folder(files.file(relative));
        view.expand(tree.indexOf(folder.id));
        ASSERT_TRUE(waitUntil([&] { return tree.cachedChildren(folder.id).has_value(); })) << relative;
    }
    view.setCurrentIndex(tree.indexOf(database->folder(files.file("alex/Photos/2024"))->id));
    QCoreApplication::processEvents();
    int lines = 0;
    // Counts the visible lines. Root (1) + its seven children (8) + Projects' two (10) +
    // kestrelmoor's two (12) + Photos' two (14) + Documents' one (15).
    for (QModelIndex index = tree.index(0, 0); index.isValid(); index = view.indexBelow(index))
        ++lines;
    EXPECT_EQ(lines, 15);
    saveScreenshot(view, QStringLiteral("FolderTreeView"));
}
