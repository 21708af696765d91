/*
 * Tests the category table, whose model gives one row per category with name, size, file count, a
 * share bar and a detection note, and whose view fits its columns and rows to the available width.
 * The static helpers share(), total() and columnWidths() are checked on plain numbers. The widget
 * tests then build the table over an AppModel backed by a database file in a temporary directory.
 * They check the model's consistency, that new figures move existing rows, that nothing is clipped
 * from 440 to 1656 pixels wide, and that a click sets the category before the screen.
 */
#include "ui/screens/overview/CategoryTable.h"
#include "ui/screens/overview/CategoryTableModel.h"

#include "ui/support/UiTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "app/AppModel.h"
#include "app/QtText.h"
#include "index/StorageDatabase.h"
#include "support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using C = StorageCategory;

class CategoryTableTest : public ::testing::Test {
protected:
    // The application object must exist before any widget is created, so every test of the fixture
    // ensures it first.
    void SetUp() override { ensureApplication(); }

    TempDir settings;
    // Members are initialised in declaration order, so settings already exists when model opens
    // its ScanCache.sqlite file inside that directory.
    AppModel model{std::make_shared<StorageDatabase>(settings.file("ScanCache.sqlite")),
                   emptyApplicationsStore(settings.path())};
};

TEST(CategoryTableShare, IsThePartOfTheCategorisedTotalAndNeverDividesByZero)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t total;
        double share;
    };
    // Shares are bytes over the total with guards at zero: 0 of 0 gives 0.0, and a positive size
    // over a total of 0 gives 1.0 instead of dividing. The last case uses sizes beyond the 32-bit
    // range and still expects exactly three quarters.
    const Case cases[] = {
        {.bytes = 0, .total = 0, .share = 0.0},
        {.bytes = 500, .total = 1000, .share = 0.5},
        {.bytes = 1000, .total = 1000, .share = 1.0},
        {.bytes = 1, .total = 0, .share = 1.0},
        {.bytes = 3'000'000'000'000, .total = 4'000'000'000'000, .share = 0.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CategoryTable::share(c.bytes, c.total), c.share) << c.bytes << " of " << c.total;
    EXPECT_EQ(CategoryTable::total({{.category = C::videos, .bytes = 700, .fileCount = 2},
                                    {.category = C::music, .bytes = 300, .fileCount = 9}}),
              1000);
}

TEST(CategoryTableColumns, TheNotesTakeWhatIsLeftAndTheBarsGiveWayBeforeTheNotesGetTooNarrow)
{
    // The first three columns keep their needed widths in every case, 280 pixels together. The
    // bars start at 100 and the notes get the rest, with 20 as the notes' minimum. At 350 the
    // notes take their 20 and the bars the remaining 50. Below that the bars stop at 48, so the
    // 300 and 0 cases both sum to 348 and exceed the width.
    const std::array<int, 3> needed{150, 70, 60};
    const struct {
        int width;
        std::array<int, 5> widths;
    } cases[] = {
        {.width = 900, .widths = {150, 70, 60, 100, 520}},
        {.width = 400, .widths = {150, 70, 60, 100, 20}},    // the notes' heading needs 20: the bars keep their 100
        {.width = 350, .widths = {150, 70, 60, 50, 20}},     // the bars narrow first
        {.width = 300, .widths = {150, 70, 60, 48, 20}},     // to 48 at most; then the notes keep their heading's width
        {.width = 0, .widths = {150, 70, 60, 48, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CategoryTable::columnWidths(c.width, needed, 20), c.widths) << c.width;
}

TEST_F(CategoryTableTest, ShowsOneRowPerCategoryInTheGivenOrderWithItsFiguresAndBar)
{
    const std::vector<CategoryUsage> usages = {{.category = C::videos, .bytes = 3'000'000, .fileCount = 4},
                                               {.category = C::developer, .bytes = 1'000'000, .fileCount = 12'345},
                                               {.category = C::logs, .bytes = 0, .fileCount = 0}};
    CategoryTable table(model, usages);
    // Fatal mode makes any consistency violation the tester finds abort the test, and the tester
    // keeps watching the model through setCategories below.
    QAbstractItemModelTester tester(table.tableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    table.resize(900, 200);
    table.show();
    QCoreApplication::processEvents();
    const QAbstractItemModel& rows = *table.model();
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.headerData(0, Qt::Horizontal).toString(), "Category");
    EXPECT_EQ(rows.headerData(4, Qt::Horizontal).toString(), "How it's detected");

    // Counts carry thousands separators. Each share is the row's size over the 4,000,000-byte
    // total: 3,000,000 gives 0.75, 1,000,000 gives 0.25, and the empty logs row gives 0.
    const QStringList counts = {"4", "12,345", "0"};
    const double shares[] = {0.75, 0.25, 0.0};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const CategoryUsage& usage = usages[static_cast<std::size_t>(row)];
        EXPECT_EQ(rows.index(row, 0).data().toString(), qstr(displayName(usage.category)));
        EXPECT_EQ(rows.index(row, 1).data().toString(), qstr(ByteFormatter::string(usage.bytes)));
        EXPECT_EQ(rows.index(row, 2).data().toString(), counts[row]);
        EXPECT_DOUBLE_EQ(rows.index(row, 3).data(CategoryTableModel::shareRole).toDouble(), shares[row]);
        EXPECT_EQ(rows.index(row, 4).data().toString().toStdString(), detectionNote(usage.category));
        EXPECT_EQ(rows.index(row, 4).data(Qt::ToolTipRole), rows.index(row, 4).data());
    }
    EXPECT_EQ(table.columnWidth(3), CategoryTable::shareWidth);

    // New figures keep each category's row, in the new order, and the shares follow the new total.
    const QPersistentModelIndex videos = rows.index(0, 0);
    // A persistent index follows rows that are moved but is invalidated by a model reset. So
    // videos reporting row 1 afterwards shows its row was moved, not rebuilt.
    table.setCategories({{.category = C::logs, .bytes = 1'000'000, .fileCount = 3},
                         {.category = C::videos, .bytes = 1'000'000, .fileCount = 4}});
    QCoreApplication::processEvents();
    ASSERT_EQ(table.categories().size(), 2u);
    EXPECT_EQ(videos.row(), 1);
    EXPECT_EQ(rows.index(0, 1).data().toString(), qstr(ByteFormatter::string(1'000'000)));
    // Each of the two entries has 1,000,000 of 2,000,000 bytes, so the share is 0.5.
    EXPECT_DOUBLE_EQ(rows.index(1, 3).data(CategoryTableModel::shareRole).toDouble(), 0.5);
}

TEST_F(CategoryTableTest, NothingIsCutAndTheNotesWrapWithinTheirColumnAtEveryWidth)
{
    std::vector<CategoryUsage> usages;
    // Five categories with ten-digit sizes and six-digit counts give the columns long figures to
    // hold without clipping.
    for (C category : {C::archives, C::developer, C::virtualMachines, C::documents, C::other})
        usages.push_back({.category = category, .bytes = 1'234'567'890, .fileCount = 123'456});
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* table = new CategoryTable(model, usages);
    column->addWidget(table);
    // The stretch lets the table keep its own height instead of filling the 900-pixel window, so
    // that height can be compared with its rows.
    column->addStretch(1);
    window.show();
    const QHeaderView* header = table->horizontalHeader();
    // The card's content width in windows from 720 to 1920 pixels wide.
    for (const int width : {440, 560, 620, 736, 900, 1176, 1656}) {
        // The window is widened by the layout's side margins so the table's available width equals
        // the listed content width.
        window.resize(width + column->contentsMargins().left() + column->contentsMargins().right(), 900);
        QCoreApplication::processEvents();
        // A second pass handles events posted while the first ran, such as further layout requests
        // after the columns change.
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        EXPECT_LE(table->width(), width);
        // Name, size and count whole on one line, and their headings and the share's whole.
        int columnsWidth = 0;
        for (int c = 0; c < CategoryTableModel::columnTotal; ++c) {
            if (c < 3) {
                // QTableView declares sizeHintForColumn protected while QAbstractItemView has it
                // public, hence the cast through the base class.
                EXPECT_GE(table->columnWidth(c), static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c)) << c;
            }
            if (c < 4) {
                EXPECT_GE(table->columnWidth(c), header->sectionSizeHint(c)) << c;
            }
            columnsWidth += table->columnWidth(c);
        }
        EXPECT_LE(columnsWidth, table->viewport()->width());
        // The notes' heading: every word whole, on two lines where its column is narrower than it.
        const QString heading = table->model()->headerData(4, Qt::Horizontal).toString();
        const QFontMetrics metrics(header->font());
        // margins is what the header adds around the heading's text. Each word plus those margins
        // must fit the note column, so the heading can only break between words.
        const int margins = header->sectionSizeHint(4) - metrics.horizontalAdvance(heading);
        for (const QString& word : heading.split(QLatin1Char(' '))) {
            EXPECT_LE(metrics.horizontalAdvance(word) + margins, table->columnWidth(4)) << word.toStdString();
        }
        // Where the column is narrower than the heading's one-line hint, the header must be at
        // least two text lines high; otherwise one is enough.
        EXPECT_GE(header->height(), (table->columnWidth(4) >= header->sectionSizeHint(4) ? 1 : 2) * metrics.height());
        if (width == 440)
            saveScreenshot(window, QStringLiteral("CategoryTable-440"));
        // How each category is recognised is read whole, on as many lines as its column asks
        // for, and every row is in view.
        int rowsHeight = header->height();
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex note = table->model()->index(row, 4);
            // A note's expected height is its bounding rectangle when wrapped to the column's
            // width in the row's own font. The 10,000-pixel height keeps that measurement from
            // being clipped.
            const QRect lines = QFontMetrics(note.data(Qt::FontRole).value<QFont>())
                                    .boundingRect(QRect(0, 0, table->columnWidth(4), 10'000),
                                                  Qt::TextWordWrap | Qt::TextWrapAnywhere, note.data().toString());
            EXPECT_GE(table->rowHeight(row), lines.height()) << row;
            EXPECT_GE(table->rowHeight(row), static_cast<const QAbstractItemView*>(table)->sizeHintForRow(row)) << row;
            rowsHeight += table->rowHeight(row);
        }
        // The table must be at least as high as the header and all rows together, so no row is
        // scrolled out of view.
        EXPECT_GE(table->height(), rowsHeight);
    }
    window.resize(736, 900);
    QCoreApplication::processEvents();
    saveScreenshot(window, QStringLiteral("CategoryTable-736"));
}

TEST_F(CategoryTableTest, ClickingACategoryOpensItsLargestFiles)
{
    CategoryTable table(
        model,
        {{.category = C::music, .bytes = 10, .fileCount = 1}, {.category = C::archives, .bytes = 5, .fileCount = 1}});
    table.resize(700, 200);
    table.show();
    QCoreApplication::processEvents();
    std::vector<std::string> order;
    QObject::connect(&model, &AppModel::largestFilesCategoryChanged, [&] { order.push_back("category"); });
    QObject::connect(&model, &AppModel::selectionChanged, [&] { order.push_back("selection"); });
    // A real mouse click at the centre of the second row's first cell, the archives row.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(table.model()->index(1, 0)).center());
    EXPECT_EQ(model.largestFilesCategory(), C::archives);
    EXPECT_EQ(model.selection(), SidebarItem::largestFiles);
    // The recorded order shows the category changes before the selection, so the largest-files
    // screen already has the filter when it is selected.
    EXPECT_EQ(order, (std::vector<std::string>{"category", "selection"}));
}

} // namespace
