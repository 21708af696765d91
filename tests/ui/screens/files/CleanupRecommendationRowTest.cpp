/*
 * Checks the cleanup recommendation row on its own: which controls it builds for each kind of
 * action, its static size and safety-colour helpers, and how it turns a recommendation into
 * per-path trash candidates. The fixture comes from MeasuredHomeTest, which supplies the model
 * each row is built against. The local recommendation helper gives every field except paths,
 * action and sizes a fixed value.
 */
#include "ui/screens/files/CleanupRecommendationRow.h"

#include "ui/screens/files/MeasuredHomeTestSupport.h"

#include "ui/components/TextStyle.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

using Action = CleanupRecommendation::Action;

// bytes defaults to 4,000,000 and pathBytes to empty, so a test that passes neither gets a
// recommendation whose only known size is its total.
CleanupRecommendation recommendation(Action action, std::vector<std::string> paths, std::int64_t bytes = 4'000'000,
                                     std::vector<std::int64_t> pathBytes = {})
{
    return {.title = "Title",
            .detail = "Detail",
            .paths = std::move(paths),
            .bytes = bytes,
            .action = std::move(action),
            .symbolName = "trash",
            .pathBytes = std::move(pathBytes)};
}

class CleanupRecommendationRowTest : public MeasuredHomeTest {};

} // namespace

TEST_F(CleanupRecommendationRowTest, TheActionDecidesWhichControlsTheRowOffers)
{
    struct Case {
        const char* name;
        Action action;
        std::vector<std::string> paths;
        const char* actionTitle;  // null: no action button
        bool copy;
        bool reveal;
    } cases[] = {
        {.name = "command",
         .action = Action::command("npm cache clean --force"),
         .paths = {"/h/.npm"},
         .actionTitle = nullptr,
         .copy = true,
         .reveal = true},
        {.name = "trash",
         .action = Action::moveToTrash(),
         .paths = {"/h/a"},
         .actionTitle = "Move to Trash…",
         .copy = false,
         .reveal = true},
        {.name = "finder",
         .action = Action::openInFinder(),
         .paths = {"/h/.local/share/Trash"},
         .actionTitle = "Open Trash",
         .copy = false,
         .reveal = true},
        {.name = "none",
         .action = Action::none(),
         .paths = {"/h/b"},
         .actionTitle = nullptr,
         .copy = false,
         .reveal = true},
        {.name = "none without paths",
         .action = Action::none(),
         .paths = {},
         .actionTitle = nullptr,
         .copy = false,
         .reveal = false},
    };
    // Only moving to the trash and opening the trash get an action button. A command instead gets
    // a copy button and a terminalNote label. The reveal button appears whenever there is at least
    // one path, and one path widget is made per path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupRecommendationRow row(*model, recommendation(c.action, c.paths));
        EXPECT_EQ(row.actionButton() != nullptr, c.actionTitle != nullptr);
        if (c.actionTitle) {
            EXPECT_EQ(row.actionButton()->text(), QString::fromUtf8(c.actionTitle));
        }
        EXPECT_EQ(row.copyButton() != nullptr, c.copy);
        EXPECT_EQ(row.findChild<QLabel*>("terminalNote") != nullptr, c.copy);
        EXPECT_EQ(row.revealButton() != nullptr, c.reveal);
        EXPECT_EQ(row.findChildren<QWidget*>("path").size(), c.paths.size());
    }
}

TEST_F(CleanupRecommendationRowTest, SizesAndSafetyColours)
{
    // A partial size gets a trailing plus. 1,200,000,000 bytes reads 1.20 GB either way, which
    // shows decimal gigabytes.
    EXPECT_EQ(CleanupRecommendationRow::sizeText(1'200'000'000, true), "1.20 GB+");
    EXPECT_EQ(CleanupRecommendationRow::sizeText(1'200'000'000, false), "1.20 GB");
    EXPECT_EQ(CleanupRecommendationRow::safetyColor(CleanupSafety::safe), NamedColor::green);
    EXPECT_EQ(CleanupRecommendationRow::safetyColor(CleanupSafety::review), NamedColor::orange);
    EXPECT_EQ(CleanupRecommendationRow::safetyColor(CleanupSafety::doNotRemove), NamedColor::red);
}

TEST_F(CleanupRecommendationRowTest, TrashCandidatesCarryTheSizeOfEachPath)
{
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::int64_t> pathBytes;
        std::vector<std::optional<std::int64_t>> sizes;
    } cases[] = {
        {.name = "one path", .paths = {"/h/a"}, .pathBytes = {}, .sizes = {4'000'000}},
        {.name = "three sized paths",
         .paths = {"/h/a", "/h/b", "/h/c.bin"},
         .pathBytes = {1'000'000, 2'500'000, 500'000},
         .sizes = {1'000'000, 2'500'000, 500'000}},
        {.name = "three paths of unknown sizes",
         .paths = {"/h/a", "/h/b", "/h/c.bin"},
         .pathBytes = {},
         .sizes = {std::nullopt, std::nullopt, std::nullopt}},
        {.name = "no path", .paths = {}, .pathBytes = {}, .sizes = {}},
    };
    // A single path takes the recommendation's whole 4,000,000 bytes. Several paths take their
    // matching pathBytes entries one by one, and without those entries their sizes stay unknown
    // rather than being split from the total. Every candidate here is marked a directory and
    // carries the recommendation's detail as its note.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto candidates = CleanupRecommendationRow::trashCandidates(
            recommendation(Action::moveToTrash(), c.paths, 4'000'000, c.pathBytes));
        ASSERT_EQ(candidates.size(), c.paths.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            EXPECT_EQ(candidates[i].path, c.paths[i]);
            EXPECT_EQ(candidates[i].size, c.sizes[i]);
            EXPECT_TRUE(candidates[i].isDirectory);
            EXPECT_EQ(candidates[i].note, "Detail");
        }
    }
    // A candidate's name is the last component of its path, so /h/x/c.bin is named c.bin.
    EXPECT_EQ(CleanupRecommendationRow::trashCandidates(recommendation(Action::moveToTrash(), {"/h/x/c.bin"}))[0].name,
              "c.bin");
}
