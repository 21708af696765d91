/*
 * Tests ScanRequiredView, the screen shown without scan data, with a title, a message and a "Scan
 * Computer" button. The fixture, built on RecordingModel, writes twenty 2048-byte files into a
 * temporary tree and points the scan's roots at it. The tests set scan phases through
 * ScanCoordinatorTestAccess and check that the button is on only when no scan is under way and a
 * scan cache exists, and that pressing it runs a fresh scan over the tree to completion.
 * Screenshots are saved of the plain and paused states.
 */
#include "ui/components/ScanRequiredView.h"

#include "ui/support/UiTestSupport.h"

#include "app/support/RecordingModel.h"

#include "app/AppModel.h"
#include "app/ScanCoordinator.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "index/StorageDatabase.h"
#include "support/TempDir.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Kind = ScanPhase::Kind;

const QString title = QStringLiteral("No scan data yet");
const QString message =
    QStringLiteral("Scan your computer to see what's using space. Scanning is read-only and runs on this computer only.");

class ScanRequiredViewTest : public ::testing::Test, protected RecordingModel {
protected:
    void SetUp() override
    {
        // The completed scan in the button test must count exactly these 20 files.
        for (int file = 0; file < 20; ++file)
            tree.write("disk/folder/file" + std::to_string(file) + ".bin", 2048);
        // Scans in these tests read only the small tree, never the real disk.
        model->scan().setRootsProvider([this] { return std::vector<std::string>{tree.file("disk")}; });
    }

    // Looks the button up by object name on each call; a view without one yields null.
    static QPushButton* button(ScanRequiredView& view) { return view.findChild<QPushButton*>("scanButton"); }

    TempDir tree;
};

TEST_F(ScanRequiredViewTest, ShowsTheScreensTextsAndOffersScanningOnlyWhenNoScanIsUnderWay)
{
    ScanRequiredView view(*model, title, message);
    EXPECT_EQ(view.title(), title);
    EXPECT_EQ(view.description(), message);
    ASSERT_NE(button(view), nullptr);
    EXPECT_EQ(button(view)->text(), "Scan Computer");
    EXPECT_TRUE(button(view)->isEnabled());

    struct Step {
        ScanPhase phase;
        bool enabled;
    };
    // In the order a scan goes through them: the button follows each change by itself.
    const Step steps[] = {
        {.phase = Kind::preparing, .enabled = false},
        {.phase = Kind::scanning, .enabled = false},
        {.phase = Kind::paused, .enabled = false},
        {.phase = Kind::cancelled, .enabled = true},
        {.phase = Kind::scanning, .enabled = false},
        {.phase = Kind::finalizing, .enabled = false},
        {.phase = Kind::completed, .enabled = true},
        {.phase = Kind::paused, .enabled = false},
        {.phase = ScanPhase::failed("The scan failed: disk I/O error"), .enabled = true},
        {.phase = Kind::idle, .enabled = true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.phase.kind()));
        // The phase is set on the coordinator directly, with no call on the view in between.
        ScanCoordinatorTestAccess::setPhase(model->scan(), step.phase);
        EXPECT_EQ(button(view)->isEnabled(), step.enabled);
    }
}

TEST_F(ScanRequiredViewTest, PressingScanStartsAFreshScanEvenWhenOneCouldBeResumed)
{
    ScanRequiredView view(*model, title, message);
    // A scan could be resumed, yet the button must start a new one, so isResumed stays false.
    ScanCoordinatorTestAccess::setResumableScanID(model->scan(), 7);

    button(view)->click();
    EXPECT_EQ(model->scan().progress().phase.kind(), Kind::preparing);
    EXPECT_FALSE(model->scan().progress().isResumed);
    EXPECT_NE(model->scan().task(), nullptr);
    EXPECT_FALSE(button(view)->isEnabled());
    // A second press while the scan runs changes nothing.
    button(view)->click();

    // Done means the task is gone and dataVersion has gone above 0; the test stops if that never
    // happens.
    ASSERT_TRUE(waitUntil([&] { return model->scan().task() == nullptr && model->scan().dataVersion() > 0; }));
    EXPECT_EQ(model->scan().progress().phase.kind(), Kind::completed);
    EXPECT_TRUE(button(view)->isEnabled());
    EXPECT_EQ(database->totals().fileCount, 20);
}

TEST_F(ScanRequiredViewTest, WithoutAScanCacheTheButtonStaysOff)
{
    // The cache's folder is a plain file, so no cache can be opened.
    home.write(".local/share/Kestrelmoor", "not a folder");
    // The cache path is blocked, so this model has no database.
    AppModel uncached(nullptr, emptyApplicationsStore(settings.path()));
    ASSERT_EQ(uncached.database(), nullptr);
    ScanRequiredView view(uncached, title, message);
    // With no database, every phase leaves the button off, and the click below starts no task.
    for (Kind kind : {Kind::idle, Kind::scanning, Kind::paused, Kind::cancelled, Kind::completed}) {
        ScanCoordinatorTestAccess::setPhase(uncached.scan(), kind);
        EXPECT_FALSE(button(view)->isEnabled()) << static_cast<int>(kind);
    }
    button(view)->click();
    EXPECT_EQ(uncached.scan().task(), nullptr);
}

TEST_F(ScanRequiredViewTest, Screenshots)
{
    ScanRequiredView view(*model, title, message);
    view.resize(640, 420);
    view.show();
    QCoreApplication::processEvents();
    saveScreenshot(view, QStringLiteral("scan-required"));

    // With the phase paused, the second view shows its button off; its message is empty.
    ScanCoordinatorTestAccess::setPhase(model->scan(), Kind::paused);
    ScanRequiredView empty(*model, QStringLiteral("No duplicates found"), QString());
    empty.resize(640, 420);
    empty.show();
    QCoreApplication::processEvents();
    saveScreenshot(empty, QStringLiteral("scan-required-while-scanning"));
}

} // namespace
