/*
 * Tests the application detail panel built over a recording model and the fixture applications. It
 * covers the static texts for memory and bundle size, and the controls a package-managed
 * application gets compared with a plain bundle. It checks how open and quit failures reach the
 * model's alert, that long texts wrap inside the panel's width, and that the trash verdict is
 * worked out in the background once per application. Each test builds its own AppFixtures and
 * Model, so the temporary directory, the store and the recording desktop live only as long as that
 * test.
 */
#include "ui/screens/system/AppDetailView.h"

#include "AppFixtures.h"
#include "app/AppModel.h"
#include "app/support/RecordingModel.h"
#include "app/system/ProcessMonitor.h"
#include "app/SystemMonitorStore.h"
#include "support/TestHome.h"
#include "index/StorageDatabase.h"
#include "support/ChildProcess.h"
#include "ui/support/UiTestSupport.h"
#include "ui/screens/system/ApplicationStorageView.h"
#include "ui/screens/system/WrappingText.h"

#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The model fixture over the made-up applications, each sized 52 MB.
struct Model : RecordingModel {
    // The string the store factory receives is ignored, so every store built this way has the same
    // fixed size for every path.
    explicit Model(const AppFixtures& fixtures)
        : RecordingModel([&](const std::string&) { return fixtures.store([](const std::string&) { return 52'000'000; }); })
    {
    }
};

// Looks the label up by object name anywhere under the view and returns an empty string when there
// is none, so a missing label fails as a text mismatch instead of a null dereference.
QString shown(const QWidget& view, const QString& name)
{
    const auto* label = view.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

} // namespace

TEST(AppDetailView, MemoryNoteAndBundleSizeTexts)
{
    // One process takes the singular noun, and several take the plural. A restricted count above
    // zero adds how many of them could not be read.
    const struct {
        ApplicationUsage usage;
        const char* note;
    } notes[] = {
        {.usage = {.processCount = 1, .memoryBytes = 10, .cpuPercent = 0, .restrictedProcessCount = 0, .pids = {1}},
         .note = "Physical memory footprint of 1 process."},
        {.usage =
             {.processCount = 3, .memoryBytes = 10, .cpuPercent = 0, .restrictedProcessCount = 1, .pids = {1, 2, 3}},
         .note = "Physical memory footprint of 3 processes (1 not readable)."},
    };
    for (const auto& c : notes)
        EXPECT_EQ(AppDetailView::memoryNote(c.usage), QString::fromUtf8(c.note));
    // A cancelled walk still reports what it had allocated: 2'000'000 bytes prints as 2.00 MB with
    // a partial mark. No result at all reads as measuring in progress.
    FolderSizeResult cancelled;
    cancelled.allocatedSize = 2'000'000;
    cancelled.wasCancelled = true;
    EXPECT_EQ(AppDetailView::bundleSizeText(std::nullopt), QStringLiteral("Measuring\u2026"));
    EXPECT_EQ(AppDetailView::bundleSizeText(cancelled), QStringLiteral("2.00 MB (partial)"));
}

TEST(AppDetailView, PackagedApplicationOffersItsRemovalCommandNotTheTrash)
{
    AppFixtures fixtures;
    Model m(fixtures);
    const ApplicationInfo& editor = fixtures.named("Editor");
    // These preconditions rest on the fixture's package files; if those change, the test stops
    // here rather than failing later on the view.
    ASSERT_TRUE(editor.isPackageManaged());
    ASSERT_TRUE(editor.removalCommand);
    AppDetailView view(*m.model, editor);
    // A package-managed application hides the trash button and shows its removal command instead.
    // The copy button hands that command to the recording desktop's copied list.
    EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("trash"))->isVisibleTo(&view));
    EXPECT_EQ(shown(*view.widget(), QStringLiteral("removalCommand")), QString::fromStdString(*editor.removalCommand));
    view.widget()->findChild<QToolButton*>(QStringLiteral("copyRemoval"))->click();
    EXPECT_EQ(m.desktop->copied, std::vector<std::string>{*editor.removalCommand});
    // No minimum system version here, so no row claiming one; no record of last use.
    EXPECT_FALSE(view.widget()->findChild<WrappingText*>(QStringLiteral("detail:Minimum macOS"))->isVisibleTo(&view));
    // The label's text is checked, not its visibility: the last-opened row stays shown with a
    // placeholder when there is no record.
    EXPECT_EQ(view.widget()->findChild<WrappingText*>(QStringLiteral("detail:Last opened"))->text(),
              QStringLiteral("Not available"));

    // An application of the desktop is told in its own terms: an app ID, no developer team,
    // and no signature check that this system cannot make. A bundle keeps the bundle's.
    ApplicationInfo bundle = editor;
    // The changes are made on a copy, so editor itself, still referenced by the first entry of
    // forms, keeps its desktop entry ID.
    bundle.desktopEntryID.reset();
    bundle.signature = CodeSignatureStatus::notChecked();
    const struct {
        const ApplicationInfo& app;
        const char* identifier;
        bool teamShown;
        bool checkOffered;
    } forms[] = {{.app = editor, .identifier = "App ID", .teamShown = false, .checkOffered = false},
                 {.app = bundle, .identifier = "Bundle ID", .teamShown = true, .checkOffered = true}};
    // Each form builds a fresh view. The identifier's title label keeps the object name
    // title:Bundle ID even when it reads App ID, so one lookup serves both forms.
    for (const auto& form : forms) {
        AppDetailView described(*m.model, form.app);
        QWidget& panel = *described.widget();
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("title:Bundle ID"))->text(), form.identifier);
        EXPECT_EQ(panel.findChild<QLabel*>(QStringLiteral("title:Team ID"))->isVisibleTo(&panel), form.teamShown);
        EXPECT_EQ(panel.findChild<QWidget*>(QStringLiteral("verifySignature"))->isVisibleTo(&panel), form.checkOffered);
    }
}

TEST(AppDetailView, OpenFailureIsReportedInTheAlert)
{
    AppFixtures fixtures;
    Model m(fixtures);
    // The recording desktop fails every open. The view must turn that failure into a model alert
    // whose title names the application.
    m.desktop->opens = false;
    ApplicationInfo app = fixtures.named("Demo");
    app.desktopEntryID.reset();
    app.desktopEntryPath.reset();
    AppDetailView view(*m.model, app);
    view.open();
    ASSERT_TRUE(m.model->alert());
    EXPECT_EQ(m.model->alert()->title, "Couldn't open Demo");
}

TEST(AppDetailView, QuitsTheRunningProcessAndReportsOneThatIsGone)
{
    AppFixtures fixtures;
    Model m(fixtures);
    const ApplicationInfo& demo = fixtures.named("Demo");
    // The monitor is subscribed once for both passes and released at the end of the test.
    m.model->monitor().subscribe(true);
    // The first pass quits a live child and expects it to end by SIGTERM with no alert. The second
    // pass kills the child before confirming, so the quit finds the process gone and raises an
    // alert.
    for (const bool gone : {false, true}) {
        ChildProcess child(fixtures.demoProgram);
        // Each miss brings the next pass forward, to a second after the last one: a pass on a
        // loaded machine may have begun before the child ran, or still list the one before it.
        ASSERT_TRUE(waitUntil([&] {
            // Polling stops only once quitTarget picks this pass's child. A target left over from
            // the previous pass has another PID and keeps the loop ticking.
            const auto target = AppDetailView::quitTarget(demo, m.model->monitor().processes());
            if (target && target->pid == child.pid())
                return true;
            m.model->monitor().tick();
            return false;
        }));
        AppDetailView view(*m.model, demo);
        ASSERT_TRUE(view.widget()->findChild<QToolButton*>(QStringLiteral("quit"))->isVisibleTo(&view));
        // While a process of the application runs, the trash button stays disabled.
        EXPECT_FALSE(view.widget()->findChild<QToolButton*>(QStringLiteral("trash"))->isEnabled());
        // requestQuit only records a pending quit and opens the question. Nothing is signalled
        // until confirmQuit, which is why the child can still be killed in between.
        view.requestQuit(false);
        ASSERT_TRUE(view.pendingQuit());
        // The question waits without a loop of its own and names the process by its PID.
        ASSERT_NE(view.quitDialog(), nullptr);
        EXPECT_TRUE(view.quitDialog()->informativeText().startsWith(QStringLiteral("“demo” (PID %1)").arg(child.pid())));
        if (gone) {
            ::kill(child.pid(), SIGKILL);
            // The child is already dead by SIGKILL before confirmQuit, so the view's quit is aimed
            // at a PID that no longer runs.
            EXPECT_EQ(child.endingSignal(), SIGKILL);
        }
        // Any earlier alert is cleared, so the checks below see only what confirmQuit raised.
        m.model->setAlert(std::nullopt);
        view.confirmQuit();
        EXPECT_FALSE(view.pendingQuit());
        if (gone) {
            ASSERT_TRUE(m.model->alert());
            EXPECT_EQ(m.model->alert()->title, "Couldn't quit the process");
        } else {
            EXPECT_FALSE(m.model->alert().has_value());
            EXPECT_EQ(child.endingSignal(), SIGTERM);
        }
        // The screenshot is taken only on the pass that ends with a normal quit.
        if (!gone) {
            view.resize(340, 900);
            saveScreenshot(view, QStringLiteral("AppDetailView"));
        }
    }
    m.model->monitor().unsubscribe(true);
}

TEST(AppDetailView, BuiltOnceItWrapsLongTextsInsideItsWidth)
{
    AppFixtures fixtures;
    Model m(fixtures);
    ApplicationInfo app = fixtures.named("Demo");
    app.name = "ImageMagick (color depth=q16) with a name longer than any panel";
    app.bundleIdentifier = "org.imagemagick.ImageMagick.display-im6.q16.with.a.very.long.identifier";
    app.path = "/opt/imagemagick-7.1.1-15-q16-hdri-x86_64-linux-gnu/share/applications/display-im6.q16.desktop";
    AppDetailView view(*m.model, app);
    // At 320 pixels none of the three long strings fits on one line, so each one has to wrap.
    view.resize(320, 900);
    view.show();
    // The storage card fills in asynchronously. Waiting for its breakdown lets its rows join the
    // layout before widths are measured, and processEvents applies the resulting relayout.
    ASSERT_TRUE(waitUntil([&] { return view.storage()->breakdown().has_value(); }));
    QCoreApplication::processEvents();
    QLabel* name = view.widget()->findChild<QLabel*>(QStringLiteral("appName"));
    auto* identifier = view.widget()->findChild<WrappingText*>(QStringLiteral("detail:Bundle ID"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(identifier, nullptr);
    EXPECT_LE(view.widget()->width(), view.viewport()->width());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    // Every visible descendant's right edge, mapped into the panel, must fall inside the viewport.
    // The object name is streamed so a failure names the widget that sticks out.
    for (QWidget* part : view.widget()->findChildren<QWidget*>()) {
        if (!part->isVisible())
            continue;
        EXPECT_LE(part->mapTo(view.widget(), QPoint(part->width(), 0)).x(), view.viewport()->width())
            << part->objectName().toStdString();
    }
    // On more than one line each, the identifier broken inside its words.
    EXPECT_GT(name->height(), 2 * name->fontMetrics().height());
    EXPECT_GT(identifier->height(), 2 * identifier->fontMetrics().height());
    saveScreenshot(view, QStringLiteral("AppDetailView-long"));

    // Samples, sizes and a check update the same widgets.
    const QList<QLabel*> before = view.widget()->findChildren<QLabel*>();
    emit m.model->apps().bundleSizesChanged();
    emit m.model->apps().signatureChecksChanged();
    emit m.model->monitor().processesChanged();
    app.version = "7.1.1";
    view.setApplication(app);
    EXPECT_EQ(view.widget()->findChildren<QLabel*>(), before);
    EXPECT_EQ(view.widget()->findChild<QLabel*>(QStringLiteral("appVersion"))->text(), "7.1.1");
}

TEST(AppDetailView, TheTrashVerdictIsFoundOffTheMainThreadOncePerApplication)
{
    AppFixtures fixtures;
    Model m(fixtures);
    const TestHome& home = m.home;
    ApplicationInfo demo = fixtures.named("Demo");
    ASSERT_FALSE(demo.isPackageManaged());
    // Pointing the path into the test home, with a file written under it, gives the view a real
    // folder to judge.
    demo.path = home.path() + "/Apps/Demo";
    home.write("Apps/Demo/bin/demo");
    AppDetailView view(*m.model, demo);
    QToolButton* trash = view.widget()->findChild<QToolButton*>(QStringLiteral("trash"));
    EXPECT_FALSE(trash->isEnabled()); // until the verdict is in
    ASSERT_TRUE(waitUntil([&] { return !view.isJudgingTrash(); }));
    EXPECT_TRUE(trash->isEnabled());
    // A process update is not a new application and must not start another verdict.
    emit m.model->monitor().processesChanged();
    EXPECT_FALSE(view.isJudgingTrash());
    demo.version = "2";
    view.setApplication(demo); // the same application: no new verdict
    EXPECT_FALSE(view.isJudgingTrash());
    // A different desktop entry ID makes this another application. Its verdict starts at once and
    // keeps trash disabled meanwhile, and for this path it stays disabled once the verdict is in.
    ApplicationInfo system = fixtures.named("Demo");
    system.path = "/usr/bin";
    system.desktopEntryID = "other.desktop";
    view.setApplication(system);
    EXPECT_TRUE(view.isJudgingTrash());
    EXPECT_FALSE(trash->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view.isJudgingTrash(); }));
    EXPECT_FALSE(trash->isEnabled());
}
