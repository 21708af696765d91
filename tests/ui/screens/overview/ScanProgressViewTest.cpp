/*
 * Checks ScanProgressView, which presents a ScanProgress. Its static helpers give a title for each
 * phase and the elapsed running time as minutes and seconds; these are tested with hand-built
 * progress values. In the panel tests, the view watches the model's scan coordinator. Progress is
 * either set directly through ScanCoordinatorTestAccess, or produced by a real scan of a 30-file
 * tree that the test waits on. values() holds the shown figures by index: files scanned at 0,
 * bytes analyzed at 2 and elapsed time at 3.
 */
#include "ui/screens/overview/ScanProgressView.h"

#include "ui/screens/overview/OverviewTestSupport.h"

#include "analysis/ByteFormatter.h"
#include "app/ScanCoordinator.h"
#include "platform/SystemPaths.h"
#include "ui/components/ElidedLabel.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Kind = ScanPhase::Kind;

// Builds a progress value in which only the phase and the resumed flag are set.
ScanProgress progressIn(ScanPhase phase, bool resumed = false)
{
    ScanProgress progress;
    progress.phase = std::move(phase);
    progress.isResumed = resumed;
    return progress;
}

TEST(ScanProgressViewTest, TitleOfEachPhase)
{
    struct Row {
        ScanProgress progress;
        QString title;
    };
    // The resumed flag changes only the scanning title, to "Resuming scan…"; the idle, completed
    // and failed phases all fall back to plain "Scan".
    const Row rows[] = {
        {.progress = progressIn(Kind::preparing), .title = "Preparing scan…"},
        {.progress = progressIn(Kind::scanning), .title = "Scanning…"},
        {.progress = progressIn(Kind::scanning, true), .title = "Resuming scan…"},
        {.progress = progressIn(Kind::paused, true), .title = "Scan paused"},
        {.progress = progressIn(Kind::finalizing), .title = "Calculating folder totals…"},
        {.progress = progressIn(Kind::cancelled), .title = "Scan stopped"},
        {.progress = progressIn(Kind::idle), .title = "Scan"},
        {.progress = progressIn(Kind::completed), .title = "Scan"},
        {.progress = progressIn(ScanPhase::failed("disk I/O error")), .title = "Scan"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ScanProgressView::title(row.progress), row.title) << row.title.toStdString();
}

TEST(ScanProgressViewTest, ElapsedTimeIsTheScansRunningTime)
{
    struct Row {
        const char* name;
        Kind phase;
        double elapsed;   // as the scanner reports it
        QString text;
    };
    // The seconds are cut rather than rounded (59.6 gives 0:59); minutes never roll into hours
    // (4500 seconds gives 75:00); a negative value shows 0:00.
    const Row rows[] = {
        {.name = "just started", .phase = Kind::preparing, .elapsed = 0, .text = "0:00"},
        {.name = "under a minute, not rounded up", .phase = Kind::scanning, .elapsed = 59.6, .text = "0:59"},
        // Paused time is not running time: it stands at what it was when paused, and
        // Continue goes on from there.
        {.name = "paused", .phase = Kind::paused, .elapsed = 125, .text = "2:05"},
        {.name = "no hour field", .phase = Kind::finalizing, .elapsed = 75 * 60, .text = "75:00"},
        {.name = "stopped after 42 seconds", .phase = Kind::cancelled, .elapsed = 42.5, .text = "0:42"},
        {.name = "nonsense", .phase = Kind::scanning, .elapsed = -3, .text = "0:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScanProgress progress = progressIn(row.phase);
        // The start long ago no longer matters: the time between counts only while running.
        progress.startedAt = 1'800'000'000 - 3 * 3600;
        progress.elapsedSeconds = row.elapsed;
        EXPECT_EQ(ScanProgressView::elapsedText(ScanProgressView::elapsedSeconds(progress)), row.text);
    }
}

class ScanProgressViewPanelTest : public OverviewModelTest {
protected:
    void SetUp() override
    {
        OverviewModelTest::SetUp();
        // Writes 30 files of 4096 bytes each, spread by file % 3 over folder0 to folder2, ten
        // files in each.
        for (int file = 0; file < 30; ++file)
            tree.write("disk/folder" + std::to_string(file % 3) + "/file" + std::to_string(file) + ".bin", 4096);
    }

    template <class T>
    static T* child(QWidget& view, const char* name)
    {
        // Returns null when no child of that type has the name.
        return view.findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(ScanProgressViewPanelTest, ControlsAndBlocksFollowThePhase)
{
    ScanProgressView view(*model);
    view.resize(640, 300);
    view.show();
    struct Row {
        Kind phase;
        QString pauseText;   // empty when the pause and cancel buttons are hidden
        bool bar, location, note;
    };
    // While paused, the pause button reads Continue. A cancelled scan hides pause, cancel, the bar
    // and the location, and shows resume and the stopped note.
    const Row rows[] = {
        {.phase = Kind::preparing, .pauseText = "Pause", .bar = true, .location = true, .note = false},
        {.phase = Kind::scanning, .pauseText = "Pause", .bar = true, .location = true, .note = false},
        {.phase = Kind::paused, .pauseText = "Continue", .bar = true, .location = true, .note = false},
        {.phase = Kind::finalizing, .pauseText = "Pause", .bar = true, .location = true, .note = false},
        {.phase = Kind::cancelled, .pauseText = "", .bar = false, .location = false, .note = true},
    };
    ScanProgress progress;
    // The same figures are set for every phase, and each row checks them, so their display does
    // not depend on the phase.
    progress.filesScanned = 1'234'567;
    progress.bytesAnalyzed = 5'000'000'000;
    progress.currentPath = SystemPaths::homeDirectory() + "/Projects/kestrel";
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.phase));
        progress.phase = row.phase;
        ScanCoordinatorTestAccess::setProgress(model->scan(), progress);
        QCoreApplication::processEvents();
        EXPECT_EQ(child<QPushButton>(view, "pauseButton")->isVisibleTo(&view), !row.pauseText.isEmpty());
        EXPECT_EQ(child<QPushButton>(view, "cancelButton")->isVisibleTo(&view), !row.pauseText.isEmpty());
        EXPECT_EQ(child<QPushButton>(view, "resumeButton")->isVisibleTo(&view), row.pauseText.isEmpty());
        if (!row.pauseText.isEmpty()) {
            EXPECT_EQ(child<QPushButton>(view, "pauseButton")->text(), row.pauseText);
        }
        EXPECT_EQ(view.findChild<QProgressBar*>()->isVisibleTo(&view), row.bar);
        EXPECT_EQ(child<QWidget>(view, "currentLocation")->isVisibleTo(&view), row.location);
        EXPECT_EQ(child<QLabel>(view, "stoppedNote")->isVisibleTo(&view), row.note);
        EXPECT_EQ(view.values()[0], "1,234,567");
        EXPECT_EQ(view.values()[2], QString::fromStdString(ByteFormatter::string(5'000'000'000)));
    }
    // A current path under home is shown with "~".
    EXPECT_EQ(child<ElidedLabel>(view, "currentPath")->text(), "~/Projects/kestrel");
    // Nothing to resume: the button is off.
    EXPECT_FALSE(child<QPushButton>(view, "resumeButton")->isEnabled());
    ScanCoordinatorTestAccess::setResumableScanID(model->scan(), 3);
    EXPECT_TRUE(child<QPushButton>(view, "resumeButton")->isEnabled());

    progress.phase = Kind::scanning;
    // An empty current path hides the location block, even while scanning.
    progress.currentPath.clear();
    ScanCoordinatorTestAccess::setProgress(model->scan(), progress);
    EXPECT_FALSE(child<QWidget>(view, "currentLocation")->isVisibleTo(&view));

    // Pause does nothing while preparing or finalizing.
    for (Kind phase : {Kind::preparing, Kind::finalizing}) {
        // The phase is set, then pause is clicked, and the phase must stay as it was.
        ScanCoordinatorTestAccess::setPhase(model->scan(), phase);
        child<QPushButton>(view, "pauseButton")->click();
        EXPECT_EQ(model->scan().progress().phase.kind(), phase);
    }
}

TEST_F(ScanProgressViewPanelTest, ARealScanLeavesTheElapsedTimeStanding)
{
    ScanProgressView view(*model);
    view.resize(640, 300);
    view.show();
    model->scan().startScan(false);
    EXPECT_EQ(child<QPushButton>(view, "pauseButton")->text(), "Pause");
    // The scan has finished once the coordinator holds no task and dataVersion has moved past 0.
    ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > 0; }));
    ASSERT_TRUE(model->scan().lastOutcome().has_value());
    // All 30 written files are counted.
    EXPECT_EQ(view.values()[0], "30");
    EXPECT_EQ(view.values()[1], "4");

    // Shown as stopped long after its start: the time it ran, not the time since.
    ScanProgress stopped = model->scan().progress();
    EXPECT_GT(stopped.elapsedSeconds, 0);
    stopped.phase = Kind::cancelled;
    *stopped.startedAt -= 3 * 3600;
    stopped.elapsedSeconds = 83;
    ScanCoordinatorTestAccess::setProgress(model->scan(), stopped);
    EXPECT_EQ(view.values()[3], "1:23");
    // Changing the phase and the time does not disturb the file count.
    EXPECT_EQ(view.values()[0], "30");
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("scan-progress-stopped"));
}

} // namespace
