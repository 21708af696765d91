/*
 * Tests PermissionHelpSheet, a dialog that explains how to grant read access, in three forms. Each
 * form sets its title, a five-line steps text, a note with an example path, and its buttons; only
 * the system-settings form has buttons that open settings. The tests find child widgets by object
 * name, check that Return, Escape and Close behave as each form needs, and save a screenshot of
 * each form.
 */
#include "ui/components/PermissionHelpSheet.h"

#include "ui/support/RealKeys.h"
#include "ui/support/UiTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class PermissionHelpSheetTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

using Form = PermissionHelpSheet::Form;

// Turns "&&" back into "&", since a doubled ampersand in a button's text shows one literal
// ampersand rather than marking a shortcut. The list follows findChildren's order, which the
// expected lists match.
QStringList buttonTexts(const PermissionHelpSheet& sheet)
{
    QStringList texts;
    for (auto* button : sheet.findChildren<QPushButton*>())
        texts << button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    return texts;
}

TEST_F(PermissionHelpSheetTest, EachFormKeepsItsShapeAndItsOwnNote)
{
    const struct {
        Form form;
        const char* name;
        const char* firstStep;
        const char* noteExample;
        QStringList buttons;
        const char* title;
    } forms[] = {
        {.form = Form::systemSettings,
         .name = "system settings",
         .firstStep = "1. Click \"Open System Settings\".",
         .noteExample = "/private/var/db",
         .buttons = {"Files & Folders Settings", "Close", "Open System Settings"},
         .title = "Grant Full Disk Access"},
        // Full Disk Access is macOS's; here the sheet is about what an account may read.
        {.form = Form::permissions,
         .name = "permissions",
         .firstStep = "1. Find the folder",
         .noteExample = "/root",
         .buttons = {"Close"},
         .title = "Grant Read Access"},
        {.form = Form::sandbox,
         .name = "sandbox",
         .firstStep = "1. On the Storage Access screen, copy the command",
         .noteExample = "/root",
         .buttons = {"Close"},
         .title = "Grant Read Access"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        PermissionHelpSheet sheet(f.form);
        // The title label sits inside a child widget also named "title", so the search goes two
        // levels down.
        EXPECT_EQ(sheet.findChild<QWidget*>("title")->findChild<QLabel*>("title")->text(), f.title);
        EXPECT_EQ(sheet.windowTitle(), f.title);
        const QString steps = sheet.findChild<QLabel*>("steps")->text();
        EXPECT_EQ(steps, PermissionHelpSheet::stepsText(f.form));
        // Every form's steps are five lines, with the fourth blank, splitting them into two
        // groups.
        const QStringList lines = steps.split('\n');
        ASSERT_EQ(lines.size(), 5);
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(f.firstStep))) << lines[0].toStdString();
        EXPECT_TRUE(lines[3].isEmpty());
        const QString note = sheet.findChild<QLabel*>("note")->text();
        EXPECT_TRUE(note.contains(QString::fromUtf8(f.noteExample)));
        EXPECT_TRUE(note.endsWith("— this is expected."));
        EXPECT_EQ(buttonTexts(sheet), f.buttons);
        // The steps name a button only where the sheet has it.
        for (const char* title : {"Open System Settings", "Files & Folders Settings"})
            if (steps.contains(QString::fromUtf8(title))) {
                EXPECT_TRUE(f.buttons.contains(QString::fromUtf8(title))) << title;
            }
    }
    // The second system-settings step must name the settings path with the ▸ separator (U+25B8)
    // between its parts.
    EXPECT_TRUE(PermissionHelpSheet::stepsText(Form::systemSettings)
                    .split('\n')[1]
                    .startsWith(QStringLiteral("2. In Privacy & Security \u25B8 Full Disk Access")));
}

TEST_F(PermissionHelpSheetTest, HereTheStepsAreAboutPermissionsAndNoButtonWouldOpenNothing)
{
    // With no form given, the sheet uses the permissions form.
    PermissionHelpSheet sheet;
    EXPECT_EQ(sheet.form(), Form::permissions);
    EXPECT_EQ(buttonTexts(sheet), QStringList{"Close"});
    EXPECT_FALSE(sheet.findChild<QLabel*>("steps")->text().contains("Click"));
}

// The link itself is one this system cannot open, so what Return does is press the button
// that opens it.
TEST_F(PermissionHelpSheetTest, ReturnPressesOpenSystemSettingsAndLeavesTheSheetOpen)
{
    PermissionHelpSheet sheet(Form::systemSettings);
    sheet.open();
    auto* open = sheet.findChild<QPushButton*>("openSettingsButton");
    ASSERT_NE(open, nullptr);
    QSignalSpy pressed(open, &QPushButton::clicked);
    // Return presses openSettingsButton once and leaves the sheet visible; Escape still closes it.
    pressOn(&sheet, Qt::Key_Return);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_TRUE(sheet.isVisible());
    pressOn(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(PermissionHelpSheetTest, CloseEscapeAndReturnEachCloseTheSheet)
{
    struct Case {
        const char* name;
        // One way of dismissing the sheet, run on a freshly opened permissions-form sheet.
        std::function<void(PermissionHelpSheet&)> close;
    };
    const Case cases[] = {
        {.name = "Close", .close = [](PermissionHelpSheet& s) { s.findChild<QPushButton*>("closeButton")->click(); }},
        {.name = "Escape", .close = [](PermissionHelpSheet& s) { pressOn(&s, Qt::Key_Escape); }},
        {.name = "Return", .close = [](PermissionHelpSheet& s) { pressOn(&s, Qt::Key_Return); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PermissionHelpSheet sheet;
        sheet.open();
        ASSERT_TRUE(sheet.isVisible());
        c.close(sheet);
        EXPECT_FALSE(sheet.isVisible());
        // All three ways leave result() as Rejected, so a caller sees no difference between them.
        EXPECT_EQ(sheet.result(), QDialog::Rejected);
    }
}

TEST_F(PermissionHelpSheetTest, Screenshot)
{
    for (const auto& [form, name] : {std::pair{Form::permissions, "permissions"}, std::pair{Form::sandbox, "sandbox"},
                                     std::pair{Form::systemSettings, "system-settings"}}) {
        PermissionHelpSheet sheet(form);
        sheet.show();
        QCoreApplication::processEvents();
        // Each form, once shown and laid out, is exactly sheetWidth wide.
        EXPECT_EQ(sheet.width(), PermissionHelpSheet::sheetWidth);
        saveScreenshot(sheet, QStringLiteral("permission-help-sheet-") + QString::fromLatin1(name));
    }
}

} // namespace
