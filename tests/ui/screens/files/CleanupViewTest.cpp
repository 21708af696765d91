/*
 * Drives the cleanup screen against a temporary home from MeasuredHomeTest. Files are written,
 * optionally indexed with scanHome, and the view analyzes them in the background while isLoading
 * stays true. Tests wait with waitUntil for the view to settle. They then inspect the
 * recommendations, the safety cards built from them and the rows inside, or click row buttons and
 * read what the fake desktop and the model recorded. The static helpers itemsOf, totalBytes,
 * cardSymbol and analyze are also called directly. analyze is used to compare a direct run with
 * what the view stored, and to show that a stopped run yields nothing.
 */
#include "ui/screens/files/CleanupView.h"

#include "ui/screens/files/MeasuredHomeTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "app/QtText.h"
#include "ui/components/EmptyStateView.h"
#include "ui/components/SectionCard.h"
#include "ui/screens/files/CleanupRecommendationRow.h"
#include "ui/screens/frame/DetailRouter.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

using Action = CleanupRecommendation::Action;

// Hidden safety cards are left out, so a safety level with no items contributes no card to the
// result.
std::vector<SectionCard*> cards(CleanupView& view)
{
    std::vector<SectionCard*> shown;
    for (SectionCard* card : view.widget()->findChildren<SectionCard*>("safetyCard"))
        if (card->isVisibleTo(&view))
            shown.push_back(card);
    // Cards are listed in layout order, top to bottom.
    std::sort(shown.begin(), shown.end(), [](SectionCard* a, SectionCard* b) { return a->y() < b->y(); });
    return shown;
}

// Searches the view's rows by title and returns nullptr when none matches, which the callers
// assert against.
CleanupRecommendationRow* rowTitled(CleanupView& view, const std::string& title)
{
    for (CleanupRecommendationRow* row : view.rows())
        if (row->item().title == title)
            return row;
    return nullptr;
}

bool settled(CleanupView& view)
{
    return !view.isLoading();
}

class CleanupViewTest : public MeasuredHomeTest {
protected:
    // Places of several safety levels and actions, as a Linux home holds them.
    void fillHome()
    {
        // Each file puts data under one of the places whose recommendation titles the cards test
        // expects. Sizes are in bytes, and the trash gets both a file and its trashinfo record.
        write(".cache/thumbnails/large/a.png", 60'000'000);
        write(".cache/yarn/v6/package.tgz", 11'000'000);
        write(".npm/_cacache/index/blob", 12'000'000);
        write(".cache/google-chrome/Default/Cache/data", 14'000'000);
        write(".cache/mozilla/firefox/cache2/entries", 11'000'000);
        write(".local/share/Trash/files/old.iso", 3'000'000);
        write(".local/share/Trash/info/old.iso.trashinfo", 20);
        write(".local/share/app/state.db", 2'000'000);
        write(".pnpm-store/v3/files/blob", 10'500'000);
    }
};

} // namespace

TEST_F(CleanupViewTest, TheRouterBuildsTheScreen)
{
    // The router builds the cleanup screen from its sidebar item. Waiting for it to settle lets
    // the first analysis finish before the unique_ptr destroys the screen.
    std::unique_ptr<QWidget> screen(DetailRouter::makeScreen(SidebarItem::cleanup, *model, nullptr));
    EXPECT_NE(dynamic_cast<CleanupView*>(screen.get()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return settled(*static_cast<CleanupView*>(screen.get())); }));
}

TEST_F(CleanupViewTest, CardsPerSafetyLevelWithTotalsAndDividersFromAScannedHome)
{
    fillHome();
    scanHome();
    CleanupView view(*model, nullptr, noSystem());
    view.resize(820, 1400);
    view.show();
    // Right after construction and show the view is already loading, with refresh disabled and the
    // empty state hidden.
    EXPECT_TRUE(view.isLoading());
    EXPECT_FALSE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.findChild<EmptyStateView*>("emptyState")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return settled(view); }));
    EXPECT_TRUE(view.refreshButton()->isEnabled());
    EXPECT_FALSE(view.findChild<QWidget*>("progressLine")->isVisible());

    std::vector<std::string> titles;
    for (const auto& item : view.recommendations()) titles.push_back(item.title);
    for (const char* expected : {"Application caches: thumbnails", "Browser caches", "npm cache", "Yarn cache",
                                 "pnpm store", "Trash", "Application Data"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << expected;

    const auto shown = cards(view);
    struct Expected {
        CleanupSafety safety;
        QString title;
    } expected[] = {{.safety = CleanupSafety::safe, .title = "Safe to Remove"},
                    {.safety = CleanupSafety::review, .title = "Review Before Removing"},
                    {.safety = CleanupSafety::doNotRemove, .title = "Do Not Remove"}};
    // Cards come top to bottom as safe, review, then do-not-remove. Each card's accessory total,
    // row count and visible dividers follow itemsOf for its level. Dividers sit between rows, so
    // three rows give two dividers.
    ASSERT_EQ(shown.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        const auto items = CleanupView::itemsOf(expected[i].safety, view.recommendations());
        EXPECT_EQ(shown[i]->title(), expected[i].title);
        auto* total = qobject_cast<QLabel*>(shown[i]->accessory());
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->text(), qstr(ByteFormatter::string(CleanupView::totalBytes(items))));
        EXPECT_EQ(shown[i]->content()->findChildren<CleanupRecommendationRow*>().size(), items.size());
        int dividers = 0;
        for (QFrame* line : shown[i]->content()->findChildren<QFrame*>("divider"))
            dividers += line->isVisibleTo(&view) ? 1 : 0;
        EXPECT_EQ(dividers, static_cast<int>(items.size()) - 1);
    }
    EXPECT_FALSE(view.findChild<EmptyStateView*>("emptyState")->isVisible());
    // Cards added to a shown page appear with the next turn of the event loop.
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("cleanup-view"));
}

TEST_F(CleanupViewTest, GroupingKeepsTheListOrderAndTotalsPartialItemsLikeAnyOther)
{
    // make gives each item one path named after its size and a single matching pathBytes entry, so
    // each total can be read straight from the bytes passed in.
    auto make = [](std::string title, std::int64_t bytes, bool partial, CleanupSafety safety) {
        return CleanupRecommendation{.title = std::move(title),
                                     .detail = "",
                                     .paths = {"/p/" + std::to_string(bytes)},
                                     .bytes = bytes,
                                     .isPartial = partial,
                                     .safety = safety,
                                     .action = Action::none(),
                                     .symbolName = "trash",
                                     .pathBytes = {bytes}};
    };
    const std::vector<CleanupRecommendation> list = {make("A", 900, false, CleanupSafety::review),
                                                     make("B", 500, true, CleanupSafety::safe),
                                                     make("C", 300, false, CleanupSafety::review)};
    struct Case {
        CleanupSafety safety;
        std::vector<std::string> titles;
        std::int64_t total;
    } cases[] = {{.safety = CleanupSafety::safe, .titles = {"B"}, .total = 500},
                 {.safety = CleanupSafety::review, .titles = {"A", "C"}, .total = 1200},
                 {.safety = CleanupSafety::doNotRemove, .titles = {}, .total = 0}};
    // itemsOf keeps list order within a level, so review yields A then C and totals 900 + 300 =
    // 1200. The partial B still counts its 500 bytes toward safe, and a level with no items totals
    // 0.
    for (const auto& c : cases) {
        const auto items = CleanupView::itemsOf(c.safety, list);
        std::vector<std::string> titles;
        for (const auto& item : items) titles.push_back(item.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(CleanupView::totalBytes(items), c.total);
    }
    EXPECT_STREQ(CleanupView::cardSymbol(CleanupSafety::safe), "checkmark.shield");
    EXPECT_STREQ(CleanupView::cardSymbol(CleanupSafety::review), "eye");
    EXPECT_STREQ(CleanupView::cardSymbol(CleanupSafety::doNotRemove), "hand.raised");
}

TEST_F(CleanupViewTest, NothingToRecommendOnlyOnceALoadHasFinishedEmpty)
{
    // Nothing is written to the home, so the analysis finds nothing to recommend.
    CleanupView view(*model, nullptr, noSystem());
    view.show();
    auto* empty = view.findChild<EmptyStateView*>("emptyState");
    EXPECT_FALSE(empty->isVisible());
    ASSERT_TRUE(waitUntil([&] { return settled(view); }));
    EXPECT_TRUE(view.recommendations().empty());
    // The empty state appears only after the load finishes, not while the first load runs.
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), "Nothing to recommend");
    EXPECT_TRUE(cards(view).empty());

    // A reload keeps the previous result and hides the empty state while it runs.
    view.load();
    // While the reload runs, the empty state is hidden and progressLine shows, even though the
    // stored result is still empty.
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(view.findChild<QWidget*>("progressLine")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return settled(view); }));
}

TEST_F(CleanupViewTest, AnOvertakenOrStoppedAnalysisIsNeverStored)
{
    fillHome();
    scanHome();
    CleanupView view(*model, nullptr, noSystem());
    int stored = 0;
    // stored counts recommendationsChanged emissions. The constructor's load and the extra load()
    // below overlap.
    QObject::connect(&view, &CleanupView::recommendationsChanged, [&] { ++stored; });
    // Refreshed before the first analysis could answer: only the second one counts.
    view.load();
    ASSERT_TRUE(waitUntil([&] { return settled(view); }));
    EXPECT_EQ(stored, 1);
    // A direct analyze with an empty stop token gives the complete answer the view must hold.
    // current() is empty once the view has settled.
    const auto complete = CleanupView::analyze(home.path(), database.get(), noSystem(), nullptr, {});
    ASSERT_TRUE(complete.has_value());
    EXPECT_EQ(view.recommendations(), *complete);
    EXPECT_TRUE(view.current().isEmpty());

    // A data change (a removal, a finished scan) analyzes again, into the rows already shown.
    const std::vector<CleanupRecommendationRow*> before = view.rows();
    ASSERT_FALSE(before.empty());
    // Focus goes to a button inside the first row. Because the rows are later found to be the same
    // objects, that button outlives the reanalysis.
    QPushButton* focused = before.front()->findChild<QPushButton*>();
    if (focused)
        focused->setFocus();
    // dataChanged raises the scan's data version from 0 to 1, which starts a second analysis and a
    // second stored result.
    model->scan().dataChanged();
    ASSERT_TRUE(waitUntil([&] { return model->scan().dataVersion() == 1 && settled(view); }));
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(view.rows(), before);

    // A finding that grew shows its new size in its own row; one that went takes its row along.
    std::vector<CleanupRecommendation> changed = view.recommendations();
    // Growing the first finding by 1,000,000 bytes leaves its shapeKey unchanged, so update
    // refreshes the size label in the existing row.
    changed.front().bytes += 1'000'000;
    CleanupRecommendationRow* first = before.front();
    EXPECT_EQ(CleanupRecommendationRow::shapeKey(changed.front()), CleanupRecommendationRow::shapeKey(first->item()));
    first->update(changed.front());
    EXPECT_EQ(first->findChild<QLabel*>("size")->text(),
              CleanupRecommendationRow::sizeText(changed.front().bytes, changed.front().isPartial));
    // A finding of another shape under the same title and paths gets a row of its own.
    CleanupRecommendation other = changed.front();
    // Changing only the action gives a different shapeKey, so such a finding does not reuse this
    // row.
    other.action = Action::command("true");
    EXPECT_NE(CleanupRecommendationRow::shapeKey(other), CleanupRecommendationRow::shapeKey(first->item()));

    // A stopped analyzer still answers with what it found before the stop; that answer is refused.
    std::stop_source stopped;
    // Requesting the stop before calling analyze makes it return std::nullopt instead of a partial
    // list.
    stopped.request_stop();
    EXPECT_FALSE(CleanupView::analyze(home.path(), database.get(), noSystem(), nullptr, stopped.get_token()).has_value());
}

TEST_F(CleanupViewTest, AScreenClosedDuringItsAnalysisReceivesNothing)
{
    fillHome();
    auto view = std::make_unique<CleanupView>(*model, nullptr, noSystem());
    EXPECT_TRUE(view->isLoading());
    // The view is destroyed while isLoading is still true, leaving its analysis running with no
    // screen to deliver to.
    view.reset();
    // The dropped analysis ends and its answer arrives to nobody (the sanitizer build sees any
    // use of the screen gone).
    EXPECT_TRUE(finishBackgroundWork());
}

TEST_F(CleanupViewTest, MovingSeveralMeasuredPathsAsksWithTheirRealTotal)
{
    write(".cache/google-chrome/Default/Cache/data", 14'000'000);
    write(".cache/mozilla/firefox/cache2/entries", 11'000'000);
    // Two browser cache files of 14,000,000 and 11,000,000 bytes are indexed by scanHome, so each
    // path of the row has a measured size.
    scanHome();
    CleanupView view(*model, nullptr, noSystem());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    CleanupRecommendationRow* browsers = rowTitled(view, "Browser caches");
    ASSERT_NE(browsers, nullptr);
    ASSERT_EQ(browsers->item().paths.size(), 2u);
    browsers->actionButton()->click();
    // The click may end in either a trash request or an alert. Waiting for either avoids a hang,
    // and the alert's message is printed if no request came.
    ASSERT_TRUE(waitUntil([&] { return model->trashRequest().has_value() || model->alert().has_value(); }));
    ASSERT_TRUE(model->trashRequest().has_value()) << model->alert()->message;
    // The candidates' sizes must sum to the row's own total, which is at least 14,000,000 +
    // 11,000,000 = 25,000,000 from the two files written.
    std::int64_t total = 0;
    for (const TrashCandidate& candidate : model->trashRequest()->candidates) {
        ASSERT_TRUE(candidate.size.has_value()) << candidate.path;
        total += *candidate.size;
    }
    EXPECT_EQ(total, browsers->item().bytes);
    EXPECT_GE(total, 25'000'000);
}

TEST_F(CleanupViewTest, CopiedFollowsTheCommandLastCopiedOnTheScreen)
{
    write(".npm/_cacache/index/blob", 12'000'000);
    write(".cache/yarn/v6/package.tgz", 11'000'000);
    CleanupView view(*model, nullptr, noSystem());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    CleanupRecommendationRow* npm = rowTitled(view, "npm cache");
    CleanupRecommendationRow* yarn = rowTitled(view, "Yarn cache");
    ASSERT_TRUE(npm && yarn);
    EXPECT_EQ(npm->copyButton()->text(), "Copy Command");

    // Each click copies the row's command through the fake desktop and marks only that row Copied.
    // Copying another row's command turns the first back to Copy Command, and the view's
    // copiedCommand holds the last one.
    npm->copyButton()->click();
    EXPECT_EQ(npm->copyButton()->text(), "Copied");
    EXPECT_EQ(yarn->copyButton()->text(), "Copy Command");
    yarn->copyButton()->click();
    EXPECT_EQ(npm->copyButton()->text(), "Copy Command");
    EXPECT_EQ(yarn->copyButton()->text(), "Copied");
    EXPECT_EQ(desktop->copied, (std::vector<std::string>{"npm cache clean --force", "yarn cache clean"}));
    EXPECT_EQ(view.copiedCommand(), "yarn cache clean");
}

TEST_F(CleanupViewTest, OpenTrashShowsTheTrashAndRevealTheFirstPath)
{
    write(".local/share/Trash/files/old.iso", 3'000'000);
    CleanupView view(*model, nullptr, noSystem());
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    CleanupRecommendationRow* trash = rowTitled(view, "Trash");
    ASSERT_NE(trash, nullptr);
    // For the trash recommendation the action button opens the files folder inside the trash,
    // while reveal shows the first path, the trash folder itself. revealed records each call as a
    // list of paths.
    trash->actionButton()->click();
    EXPECT_EQ(desktop->openedFolders, (std::vector<std::string>{inHome(".local/share/Trash/files")}));
    trash->revealButton()->click();
    ASSERT_EQ(desktop->revealed.size(), 1u);
    EXPECT_EQ(desktop->revealed[0], (std::vector<std::string>{inHome(".local/share/Trash")}));
}
