/*
 * Tests the duplicate-files screen at two levels: DuplicateView's static rules (size conversion,
 * search options, texts, tick refusals, trash candidates, pruning and tick-box geometry) as plain
 * functions, and the live widget against a scanned temporary folder. The fixture writes files,
 * scans them into the model's database, waits for the scan to report a data change and installs a
 * RecordingTrasher whose requested moves can be read back. Helpers find rows by path through the
 * list model and click the tick box at the delegate's own rectangle, so ticks take the same mouse
 * path as a user's. Some tests swap in a lambda engine with a stop_token to drive progress,
 * failure and cancellation.
 */
#include "ui/screens/files/DuplicateView.h"

#include "analysis/CancellationError.h"
#include "analysis/DuplicateScanner.h"
#include "analysis/FileItemPath.h"
#include "support/FileItems.h"
#include "support/ScannedTree.h"
#include "support/RecordingTrasher.h"
#include "app/ScanCoordinator.h"
#include "ui/components/EmptyStateView.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "ui/components/ScanRequiredView.h"
#include "support/ScopedEnvironment.h"
#include "ui/screens/files/DuplicateListModel.h"
#include "ui/screens/files/DuplicateRowDelegate.h"
#include "ui/screens/files/ClosingWhileTyping.h"
#include "ui/support/LayoutCheck.h"
#include "ui/screens/frame/DetailRouter.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

using Outcome = DuplicateView::Outcome;

// Fixture for the live-widget tests; it uses model, home and desktop from the RecordingModel base
// it inherits.
class DuplicateViewTest : public ::testing::Test, protected RecordingModel {
protected:
    void SetUp() override
    {
        // Three copies of one content, two of another, and files that match nothing.
        triple = {home.write("disk/Movies/clip.mov", std::string(6'000, 'a')),
                  home.write("disk/Backup/clip.mov", std::string(6'000, 'a')),
                  home.write("disk/Old/clip copy.mov", std::string(6'000, 'a'))};
        pair = {home.write("disk/Docs/report.pdf", std::string(9'000, 'b')),
                home.write("disk/Mail/report.pdf", std::string(9'000, 'b'))};
        // Shares the pair's 9,000-byte size but not its content, so a size match alone must not
        // make it a duplicate.
        home.write("disk/Docs/other.pdf", std::string(9'000, 'c'));
        // Same byte as the triple but only 200 bytes, below the 1,000-byte minimum that makeView
        // sets, so it never appears in any group.
        home.write("disk/Docs/small.txt", std::string(200, 'a'));
        // Fills the database from the temp tree; without this the screen would show the
        // scan-required state instead of the search.
        ScannedTree::scanInto(*model->database(), {home.path() + "/disk"});
        bool changed = false;
        // Waits until the scan reports a data change, so each test starts once the scanned data
        // has been announced.
        model->scan().dataChanged([&] { changed = true; });
        ASSERT_TRUE(waitUntil([&] { return changed; }));
        // Kept as a shared pointer in the fixture so tests can still read movedSoFar after the
        // model holds it.
        trasher = std::make_shared<RecordingTrasher>();
        model->setFileTrasher(trasher);
    }

    // Every test must leave no search thread running; a lambda engine that ignored its stop_token
    // would fail here.
    void TearDown() override { EXPECT_TRUE(finishBackgroundWork()); }

    // An empty Search leaves the view with the engine whose groups GroupsAreThoseTheEngineFinds
    // compares with DuplicateScanner; tests pass a lambda to replace it.
    std::unique_ptr<DuplicateView> makeView(DuplicateView::Search search = {})
    {
        auto view = std::make_unique<DuplicateView>(*model, nullptr, std::move(search));
        // Sized and shown so that visualRect returns real geometry for the clicks sent by
        // clickTick.
        view->resize(900, 600);
        view->show();
        // 0.001 MB becomes 1,000 bytes, so the 6,000- and 9,000-byte files qualify and the
        // 200-byte one does not.
        view->setMinimumSizeMB(0.001);
        return view;
    }

    // Returns false if the search is still running when waitUntil gives up; callers assert on it.
    bool search(DuplicateView& view)
    {
        view.start();
        return waitUntil([&] { return !view.isSearching(); });
    }

    // Found by object name; if the list were renamed this returns null and every click helper
    // would dereference it.
    static QListView* list(DuplicateView& view) { return view.findChild<QListView*>(QStringLiteral("duplicateList")); }
    static QModelIndex indexOf(DuplicateView& view, const std::string& path)
    {
        // listed relies on this index being invalid when the path has no row in the list model.
        return view.listModel()->index(view.listModel()->rowOf(path), 0);
    }
    static bool listed(DuplicateView& view, const std::string& path) { return indexOf(view, path).isValid(); }
    static bool tickEnabled(DuplicateView& view, const std::string& path)
    {
        return indexOf(view, path).data(DuplicateListModel::tickEnabledRole).toBool();
    }
    static bool ticked(DuplicateView& view, const std::string& path)
    {
        return indexOf(view, path).data(DuplicateListModel::tickedRole).toBool();
    }
    static int fileRows(DuplicateView& view)
    {
        // Counts only rows that carry a file, so the summary and group header rows are skipped:
        // three copies plus two give 5.
        int count = 0;
        for (int row = 0; row < view.listModel()->rowCount(); ++row)
            count += view.listModel()->file(row) != nullptr;
        return count;
    }
    static QString summary(DuplicateView& view)
    {
        // Row 0 holds the summary line, such as "2 duplicate groups"; group headers and files
        // follow it.
        return view.listModel()->index(0, 0).data().toString();
    }
    // Clicks the copy's tick box as the user does.
    static void clickTick(DuplicateView& view, const std::string& path)
    {
        // Asserts inside a void helper only return from the helper, so a missing row stops the
        // click but not the calling test.
        const QModelIndex index = indexOf(view, path);
        ASSERT_TRUE(index.isValid()) << path;
        QWidget* viewport = list(view)->viewport();
        // Aims at the centre of the box the delegate draws, so the click lands on the tick area
        // rather than elsewhere in the row.
        const QPointF at = DuplicateRowDelegate::checkRect(list(view)->visualRect(index)).center();
        // Press carries the left button as held; the release below carries none, the pair a real
        // click produces.
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    }

    // Ticks through the row's box, as the user does, then sends the ticked copies to the Trash.
    void trashThroughFooter(DuplicateView& view, const std::vector<std::string>& paths)
    {
        for (const std::string& path : paths)
            clickTick(view, path);
        // The flag is set by groupsPruned, which arrives only after the confirmed move has been
        // applied to the list.
        bool pruned = false;
        // Connected before the click so a prune delivered early cannot be missed.
        auto connection = QObject::connect(&view, &DuplicateView::groupsPruned, [&] { pruned = true; });
        view.trashButton()->click();
        // The footer button only asks the model for a trash request; nothing moves until it is
        // confirmed.
        ASSERT_TRUE(waitUntil([&] { return model->trashRequest().has_value(); }));
        // Confirming closes the request, so it is handed over as a copy.
        const TrashRequest request = *model->trashRequest();
        model->confirmTrash(request);
        ASSERT_TRUE(waitUntil([&] { return pruned; }));
        // The lambda captures a local by reference, so it must be disconnected before that local
        // goes out of scope.
        QObject::disconnect(connection);
    }

    // Paths of the three 6,000-byte copies with identical content.
    std::vector<std::string> triple;
    // Paths of the two 9,000-byte copies with identical content.
    std::vector<std::string> pair;
    std::shared_ptr<RecordingTrasher> trasher;
};

} // namespace

// Converts megabytes at 1,000,000 bytes each, with a floor of 1,000 bytes and a ceiling of the
// largest int64; 0.0015 gives 1,500, so there is no rounding to whole kilobytes.
TEST(DuplicateViewRules, MegabytesBecomeBytesWithinBounds)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Zero, negative, minus infinity and NaN all fall to the 1,000-byte floor rather than to zero
    // or a negative size.
    const struct { double megabytes; std::int64_t bytes; } cases[] = {
        {.megabytes = 1.0, .bytes = 1'000'000},
        {.megabytes = 2.5, .bytes = 2'500'000},
        {.megabytes = 0.5, .bytes = 500'000},
        {.megabytes = 0.001, .bytes = 1'000},
        {.megabytes = 0.0015, .bytes = 1'500},
        {.megabytes = 0.0009, .bytes = 1'000},
        {.megabytes = 0.0, .bytes = 1'000},
        {.megabytes = -5.0, .bytes = 1'000},
        {.megabytes = -inf, .bytes = 1'000},
        {.megabytes = nan, .bytes = 1'000},
        {.megabytes = 1e12, .bytes = 1'000'000'000'000'000'000},
        // The largest product below 2^63 that a double holds, then the first one beyond.
        {.megabytes = 9'223'372'036'854.0, .bytes = 9'223'372'036'853'999'616},
        {.megabytes = 9'223'372'036'855.0, .bytes = largest},
        {.megabytes = 1e30, .bytes = largest},
        {.megabytes = inf, .bytes = largest},
        {.megabytes = std::numeric_limits<double>::max(), .bytes = largest},
    };
    // The megabyte value is streamed on failure so a mismatching case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(DuplicateView::minimumSizeBytes(c.megabytes), c.bytes) << c.megabytes;
}

// Checks search options, group texts, savings and the empty-state wording.
TEST(DuplicateViewRules, OptionsTextsAndSavings)
{
    TestHome home;
    const std::string h = home.path();
    const DuplicateScanOptions defaults;
    // Passing false leaves the app data folders out of the search; apart from minimumSize, every
    // field checked here keeps its default.
    const DuplicateScanOptions off = DuplicateView::searchOptions(0.5, false, h);
    EXPECT_EQ(off.minimumSize, 500'000);
    EXPECT_EQ(off.excluded, defaults.excluded);
    EXPECT_EQ(off.scope, defaults.scope);
    EXPECT_EQ(off.maxSizeGroups, defaults.maxSizeGroups);
    EXPECT_EQ(off.partialHashBytes, defaults.partialHashBytes);
    // Off, the app data folders stay out: ~/Library and the data, config and cache folders
    // where the environment puts them.
    ScopedEnvironment data("XDG_DATA_HOME", h + "/.local/share");
    // The variables are restored when these objects go out of scope at the end of the test.
    ScopedEnvironment config("XDG_CONFIG_HOME", h + "/settings");
    ScopedEnvironment cache("XDG_CACHE_HOME", "relative/cache");   // not absolute: ignored
    // ~/.cache is expected although XDG_CACHE_HOME is set, because a relative value is ignored and
    // the home default stands in.
    const std::vector<std::string> appData{h + "/Library", h + "/.local/share", h + "/settings", h + "/.cache"};
    const DuplicateScanOptions dataOff = DuplicateView::searchOptions(1.0, false, h);
    // Each folder must appear exactly once, which also rules out duplicate entries in the list.
    for (const std::string& folder : appData)
        EXPECT_EQ(std::count(dataOff.excluded.begin(), dataOff.excluded.end(), folder), 1) << folder;
    // On, they are searched; the Trash folders stay out.
    const DuplicateScanOptions on = DuplicateView::searchOptions(1.0, true, h);
    for (const std::string& folder : appData)
        EXPECT_EQ(std::count(on.excluded.begin(), on.excluded.end(), folder), 0) << folder;
    EXPECT_EQ(on.excluded, (std::vector<std::string>{h + "/.Trash", h + "/.local/share/Trash"}));

    // Savings count every copy but one at the group's size: 1,000,000 × 2 for this group.
    const DuplicateGroup three{
        .hash = "h3",
        .size = 1'000'000,
        .files = {fileAt("/a/x", {.id = 1}), fileAt("/b/x", {.id = 2}), fileAt("/c/x", {.id = 3})}};
    const DuplicateGroup two{
        .hash = "h2", .size = 4'096, .files = {fileAt("/a/y", {.id = 4}), fileAt("/b/y", {.id = 5})}};
    const DuplicateGroup none{.hash = "h0", .size = 500, .files = {}};
    // 2,000,000 from the three copies, plus 4,096 from the pair, plus 0 from the empty group
    // rather than −500.
    EXPECT_EQ(DuplicateView::totalSavings({three, two, none}), 2'004'096);
    // Sizes are shown in decimal megabytes with two decimals: 1,000,000 bytes reads as 1.00 MB.
    EXPECT_EQ(DuplicateView::groupHeading(three), "3 copies \u00b7 1.00 MB each");
    EXPECT_EQ(DuplicateView::groupTotals(three), "Total: 3.00 MB \u00b7 Potential savings: 2.00 MB");
    // A group with no files shows zero totals instead of a negative saving.
    EXPECT_EQ(DuplicateView::groupTotals(none), "Total: 0 bytes \u00b7 Potential savings: 0 bytes");
    EXPECT_EQ(DuplicateView::summaryText(1), "1 duplicate group");
    EXPECT_EQ(DuplicateView::trashButtonTitle(0), "Move 0 Selected to Trash\u2026");
    EXPECT_EQ(DuplicateView::duplicateNote(1), "Duplicate of 1 other copy");
    EXPECT_EQ(DuplicateView::duplicateNote(2), "Duplicate of 2 other copies");

    // Only a search that finished may say that nothing was found.
    const struct { Outcome outcome; const char* failure; const char* title; const char* description; } empties[] = {
        {.outcome = Outcome::notRun, .failure = "", .title = "Find duplicate files", .description = nullptr},
        {.outcome = Outcome::finished, .failure = "", .title = "No duplicates found", .description = nullptr},
        {.outcome = Outcome::stopped,
         .failure = "",
         .title = "The search did not finish",
         .description = "The duplicate search was stopped before it finished."},
        {.outcome = Outcome::failed,
         .failure = "disk I/O error",
         .title = "The search did not finish",
         .description = "The duplicate search failed: disk I/O error"},
    };
    // Each outcome maps to a title; notRun and finished share the description that explains how
    // files are compared.
    for (const auto& c : empties) {
        const auto text = DuplicateView::emptyText(c.outcome, c.failure);
        EXPECT_EQ(text.title, c.title);
        if (c.description)
            EXPECT_EQ(text.description, c.description);
        else
            EXPECT_TRUE(text.description.startsWith("Files are compared by size"));
    }
}

// Checks which copies may be ticked and why not, then how ticks turn into trash candidates and
// survive pruning.
TEST(DuplicateViewRules, TicksNeverTakeTheLastCopyNorAProtectedOne)
{
    TestHome home;
    const std::string h = home.path();
    // The third copy sits at "/a", outside home; it is not protected, so only the last-copy rule
    // limits it.
    const DuplicateGroup three{
        .hash = "h",
        .size = 10,
        .files = {fileAt(h + "/a", {.id = 1}), fileAt(h + "/b/a", {.id = 2}), fileAt("/a", {.id = 3})}};
    const DuplicateGroup two{
        .hash = "g", .size = 10, .files = {fileAt(h + "/c", {.id = 4}), fileAt(h + "/d/c", {.id = 5})}};
    const DuplicateGroup guarded{
        .hash = "p",
        .size = 10,
        .files = {fileAt(h + "/e", {.id = 6}), fileAt("/System/Library/e", {.id = 7}), fileAt(h + "/f", {.id = 8})}};
    // The program's own folder, as found once.
    const std::vector<std::string> ownPaths{h + "/.local/share/Kestrelmoor"};
    // Its first copy lies under the program's own data folder and is the only one here refused for
    // that reason.
    const DuplicateGroup owned{
        .hash = "o",
        .size = 10,
        .files = {fileAt(ownPaths[0] + "/g", {.id = 9}), fileAt(h + "/g", {.id = 10}), fileAt(h + "/x/g", {.id = 11})}};
    const std::string a1 = h + "/a", a2 = h + "/b/a", a3 = "/a", c1 = h + "/c", c2 = h + "/d/c";
    // Each refusal says why: the tick is never simply unavailable.
    const QString last = QString::fromUtf8(DuplicateView::lastCopyText);
    const QString system = QStringLiteral("Protected by the system: items in /System are part of the operating system.");
    const QString own = QStringLiteral("Kestrelmoor does not modify its own application or database files.");
    // Each case gives the ticks already set; a refusal applies only when the file is not yet
    // ticked, so unticking is always allowed.
    const struct { const FileItem& file; const DuplicateGroup& group; std::set<std::string> ticked; QString refusal; } cases[] = {
        {.file = three.files[0], .group = three, .ticked = {}, .refusal = ""},
        {.file = three.files[1], .group = three, .ticked = {a1}, .refusal = ""},
        {.file = three.files[2], .group = three, .ticked = {a1, a2}, .refusal = last},   // the last copy
        {.file = three.files[0], .group = three, .ticked = {a1, a2}, .refusal = ""},     // a tick can always go off
        {.file = two.files[1], .group = two, .ticked = {c1}, .refusal = last},
        {.file = two.files[0], .group = two, .ticked = {c1}, .refusal = ""},
        // ticks of another group do not count
        {.file = two.files[1], .group = two, .ticked = {a1, a2}, .refusal = ""},
        {.file = guarded.files[1], .group = guarded, .ticked = {}, .refusal = system},   // protected
        {.file = guarded.files[0], .group = guarded, .ticked = {}, .refusal = ""},
        {.file = owned.files[0], .group = owned, .ticked = {}, .refusal = own},          // the program's own
        {.file = owned.files[1], .group = owned, .ticked = {}, .refusal = ""},
    };
    // protectedCopies maps each protected path to its refusal, and only these two of the eleven
    // copies are protected.
    const std::map<std::string, std::string> judged = DuplicateView::protectedCopies({three, two, guarded, owned}, h, ownPaths);
    ASSERT_EQ(judged.size(), 2u);
    EXPECT_TRUE(judged.contains("/System/Library/e"));
    EXPECT_TRUE(judged.contains(ownPaths[0] + "/g"));
    for (const auto& c : cases) {
        EXPECT_EQ(DuplicateView::tickRefusal(c.file, c.group, c.ticked, judged), c.refusal) << pathOf(c.file);
        // canSelect must agree with tickRefusal: a copy may be ticked exactly when it has no
        // refusal.
        EXPECT_EQ(DuplicateView::canSelect(c.file, c.group, c.ticked, judged), c.refusal.isEmpty()) << pathOf(c.file);
    }

    // A file in the root folder is "/name".
    EXPECT_EQ(pathOf(three.files[2]), "/a");

    // The pair is fully ticked, so it offers nothing; the triple gives a1 and a2 and keeps a3.
    const auto candidates = DuplicateView::trashCandidates({three, two}, {a2, a1, c1, c2});
    ASSERT_EQ(candidates.size(), 2u);  // the pair is ticked throughout and offers nothing
    // In the measure the screen shows each copy in (the group's size), not each file's allocation.
    EXPECT_EQ(candidates[0],
              (TrashCandidate{.path = a1, .name = "a", .size = 10, .note = "Duplicate of 2 other copies"}));
    EXPECT_EQ(candidates[1].path, a2);

    // Gone files leave; a group left with one copy leaves; ticks follow, never covering a whole group.
    const auto kept = DuplicateView::withoutGone({three, two}, {a3, c2});
    // Removing a3 leaves the triple with two copies, so it stays; removing c2 leaves the pair with
    // one, so it goes.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].files.size(), 2u);
    EXPECT_EQ(kept[0].size, 10);
    // c1 belonged to the dropped group and "/elsewhere" to no group, so only a1 survives.
    EXPECT_EQ(DuplicateView::prunedSelection(kept, {a1, c1, "/elsewhere"}), (std::set<std::string>{a1}));
    // a1 and a2 would cover the whole remaining group, so both ticks are cleared instead of
    // leaving one.
    EXPECT_EQ(DuplicateView::prunedSelection(kept, {a1, a2}), std::set<std::string>{});
}

TEST(DuplicateViewRules, TheTickBoxSitsAtTheLeadingInsetCentredInItsRow)
{
    // The box is 16 × 16 at 16 pixels from the row's left edge, at y = row.y + (height − 16) / 2
    // with integer division.
    const struct { QRect row; QRect box; } cases[] = {
        {.row = {0, 0, 400, 38}, .box = {16, 11, 16, 16}}, {.row = {0, 100, 400, 27}, .box = {16, 105, 16, 16}},
        {.row = {10, 5, 50, 16}, .box = {26, 5, 16, 16}}, {.row = {0, 0, 400, 10}, .box = {16, -3, 16, 16}},
    };
    // Traced: height 27 gives (27 − 16) / 2 = 5, so y is 105; height 10 gives −3, so a short row
    // lets the box overflow rather than clamping it.
    for (const auto& c : cases)
        EXPECT_EQ(DuplicateRowDelegate::checkRect(c.row), c.box) << c.row.y() << " " << c.row.height();
}

TEST(DuplicateViewEmpty, AnEmptyIndexAsksForAScanAndTheSidebarOpensTheScreen)
{
    // A fresh model with no scanned data, unlike the fixture's.
    RecordingModel support;
    DuplicateView view(*support.model);
    EXPECT_TRUE(qobject_cast<ScanRequiredView*>(view.currentContent()));
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("findButton"))->isEnabled());
    // The routed screen has no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QWidget> routed(DetailRouter::makeScreen(SidebarItem::duplicates, *support.model, nullptr));
    EXPECT_TRUE(qobject_cast<DuplicateView*>(routed.get()));
}

TEST(DuplicateViewEmpty, ClosingWhileTheSizeIsTypedTouchesNothingGone)
{
    RecordingModel support;
    // Held by a unique_ptr so ownership can be handed to destroyWhileTyping, which destroys the
    // view in the middle of an edit.
    auto view = std::make_unique<DuplicateView>(*support.model);
    QLineEdit* field = view->findChild<QLineEdit*>(QStringLiteral("minimumSizeField"));
    ASSERT_NE(field, nullptr);
    destroyWhileTyping(std::move(view), *field, QStringLiteral("5"));
}

TEST_F(DuplicateViewTest, GroupsAreThoseTheEngineFinds)
{
    auto view = makeView();
    EXPECT_EQ(view->emptyState()->title(), "Find duplicate files");
    ASSERT_TRUE(search(*view));
    EXPECT_EQ(view->outcome(), Outcome::finished);

    // Runs the scanner directly with the options the view builds for the same 0.001 MB, giving the
    // groups the view must show unchanged.
    DuplicateScanner scanner(*model->database());
    scanner.options = DuplicateView::searchOptions(0.001, false, home.path());
    const auto expected = scanner.findDuplicates(nullptr);
    // Two groups, the triple and the pair; other.pdf and small.txt belong to neither.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(view->groups(), expected);
    EXPECT_EQ(view->currentContent(), view->findChild<QWidget*>(QStringLiteral("results")));
    EXPECT_EQ(fileRows(*view), 5);
    EXPECT_EQ(summary(*view), "2 duplicate groups");
    EXPECT_EQ(view->progress().stage, "Done");
    EXPECT_FALSE(view->trashButton()->isEnabled());

    // A double click reveals that copy; group headers reveal nothing.
    emit list(*view)->doubleClicked(indexOf(*view, pair[1]));
    // Index (1, 0) is the first group header, which must not reveal anything.
    emit list(*view)->doubleClicked(view->listModel()->index(1, 0));
    EXPECT_EQ(desktop->revealed, std::vector<std::vector<std::string>>{{pair[1]}});

    // The minimum size is honoured: above 6 KB only the pair remains.
    view->setMinimumSizeMB(0.007);
    // 0.007 MB is 7,000 bytes, which drops the 6,000-byte triple and keeps the 9,000-byte pair.
    ASSERT_TRUE(search(*view));
    ASSERT_EQ(view->groups().size(), 1u);
    EXPECT_EQ(view->groups()[0].size, 9'000);

    saveScreenshot(*view, "DuplicateView-Results");
}

TEST_F(DuplicateViewTest, TicksAndPrunesUpdateRowsInPlace)
{
    auto view = makeView();
    // Fatal mode aborts on the first inconsistency the tester finds in the list model while ticks
    // and prunes run.
    QAbstractItemModelTester tester(view->listModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(search(*view));
    int resets = 0;
    // Counted from here on; every later change must come through dataChanged or row moves, never a
    // reset.
    QObject::connect(view->listModel(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    // Persistent indexes follow their rows through removals, which lets the test see rows keep
    // their identity.
    const QPersistentModelIndex held = indexOf(*view, triple[2]);
    const QPersistentModelIndex pairRow = indexOf(*view, pair[1]);
    ASSERT_TRUE(held.isValid());

    // A tick redraws the rows it touches and leaves every row where it was.
    std::vector<int> changedRows;
    // Records each changed row from the inclusive range, so it can be checked against headers
    // below.
    QObject::connect(view->listModel(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int row = from.row(); row <= to.row(); ++row)
                             changedRows.push_back(row);
                     });
    clickTick(*view, triple[0]);
    EXPECT_TRUE(ticked(*view, triple[0]));
    EXPECT_FALSE(changedRows.empty());
    // A tick may repaint file rows only; a header among the changed rows would fail here.
    for (int row : changedRows)
        EXPECT_NE(view->listModel()->kind(row), DuplicateListModel::Kind::header) << row;
    EXPECT_EQ(view->listModel()->file(held.row())->name, "clip copy.mov");

    // A copy gone from disk leaves with its row; the rows of the other group stay.
    std::filesystem::remove(triple[1]);
    // After the file is removed from disk, the data-change notice is what makes the screen look
    // again.
    model->scan().dataChanged();
    ASSERT_TRUE(waitUntil([&] { return !listed(*view, triple[1]); }));
    ASSERT_TRUE(pairRow.isValid());
    EXPECT_EQ(pathOf(*view->listModel()->file(pairRow.row())), pair[1]);
    EXPECT_TRUE(held.isValid());
    // The removal must go through row changes; a reset would invalidate the persistent indexes
    // checked above.
    EXPECT_EQ(resets, 0);
}

TEST_F(DuplicateViewTest, NothingIsCutFromTheSmallestWindowToTheLargest)
{
    // In the window the screen gets the detail area's size, whatever it would like.
    QWidget window;
    // makeView shows the screen on its own at 900 × 600; reparenting puts it inside a window the
    // way the app does.
    auto view = makeView();
    view->setParent(&window);
    window.show();
    ASSERT_TRUE(search(*view));
    // The detail area of a window of 720x480, 1000x660, 1440x900 and 1920x1080.
    for (const QSize size : {QSize(520, 420), QSize(800, 560), QSize(1240, 840), QSize(1720, 1020)}) {
        window.resize(size);
        // Forces the screen to the detail-area size whatever its size hint asks for.
        view->setGeometry(0, 0, size.width(), size.height());
        QCoreApplication::processEvents();
        SCOPED_TRACE(size.width());
        // An empty string means no child widget was clipped at this size.
        EXPECT_EQ(cutWidgets(*view), "");
    }
    // The smallest size is restored so the screenshot shows the tightest layout.
    window.resize(520, 420);
    view->setGeometry(0, 0, 520, 420);
    QCoreApplication::processEvents();
    saveScreenshot(*view, "DuplicateView-720x480");
}

TEST_F(DuplicateViewTest, TwoOfThreeCopiesTrashedInTurnLeaveTheLastOne)
{
    auto view = makeView();
    ASSERT_TRUE(search(*view));
    const auto& first = view->groups();
    // The triple is found by its copy count because the order of the groups is not asserted
    // anywhere.
    const auto tripleGroup = std::find_if(first.begin(), first.end(), [](auto& g) { return g.files.size() == 3; });
    ASSERT_NE(tripleGroup, first.end());
    std::vector<std::string> copies;
    for (const FileItem& file : tripleGroup->files)
        copies.push_back(pathOf(file));

    // Two ticks disable the third box.
    clickTick(*view, copies[0]);
    clickTick(*view, copies[1]);
    // With two of three ticked, the third box is disabled and its tooltip gives the last-copy
    // text.
    EXPECT_FALSE(tickEnabled(*view, copies[2]));
    EXPECT_EQ(indexOf(*view, copies[2]).data(Qt::ToolTipRole).toString(), DuplicateView::lastCopyText);
    EXPECT_TRUE(ticked(*view, copies[1]));
    saveScreenshot(*view, "DuplicateView-Ticked");
    // A programmatic tick on the last copy is refused without error: the selection stays at two.
    view->setSelected(copies[2], true);
    EXPECT_EQ(view->selectedPaths(), (std::set<std::string>{copies[0], copies[1]}));
    clickTick(*view, copies[1]);
    EXPECT_TRUE(tickEnabled(*view, copies[2]));
    // Both ticks are cleared here because trashThroughFooter ticks copies[0] again by clicking it.
    clickTick(*view, copies[0]);

    // First removal: one copy goes; the list drops it.
    trashThroughFooter(*view, {copies[0]});
    // The trasher saw only copies[0]; the ticks are cleared after the move.
    EXPECT_EQ(trasher->movedSoFar(), std::vector<std::string>{copies[0]});
    EXPECT_TRUE(view->selectedPaths().empty());
    ASSERT_EQ(view->groups().size(), 2u);
    // The triple keeps two copies and the pair two, giving 4 file rows.
    EXPECT_EQ(fileRows(*view), 4);
    EXPECT_FALSE(listed(*view, copies[0]));

    // Of the two left, ticking one disables the other: the last copy is never offered.
    clickTick(*view, copies[1]);
    // With only two copies left, a single tick is enough to make the other the last copy.
    EXPECT_FALSE(tickEnabled(*view, copies[2]));
    saveScreenshot(*view, "DuplicateView-AfterFirstRemoval");
    // Refused for the same reason, so only copies[1] stays selected.
    view->setSelected(copies[2], true);
    EXPECT_EQ(view->selectedPaths(), std::set<std::string>{copies[1]});
    // Cleared before the footer helper ticks it again.
    clickTick(*view, copies[1]);
    trashThroughFooter(*view, {copies[1]});
    EXPECT_EQ(trasher->movedSoFar(), (std::vector<std::string>{copies[0], copies[1]}));

    // The group is gone with its last copy kept on disk.
    ASSERT_EQ(view->groups().size(), 1u);
    // The remaining group is the pair, since the triple fell below two copies and left the list.
    EXPECT_EQ(view->groups()[0].files.size(), 2u);
    EXPECT_FALSE(listed(*view, copies[2]));
    // The last copy was never sent to the trasher and is still on disk.
    EXPECT_TRUE(std::filesystem::exists(copies[2]));
    EXPECT_EQ(summary(*view), "1 duplicate group");
}

TEST_F(DuplicateViewTest, ACopyRemovedElsewhereTakesItsTicksAlong)
{
    auto view = makeView();
    ASSERT_TRUE(search(*view));
    // Both copies of the pair ticked would leave nothing, so only one may be.
    view->setSelected(pair[0], true);
    // Refused: with pair[0] already ticked, ticking pair[1] would cover the whole group.
    view->setSelected(pair[1], true);
    EXPECT_EQ(view->selectedPaths(), std::set<std::string>{pair[0]});

    // The other copy disappears behind the screen's back; the next data change drops the group and its tick.
    std::filesystem::remove(pair[1]);
    // The screen learns of the deletion only on the next data change, and groupsPruned marks when
    // it has acted on it.
    bool pruned = false;
    QObject::connect(view.get(), &DuplicateView::groupsPruned, [&] { pruned = true; });
    model->scan().dataChanged();
    ASSERT_TRUE(waitUntil([&] { return pruned; }));
    EXPECT_EQ(view->groups().size(), 1u);
    // The tick on pair[0] went with its group, and the button title fell back to a count of 0.
    EXPECT_TRUE(view->selectedPaths().empty());
    EXPECT_EQ(view->trashButton()->text(), "Move 0 Selected to Trash\u2026");
    // With nothing ticked, asking to trash creates no request for the model.
    view->trashSelected();
    EXPECT_FALSE(model->trashRequest().has_value());
}

TEST_F(DuplicateViewTest, AFailedSearchSaysWhy)
{
    // A lambda engine that reports one stage and then throws, standing for a search that fails
    // partway through.
    auto view = makeView([](StorageDatabase&, const DuplicateScanOptions&, const DuplicateView::Progress& progress,
                            std::stop_token) -> std::vector<DuplicateGroup> {
        progress({.stage = "Finding files with identical sizes\u2026",
                  .candidatesChecked = 0,
                  .candidatesTotal = 0,
                  .bytesHashed = 0,
                  .groupsFound = 0});
        // The exception's message is carried into the empty state's description.
        throw std::runtime_error("database disk image is malformed");
    });
    ASSERT_TRUE(search(*view));
    // No groups are kept from a failed search, so the empty state is shown instead of the results.
    EXPECT_EQ(view->outcome(), Outcome::failed);
    EXPECT_TRUE(view->groups().empty());
    EXPECT_EQ(view->currentContent(), view->emptyState());
    EXPECT_EQ(view->emptyState()->title(), "The search did not finish");
    EXPECT_EQ(view->emptyState()->description(), "The duplicate search failed: database disk image is malformed");
    // The find button is shown again so the search can be restarted.
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("findButton"))->isVisible());
    saveScreenshot(*view, "DuplicateView-Failed");
}

TEST_F(DuplicateViewTest, ProgressShowsWhileRunningAndStopSaysTheSearchDidNotFinish)
{
    // Atomics because the engine lambda runs on the search thread while the test reads them on the
    // UI thread.
    std::atomic<bool> stopped = false;
    std::atomic<int> reported = 0;
    auto view = makeView([&](StorageDatabase&, const DuplicateScanOptions&, const DuplicateView::Progress& progress,
                             std::stop_token stop) -> std::vector<DuplicateGroup> {
        // Reports only for checked 0, 1 and 2, then idles in 5 ms sleeps until a stop is
        // requested.
        for (int checked = 0; !stop.stop_requested(); ++checked) {
            if (checked < 3) {
                progress({.stage = "Comparing 6 KB files\u2026",
                          .candidatesChecked = checked,
                          .candidatesTotal = 4,
                          .bytesHashed = 1'000 * checked,
                          .groupsFound = 0});
                ++reported;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
        // Throwing CancellationError is how this engine ends on a stop; the view then reports
        // stopped rather than failed.
        throw CancellationError();
    });
    view->start();
    EXPECT_TRUE(view->isSearching());
    // Waits for the third report, so the bar should read 2 of 4.
    ASSERT_TRUE(waitUntil([&] { return view->progress().candidatesChecked == 2; }));
    EXPECT_TRUE(view->findChild<QProgressBar*>(QStringLiteral("progressBar"))->isVisible());
    // The bar's maximum follows candidatesTotal (4) and its value follows candidatesChecked (2).
    EXPECT_EQ(view->findChild<QProgressBar*>(QStringLiteral("progressBar"))->maximum(), 4);
    EXPECT_EQ(view->findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(), 2);
    EXPECT_EQ(view->stageLabel()->text(), "Comparing 6 KB files\u2026");
    EXPECT_TRUE(view->findChild<QPushButton*>(QStringLiteral("stopButton"))->isVisible());
    EXPECT_FALSE(view->findChild<QPushButton*>(QStringLiteral("findButton"))->isVisible());
    saveScreenshot(*view, "DuplicateView-Running");

    view->findChild<QPushButton*>(QStringLiteral("stopButton"))->click();
    // The screen counts as stopped at once, before the engine thread has seen the stop request.
    EXPECT_FALSE(view->isSearching());
    EXPECT_EQ(view->outcome(), Outcome::stopped);
    EXPECT_EQ(view->emptyState()->title(), "The search did not finish");
    EXPECT_EQ(view->emptyState()->description(), "The duplicate search was stopped before it finished.");
    // The thread ends on its own later, which the atomic flag confirms.
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
    saveScreenshot(*view, "DuplicateView-Stopped");
}

TEST_F(DuplicateViewTest, LeavingTheScreenStopsTheSearch)
{
    std::atomic<bool> stopped = false;
    // This engine reports progress repeatedly until stopped, so reports may still be queued when
    // the view is destroyed.
    auto view = makeView([&](StorageDatabase&, const DuplicateScanOptions&, const DuplicateView::Progress& progress,
                             std::stop_token stop) -> std::vector<DuplicateGroup> {
        while (!stop.stop_requested()) {
            progress({.stage = "Comparing 6 KB files\u2026",
                      .candidatesChecked = 1,
                      .candidatesTotal = 4,
                      .bytesHashed = 0,
                      .groupsFound = 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        stopped = true;
        throw CancellationError();
    });
    view->start();
    ASSERT_TRUE(waitUntil([&] { return view->progress().candidatesChecked == 1; }));
    // Destroying the view must request a stop; otherwise the loop never ends and the wait below
    // times out.
    view.reset();
    EXPECT_TRUE(waitUntil([&] { return stopped.load(); }));
    // Reports still queued for the destroyed screen go nowhere.
    QCoreApplication::processEvents();
}

TEST_F(DuplicateViewTest, TheSizeFieldReadsTheLocaleAndKeepsItsValueOnNonsense)
{
    auto view = makeView();
    view->minimumSizeField()->setText("2.5");
    // Setting text does not commit it; emitting editingFinished applies the value as leaving the
    // field would.
    emit view->minimumSizeField()->editingFinished();
    EXPECT_DOUBLE_EQ(view->minimumSizeMB(), 2.5);
    // Text that does not parse as a number keeps the previous value, and the field shows it again.
    view->minimumSizeField()->setText("lots");
    emit view->minimumSizeField()->editingFinished();
    EXPECT_DOUBLE_EQ(view->minimumSizeMB(), 2.5);
    EXPECT_EQ(view->minimumSizeField()->text(), "2.5");
    // Clicking the toggle sets includesLibrary, which feeds the includeLibrary argument of
    // searchOptions.
    view->findChild<QCheckBox*>(QStringLiteral("libraryToggle"))->click();
    EXPECT_TRUE(view->includesLibrary());
}
