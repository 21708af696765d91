/*
 * Exercises the category overview card, which lists a limited prefix of a summary's categories as
 * clickable rows beside a donut chart whose centre reports the total of every category. The tests
 * build summaries by hand or from a real scan of a temporary tree and compare the view with the
 * static helpers shown() and scannedTotal(). They also check that setSummary refills the existing
 * row widgets and that a click sets the largest-files category before the selection moves to that
 * screen.
 */
#include "ui/screens/overview/CategoryOverview.h"

#include "ui/screens/overview/OverviewTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "support/ScannedTree.h"
#include "analysis/StorageAnalyzer.h"
#include "ui/components/CategoryDonutChart.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using C = StorageCategory;

// Twelve categories with strictly falling sizes: the compound assignment subtracts before each
// push, so videos gets 11,000 bytes, documents 10,000 and so on down to other at 0, which sums to
// 66,000.
std::vector<CategoryUsage> twelve()
{
    const C order[] = {C::videos, C::documents, C::developer, C::caches, C::music,   C::photos,
                       C::archives, C::logs,    C::mail,      C::downloads, C::trash, C::other};
    std::vector<CategoryUsage> result;
    std::int64_t bytes = 12'000;
    for (C category : order)
        result.push_back({.category = category, .bytes = bytes -= 1000, .fileCount = 1});
    return result;
}

using CategoryOverviewTest = OverviewModelTest;

TEST_F(CategoryOverviewTest, ShowsThePrefixButCountsEveryCategoryInTheCentre)
{
    struct Row {
        int limit;
        std::vector<CategoryUsage> categories;
        int rows;
    };
    std::vector<CategoryUsage> ties{{.category = C::music, .bytes = 500, .fileCount = 1},
                                    {.category = C::documents, .bytes = 500, .fileCount = 1},
                                    {.category = C::logs, .bytes = 0, .fileCount = 1}};
    // A limit of 10 cuts twelve categories to 10 rows and a limit of 12 shows all of them. The
    // three ties stay at 3 rows because the limit is only an upper bound, and an empty list gives
    // none.
    const Row rows[] = {{.limit = 10, .categories = twelve(), .rows = 10},
                        {.limit = 12, .categories = twelve(), .rows = 12},
                        {.limit = 10, .categories = ties, .rows = 3},
                        {.limit = 10, .categories = {}, .rows = 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.limit);
        StorageSummary summary;
        summary.categories = row.categories;
        CategoryOverview view(*model, summary, row.limit);
        const auto buttons = view.rows();
        ASSERT_EQ(static_cast<int>(buttons.size()), row.rows);
        // Tooltips are matched against the view's own static selection, so they follow the sorted
        // prefix rather than the input order.
        const auto shown = CategoryOverview::shown(row.categories, row.limit);
        for (int index = 0; index < row.rows; ++index)
            EXPECT_EQ(buttons[index]->toolTip().toStdString(), detectionNote(shown[static_cast<std::size_t>(index)].category));
        auto* chart = view.findChild<CategoryDonutChart*>();
        ASSERT_NE(chart, nullptr);
        // The centre total counts every category passed in; with twelve() and a limit of 10 it
        // stays at 66,000 although the two smallest rows are hidden.
        EXPECT_EQ(chart->centerLines().second,
                  QString::fromStdString(ByteFormatter::string(CategoryOverview::scannedTotal(row.categories))));
        EXPECT_NE(view.findChild<QLabel*>("categoryNote"), nullptr);
    }
    EXPECT_EQ(CategoryOverview::scannedTotal(twelve()), 11'000 + 10'000 + 9'000 + 8'000 + 7'000 + 6'000 + 5'000 +
                                                            4'000 + 3'000 + 2'000 + 1'000 + 0);
    // Equal sizes keep the index's order.
    EXPECT_EQ(CategoryOverview::shown(ties, 2)[0].category, C::music);
}

TEST_F(CategoryOverviewTest, ANewSummaryFillsTheSameRows)
{
    StorageSummary summary;
    summary.categories = twelve();
    CategoryOverview view(*model, summary, 12);
    const auto before = view.rows();
    ASSERT_EQ(before.size(), 12u);
    summary.categories = {{.category = C::photos, .bytes = 9'000, .fileCount = 3},
                          {.category = C::videos, .bytes = 1'000, .fileCount = 1}};
    view.setSummary(summary);
    const auto after = view.rows();
    ASSERT_EQ(after.size(), 2u);
    // Pointer equality shows the first row widget was reused, and its second child label now names
    // Photos, the larger of the two new entries.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[0]->findChildren<QLabel*>()[1]->text(), "Photos");
    // The centre now reads 10,000, the 9,000 plus 1,000 of the new summary.
    EXPECT_EQ(view.findChild<CategoryDonutChart*>()->centerLines().second,
              QString::fromStdString(ByteFormatter::string(10'000)));
    // The row now stands for the new category.
    after[1]->click();
    EXPECT_EQ(model->largestFilesCategory(), C::videos);
}

TEST_F(CategoryOverviewTest, ChoosingACategoryFiltersTheLargestFilesBeforeSwitchingScreens)
{
    TempDir tree;
    tree.write("disk/Documents/a.pdf", 30'000);
    tree.write("disk/Movies/b.mov", 90'000);
    ScannedTree scanned;
    scanned.scan({tree.file("disk")});
    // The summary comes from the scanned database, and its categories must equal categoryTotals()
    // exactly, so the rows below reflect the index rather than hand-built figures.
    const StorageSummary summary = StorageAnalyzer::loadSummary(scanned.database, std::nullopt, 0);
    ASSERT_FALSE(summary.categories.empty());
    EXPECT_EQ(summary.categories, scanned.database.categoryTotals());

    CategoryOverview view(*model, summary, 10);
    const auto buttons = view.rows();
    ASSERT_EQ(buttons.size(), summary.categories.size());
    // Recorded inside the selectionChanged handler, this holds the filter as it stood at the
    // moment of switching, which shows the category is set first.
    std::optional<StorageCategory> filterWhenSwitching;
    QObject::connect(model.get(), &AppModel::selectionChanged,
                     [&] { filterWhenSwitching = model->largestFilesCategory(); });
    buttons.back()->click();
    EXPECT_EQ(model->selection(), SidebarItem::largestFiles);
    EXPECT_EQ(filterWhenSwitching, summary.categories.back().category);

    // The category already chosen: kept, and the screen still switches.
    model->setSelection(SidebarItem::dashboard);
    buttons.back()->click();
    EXPECT_EQ(model->selection(), SidebarItem::largestFiles);
    EXPECT_EQ(model->largestFilesCategory(), summary.categories.back().category);

    view.resize(560, 220);
    view.show();
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("category-overview"));
}

} // namespace
