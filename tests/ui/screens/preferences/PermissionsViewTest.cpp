/*
 * Checks the permissions screen in two ways. Case tables check its pure presentation, wording and
 * ordering functions. Fixture tests run the screen with real and held access probes over a home
 * whose user-dirs.dirs names awkward targets: a folder under a plain file, a FIFO, and a Downloads
 * that is a symlink. The held probe makes every place wait at a HeldGate and counts how many
 * arrived. This lets tests stop a check partway, to see the button disabled, a second click
 * ignored, and a closed screen dropping its answer. A finished check stays with the model for the
 * run, so a new screen shows it without probing again.
 */
#include "ui/screens/preferences/PermissionsView.h"

#include "ui/screens/preferences/PreferencesTestSupport.h"

#include "app/PermissionManager.h"
#include "platform/Accounts.h"
#include "app/support/AppTestSupport.h"
#include "support/HeldGate.h"
#include "support/Unprivileged.h"
#include "ui/components/TextStyle.h"
#include "ui/screens/frame/DetailRouter.h"
#include "ui/components/PermissionHelpSheet.h"

#include <QLabel>
#include <QPushButton>


#include <sys/stat.h>
#include <unistd.h>

namespace {

// The model's home, set before its threads start (a thread reads the environment as it
// starts, which may not change under it), with its desktop folders named in user-dirs.dirs.
class PermissionsViewTest : public PreferencesTest {
protected:
    void SetUp() override
    {
        // The base class sets up the model and home first; the folders below go into that home.
        PreferencesTest::SetUp();
        // Desktop is named in user-dirs.dirs but never made, so a check finds it absent.
        home.makeFolder("Documents");
        home.makeFolder("Library");
        home.makeFolder("elsewhere/Saved");
        // A plain file where Music's parent folder should be makes looking up Music fail with an
        // error other than "missing".
        home.write("blocker", "not a folder");
        home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             "XDG_MUSIC_DIR=\"$HOME/blocker/Music\"\n"
                                             "XDG_VIDEOS_DIR=\"$HOME/pipe\"\n");
        ::symlink(home.file("elsewhere/Saved").c_str(), home.file("Downloads").c_str());
        ::mkfifo(home.file("pipe").c_str(), 0600);
    }

    QString rowStatus(const PermissionsView& view, const std::string& path)
    {
        // Rows are matched by index, which relies on the locationRow children being in the same
        // order as locations().
        const auto& places = view.locations();
        const auto rows = view.findChildren<QWidget*>(QStringLiteral("locationRow"));
        for (std::size_t index = 0; index < places.size(); ++index)
            if (places[index].path == path)
                return rows.at(static_cast<qsizetype>(index))->findChild<QLabel*>(QStringLiteral("status"))->text();
        // A fixed text instead of an empty one, so a missing row shows plainly in a failed
        // comparison.
        return QStringLiteral("(no row)");
    }

    // Clicks Check Access as a person does and waits for the check to end.
    static bool checkedByItsButton(PermissionsView& view)
    {
        view.findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
        // The click starts a background check; isChecked turns true only once its result has been
        // stored.
        return waitUntil([&] { return view.isChecked(); });
    }

    static QString labelText(const QWidget& view, const char* name)
    {
        // The named label must exist; a missing one is dereferenced without a check.
        return view.findChild<QLabel*>(QLatin1String(name))->text();
    }
};

// A probe that holds every place at the gate, which counts what it was asked.
std::unique_ptr<AccessProbe> heldProbe(const HeldGate& gate)
{
    // Each status request calls the gate's passage first, so it blocks while the gate is held and
    // counts an arrival. It then answers granted for every path, and the second callable always
    // answers true.
    return std::make_unique<AccessProbe>(
        std::chrono::seconds(30),
        [pass = gate.passage()](const std::string&) {
            pass();
            return AccessStatus::granted;
        },
        [](const std::string&) { return std::optional<bool>(true); });
}

TEST(PermissionsViewPresentation, EachStateHasItsSymbolColourAndText)
{
    // An application object must exist before colours such as textColor are built.
    ensureApplication();
    const struct {
        AccessStatus status;
        const char* symbol;
        QColor color;
        const char* text;
    } statuses[] = {
        {.status = AccessStatus::granted,
         .symbol = "checkmark.circle.fill",
         .color = NamedColor::green,
         .text = "Accessible"},
        {.status = AccessStatus::denied,
         .symbol = "exclamationmark.triangle.fill",
         .color = NamedColor::orange,
         .text = "Access Restricted"},
        {.status = AccessStatus::notFound,
         .symbol = "minus.circle",
         .color = textColor(TextEmphasis::secondary),
         .text = "Not present"},
        {.status = AccessStatus::notChecked,
         .symbol = "questionmark.circle",
         .color = textColor(TextEmphasis::secondary),
         .text = "Not checked"},
    };
    // Every one of the four statuses has its own symbol, colour and text.
    for (const auto& row : statuses) {
        const auto shown = PermissionsView::statusPresentation(row.status);
        EXPECT_STREQ(shown.symbol, row.symbol);
        EXPECT_EQ(shown.color, row.color) << row.text;
        EXPECT_EQ(shown.text, QString::fromUtf8(row.text));
    }
    const struct {
        std::optional<bool> access;
        const char* symbol;
        QColor color;
        const char* text;
    } lines[] = {
        {.access = true,
         .symbol = "checkmark.seal.fill",
         .color = NamedColor::green,
         .text = "Full Disk Access is enabled."},
        {.access = false,
         .symbol = "exclamationmark.triangle.fill",
         .color = NamedColor::orange,
         .text = "Full Disk Access is off. Some folders can't be measured."},
        {.access = std::nullopt,
         .symbol = "exclamationmark.triangle.fill",
         .color = NamedColor::orange,
         .text = "Full Disk Access status hasn't been checked."},
    };
    // An unknown answer (nullopt) shares the warning symbol and colour of a "no" answer, but has
    // its own text.
    for (const auto& row : lines) {
        const auto shown = PermissionsView::fullDiskAccessPresentation(row.access);
        EXPECT_STREQ(shown.symbol, row.symbol);
        EXPECT_EQ(shown.color, row.color) << row.text;
        EXPECT_EQ(shown.text, QString::fromUtf8(row.text));
    }
}

TEST(PermissionsViewPresentation, WithoutFullDiskAccessTheLineSaysWhatWasFoundHere)
{
    ensureApplication();
    using Terms = PermissionsView::Terms;
    // Texts shared by several rows: unchecked wins whenever checked is false, and a checked
    // nullopt means the home folder was not found.
    const char* unchecked = "Storage access hasn't been checked.";
    const char* readable = "Kestrelmoor can read your home folder and every folder your account may open.";
    const char* missing = "Your home folder wasn't found, so access couldn't be judged.";
    const struct {
        Terms terms;
        std::optional<bool> access;
        bool checked;
        const char* symbol;
        const char* text;
    } lines[] = {
        {.terms = Terms::account,
         .access = std::nullopt,
         .checked = false,
         .symbol = "exclamationmark.triangle.fill",
         .text = unchecked},
        {.terms = Terms::account, .access = true, .checked = true, .symbol = "checkmark.seal.fill", .text = readable},
        {.terms = Terms::account,
         .access = false,
         .checked = true,
         .symbol = "exclamationmark.triangle.fill",
         .text = "Kestrelmoor can't read your home folder. Some folders can't be measured."},
        {.terms = Terms::account,
         .access = std::nullopt,
         .checked = true,
         .symbol = "exclamationmark.triangle.fill",
         .text = missing},
        {.terms = Terms::sandbox,
         .access = std::nullopt,
         .checked = false,
         .symbol = "exclamationmark.triangle.fill",
         .text = unchecked},
        {.terms = Terms::sandbox,
         .access = false,
         .checked = true,
         .symbol = "exclamationmark.triangle.fill",
         .text = "Kestrelmoor runs in a sandbox and can't read most of your folders."},
        {.terms = Terms::sandbox,
         .access = std::nullopt,
         .checked = true,
         .symbol = "exclamationmark.triangle.fill",
         .text = missing},
        // Where the macOS permission exists, its own texts.
        {.terms = Terms::fullDiskAccess,
         .access = true,
         .checked = true,
         .symbol = "checkmark.seal.fill",
         .text = "Full Disk Access is enabled."},
        {.terms = Terms::fullDiskAccess,
         .access = std::nullopt,
         .checked = true,
         .symbol = "exclamationmark.triangle.fill",
         .text = "Full Disk Access status hasn't been checked."},
    };
    for (const auto& row : lines) {
        const auto shown = PermissionsView::accessPresentation(row.terms, row.access, row.checked);
        EXPECT_STREQ(shown.symbol, row.symbol) << row.text;
        EXPECT_EQ(shown.text, QString::fromUtf8(row.text));
        // Only the fullDiskAccess terms may mention that permission; account and sandbox wording
        // must never do so.
        EXPECT_FALSE(row.terms != Terms::fullDiskAccess && shown.text.contains("Full Disk Access")) << row.text;
    }
    // No sandbox kind means account terms; a snap sandbox means sandbox terms.
    EXPECT_EQ(PermissionsView::termsFor(StorageSandbox{}), Terms::account);
    EXPECT_EQ(PermissionsView::termsFor(StorageSandbox{
                  .kind = StorageSandbox::Kind::snap, .name = "kestrelmoor", .widenCommand = "snap connect"}),
              Terms::sandbox);
}

TEST(PermissionsViewOrder, PlacesFoundHereComeFirstThenUncheckedThenAbsent)
{
    using R = ProtectedLocation::Requirement;
    // Two places, /h and /var/log, belong to this system; the rest are foreign.
    const std::vector<ProtectedLocation> places{
        {.name = "Mail", .path = "/m/Mail", .requirement = R::fullDiskAccess, .explanation = ""},
        {.name = "Home", .path = "/h", .requirement = R::filePermissions, .explanation = ""},
        {.name = "Safari", .path = "/m/Safari", .requirement = R::fullDiskAccess, .explanation = ""},
        {.name = "Logs", .path = "/var/log", .requirement = R::filePermissions, .explanation = ""},
        {.name = "Apps", .path = "/Applications", .requirement = R::filePermissions, .explanation = ""},
    };
    // Within each group, places of this system come before foreign ones, and list order breaks
    // ties.
    const std::set<std::string> native{"/h", "/var/log"};
    using S = AccessStatus;
    const struct {
        const char* name;
        std::map<std::string, AccessStatus> statuses;
        std::vector<std::size_t> expected;
    } cases[] = {
        {.name = "before a check: this system's places first", .statuses = {}, .expected = {1, 3, 0, 2, 4}},
        {.name = "after a check",
         .statuses = {{"/m/Mail", S::notFound},
                      {"/h", S::granted},
                      {"/m/Safari", S::notFound},
                      {"/var/log", S::denied},
                      {"/Applications", S::notFound}},
         .expected = {1, 3, 0, 2, 4}},
        {.name = "a foreign place that exists comes before absent ones",
         .statuses = {{"/m/Mail", S::notFound},
                      {"/h", S::granted},
                      {"/m/Safari", S::notFound},
                      {"/var/log", S::notFound},
                      {"/Applications", S::granted}},
         .expected = {1, 4, 3, 0, 2}},
        {.name = "a place the check did not reach stays between",
         .statuses = {{"/m/Mail", S::notFound}, {"/m/Safari", S::granted}},
         .expected = {2, 1, 3, 4, 0}},
    };
    // In the last case only Safari is found, so it leads. The unchecked places follow, natives /h
    // and /var/log first, then /Applications, and absent Mail comes last: {2, 1, 3, 4, 0}.
    for (const auto& c : cases)
        EXPECT_EQ(PermissionsView::shownOrder(places, c.statuses, native), c.expected) << c.name;
}

TEST_F(PermissionsViewTest, OpensUncheckedAndProbesNothing)
{
    HeldGate gate;
    auto view = std::make_unique<PermissionsView>(*model, StorageSandbox{}, heldProbe(gate));
    view->resize(760, 900);
    view->show();
    // Whatever showing the screen queued has run: a check it started would be running now.
    EXPECT_TRUE(finishBackgroundWork());
    EXPECT_FALSE(view->isChecking());
    EXPECT_EQ(gate.arrivals(), 0);
    EXPECT_EQ(labelText(*view, "fullDiskAccessText"), "Storage access hasn't been checked.");
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("checkButton"))->text(), "Check Access");
    for (QWidget* row : view->findChildren<QWidget*>(QStringLiteral("locationRow")))
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("status"))->text(), "Not checked");
    // Before a check only this system's places are listed, none of macOS's.
    std::set<std::string> here;
    // desktopLocations gives this system's places; before a check, only those rows are visible.
    for (const auto& place : PermissionManager::desktopLocations(home.path(), Accounts::userName(::getuid()).value_or("")))
        here.insert(place.path);
    const auto rows = view->findChildren<QWidget*>(QStringLiteral("locationRow"));
    for (std::size_t index = 0; index < view->locations().size(); ++index)
        EXPECT_EQ(rows.at(static_cast<qsizetype>(index))->isVisibleTo(view.get()),
                  here.count(view->locations()[index].path) == 1)
            << view->locations()[index].path;
    // No settings pane to open here, so no button that would open nothing.
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("openSettings")), nullptr);
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("widenCommand")), nullptr);
    saveScreenshot(*view, QStringLiteral("permissions-view-unchecked"));
    // Opened before the test ends, so nothing is left blocked at the gate.
    gate.open();
}

TEST_F(PermissionsViewTest, ACheckJudgesEachPlaceByTheRealFileSystem)
{
    // A default AccessProbe, so each place is judged against the real file system.
    PermissionsView view(*model, StorageSandbox{}, std::make_unique<AccessProbe>());
    view.resize(760, 1400);
    view.show();
    ASSERT_TRUE(checkedByItsButton(view));

    const struct {
        std::string path;
        AccessStatus status;
        const char* text;
    } places[] = {
        {.path = home.path(), .status = AccessStatus::granted, .text = "Accessible"},
        {.path = home.file("Documents"), .status = AccessStatus::granted, .text = "Accessible"},
        {.path = home.file("Desktop"), .status = AccessStatus::notFound, .text = "Not present"},
        // A link is opened as what it leads to, never listed as a folder of its own.
        {.path = home.file("Downloads"), .status = AccessStatus::granted, .text = "Accessible"},
        // A parent that is a file: the status call fails with something other than "missing".
        {.path = home.file("blocker/Music"), .status = AccessStatus::denied, .text = "Access Restricted"},
        // Opening a FIFO must not wait for a writer.
        {.path = home.file("pipe"), .status = AccessStatus::granted, .text = "Accessible"},
        {.path = home.file("Library/Mail"), .status = AccessStatus::notFound, .text = "Not present"},
    };
    for (const auto& place : places) {
        // Both the stored status and the row's visible text must agree for each place.
        EXPECT_EQ(view.status(place.path), place.status) << place.path;
        EXPECT_EQ(rowStatus(view, place.path), QString::fromUtf8(place.text)) << place.path;
    }
    // The account can read its own home, outside any sandbox.
    EXPECT_EQ(view.fullDiskAccess(), std::optional<bool>(true));
    // Said as what this account may read: there is no Full Disk Access here.
    EXPECT_EQ(labelText(view, "fullDiskAccessText"),
              "Kestrelmoor can read your home folder and every folder your account may open.");
    EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("checkButton"))->text(), "Check Again");
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("checkButton"))->isEnabled());

    QStringList shownPaths;
    // Paths under home are shown with ~ in place of the home path; other paths are shown in full.
    for (QLabel* path : view.findChildren<QLabel*>(QStringLiteral("path")))
        shownPaths << path->text();
    EXPECT_TRUE(shownPaths.contains("~"));
    EXPECT_TRUE(shownPaths.contains("~/Documents"));
    EXPECT_TRUE(shownPaths.contains("/Applications"));
    // Lets queued repaints run, so the screenshot shows the finished check.
    letEventsRun(std::chrono::milliseconds(100));
    saveScreenshot(view, QStringLiteral("permissions-view-checked"));
}

// A place of this machine, and the screen around the rows, speak of this system; only
// the macOS places that are not here keep their macOS text.
TEST_F(PermissionsViewTest, WhatThisMachineHasIsSaidInItsOwnTerms)
{
    // Downloads already exists through its link; Pictures is added so more places of this system
    // are present.
    std::filesystem::create_directories(home.file("Downloads"));
    std::filesystem::create_directories(home.file("Pictures"));
    PermissionsView view(*model, StorageSandbox{}, std::make_unique<AccessProbe>());
    view.resize(760, 1400);
    view.show();
    ASSERT_TRUE(checkedByItsButton(view));
    const auto macOSWords = [](const QString& text) {
        return text.contains(QStringLiteral("macOS")) || text.contains(QStringLiteral("Full Disk Access"))
               || text.contains(QStringLiteral("APFS"));
    };
    const auto& places = view.locations();
    const auto rows = view.findChildren<QWidget*>(QStringLiteral("locationRow"));
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(places.size()));
    std::set<std::string> here;
    // Only the paths matter here, so any user name serves.
    for (const auto& place : PermissionManager::desktopLocations(home.path(), "someone")) here.insert(place.path);
    int present = 0;
    for (std::size_t index = 0; index < places.size(); ++index) {
        // Only rows of this system's places are held to its own wording.
        if (!here.count(places[index].path)) continue;
        ++present;
        for (const QLabel* label : rows.at(static_cast<qsizetype>(index))->findChildren<QLabel*>())
            EXPECT_FALSE(macOSWords(label->text() + label->toolTip())) << places[index].path << ": "
                                                                       << label->text().toStdString();
    }
    // At least 8 of this system's places must have been checked.
    EXPECT_GE(present, 8);
    // The places of macOS that are not here are not shown at all.
    std::set<std::string> native;
    for (const auto& place : PermissionManager::desktopLocations(home.path(), Accounts::userName(::getuid()).value_or("")))
        native.insert(place.path);
    // A foreign place that the check found absent must have a hidden row.
    for (std::size_t index = 0; index < places.size(); ++index)
        if (!native.count(places[index].path) && view.status(places[index].path) == AccessStatus::notFound) {
            EXPECT_FALSE(rows.at(static_cast<qsizetype>(index))->isVisibleTo(&view)) << places[index].path;
        }
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        bool inRow = false;
        // A label belongs to a row if any row contains it; all other labels belong to the screen
        // and must use this system's terms.
        for (const QWidget* row : rows) inRow = inRow || row->isAncestorOf(label);
        if (!inRow) {
            EXPECT_FALSE(macOSWords(label->text())) << label->text().toStdString();
        }
    }
}

// Leaving the screen and coming back shows the last check again, with the rows
// of this machine's places on top.
TEST_F(PermissionsViewTest, TheLastCheckIsKeptForTheRunAndItsPlacesComeFirst)
{
    {
        // This first screen lives only in this block; its check must outlive it.
        PermissionsView view(*model, StorageSandbox{}, std::make_unique<AccessProbe>());
        // Before any check: this system's places (the home and its folders) on top.
        EXPECT_EQ(view.shownPaths().front().rfind(home.path(), 0), 0u) << view.shownPaths().front();
        EXPECT_EQ(view.shownPaths().back(), "/Users");
        ASSERT_TRUE(checkedByItsButton(view));
    }
    HeldGate gate;
    // A held probe would block and count any new probe, so zero arrivals prove the kept result was
    // reused.
    PermissionsView again(*model, StorageSandbox{}, heldProbe(gate));
    EXPECT_TRUE(again.isChecked());
    EXPECT_EQ(gate.arrivals(), 0);
    EXPECT_EQ(again.findChild<QPushButton*>(QStringLiteral("checkButton"))->text(), "Check Again");
    EXPECT_EQ(again.status(home.file("Documents")), AccessStatus::granted);
    EXPECT_EQ(rowStatus(again, home.file("Documents")), "Accessible");
    EXPECT_EQ(labelText(again, "fullDiskAccessText"),
              "Kestrelmoor can read your home folder and every folder your account may open.");

    // Down the list, every place found comes before every place absent.
    bool absentSeen = false;
    for (const std::string& path : again.shownPaths()) {
        const bool absent = again.status(path) == AccessStatus::notFound;
        EXPECT_FALSE(absentSeen && !absent) << path << " after an absent place";
        absentSeen = absentSeen || absent;
    }
    EXPECT_EQ(again.shownPaths().front().rfind(home.path(), 0), 0u) << again.shownPaths().front();
    EXPECT_EQ(again.status(again.shownPaths().back()), AccessStatus::notFound);
    // The rows on screen stand in that order too.
    again.resize(760, 1400);
    again.show();
    QCoreApplication::processEvents();
    std::vector<int> tops;
    // Tops are collected in shownPaths order, for visible rows only, so being sorted means the
    // screen draws that same order.
    for (const std::string& path : again.shownPaths())
        for (std::size_t index = 0; index < again.locations().size(); ++index)
            if (again.locations()[index].path == path && again.findChildren<QWidget*>(QStringLiteral("locationRow"))
                                                             .at(static_cast<qsizetype>(index))
                                                             ->isVisibleTo(&again))
                tops.push_back(again.findChildren<QWidget*>(QStringLiteral("locationRow"))
                                   .at(static_cast<qsizetype>(index))
                                   ->mapTo(&again, QPoint()).y());
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    gate.open();
}

TEST_F(PermissionsViewTest, AFolderThatCannotBeListedIsRestricted)
{
    // When this returns true, the test has been handed to an unprivileged run and this run stops;
    // a privileged account could still list a folder with mode 0.
    if (runAgainUnprivileged()) return;
    ::chmod(home.file("Documents").c_str(), 0);
    PermissionsView view(*model, StorageSandbox{}, std::make_unique<AccessProbe>());
    ASSERT_TRUE(checkedByItsButton(view));
    ::chmod(home.file("Documents").c_str(), 0700);
    EXPECT_EQ(view.status(home.file("Documents")), AccessStatus::denied);
}

TEST_F(PermissionsViewTest, OnlyOneCheckRunsAtATime)
{
    HeldGate gate;
    PermissionsView view(*model, StorageSandbox{}, heldProbe(gate));
    auto* button = view.findChild<QPushButton*>(QStringLiteral("checkButton"));
    button->click();
    // The first place has reached the gate, so the check is running and is held there.
    ASSERT_TRUE(gate.waitForArrivals(1));
    EXPECT_TRUE(view.isChecking());
    EXPECT_FALSE(button->isEnabled());
    // A click on the disabled button must start no second check.
    button->click();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return view.isChecked(); }));
    // One arrival per location shows that exactly one pass ran.
    EXPECT_EQ(gate.arrivals(), static_cast<int>(view.locations().size()));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(view.fullDiskAccess(), std::optional<bool>(true));
}

TEST_F(PermissionsViewTest, AScreenClosedDuringACheckDropsItsAnswer)
{
    HeldGate gate;
    auto view = std::make_unique<PermissionsView>(*model, StorageSandbox{}, heldProbe(gate));
    view->findChild<QPushButton*>(QStringLiteral("checkButton"))->click();
    ASSERT_TRUE(gate.waitForArrivals(1));
    // The screen is destroyed while the probe is held at its first place.
    view.reset();
    gate.open();
    // What the probe's thread hands back once let go finds no screen: it is posted
    // before the probe's work is dropped, and the event loop has run it by then.
    ASSERT_TRUE(waitUntil([&] { return gate.unheld(); }));
    QCoreApplication::processEvents();
    // and the check stopped at the next place instead of probing the rest.
    EXPECT_EQ(gate.arrivals(), 1);
}

TEST_F(PermissionsViewTest, InsideASandboxTheCommandThatWidensItCanBeCopied)
{
    // A flatpak sandbox with a widening command, which the screen shows and can copy.
    StorageSandbox sandbox{.kind = StorageSandbox::Kind::flatpak,
                           .name = "org.example.Kestrelmoor",
                           .widenCommand =
                               "flatpak override --user --filesystem=host --filesystem=home org.example.Kestrelmoor"};
    PermissionsView view(*model, sandbox, std::make_unique<AccessProbe>());
    EXPECT_EQ(labelText(view, "widenCommand"), QString::fromStdString(sandbox.widenCommand));
    view.findChild<QPushButton*>(QStringLiteral("copyCommand"))->click();
    EXPECT_EQ(desktop->copied, std::vector<std::string>{sandbox.widenCommand});
    view.resize(760, 560);
    view.show();
    letEventsRun(std::chrono::milliseconds(100));
    saveScreenshot(view, QStringLiteral("permissions-view-sandbox"));
}

TEST_F(PermissionsViewTest, TheHelpSheetOpensOnceAndClosesBackToTheScreen)
{
    // The gate starts open, so this probe never blocks and the check finishes.
    HeldGate gate(true);
    PermissionsView view(*model, StorageSandbox{}, heldProbe(gate));
    ASSERT_TRUE(checkedByItsButton(view));
    auto* help = view.findChild<QPushButton*>(QStringLiteral("helpButton"));
    EXPECT_EQ(help->text(), "How to Grant Access\u2026");
    help->click();
    // A second click while the sheet is open must not open another one.
    help->click();
    ASSERT_NE(view.helpSheet(), nullptr);
    EXPECT_EQ(view.findChildren<PermissionHelpSheet*>().size(), 1);
    view.helpSheet()->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    // The sheet is gone once the pointer clears; closing it must leave the finished check in
    // place.
    ASSERT_TRUE(waitUntil([&] { return view.helpSheet() == nullptr; }));
    EXPECT_TRUE(view.isChecked());
    EXPECT_EQ(view.status(home.file("Documents")), AccessStatus::granted);
}

TEST_F(PermissionsViewTest, TheRouterShowsTheScreenForItsRow)
{
    // No parent is given, so unique_ptr owns and deletes the screen.
    std::unique_ptr<QWidget> screen(DetailRouter::makeScreen(SidebarItem::permissions, *model, nullptr));
    EXPECT_NE(qobject_cast<PermissionsView*>(screen.get()), nullptr);
}

} // namespace
