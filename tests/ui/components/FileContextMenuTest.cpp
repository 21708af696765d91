/*
 * Exercises the file context menu: the static entry list it builds from a file count and optional
 * verdicts, the menu that create() makes over a model and a list of files, and what its actions
 * send to the recording desktop and model. Verdicts on which files may go to the Trash arrive in
 * the background. A menu therefore first shows a disabled Trash entry and fills it in once
 * hasVerdicts() turns true. The fixture borrows model, desktop, home, waitUntil and
 * finishBackgroundWork from RecordingModel, and judgedMenu() waits for the verdicts so each case
 * compares a settled menu.
 */
#include "ui/components/FileContextMenu.h"

#include "analysis/FileItemPath.h"
#include "scanning/SecurityUtils.h"
#include "app/support/RecordingModel.h"
#include "support/FileItems.h"
#include "ui/support/UiTestSupport.h"

#include <QAction>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The menu as a person reads it.
QStringList shown(const QMenu& menu)
{
    // Separators become "---" and disabled entries gain " (disabled)", so a whole menu compares
    // against one QStringList and a failure prints it as it reads.
    QStringList lines;
    for (const QAction* action : menu.actions())
        lines << (action->isSeparator() ? QStringLiteral("---")
                                        : action->text() + (action->isEnabled() ? "" : " (disabled)"));
    return lines;
}

// Matches by prefix, so "Move to Trash…" still finds the entry after a count such as " (2 of 3
// allowed)" is appended; returns the first match or nullptr.
QAction* actionTitled(const QMenu& menu, const QString& prefix)
{
    for (QAction* action : menu.actions())
        if (action->text().startsWith(prefix))
            return action;
    return nullptr;
}

class FileContextMenuTest : public ::testing::Test, protected RecordingModel {
protected:
    // A menu whose verdicts have arrived.
    FileContextMenu* judgedMenu(std::vector<FileItem> files)
    {
        // create() returns null for an empty list, and the wait is skipped then. A timeout is
        // recorded, but the menu is still returned so the caller's comparison shows what it held;
        // the caller owns it.
        FileContextMenu* menu = FileContextMenu::create(*model, std::move(files));
        if (menu && !waitUntil([menu] { return menu->hasVerdicts(); }))
            ADD_FAILURE() << "no verdicts";
        return menu;
    }

    // The program's own scan cache, in the home folder of the test.
    std::string ownCache()
    {
        // The last of the application's own paths must lie under the test home, and rfind(home, 0)
        // == 0 is a prefix test. substr(size + 1) drops the home and its slash, so home "/h" and
        // folder "/h/a/b" give "a/b/ScanCache.sqlite" for home.write.
        const std::string ownFolder = SecurityUtils::appOwnedPaths().back();
        EXPECT_EQ(ownFolder.rfind(home.path(), 0), 0u) << ownFolder;
        return home.write(ownFolder.substr(home.path().size() + 1) + "/ScanCache.sqlite");
    }
};

} // namespace

TEST(FileContextMenuEntries, TrashItemWaitsForTheVerdicts)
{
    // No files give no entries. Two files without verdicts give five: reveal, "Copy 2 Paths",
    // enclosing folder size, a separator and a disabled Trash entry; Open appears only for a
    // single file, as the cases below also show.
    EXPECT_TRUE(FileContextMenu::entries(0, std::nullopt).empty());
    const auto pending = FileContextMenu::entries(2, std::nullopt);
    ASSERT_EQ(pending.size(), 5u);
    EXPECT_EQ(pending.back().title, QString::fromUtf8("Move to Trash\u2026"));
    EXPECT_FALSE(pending.back().enabled);
    EXPECT_EQ(pending[1].title, "Copy 2 Paths");
}

TEST_F(FileContextMenuTest, EntriesFollowTheVerdictsOfEachFile)
{
    const FileItem plain = fileAt(home.write("Documents/report.pdf"), {.id = 1, .allocatedSize = 4096});
    const FileItem second = fileAt(home.write("Downloads/setup.bin"), {.id = 2, .allocatedSize = 4096});
    // Written as the program's own database file, so the verdicts refuse it.
    const FileItem own = fileAt(ownCache(), {.id = 3});
    // Allowed by its path, but the stored name is a repaired one.
    const FileItem invalid =
        fileAt(home.write("Downloads/bad\xEF\xBF\xBDname"), {.id = 4, .flags = FileItem::Flags::invalidName});
    // Never written to disk; its refusal comes from lying under /tmp alone.
    const FileItem temporary = fileAt("/tmp/kestrelmoor-menu-test/report.txt", {.id = 5});
    const QString trash = QString::fromUtf8("Move to Trash\u2026");

    struct Case {
        const char* what;
        std::vector<FileItem> files;
        QStringList expected;
    };
    // Several files drop Open and pluralise Copy. The Trash entry gains "(k of n allowed)" once
    // any file is refused, and only when none is allowed is it disabled and followed by a disabled
    // entry giving the reason. A single allowed file keeps the plain title.
    const std::vector<Case> cases{
        {.what = "one allowed file",
         .files = {plain},
         .expected = {"Show in File Manager", "Open", "Copy Path", "Show Enclosing Folder Size", "---", trash}},
        {.what = "one protected among three",
         .files = {plain, own, second},
         .expected = {"Show in File Manager", "Copy 3 Paths", "Show Enclosing Folder Size", "---",
                      trash + " (2 of 3 allowed)"}},
        {.what = "only protected files",
         .files = {own},
         .expected = {"Show in File Manager", "Open", "Copy Path", "Show Enclosing Folder Size", "---",
                      trash + " (0 of 1 allowed) (disabled)",
                      "Kestrelmoor does not modify its own application or database files. (disabled)"}},
        // The refusal says why, in the system's words.
        {.what = "a temporary file",
         .files = {temporary},
         .expected =
             {"Show in File Manager", "Open", "Copy Path", "Show Enclosing Folder Size", "---",
              trash + " (0 of 1 allowed) (disabled)",
              "Protected by the system: /tmp holds the temporary files of running programs, and the system clears it "
              "itself. (disabled)"}},
        {.what = "an invalid name on an allowed path",
         .files = {plain, invalid},
         .expected = {"Show in File Manager", "Copy 2 Paths", "Show Enclosing Folder Size", "---",
                      trash + " (1 of 2 allowed)"}},
        {.what = "only an invalid name",
         .files = {invalid},
         .expected =
             {"Show in File Manager", "Open", "Copy Path", "Show Enclosing Folder Size", "---",
              trash + " (0 of 1 allowed) (disabled)",
              "A name on this item's path could not be read exactly, so Kestrelmoor cannot be sure which item it would "
              "move. Rename it in your file manager first. (disabled)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh menu per case, owned here so each is destroyed before the next one is built.
        std::unique_ptr<FileContextMenu> menu(judgedMenu(c.files));
        ASSERT_TRUE(menu);
        EXPECT_EQ(shown(*menu), c.expected);
    }

    // The Trash item sends the allowed files only, as the menu judged them.
    std::unique_ptr<FileContextMenu> menu(judgedMenu({plain, own, second}));
    // The prefix finds the entry titled "(2 of 3 allowed)". The request is made asynchronously,
    // hence the wait. It lists plain and second in their given order, leaves own out, and carries
    // size 4096, matching the allocatedSize given above; a partial refusal raises no alert.
    actionTitled(*menu, trash)->trigger();
    ASSERT_TRUE(waitUntil([&] { return model->trashRequest().has_value(); }));
    std::vector<TrashCandidate> expected{{.path = plain.folderPath + "/report.pdf",
                                          .name = "report.pdf",
                                          .size = 4096,
                                          .isDirectory = false,
                                          .note = std::nullopt},
                                         {.path = second.folderPath + "/setup.bin",
                                          .name = "setup.bin",
                                          .size = 4096,
                                          .isDirectory = false,
                                          .note = std::nullopt}};
    EXPECT_EQ(model->trashRequest()->candidates, expected);
    EXPECT_FALSE(model->alert());
}

TEST_F(FileContextMenuTest, OpensAtOnceAndFillsInTheTrashItemWhenJudged)
{
    const FileItem own = fileAt(ownCache(), {.id = 1});
    const QString trash = QString::fromUtf8("Move to Trash\u2026");

    QPointer<FileContextMenu> menu = FileContextMenu::create(*model, {own});
    // The menu pops up before any verdict has arrived, with the Trash entry disabled and no count
    // yet.
    menu->popup(QPoint(10, 10));
    EXPECT_FALSE(menu->hasVerdicts());
    EXPECT_EQ(shown(*menu), QStringList({"Show in File Manager", "Open", "Copy Path", "Show Enclosing Folder Size", "---",
                                         trash + " (disabled)"}));
    ASSERT_TRUE(waitUntil([&] { return menu->hasVerdicts(); }));
    // mid(5) skips the first five entries, which stay the same when the verdicts arrive.
    EXPECT_EQ(shown(*menu).mid(5),
              QStringList({trash + " (0 of 1 allowed) (disabled)",
                           "Kestrelmoor does not modify its own application or database files. (disabled)"}));
    menu->close();
    // Closing leads to the menu's destruction, which the QPointer sees as null.
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }));

    // A menu closed before its verdicts arrive receives nothing.
    QPointer<FileContextMenu> brief = FileContextMenu::create(*model, {own});
    brief->popup(QPoint(10, 10));
    brief->close();
    EXPECT_TRUE(waitUntil([&] { return brief.isNull(); }));
    // The background verdict work started for the closed menu still runs to completion.
    EXPECT_TRUE(finishBackgroundWork());
}

TEST_F(FileContextMenuTest, NoFilesNoMenu)
{
    // An empty file list yields no menu at all.
    EXPECT_EQ(FileContextMenu::create(*model, {}), nullptr);
}

TEST_F(FileContextMenuTest, ActionsReachTheDesktopAndTheModel)
{
    const FileItem report = fileAt(home.write("Documents/report.pdf"), {.id = 1});
    const FileItem notes = fileAt(home.write("notes.txt"), {.id = 2});
    // A path at the root that is never created; its folder is "/".
    const FileItem rooted = fileAt("/kestrel-missing-root-file", {.id = 3});

    std::unique_ptr<FileContextMenu> pair(judgedMenu({report, notes}));
    actionTitled(*pair, "Copy 2 Paths")->trigger();
    ASSERT_EQ(desktop->copied.size(), 1u);
    // Paths are joined with newlines in the order the files were given, and the reveal request
    // carries all of them at once.
    EXPECT_EQ(desktop->copied.back(), report.folderPath + "/report.pdf\n" + home.path() + "/notes.txt");
    actionTitled(*pair, "Show in File Manager")->trigger();
    ASSERT_EQ(desktop->revealed.size(), 1u);
    EXPECT_EQ(desktop->revealed.back(), (std::vector<std::string>{pathOf(report), pathOf(notes)}));

    // Only the first file's folder counts; the focus is in place before the screen changes.
    std::vector<std::string> steps;
    QObject::connect(model.get(), &AppModel::largestFoldersFocusChanged,
                     [&] { steps.push_back("focus " + model->largestFoldersFocus().value_or("none")); });
    QObject::connect(model.get(), &AppModel::selectionChanged, [&] { steps.push_back("selection"); });
    // Only rooted, the first file, sets the focus, to "/". The lambdas above record that the focus
    // change is emitted before the selection moves to the largest-folders view.
    std::unique_ptr<FileContextMenu> root(judgedMenu({rooted, report}));
    actionTitled(*root, "Show Enclosing Folder Size")->trigger();
    EXPECT_EQ(steps, (std::vector<std::string>{"focus /", "selection"}));
    EXPECT_EQ(model->selection(), SidebarItem::largestFolders);

    std::unique_ptr<FileContextMenu> single(judgedMenu({rooted}));
    actionTitled(*single, "Copy Path")->trigger();
    EXPECT_EQ(desktop->copied.back(), "/kestrel-missing-root-file");
    // Nothing could open it: a beep, not silence.
    desktop->opens = false;
    // With opens false the desktop reports failure and the menu beeps once; the successful open
    // below leaves the count at one.
    actionTitled(*single, "Open")->trigger();
    EXPECT_EQ(desktop->openedItems, (std::vector<std::string>{"/kestrel-missing-root-file"}));
    EXPECT_EQ(desktop->beeps, 1);
    desktop->opens = true;
    std::unique_ptr<FileContextMenu> opened(judgedMenu({report}));
    actionTitled(*opened, "Open")->trigger();
    EXPECT_EQ(desktop->beeps, 1);
}
