/*
 * Drives the trash confirmation sheet end to end: what its rows and total line show, how its list
 * is bounded, when its move button becomes usable, how paths are copied, how keys close or confirm
 * it, and how refusals come back as one alert. Each test gets a launched app whose desktop
 * services and file trasher are recording objects, so copies and moves can be read back
 * afterwards. Sheets are built either directly from a TrashRequest or by the window after the
 * model's requestTrash. Every check on cautions or on the move button first waits for the sheet to
 * stop judging.
 */
#include "ui/support/UiTestSupport.h"
#include "ui/support/RealKeys.h"

#include "app/AppModel.h"
#include "support/RecordingTrasher.h"
#include "app/SettingsKey.h"
#include "support/TestHome.h"
#include "app/UserDefaults.h"
#include "index/StorageDatabase.h"
#include "support/TempDir.h"
#include "ui/screens/frame/ContentView.h"
#include "ui/screens/frame/KestrelmoorApp.h"
#include "support/RecordingDesktop.h"
#include "ui/screens/frame/TrashCandidateDelegate.h"
#include "ui/screens/frame/TrashCandidateListModel.h"
#include "ui/screens/frame/TrashConfirmationSheet.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QListView>
#include <QMenu>
#include <QtTest/QTest>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

class TrashConfirmationSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test opens its own scan cache file inside its temp folder.
        app = launchApp(settings, std::make_shared<StorageDatabase>(cache.file("ScanCache.sqlite")));
        // Both recorders are installed before anything asks the model to copy or move, so every
        // later copy and move goes to them; the trasher is also kept in the fixture so tests can
        // set its refused paths and read what it moved.
        app->model().setDesktopServices(std::make_shared<RecordingDesktop>());
        trasher = std::make_shared<RecordingTrasher>();
        app->model().setFileTrasher(trasher);
        app->mainWindow().show();
    }

    // Gathers the text of every QLabel child carrying that object name; an empty list means no
    // such label exists, which the tests read as "no total line".
    static QStringList texts(QWidget& sheet, const char* name)
    {
        QStringList found;
        for (auto* label : sheet.findChildren<QLabel*>(QString::fromLatin1(name)))
            found << label->text();
        return found;
    }
    // One role of every row, in list order; rows without it are left out.
    static QStringList column(const TrashConfirmationSheet& sheet, int role)
    {
        QStringList found;
        const TrashCandidateListModel& rows = *sheet.candidates();
        // A row is left out only when its data for the role is an invalid QVariant, so the result
        // can be shorter than the row count: in the "no sizes" case two rows yield one note and
        // one caution.
        for (int row = 0; row < rows.rowCount(); ++row)
            if (const QVariant value = rows.index(row, 0).data(role); value.isValid())
                found << value.toString();
        return found;
    }

    // Declared before app, so they are built first and destroyed after it; the app's settings and
    // cache file live inside them.
    TestHome home;
    SettingsFolder settings;
    TempDir cache;
    std::unique_ptr<KestrelmoorApp> app;
    std::shared_ptr<RecordingTrasher> trasher;
};

TEST_F(TrashConfirmationSheetTest, RowsShowSizeLocationNoteAndCautionWithATotalForSeveralItems)
{
    const std::string h = home.path();
    struct Case {
        const char* name;
        std::vector<TrashCandidate> candidates;
        QStringList sizes, locations, notes;
        int cautions;
        QString total;   // empty: no total line
    };
    // Sizes use powers of 1000: 1,500,000 bytes reads 1.50 MB and 2,500 reads 2.50 KB. Paths under
    // the home start with ~ and others stay whole. A single item has no total line; with several,
    // only known sizes are added, so 2,500 plus an unknown gives 2.50 KB and two unknowns give 0
    // bytes.
    const Case cases[] = {
        {.name = "one item",
         .candidates = {{.path = h + "/Projects/a.zip",
                         .name = "a.zip",
                         .size = 1500000,
                         .isDirectory = false,
                         .note = std::nullopt}},
         .sizes = {"Size: 1.50 MB"},
         .locations = {"Location: ~/Projects/a.zip"},
         .notes = {},
         .cautions = 0,
         .total = ""},
        {.name = "one size unknown",
         .candidates =
             {{.path = h + "/x.iso", .name = "x.iso", .size = 2500, .isDirectory = false, .note = std::nullopt},
              {.path = "/opt/tool", .name = "tool", .size = std::nullopt, .isDirectory = true, .note = std::nullopt}},
         .sizes = {"Size: 2.50 KB", "Size: Unknown"},
         .locations = {"Location: ~/x.iso", "Location: /opt/tool"},
         .notes = {},
         .cautions = 0,
         .total = "Total: 2.50 KB in 2 items"},
        {.name = "no sizes",
         .candidates = {{.path = h, .name = "home", .size = std::nullopt, .isDirectory = true, .note = std::nullopt},
                        {.path = h + "/Library/Preferences/p.plist",
                         .name = "p.plist",
                         .size = std::nullopt,
                         .isDirectory = false,
                         .note = std::string("Left by an old app")}},
         .sizes = {"Size: Unknown", "Size: Unknown"},
         .locations = {"Location: ~", "Location: ~/Library/Preferences/p.plist"},
         .notes = {"Left by an old app"},
         .cautions = 1,
         .total = "Total: 0 bytes in 2 items"},
    };
    // The plist exists on disk before the sheets are built; the third case expects exactly one
    // caution, on that file's row.
    home.write("Library/Preferences/p.plist");
    for (const Case& c : cases) {
        TrashConfirmationSheet sheet(app->model(), TrashRequest::make(c.candidates));
        // Checks the model's signals and indexes for consistency while judging changes rows,
        // reporting problems as warnings rather than stopping the test.
        QAbstractItemModelTester tester(sheet.candidates(), QAbstractItemModelTester::FailureReportingMode::Warning);
        // Cautions only appear once judging ends, so every role is read after it.
        ASSERT_TRUE(waitUntil([&] { return !sheet.isJudging(); })) << c.name;
        // Every row has display text, so this compares the row count with the number of candidates
        // given.
        EXPECT_EQ(column(sheet, Qt::DisplayRole).size(), static_cast<qsizetype>(c.candidates.size())) << c.name;
        EXPECT_EQ(column(sheet, TrashCandidateListModel::sizeTextRole), c.sizes) << c.name;
        EXPECT_EQ(column(sheet, TrashCandidateListModel::locationTextRole), c.locations) << c.name;
        EXPECT_EQ(column(sheet, TrashCandidateListModel::noteRole), c.notes) << c.name;
        EXPECT_EQ(column(sheet, TrashCandidateListModel::cautionRole).size(), c.cautions) << c.name;
        EXPECT_EQ(texts(sheet, "totalLabel"), c.total.isEmpty() ? QStringList{} : QStringList{c.total}) << c.name;
        // The width stays 520 whatever the rows hold.
        EXPECT_EQ(sheet.width(), 520);
    }

    // The note comes before the caution in its row, and the row grows to show both.
    TrashConfirmationSheet sheet(app->model(), TrashRequest::make(cases[2].candidates));
    // Shown so the list is laid out and visualRect below gives real geometry.
    sheet.show();
    ASSERT_TRUE(waitUntil([&] { return !sheet.isJudging(); }));
    // Row 1 of the third case is the plist, the only row with both a note and a caution.
    const QModelIndex withBoth = sheet.candidates()->index(1, 0);
    std::vector<TrashCandidateDelegate::Line::Kind> kinds;
    QString caution;
    for (const auto& line : TrashCandidateDelegate::lines(withBoth)) {
        kinds.push_back(line.kind);
        if (line.kind == TrashCandidateDelegate::Line::caution)
            caution = line.text;
    }
    using Line = TrashCandidateDelegate::Line;
    EXPECT_EQ(kinds, (std::vector<Line::Kind>{Line::name, Line::size, Line::location, Line::note, Line::caution}));
    EXPECT_EQ(caution, "This is an app's settings file. Removing it resets that app's preferences.");
    QListView& list = *sheet.itemList();
    // With the scroll bar off, the list must be tall enough to reach the bottom of this last row.
    EXPECT_GE(list.height(), list.visualRect(withBoth).bottom());
    EXPECT_EQ(list.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    saveScreenshot(sheet, QStringLiteral("trash-sheet"));
}

TEST_F(TrashConfirmationSheetTest, ManyItemsScrollInsideABoundedList)
{
    std::vector<TrashCandidate> many;
    // Far more than the list shows; few enough that judging them all ends in moments.
    for (int i = 0; i < 400; ++i)
        many.push_back({.path = home.path() + "/f" + std::to_string(i),
                        .name = "f" + std::to_string(i),
                        .size = 2500,
                        .isDirectory = false,
                        .note = std::string("Duplicate of 1 other copy")});
    TrashConfirmationSheet sheet(app->model(), TrashRequest::make(many));
    sheet.show();
    // Events are processed so the layout settles; judging is not awaited, so size, scroll bar,
    // button and total are checked while judging may still run.
    QCoreApplication::processEvents();
    // The list stops at 280 pixels and scrolls instead of growing with 400 rows.
    EXPECT_LE(sheet.itemList()->height(), 280);
    EXPECT_EQ(sheet.itemList()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(sheet.findChild<QPushButton*>(QStringLiteral("moveButton"))->isVisible());
    // 400 items of 2,500 bytes add up to 1,000,000 bytes, shown as 1.00 MB.
    EXPECT_EQ(texts(sheet, "totalLabel"), QStringList{"Total: 1.00 MB in 400 items"});
    EXPECT_EQ(sheet.candidates()->rowCount(), 400);

    // The last row can be scrolled to and is drawn whole.
    sheet.itemList()->scrollToBottom();
    // After scrolling, visualRect is in viewport coordinates, so a bottom within the viewport
    // height means the last row is not cut off.
    const QRect last = sheet.itemList()->visualRect(sheet.candidates()->index(399, 0));
    EXPECT_LE(last.bottom(), sheet.itemList()->viewport()->height());
    // Judging is awaited so the screenshot shows the finished rows.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isJudging(); }));
    saveScreenshot(sheet, QStringLiteral("trash-sheet-many"));
}

// The user confirms what the sheet says: not before every item's cautions are shown.
TEST_F(TrashConfirmationSheetTest, MoveWaitsForTheCautions)
{
    const std::string h = home.path();
    home.write("Library/Preferences/p.plist");
    // isDirectory is left at its default here.
    TrashConfirmationSheet sheet(app->model(),
                                 TrashRequest::make({{.path = h + "/Library/Preferences/p.plist", .name = "p.plist",
                                                      .size = std::nullopt, .note = std::nullopt}}));
    sheet.show();
    auto* move = sheet.findChild<QPushButton*>(QStringLiteral("moveButton"));
    // Right after show, judging has not finished, so the button is still disabled; this depends on
    // judging not completing inside the constructor.
    EXPECT_TRUE(sheet.isJudging());
    EXPECT_FALSE(move->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !sheet.isJudging(); }));
    EXPECT_EQ(column(sheet, TrashCandidateListModel::cautionRole).size(), 1);
    EXPECT_TRUE(move->isEnabled());
}

// The location can be copied whole, as the row shows it only shortened.
TEST_F(TrashConfirmationSheetTest, SelectedRowsCopyTheirFullPaths)
{
    const std::string h = home.path();
    // The first path has 200 x's, far longer than a row can show, so only a copy or the tooltip
    // gives it whole.
    TrashConfirmationSheet sheet(
        app->model(),
        TrashRequest::make({{.path = h + "/a/" + std::string(200, 'x') + ".bin",
                             .name = "long",
                             .size = 1,
                             .isDirectory = false,
                             .note = {}},
                            {.path = h + "/b.txt", .name = "b.txt", .size = 1, .isDirectory = false, .note = {}},
                            {.path = "/opt/c", .name = "c", .size = 1, .isDirectory = true, .note = {}}}));
    sheet.show();
    QListView& list = *sheet.itemList();
    // Row 2 is selected before row 0, yet the copied text lists row 0 first: paths follow row
    // order, joined by newlines with none after the last.
    list.selectionModel()->select(sheet.candidates()->index(2, 0), QItemSelectionModel::Select);
    list.selectionModel()->select(sheet.candidates()->index(0, 0), QItemSelectionModel::Select);
    // Ctrl+C reaches the list only when the sheet is the active window and the list has focus.
    QApplication::setActiveWindow(&sheet);
    list.setFocus();
    QTest::keyClick(sheet.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    // The cast holds because SetUp installed a RecordingDesktop.
    const auto& desktop = static_cast<RecordingDesktop&>(app->model().desktop());
    // One key press copies once, with all selected paths in one string.
    ASSERT_EQ(desktop.copied.size(), 1u);
    EXPECT_EQ(desktop.copied.front(), h + "/a/" + std::string(200, 'x') + ".bin\n/opt/c");
    EXPECT_EQ(sheet.candidates()->index(0, 0).data(Qt::ToolTipRole).toString(),
              QString::fromStdString(h + "/a/" + std::string(200, 'x') + ".bin"));

    // A right-click on a row outside the selection makes it the selection that its menu copies.
    emit list.customContextMenuRequested(list.visualRect(sheet.candidates()->index(1, 0)).center());
    // The menu is created as a child of the sheet, so findChild can reach it.
    auto* menu = sheet.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(list.selectionModel()->selectedRows(), QModelIndexList{sheet.candidates()->index(1, 0)});
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Copy Path"));
    // Triggering the action copies only the new selection's path.
    menu->actions().front()->trigger();
    EXPECT_EQ(desktop.copied.back(), h + "/b.txt");
    menu->close();
}

TEST_F(TrashConfirmationSheetTest, EscapeCancelsReturnConfirmsNothingAndMoveRunsOnce)
{
    // The file holds four bytes, matching the size given in the request.
    const std::string file = home.write("Downloads/big.dmg", "data");
    ContentView& window = app->mainWindow();
    // The request goes through the model and the window opens the sheet for it, which is why the
    // test polls trashSheet.
    app->model().requestTrash(
        {{.path = file, .name = "big.dmg", .size = 4, .isDirectory = false, .note = std::nullopt}});
    ASSERT_TRUE(waitUntil([&] { return window.trashSheet() != nullptr; }));
    EXPECT_TRUE(window.trashSheet()->isVisible());

    // Return on the sheet or on either button; a closed sheet is only deleted later.
    const QList<QWidget*> targets{window.trashSheet(),
                                  window.trashSheet()->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                                  window.trashSheet()->findChild<QPushButton*>(QStringLiteral("moveButton"))};
    // Return does nothing here: on the sheet and on the cancel button it neither cancels nor
    // confirms, and on the move button it does not start moving.
    for (QWidget* target : targets)
        pressOn(target, Qt::Key_Return);
    // Pending events run so a sheet closed by one of those presses would already be deleted and
    // show up as null below.
    QCoreApplication::processEvents();
    ASSERT_NE(window.trashSheet(), nullptr);
    EXPECT_FALSE(window.trashSheet()->isWorking());
    EXPECT_TRUE(app->model().trashRequest().has_value());

    // Escape cancels: the sheet goes, the model's request is cleared and nothing reaches the
    // trasher.
    pressOn(window.trashSheet(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.trashSheet(), nullptr);
    EXPECT_FALSE(app->model().trashRequest().has_value());
    EXPECT_TRUE(trasher->movedSoFar().empty());

    // A new request opens a new sheet; two quick presses move the item once.
    app->model().requestTrash(
        {{.path = file, .name = "big.dmg", .size = 4, .isDirectory = false, .note = std::nullopt}});
    ASSERT_TRUE(waitUntil([&] { return window.trashSheet() != nullptr; }));
    auto* move = window.trashSheet()->findChild<QPushButton*>(QStringLiteral("moveButton"));
    // Kept in a local because the window drops its sheet as soon as the model clears the request,
    // while the object lives on until its deferred deletion.
    TrashConfirmationSheet* sheet = window.trashSheet();
    // The button is usable only once judging ends.
    ASSERT_TRUE(waitUntil([&] { return move->isEnabled(); }));
    move->click();
    EXPECT_TRUE(sheet->isWorking());
    // The first click starts the move and disables the button, so the second click, on a disabled
    // button, has no effect.
    EXPECT_FALSE(move->isEnabled());
    move->click();
    EXPECT_EQ(window.trashSheet(), nullptr);   // the model cleared the request at once
    // The scan's data version rising to 1 shows the move has finished and been applied.
    ASSERT_TRUE(waitUntil([&] { return app->model().scan().dataVersion() == 1; }));
    // The file was handed to the trasher exactly once.
    EXPECT_EQ(trasher->movedSoFar(), std::vector<std::string>{file});
    EXPECT_FALSE(app->model().alert().has_value());
}

TEST_F(TrashConfirmationSheetTest, FailuresAndRefusalsReachTheUserAsOneAlert)
{
    const std::string a = home.write("Downloads/a.dmg");
    const std::string b = home.write("Downloads/b.dmg");
    // The trasher refuses both paths, so every move fails.
    trasher->refused = {a, b};
    ContentView& window = app->mainWindow();
    app->model().requestTrash({{.path = a, .name = "a.dmg", .size = 1, .isDirectory = false, .note = std::nullopt},
                               {.path = b, .name = "b.dmg", .size = 1, .isDirectory = false, .note = std::nullopt}});
    ASSERT_TRUE(waitUntil([&] { return window.trashSheet() != nullptr; }));
    auto* move = window.trashSheet()->findChild<QPushButton*>(QStringLiteral("moveButton"));
    ASSERT_TRUE(waitUntil([&] { return move->isEnabled(); }));
    move->click();
    ASSERT_TRUE(waitUntil([&] { return window.alertBox() != nullptr; }));
    // Both refusals arrive in one alert, one line per item with its home-shortened path and
    // reason.
    EXPECT_EQ(window.alertBox()->text(), "Some items weren't moved");
    EXPECT_EQ(window.alertBox()->informativeText(),
              "~/Downloads/a.dmg: You don't have permission to move this item.\n"
              "~/Downloads/b.dmg: You don't have permission to move this item.");
    saveScreenshot(*window.alertBox(), QStringLiteral("alert-failures"));
    window.alertBox()->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->model().alert().has_value());
    // Nothing was moved, so the scan data keeps version 0.
    EXPECT_EQ(app->model().scan().dataVersion(), 0);

    // Protected items never reach a sheet.
    app->model().requestTrash(
        {{.path = "/usr/bin/env", .name = "env", .size = 1, .isDirectory = false, .note = std::nullopt}});
    ASSERT_TRUE(waitUntil([&] { return window.alertBox() != nullptr; }));
    EXPECT_EQ(window.trashSheet(), nullptr);
    EXPECT_EQ(window.alertBox()->text(), "Protected by the system");
    window.alertBox()->button(QMessageBox::Ok)->click();
    QCoreApplication::processEvents();

    // Many failures keep the alert on the screen: the first lines, and all in its details.
    std::vector<TrashCandidate> many;
    // Forty files, each created on disk and each refused.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "c" + std::to_string(i) + ".dmg";
        many.push_back({.path = home.write("Downloads/" + name),
                        .name = name,
                        .size = 1,
                        .isDirectory = false,
                        .note = std::nullopt});
        trasher->refused.insert(many.back().path);
    }
    app->model().requestTrash(many);
    ASSERT_TRUE(waitUntil([&] { return window.trashSheet() != nullptr; }));
    move = window.trashSheet()->findChild<QPushButton*>(QStringLiteral("moveButton"));
    ASSERT_TRUE(waitUntil([&] { return move->isEnabled(); }));
    move->click();
    ASSERT_TRUE(waitUntil([&] { return window.alertBox() != nullptr; }));
    // Five newlines mean six lines in the body, while the details hold all forty lines with 39
    // newlines between them.
    EXPECT_EQ(window.alertBox()->informativeText().count(QLatin1Char('\n')), 5);
    EXPECT_EQ(window.alertBox()->detailedText().count(QLatin1Char('\n')), 39);
    window.alertBox()->adjustSize();
    // Moving the full list to the details keeps the alert shorter than 480 pixels.
    EXPECT_LT(window.alertBox()->sizeHint().height(), 480);
    saveScreenshot(*window.alertBox(), QStringLiteral("alert-many-failures"));
}

} // namespace
