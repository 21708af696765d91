/*
 * Exercises the breadcrumb bar through its static path helpers and as a live widget. The static
 * checks pass paths straight to segments, prefixPath and upTarget. The widget tests build a bar
 * whose callback appends each reported destination to a vector, with std::nullopt standing for All
 * Locations. They then click its buttons, fire its Up shortcut and resize it. Widgets are found by
 * object name (allLocations, upButton, currentFolder, hiddenFolders), while folder links carry no
 * name.
 */
#include "ui/screens/files/BreadcrumbBar.h"

#include "ui/components/ElidedLabel.h"

#include "ui/support/UiTestSupport.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>

#include <gtest/gtest.h>

namespace {

using Reported = std::vector<std::optional<std::string>>;

// Each prefix is a leading slash plus the first i+1 segments joined by slashes. For
// /Users//x/Library/ the doubled and trailing slashes give no empty segment, so the prefixes are
// /Users, /Users/x and /Users/x/Library, the same as for the clean path. The root / has no
// segments and so no prefixes. Spaces, ampersands and quotes pass through untouched.
TEST(BreadcrumbBar, SegmentsAndTheirPrefixPathsIgnoreEmptyPieces)
{
    struct Case {
        std::string path;
        std::vector<std::string> segments;
        std::vector<std::string> prefixes;
    };
    const std::vector<Case> cases = {
        {.path = "/Users/x/Library",
         .segments = {"Users", "x", "Library"},
         .prefixes = {"/Users", "/Users/x", "/Users/x/Library"}},
        {.path = "/Users//x/Library/",
         .segments = {"Users", "x", "Library"},
         .prefixes = {"/Users", "/Users/x", "/Users/x/Library"}},
        {.path = "/Applications", .segments = {"Applications"}, .prefixes = {"/Applications"}},
        {.path = "/a b/c&d/\"q\"",
         .segments = {"a b", "c&d", "\"q\""},
         .prefixes = {"/a b", "/a b/c&d", "/a b/c&d/\"q\""}},
        {.path = "/", .segments = {}, .prefixes = {}},
    };
    for (const auto& c : cases) {
        const auto segments = BreadcrumbBar::segments(c.path);
        EXPECT_EQ(segments, c.segments) << c.path;
        std::vector<std::string> prefixes;
        for (std::size_t i = 0; i < segments.size(); ++i)
            prefixes.push_back(BreadcrumbBar::prefixPath(segments, i));
        EXPECT_EQ(prefixes, c.prefixes) << c.path;
    }
}

// upTarget drops the last segment. With only one segment there is no parent folder, so it returns
// std::nullopt, the value the bar reports for All Locations. Empty pieces are ignored first, so
// /Users//x/ counts as two segments and goes up to /Users.
TEST(BreadcrumbBar, UpGoesToTheParentAndFromTheTopFolderToAllLocations)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/Users/x/Library", "/Users/x"},
        {"/Applications", std::nullopt},
        {"/Volumes/Disk", "/Volumes"},
        {"/Users//x/", "/Users"},
    };
    for (const auto& [path, up] : cases)
        EXPECT_EQ(BreadcrumbBar::upTarget(path), up) << path;
}

TEST(BreadcrumbBar, ShowsLinksForTheWayAndReportsEveryClick)
{
    ensureApplication();
    Reported reported;
    BreadcrumbBar bar([&](std::optional<std::string> path) { reported.push_back(path); });

    // At the top level: only "All Locations", no Up, and Ctrl+Up is free for others.
    int visibleButtons = 0;
    // Before any setPath the bar has no way to show, so exactly one of its buttons is visible to
    // it: All Locations.
    for (auto* button : bar.findChildren<QPushButton*>())
        visibleButtons += button->isVisibleTo(&bar) ? 1 : 0;
    EXPECT_EQ(visibleButtons, 1);
    EXPECT_FALSE(bar.upShortcut()->isEnabled());
    bar.findChild<QPushButton*>("allLocations")->click();
    EXPECT_EQ(reported, Reported{std::nullopt});

    reported.clear();
    // Setting a three-segment path enables Up. Its Ctrl+Up shortcut is scoped to the bar and its
    // children, not to the whole window.
    bar.setPath("/home/u/R&D");
    EXPECT_TRUE(bar.upShortcut()->isEnabled());
    EXPECT_EQ(bar.upShortcut()->key(), QKeySequence(Qt::CTRL | Qt::Key_Up));
    EXPECT_EQ(bar.upShortcut()->context(), Qt::WidgetWithChildrenShortcut);
    QStringList links;
    // Unnamed buttons are the links for folders on the way. The current folder is a label, not a
    // button, so R&D gives no link. Clicking the links in order reports /home, then /home/u.
    for (auto* button : bar.findChildren<QPushButton*>())
        if (button->objectName().isEmpty() && button->isVisibleTo(&bar)) {
            links << button->text();
            button->click();
        }
    EXPECT_EQ(links, (QStringList{"home", "u"}));
    // Running posted deferred deletions removes any widget the bar queued with deleteLater before
    // currentFolder is looked up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.findChild<ElidedLabel*>("currentFolder")->text(), "R&D");
    // The Up button and the Up shortcut both report the parent of /home/u/R&D. These give the last
    // two /home/u entries after the two link clicks.
    bar.findChild<QPushButton*>("upButton")->click();
    emit bar.upShortcut()->activated();
    EXPECT_EQ(reported, (Reported{"/home", "/home/u", "/home/u", "/home/u"}));

    bar.resize(520, bar.sizeHint().height());
    saveScreenshot(bar, "BreadcrumbBar");

    // A shorter path reuses the links; a longer one adds what it needs.
    const QList<QPushButton*> before = bar.findChildren<QPushButton*>();
    // Going to the one-segment /srv hides both links, leaving All Locations and Up. Going back to
    // /home/u/R&D then yields the very same button pointers, so links are hidden and shown again
    // rather than deleted and rebuilt.
    bar.setPath("/srv");
    QStringList shown;
    for (auto* button : bar.findChildren<QPushButton*>())
        if (button->isVisibleTo(&bar))
            shown << button->objectName();
    EXPECT_EQ(shown, (QStringList{"allLocations", "upButton"}));
    EXPECT_EQ(bar.findChild<ElidedLabel*>("currentFolder")->text(), "srv");
    bar.setPath("/home/u/R&D");
    EXPECT_EQ(bar.findChildren<QPushButton*>(), before);
}

TEST(BreadcrumbBar, ALongWayGivesItsFirstFoldersToAnEllipsisWhereItDoesNotFit)
{
    ensureApplication();
    Reported reported;
    // In a screen, as the width the screen gives it.
    QWidget screen;
    BreadcrumbBar bar([&](std::optional<std::string> path) { reported.push_back(path); }, nullptr, &screen);
    // The path has eight segments and the current folder internal is always shown, so seven is the
    // most the bar can hide behind the ellipsis.
    bar.setPath("/home/someone/Projects/website/node_modules/left-pad/lib/internal");
    screen.show();
    // At each width the bar either fits its layout's size hint or has hidden all seven folders on
    // the way. The hiddenFolders ellipsis shows exactly when something is hidden, and no visible
    // button is squeezed below its own size hint. By 300 pixels all seven are hidden.
    for (const int width : {1400, 900, 600, 420, 300}) {
        screen.resize(width, 60);
        bar.resize(width, bar.sizeHint().height());
        QCoreApplication::processEvents();
        SCOPED_TRACE(width);
        // Either the way fits, or only the focus is left, shortened in the middle.
        if (bar.hiddenSegments() < 7u) {
            EXPECT_LE(bar.layout()->sizeHint().width(), width);
        }
        EXPECT_EQ(bar.findChild<QLabel*>("hiddenFolders")->isVisibleTo(&bar), bar.hiddenSegments() > 0);
        for (QPushButton* button : bar.findChildren<QPushButton*>())
            if (button->isVisibleTo(&bar)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            }
    }
    EXPECT_EQ(bar.hiddenSegments(), 7u);
    // The nearest folder on the way stays a link while there is room for it.
    bar.resize(600, bar.sizeHint().height());
    // At 600 pixels only some folders are hidden, taken from the start of the way. lib, the
    // segment just before internal, must still be a link, and clicking it reports the prefix
    // ending at lib.
    QCoreApplication::processEvents();
    saveScreenshot(bar, "BreadcrumbBar-narrow");
    ASSERT_GT(bar.hiddenSegments(), 0u);
    ASSERT_LT(bar.hiddenSegments(), 7u);
    QPushButton* nearest = nullptr;
    for (QPushButton* button : bar.findChildren<QPushButton*>())
        if (button->isVisibleTo(&bar) && button->text() == "lib")
            nearest = button;
    ASSERT_NE(nearest, nullptr);
    nearest->click();
    EXPECT_EQ(reported.back(), "/home/someone/Projects/website/node_modules/left-pad/lib");
    // Widening back to 1400 shows every folder again, so a later resize undoes the hiding.
    bar.resize(1400, bar.sizeHint().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.hiddenSegments(), 0u);
}

TEST(BreadcrumbBar, TheCurrentFolderIsShownWholeWheneverItsRoomAllowsIt)
{
    ensureApplication();
    // Bold names whose widths fall between whole pixels, alone and after a way of links.
    const std::vector<std::string> paths = {
        "/srv/terraform-provider-aws_v5.100.0_x5", "/home/u/Library", "/home/u/Illustrations ijl",
        "/Applications/Visual Studio Code.app", "/home/someone/Projects/website/node_modules/left-pad/lib/internal",
        "/data/mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r/s/t/u/v/w/x/y/z/ff.ii",
    };
    // Widths step by 7 from 200 to 998, so the label's room lands against many fractional text
    // widths. Widths where the layout needs more than it is given are skipped. At every other
    // width the bold name must show unelided, and its contents rect must be at least the exact
    // floating-point advance of the text, which rounding down to a whole pixel would fail.
    for (const std::string& path : paths) {
        QWidget screen;
        // The bar is parented to screen, so it is deleted with screen at the end of each
        // iteration.
        auto* bar = new BreadcrumbBar([](std::optional<std::string>) {}, nullptr, &screen);
        bar->setPath(path);
        screen.show();
        const auto* current = bar->findChild<ElidedLabel*>("currentFolder");
        for (int width = 200; width <= 1000; width += 7) {
            bar->resize(width, bar->sizeHint().height());
            QCoreApplication::processEvents();
            const QFontMetricsF metrics(current->font());
            // Room remains when the folder's own text and the rest of the bar fit the width.
            const int needed = bar->layout()->sizeHint().width();
            if (needed > width) continue;
            SCOPED_TRACE(path + " at " + std::to_string(width));
            EXPECT_EQ(current->shownText().toStdString(), current->text().toStdString());
            EXPECT_GE(current->contentsRect().width(), metrics.horizontalAdvance(current->text()));
            // On the first cut the screenshot is saved and the width loop stops, so a failing path
            // is reported once instead of at every remaining width.
            if (current->shownText() != current->text()) {
                saveScreenshot(*bar, "BreadcrumbBar-cut");
                break;
            }
        }
    }
}

} // namespace
