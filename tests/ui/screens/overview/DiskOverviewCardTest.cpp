/*
 * Checks DiskOverviewCard in three ways: the static figures() that turns a StorageSummary into
 * titled byte figures, usedText() on a volume, and the widget's labels, which are found by object
 * name. The first test scans a real temporary tree into a database and loads a summary through
 * StorageAnalyzer for a 100,000,000 byte volume. It then checks each figure against the database's
 * own totals. A table test sets only the volume and the indexed total to show which titles appear
 * for each volume shape. The last test builds a card without a volume, then calls setSummary and
 * checks that the same usedShare label replaces the unavailable text.
 */
#include "ui/screens/overview/DiskOverviewCard.h"

#include "ui/screens/overview/OverviewTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "support/ScannedTree.h"
#include "analysis/StorageAnalyzer.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Adds a format description to rootVolume's result, so the card's volumeFormat label has text to
// compare.
VolumeInfo formattedVolume(std::int64_t total, std::int64_t important, std::int64_t strict)
{
    VolumeInfo info = rootVolume(total, important, strict);
    info.formatDescription = "ext4";
    return info;
}

// Keeps the titles in order, so a whole figure list compares as one QStringList.
QStringList titles(const std::vector<DiskOverviewCard::Figure>& figures)
{
    QStringList result;
    for (const auto& figure : figures)
        result << figure.title;
    return result;
}

TEST(DiskOverviewCardTest, FiguresAgreeWithTheIndexOfARealScan)
{
    ensureApplication();
    TempDir tree;
    tree.write("disk/Documents/report.pdf", 300'000);
    tree.write("disk/Movies/clip.mov", 2'000'000);
    tree.write("disk/src/main.cpp", 40'000);
    ScannedTree scanned;
    scanned.scan({tree.file("disk")});

    // Important and strict available space are both 40,000,000 of 100,000,000, so used is
    // 60,000,000, as the first figure expects.
    const VolumeInfo volume = formattedVolume(100'000'000, 40'000'000, 40'000'000);
    const StorageSummary summary =
        StorageAnalyzer::loadSummary(scanned.database, volume, static_cast<double>(std::time(nullptr)));
    const ScanTotals totals = scanned.database.totals();
    // The written files sum to 2,340,000 bytes, so this guards that the scan really indexed them
    // before the unscanned figure is derived from the index.
    ASSERT_GT(totals.allocatedBytes, 2'000'000);
    // Sums the bytes of every category, because the expected unscanned figure depends on the
    // smaller of this sum and the allocated total.
    std::int64_t categorized = 0;
    for (const CategoryUsage& usage : scanned.database.categoryTotals())
        categorized += usage.bytes;

    const auto figures = DiskOverviewCard::figures(summary);
    EXPECT_EQ(titles(figures), QStringList({"Used", "Available", "Total", "System & Unscanned"}));
    EXPECT_EQ(figures[0].bytes, 60'000'000);
    EXPECT_EQ(figures[1].bytes, 40'000'000);
    EXPECT_EQ(figures[2].bytes, 100'000'000);
    // The unscanned figure is used space less what the index accounts for, for example 60,000,000
    // minus roughly 2,340,000 indexed bytes.
    EXPECT_EQ(figures[3].bytes, 60'000'000 - std::min(totals.allocatedBytes, categorized));
    // The space of a Linux volume that no file accounts for, said in its own terms.
    EXPECT_FALSE(figures[3].help.contains("macOS") || figures[3].help.contains("APFS")) << figures[3].help.toStdString();
    // 60,000,000 of 100,000,000 gives 60%.
    EXPECT_EQ(DiskOverviewCard::usedText(volume), "60% used");

    DiskOverviewCard card(summary);
    // Sizing to the card's own height hint lets the layout settle before visibility is counted.
    card.resize(720, card.sizeHint().height());
    card.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(card.findChild<QLabel*>("volumeName")->text(), "Root");
    EXPECT_EQ(card.findChild<QLabel*>("volumeFormat")->text(), "ext4");
    EXPECT_EQ(card.findChild<QLabel*>("usedShare")->text(), "60% used");
    // Counts only figure widgets visible relative to the card, so a created but hidden figure is
    // not counted.
    int shownFigures = 0;
    for (QWidget* figure : card.findChildren<QWidget*>("figure"))
        shownFigures += figure->isVisibleTo(&card) ? 1 : 0;
    EXPECT_EQ(shownFigures, 4);
    saveScreenshot(card, QStringLiteral("disk-overview-card"));
}

TEST(DiskOverviewCardTest, WhichFiguresAreShown)
{
    struct Row {
        const char* name;
        std::optional<VolumeInfo> volume;
        std::int64_t indexed;
        QStringList titles;
    };
    const QStringList basic{"Used", "Available", "Total"};
    // Without a volume nothing is shown, even with indexed bytes; Purgeable appears only when
    // important (400) exceeds strict (300); System & Unscanned appears only when the index holds
    // bytes.
    const Row rows[] = {
        {.name = "no volume", .volume = std::nullopt, .indexed = 100, .titles = {}},
        {.name = "an empty index", .volume = rootVolume(1000, 400, 400), .indexed = 0, .titles = basic},
        {.name = "purgeable space",
         .volume = rootVolume(1000, 400, 300),
         .indexed = 0,
         .titles = basic + QStringList{"Purgeable"}},
        {.name = "strict larger", .volume = rootVolume(1000, 300, 400), .indexed = 0, .titles = basic},
        {.name = "indexed",
         .volume = rootVolume(1000, 400, 300),
         .indexed = 100,
         .titles = basic + QStringList{"Purgeable", "System & Unscanned"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the volume and the allocated total are set, so figures() is tested without a
        // database or a scan.
        StorageSummary summary;
        summary.volume = row.volume;
        summary.totals.allocatedBytes = row.indexed;
        EXPECT_EQ(titles(DiskOverviewCard::figures(summary)), row.titles);
    }
}

TEST(DiskOverviewCardTest, WithoutAVolumeOnlyTheUnavailableTextShows)
{
    ensureApplication();
    // A default StorageSummary has no volume, which is the unavailable case.
    DiskOverviewCard card{StorageSummary{}};
    ASSERT_NE(card.findChild<QLabel*>("unavailable"), nullptr);
    EXPECT_EQ(card.findChild<QLabel*>("unavailable")->text(), "Disk capacity is unavailable.");
    EXPECT_TRUE(card.findChild<QLabel*>("unavailable")->isVisibleTo(&card));
    EXPECT_FALSE(card.findChild<QLabel*>("usedShare")->isVisibleTo(&card));

    // A summary with a volume fills the same card.
    StorageSummary summary;
    summary.volume = rootVolume(1000, 400, 400);
    // With no format description, the volumeFormat label must read empty.
    summary.volume->formatDescription.reset();
    // The label pointer is kept to prove that setSummary updates the existing label rather than
    // building a new one.
    QLabel* used = card.findChild<QLabel*>("usedShare");
    card.setSummary(summary);
    EXPECT_FALSE(card.findChild<QLabel*>("unavailable")->isVisibleTo(&card));
    EXPECT_EQ(card.findChild<QLabel*>("usedShare"), used);
    EXPECT_TRUE(used->isVisibleTo(&card));
    EXPECT_EQ(used->text(), "60% used");
    EXPECT_EQ(card.findChild<QLabel*>("volumeFormat")->text(), "");
}

} // namespace
