/*
 * Tests ScanCoordinator, which runs a scan of its roots into a StorageDatabase and publishes the
 * phase, progress, last outcome, resumable scan ID, error message, summary and a data version that
 * moves once per finished data-changed step. The fixture points the standard settings at a
 * temporary folder and builds a tree of 6 folders of 25 files each plus one file in a second root,
 * which is why a full scan counts 151 files. Tests start, pause, cancel and resume scans, then
 * wait on the event loop until the task is gone and the version has moved before reading the
 * state. Some drive the coordinator from outside through ScanCoordinatorTestAccess, a
 * ScriptedFileSystem that parks a read, or a cache file damaged or altered with SQLite. The last
 * two tests check the static helpers that turn settings into roots, worker counts, configurations
 * and volume usage.
 */
#include "app/support/AppTestSupport.h"

#include "app/ScanCoordinator.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "app/support/SettingsFolder.h"
#include "index/SQLiteConnection.h"
#include "index/StorageDatabase.h"
#include "scanning/FileScanner.h"
#include "support/ScriptedFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace {

using Kind = ScanPhase::Kind;

// Each test gets its own settings folder, cache folder, scanned tree and database, so state from
// one test never reaches the next.
class ScanCoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The coordinator is a QObject whose signals and queued work need a core application and
        // its event loop.
        ensureCoreApplication();
        // Settings are redirected before the defaults are registered, so that values such as the
        // concurrency set in startPaused land in the temporary folder and not in the user's
        // settings.
        settingsDir.useForStandard();
        SettingsKey::registerDefaults();
        // 6 folders times 25 files gives 150 files; together with second/notes.md that makes the
        // 151 that completed scans report.
        for (int folder = 0; folder < 6; ++folder)
            for (int file = 0; file < 25; ++file)
                tree.write("root/f" + std::to_string(folder) + "/sub/file" + std::to_string(file) + ".txt", 3000);
        tree.write("second/notes.md", "hello");
        // The file name matters: later tests reopen cacheDir.file("ScanCache.sqlite") directly and
        // expect a damaged cache to be renamed from it.
        database = std::make_shared<StorageDatabase>(cacheDir.file("ScanCache.sqlite"));
    }

    // The roots provider is replaced so that a scan covers only the two temporary roots and never
    // the roots the settings would give; db may be null.
    std::unique_ptr<ScanCoordinator> makeCoordinator(std::shared_ptr<StorageDatabase> db)
    {
        auto coordinator = std::make_unique<ScanCoordinator>(std::move(db));
        coordinator->setRootsProvider([this] { return std::vector<std::string>{tree.file("root"), tree.file("second")}; });
        return coordinator;
    }

    // Starts a scan with one reader and pauses it in its third folder read, so that folders
    // are left whenever it ends.
    static void startPaused(ScanCoordinator& coordinator, ScriptedFileSystem& fileSystem)
    {
        // With a single reader, waitingReaders() == 1 below means the only reader is parked and
        // nothing else can move the scan forward.
        UserDefaults::standard().setValue(SettingsKey::scanConcurrency, 1);
        fileSystem.holdAtRead(3);
        coordinator.setFileSystem(fileSystem);
        coordinator.startScan(false);
        // The scan must be parked in its read before pause is called, or a small tree could be
        // finished before the pause arrives.
        ASSERT_TRUE(fileSystem.waitUntilHeld());
        const bool scanning = waitUntil([&] { return coordinator.progress().phase.kind() == Kind::scanning; });
        if (scanning)
            coordinator.pause();
        // The read is released before the assertion, so a failed wait for the scanning phase does
        // not leave the reader blocked for ever.
        fileSystem.releaseRead();
        ASSERT_TRUE(scanning);
        FileScanner* scanner = ScanCoordinatorTestAccess::scanner(coordinator);
        ASSERT_TRUE(scanner);
        // After the release the reader sees the pause and waits, which shows the scan is paused
        // with folders still left to read.
        ASSERT_TRUE(waitUntil([&] { return scanner->waitingReaders() == 1; }));
    }

    // Runs the event loop until the scan has ended and its data-changed step is done.
    static void waitForEnd(ScanCoordinator& c, int versionBefore)
    {
        // A null task alone is not enough, since the data-changed step runs after the task ends;
        // the version rising past versionBefore marks that step as done.
        ASSERT_TRUE(waitUntil([&] { return c.task() == nullptr && c.dataVersion() > versionBefore; }));
    }

    SettingsFolder settingsDir;
    TempDir cacheDir;
    TempDir tree;
    std::shared_ptr<StorageDatabase> database;
};

TEST_F(ScanCoordinatorTest, CompletedScanGoesThroughThePhasesAndStoresItsEnd)
{
    auto coordinator = makeCoordinator(database);
    std::vector<Kind> phases;
    // Only changes of phase are recorded, so repeated progress reports in one phase appear once.
    QObject::connect(coordinator.get(), &ScanCoordinator::progressChanged, [&] {
        const Kind kind = coordinator->progress().phase.kind();
        if (phases.empty() || phases.back() != kind)
            phases.push_back(kind);
    });

    coordinator->startScan(false);
    ASSERT_NE(coordinator->task(), nullptr);
    // startScan sets the preparing phase and a start time at once, before any work runs in the
    // background.
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::preparing);
    EXPECT_FALSE(coordinator->progress().isResumed);
    EXPECT_TRUE(coordinator->progress().startedAt.has_value());
    waitForEnd(*coordinator, 0);

    ASSERT_GE(phases.size(), 2u);
    EXPECT_EQ(phases.front(), Kind::preparing);
    EXPECT_EQ(phases.back(), Kind::completed);
    // Phases only move forward through the table.
    const std::vector<Kind> order{Kind::preparing, Kind::scanning, Kind::finalizing, Kind::completed};
    // The index only moves forward: for preparing, scanning, completed it stops at 0, 1 and 3; a
    // phase found only before the current index runs it past the end and fails.
    std::size_t at = 0;
    for (Kind kind : phases) {
        while (at < order.size() && order[at] != kind)
            ++at;
        EXPECT_LT(at, order.size()) << "unexpected phase order";
    }

    EXPECT_EQ(coordinator->progress().filesScanned, 151);
    ASSERT_TRUE(coordinator->lastOutcome().has_value());
    EXPECT_EQ(coordinator->lastOutcome()->status, ScanRecord::Status::completed);
    EXPECT_FALSE(coordinator->resumableScanID().has_value());
    EXPECT_FALSE(coordinator->errorMessage().has_value());
    // One scan ended and one data-changed step finished, taking the version from 0 to 1.
    EXPECT_EQ(coordinator->dataVersion(), 1);
    ASSERT_TRUE(coordinator->summary().lastScan.has_value());
    EXPECT_EQ(coordinator->summary().lastScan->status, ScanRecord::Status::completed);
    EXPECT_EQ(coordinator->summary().totals.fileCount, 151);
    EXPECT_TRUE(database->folder(tree.file("root")).has_value());
    EXPECT_TRUE(database->folder(tree.file("second")).has_value());
}

// The first scan's end must not show "never scanned" until the summary's load returns.
TEST_F(ScanCoordinatorTest, AScansEndShowsItsStoredRecordAtOnce)
{
    auto coordinator = makeCoordinator(database);
    std::optional<StorageSummary> atEnd;
    QObject::connect(coordinator.get(), &ScanCoordinator::progressChanged, [&] {
        // The summary is taken at the first completed report, before any later reload could fill
        // it in.
        if (!atEnd && coordinator->progress().phase.kind() == Kind::completed)
            atEnd = coordinator->summary();
    });
    coordinator->startScan(false);
    waitForEnd(*coordinator, 0);

    ASSERT_TRUE(atEnd.has_value());
    ASSERT_TRUE(atEnd->lastScan.has_value());
    EXPECT_EQ(atEnd->lastScan->status, ScanRecord::Status::completed);
    EXPECT_TRUE(atEnd->lastScan->finished.has_value());
    EXPECT_EQ(atEnd->lastScan, coordinator->summary().lastScan);
    EXPECT_EQ(coordinator->summary().totals.fileCount, 151);
}

TEST_F(ScanCoordinatorTest, CancelledScanBecomesResumableAndAResumeCompletesIt)
{
    auto coordinator = makeCoordinator(database);
    coordinator->startScan(false);
    // Cancelling right after the start stops the scan before it can finish this tree.
    coordinator->task()->cancel();
    waitForEnd(*coordinator, 0);

    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::cancelled);
    ASSERT_TRUE(coordinator->lastOutcome().has_value());
    EXPECT_EQ(coordinator->lastOutcome()->status, ScanRecord::Status::cancelled);
    ASSERT_TRUE(coordinator->resumableScanID().has_value());
    const std::int64_t cancelledID = *coordinator->resumableScanID();
    // The scan left resumable is the one the cancelled outcome names.
    EXPECT_EQ(cancelledID, coordinator->lastOutcome()->scanID);

    coordinator->startScan(true);
    EXPECT_TRUE(coordinator->progress().isResumed);
    // Still resumable until the resumed scan ends.
    EXPECT_EQ(coordinator->resumableScanID(), cancelledID);
    waitForEnd(*coordinator, 1);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::completed);
    // A resume continues the cancelled scan's record and does not open a new one.
    EXPECT_EQ(coordinator->lastOutcome()->scanID, cancelledID);
    EXPECT_FALSE(coordinator->resumableScanID().has_value());
    EXPECT_EQ(coordinator->summary().totals.fileCount, 151);
}

TEST_F(ScanCoordinatorTest, AScanThatEndsFailedSaysWhyInItsMessage)
{
    auto coordinator = makeCoordinator(database);
    coordinator->startScan(false);
    ScanOutcome outcome;
    outcome.status = ScanRecord::Status::failed;
    outcome.progress.phase = ScanPhase::failed("The disk that holds the scan cache (/var) is full");
    // The outcome is handed to the coordinator as if the running task had returned it, so the
    // failure message is set here and not read from disk.
    ScanCoordinatorTestAccess::returned(*coordinator, outcome);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::failed);
    // The message is "The scan failed: " followed by the failed phase's own message.
    EXPECT_EQ(coordinator->errorMessage(), "The scan failed: The disk that holds the scan cache (/var) is full");
    EXPECT_FALSE(coordinator->resumableScanID().has_value());
}

// Damage that the opening let through (a large cache is not read whole) and a scan then met:
// the cache is set aside as at opening, and the next scan fills a new, sound one.
TEST_F(ScanCoordinatorTest, ACacheFoundDamagedDuringAScanIsSetAsideAndTheNextScanStartsAfresh)
{
    // The path is kept because the database object is released before the file is damaged.
    const std::string path = database->path();
    {
        auto first = makeCoordinator(database);
        first->startScan(false);
        waitForEnd(*first, 0);
        ASSERT_EQ(first->summary().totals.fileCount, 151);
    }
    // The first coordinator is gone with its block; releasing the test's pointer lets the file be
    // closed before it is written to.
    database.reset();
    {
        SQLiteConnection db(path);
        const std::int64_t pageSize = db.scalarInt("PRAGMA page_size");
        // The root page of the files table is the page that holds its rows.
        const std::int64_t page = db.scalarInt("SELECT rootpage FROM sqlite_schema WHERE name = 'files'");
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1, so page p starts at (p - 1) times the page size; page 3 of
        // a 4096-byte file starts at byte 8192.
        file.seekp((page - 1) * pageSize);
        const std::string zeros(static_cast<std::size_t>(pageSize), '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // A file the scan must store, so that it writes to the damaged table: a folder found
    // unchanged is taken by its digest, without reading its file rows.
    tree.write("root/f0/sub/new.txt", 3000);
    // Opening succeeds here; the damage is only met when the scan writes to the files table.
    database = std::make_shared<StorageDatabase>(path);
    auto coordinator = makeCoordinator(database);
    int replaced = 0;
    // Each replacement of the cache by a new database emits databaseChanged once.
    QObject::connect(coordinator.get(), &ScanCoordinator::databaseChanged, [&] { ++replaced; });

    coordinator->startScan(false);
    ASSERT_TRUE(waitUntil([&] { return replaced == 1 && coordinator->dataVersion() > 0; }));
    ASSERT_NE(coordinator->database(), nullptr);
    // The coordinator now holds a new database, not the damaged one the test still holds.
    EXPECT_NE(coordinator->database(), database);
    ASSERT_TRUE(coordinator->errorMessage().has_value());
    // SQLite error 11 is SQLITE_CORRUPT, the result of reading the zeroed page.
    EXPECT_NE(coordinator->errorMessage()->find("could not be read (SQLite error 11"), std::string::npos)
        << *coordinator->errorMessage();
    EXPECT_NE(coordinator->errorMessage()->find("It was set aside as ScanCache.sqlite.unreadable-"), std::string::npos)
        << *coordinator->errorMessage();
    EXPECT_FALSE(coordinator->resumableScanID().has_value());
    database.reset();   // the damaged cache, now under its new name, closes

    const int version = coordinator->dataVersion();
    coordinator->startScan(false);
    waitForEnd(*coordinator, version);
    EXPECT_EQ(coordinator->lastOutcome()->status, ScanRecord::Status::completed);
    // 152 is the 151 files of the fixture plus new.txt.
    EXPECT_EQ(coordinator->summary().totals.fileCount, 152);
    // The second scan runs on the new cache and does not replace it again.
    EXPECT_EQ(replaced, 1);
    // The new cache lives on at the cache's place, its log companions its own.
    coordinator.reset();
    // Reopening the original path finds the new cache with its 152 files.
    StorageDatabase reopened(path);
    EXPECT_EQ(reopened.totals().fileCount, 152);
}

TEST_F(ScanCoordinatorTest, AReadOnlyCacheShowsItsLastScanAndStartsNoScan)
{
    {
        auto coordinator = makeCoordinator(database);
        coordinator->startScan(false);
        waitForEnd(*coordinator, 0);
    }
    // The writing connection is closed, as for a user who cannot write the cache, before it is
    // opened read-only: whatever of the first coordinator still holds it lets go of it first,
    // since its close removes the log a read-only connection reads through.
    const std::string path = database->path();
    // The weak pointer shows when every owner, including work still queued by the first
    // coordinator, has let go of the writing connection.
    const std::weak_ptr<StorageDatabase> writing = database;
    database.reset();
    ASSERT_TRUE(waitUntil([&] { return finishBackgroundWork() && writing.expired(); }));
    auto readOnly = std::make_shared<StorageDatabase>(path, SQLiteConnection::Access::readOnly);
    auto coordinator = makeCoordinator(readOnly);
    bool loaded = false;
    // loadInitial reads the stored summary in the background and calls back once it is loaded.
    coordinator->loadInitial([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ASSERT_TRUE(coordinator->summary().lastScan.has_value());
    EXPECT_EQ(coordinator->summary().lastScan->status, ScanRecord::Status::completed);
    EXPECT_EQ(coordinator->summary().totals.fileCount, 151);

    coordinator->startScan(false);
    // A read-only cache starts no task; the reason is given in the error message instead.
    EXPECT_EQ(coordinator->task(), nullptr);
    ASSERT_TRUE(coordinator->errorMessage().has_value());
    EXPECT_NE(coordinator->errorMessage()->find("cannot be written"), std::string::npos);
}

TEST_F(ScanCoordinatorTest, ResumeWithNothingResumableIsAFreshScanNotMarkedResumed)
{
    auto coordinator = makeCoordinator(database);
    // Asking for a resume with no resumable scan starts a fresh scan, which is therefore not
    // marked as resumed.
    coordinator->startScan(true);
    EXPECT_FALSE(coordinator->progress().isResumed);
    waitForEnd(*coordinator, 0);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::completed);
    EXPECT_FALSE(coordinator->progress().isResumed);
}

TEST_F(ScanCoordinatorTest, StartPauseAndResumeAreIgnoredAtTheWrongMoment)
{
    auto coordinator = makeCoordinator(database);
    // Pause and resume with no scan running change nothing, and the phase stays idle.
    coordinator->pause();
    coordinator->resume();
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::idle);

    coordinator->startScan(false);
    ScanTask* first = coordinator->task();
    const double startedAt = *coordinator->progress().startedAt;
    coordinator->pause();   // still preparing
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::preparing);
    // A second start during a running scan is ignored: the task and its start time stay the same.
    coordinator->startScan(false);
    EXPECT_EQ(coordinator->task(), first);
    EXPECT_EQ(*coordinator->progress().startedAt, startedAt);

    // A report taken before the scanner saw the pause does not undo it; after
    // resume a stale paused report shows paused until the next one.
    ScanProgress scanning = coordinator->progress();
    scanning.phase = Kind::scanning;
    // A scanning report is injected as if it came from the scanner.
    ScanCoordinatorTestAccess::report(*coordinator, scanning);
    coordinator->pause();
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::paused);
    // A scanning report that arrives after the pause keeps the phase paused.
    ScanCoordinatorTestAccess::report(*coordinator, scanning);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::paused);
    coordinator->resume();
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::scanning);
    ScanProgress stalePaused = scanning;
    stalePaused.phase = Kind::paused;
    // Once resumed, a paused report is shown as it comes, until the next report replaces it.
    ScanCoordinatorTestAccess::report(*coordinator, stalePaused);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::paused);
    // The scan is resumed again so that it can reach its end.
    coordinator->resume();

    waitForEnd(*coordinator, 0);
    const ScanProgress ended = coordinator->progress();
    // Late reports after the end change nothing.
    ScanCoordinatorTestAccess::report(*coordinator, scanning);
    EXPECT_EQ(coordinator->progress(), ended);
}

TEST_F(ScanCoordinatorTest, CancellingWhilePausedEndsTheScanAsResumable)
{
    ScriptedFileSystem fileSystem;
    auto coordinator = makeCoordinator(database);
    ASSERT_NO_FATAL_FAILURE(startPaused(*coordinator, fileSystem));
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::paused);
    // Cancelling a paused scan ends it as cancelled and leaves it resumable, just like cancelling
    // a running one.
    coordinator->task()->cancel();
    waitForEnd(*coordinator, 0);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::cancelled);
    EXPECT_TRUE(coordinator->resumableScanID().has_value());
}

TEST_F(ScanCoordinatorTest, AScanThatCannotRunEndsFailedAndKeepsWhatWasResumable)
{
    // A scan left running by an earlier run is what can be resumed; a cancel of a
    // scan of this small tree could come too late to leave one.
    const std::int64_t leftRunning = database->beginScan({tree.file("root")});
    auto coordinator = makeCoordinator(database);
    bool loaded = false;
    coordinator->loadInitial([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    // loadInitial finds the record left running and offers it for resume.
    ASSERT_EQ(coordinator->resumableScanID(), leftRunning);

    // Another hand takes the scans table away: the scanner cannot open its record.
    SQLiteConnection(cacheDir.file("ScanCache.sqlite")).execute("DROP TABLE scans");
    const int version = coordinator->dataVersion();
    coordinator->startScan(false);
    // With the scans table gone the scan cannot open its record and ends failed.
    waitForEnd(*coordinator, version);
    const ScanPhase phase = coordinator->progress().phase;
    ASSERT_EQ(phase.kind(), Kind::failed);
    EXPECT_FALSE(phase.message().empty());
    EXPECT_EQ(coordinator->errorMessage(), "The scan failed: " + phase.message());
    // The scan left running stays resumable, and no outcome is recorded because the failed scan
    // never had a record.
    EXPECT_EQ(coordinator->resumableScanID(), leftRunning);
    EXPECT_FALSE(coordinator->lastOutcome().has_value());

    // The next start clears the message before anything else happens.
    coordinator->startScan(false);
    // A new start clears the previous error message at once, before any background work.
    EXPECT_FALSE(coordinator->errorMessage().has_value());
    waitForEnd(*coordinator, version + 1);
}

TEST_F(ScanCoordinatorTest, WithoutADatabaseNothingScansButTheDiskIsReadAndTheVersionStillMoves)
{
    // With a null database there is nothing to store to, yet loading, the volume reading and the
    // data version still work.
    auto coordinator = makeCoordinator(nullptr);
    bool loaded = false;
    coordinator->loadInitial([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    EXPECT_TRUE(coordinator->isLoaded());
    EXPECT_TRUE(coordinator->summary().volume.has_value());
    coordinator->startScan(false);
    EXPECT_EQ(coordinator->task(), nullptr);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::idle);
    coordinator->dataChanged();
    coordinator->dataChanged();
    // Each dataChanged call moves the version by one, from 0 to 2, even without a database.
    EXPECT_TRUE(waitUntil([&] { return coordinator->dataVersion() == 2; }));
}

TEST_F(ScanCoordinatorTest, InitialLoadRecoversALeftRunningScanOnceAndKeepsTheApplicationCount)
{
    // beginScan leaves a record in the running state, as a scan would after a crash.
    const std::int64_t leftRunning = database->beginScan({tree.file("root")});
    auto coordinator = makeCoordinator(database);
    // A count set before the load is kept in the loaded summary.
    coordinator->setApplicationCount(57);
    int loadedChanges = 0, resumableChanges = 0, summaryChanges = 0;
    QObject::connect(coordinator.get(), &ScanCoordinator::isLoadedChanged, [&] { ++loadedChanges; });
    QObject::connect(coordinator.get(), &ScanCoordinator::resumableScanIDChanged, [&] { ++resumableChanges; });
    QObject::connect(coordinator.get(), &ScanCoordinator::summaryChanged, [&] { ++summaryChanges; });
    bool done = false;
    coordinator->loadInitial([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(coordinator->isLoaded());
    EXPECT_EQ(coordinator->resumableScanID(), leftRunning);
    ASSERT_TRUE(coordinator->summary().lastScan.has_value());
    // The scan left running is closed as cancelled when loaded, yet it stays resumable.
    EXPECT_EQ(coordinator->summary().lastScan->status, ScanRecord::Status::cancelled);
    EXPECT_EQ(coordinator->summary().applicationCount, 57);

    bool again = false;
    coordinator->loadInitial([&] { again = true; });
    // Once loaded, loadInitial calls back straight away without loading again.
    EXPECT_TRUE(again);   // already loaded: answers at once
    const int summaryChangesAfterLoad = summaryChanges;
    // Setting the same count again emits nothing; only a changed value updates the summary.
    coordinator->setApplicationCount(57);
    EXPECT_EQ(summaryChanges, summaryChangesAfterLoad);
    coordinator->setApplicationCount(58);
    EXPECT_EQ(summaryChanges, summaryChangesAfterLoad + 1);
    // Across both loads the loaded flag and the resumable ID each changed only once.
    EXPECT_EQ(loadedChanges, 1);
    EXPECT_EQ(resumableChanges, 1);
}

TEST_F(ScanCoordinatorTest, AScanStartedDuringTheStartUpLoadIsNotClosedByASecondLoad)
{
    database->beginScan({tree.file("root")});
    auto coordinator = makeCoordinator(database);
    int loads = 0;
    // The second loadInitial comes while the first load and a new scan are both in progress; it
    // must not close the new scan's running record as left over.
    coordinator->loadInitial([&] { ++loads; });
    coordinator->startScan(false);
    coordinator->loadInitial([&] { ++loads; });
    waitForEnd(*coordinator, 0);
    // Both callbacks run, one for each loadInitial call.
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }));
    ASSERT_TRUE(coordinator->lastOutcome().has_value());
    EXPECT_EQ(coordinator->lastOutcome()->status, ScanRecord::Status::completed);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::completed);
}

TEST_F(ScanCoordinatorTest, DestroyingTheCoordinatorDuringAScanClosesTheScanRecord)
{
    // Paused, so that the scan has begun its record and is still running as the coordinator goes.
    ScriptedFileSystem fileSystem;
    {
        auto coordinator = makeCoordinator(database);
        ASSERT_NO_FATAL_FAILURE(startPaused(*coordinator, fileSystem));
        // While paused, the scan's record is still running.
        EXPECT_EQ(database->lastScan().value().status, ScanRecord::Status::running);
    }
    const auto last = database->lastScan();
    ASSERT_TRUE(last.has_value());
    // Destroying the coordinator closes the running record as cancelled.
    EXPECT_EQ(last->status, ScanRecord::Status::cancelled);
    // Nothing queued by the scan thread may reach the destroyed coordinator.
    QCoreApplication::processEvents();
}

TEST_F(ScanCoordinatorTest, RootsAreBuiltOffTheMainThread)
{
    auto coordinator = makeCoordinator(database);
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::optional<std::thread::id> builtOn;
    // The provider blocks until released or until waitLimit passes, like a volume that does not
    // answer.
    coordinator->setRootsProvider([&] {
        std::unique_lock lock(mutex);
        builtOn = std::this_thread::get_id();
        // A volume that does not answer: the window must not wait for it.
        changed.wait_for(lock, waitLimit, [&] { return released; });
        return std::vector<std::string>{tree.file("second")};
    });
    const auto before = std::chrono::steady_clock::now();
    coordinator->startScan(false);
    // startScan must return at once even while the roots are still being built.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::preparing);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return builtOn.has_value();
    }));
    // The roots were built on a thread other than the test's.
    EXPECT_NE(*builtOn, std::this_thread::get_id());
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    waitForEnd(*coordinator, 0);
    EXPECT_EQ(coordinator->progress().phase.kind(), Kind::completed);
    // Only the second root was given, and it holds a single file.
    EXPECT_EQ(coordinator->summary().totals.fileCount, 1);
}

TEST(ScanCoordinatorSettings, RootsFollowTheScopeSettings)
{
    ensureCoreApplication();
    TempDir dir;
    UserDefaults defaults(QString::fromStdString(dir.file("s.ini")));
    // Registered defaults start with system folders and external volumes included and network
    // volumes excluded.
    defaults.registerDefaults({{SettingsKey::includeSystemFolders, true},
                               {SettingsKey::includeExternalVolumes, true},
                               {SettingsKey::includeNetworkVolumes, false}});
    std::vector<bool> networkAsked;
    // The volume lister records the network flag it was given, so each case can check whether
    // volumes were asked for and how.
    auto volumes = [&](bool network) {
        networkAsked.push_back(network);
        VolumeInfo a, b;
        a.path = "/media/a";
        b.path = "/mnt/b";
        return std::vector<VolumeInfo>{a, b};
    };
    // A home outside /home (the administrator's) is scanned beside it; one inside is not repeated.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/root", 1);
    // A home outside /home, here /root, is listed after /home.
    EXPECT_EQ(ScanConfiguration::userRoots(),
              (std::vector<std::string>{"/Applications", "/home", "/root", "/Library", "/opt"}));
    ::setenv("HOME", "/home/ada/", 1);
    // The home is given with a trailing slash; it lies inside /home and is not listed again.
    const std::vector<std::string> user = ScanConfiguration::userRoots();
    ASSERT_EQ(user, (std::vector<std::string>{"/Applications", "/home", "/Library", "/opt"}));
    const std::vector<std::string> system = ScanConfiguration::systemRoots();

    struct Case {
        bool system, external, network;
        std::vector<std::string> expected;
        std::vector<bool> asked;
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Volumes are asked for only when external volumes are included, and the network setting is
    // passed along as the flag.
    const Case cases[] = {
        {.system = false, .external = false, .network = true, .expected = user, .asked = {}},
        {.system = true, .external = false, .network = false, .expected = join({user, system}), .asked = {}},
        {.system = true,
         .external = true,
         .network = false,
         .expected = join({user, system, {"/media/a", "/mnt/b"}}),
         .asked = {false}},
        {.system = false,
         .external = true,
         .network = true,
         .expected = join({user, {"/media/a", "/mnt/b"}}),
         .asked = {true}},
    };
    for (const Case& c : cases) {
        defaults.setValue(SettingsKey::includeSystemFolders, c.system);
        defaults.setValue(SettingsKey::includeExternalVolumes, c.external);
        defaults.setValue(SettingsKey::includeNetworkVolumes, c.network);
        networkAsked.clear();
        EXPECT_EQ(ScanCoordinator::rootsFromSettings(ScanCoordinator::readSettings(defaults), volumes), c.expected);
        EXPECT_EQ(networkAsked, c.asked);
    }
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(ScanCoordinatorSettings, WorkerCountExclusionsAndVolumeUsage)
{
    ensureCoreApplication();
    // Worker counts are held between 1 and 16: 0 and -3 give 1, 40 gives 16, and values in range
    // pass through unchanged.
    const std::pair<long long, int> workers[] = {{0, 1}, {1, 1}, {4, 4}, {16, 16}, {40, 16}, {-3, 1}};
    for (const auto& [setting, expected] : workers)
        EXPECT_EQ(ScanCoordinator::workerCount(setting), expected) << setting;

    TempDir dir;
    UserDefaults defaults(QString::fromStdString(dir.file("s.ini")));
    ScanCoordinator coordinator(nullptr);
    coordinator.setRootsProvider([] { return std::vector<std::string>{"/x"}; });
    // Nothing is registered in these defaults, so no exclusions are read and the concurrency reads
    // as 0 before it is held to 1.
    ScanConfiguration configuration = coordinator.configurationFromSettings(defaults);
    EXPECT_TRUE(configuration.excludedPaths.empty());
    EXPECT_EQ(configuration.maxConcurrency, 1);   // nothing registered: 0 read, clamped
    defaults.setValue(SettingsKey::excludedPaths, QStringList{"/x/cache"});
    defaults.setValue(SettingsKey::scanConcurrency, 6);
    configuration = coordinator.configurationFromSettings(defaults);
    EXPECT_EQ(configuration.excludedPaths, std::vector<std::string>{"/x/cache"});
    EXPECT_EQ(configuration.maxConcurrency, 6);

    auto volume = [](std::int64_t total, std::int64_t important, std::int64_t strict, std::int64_t used) {
        VolumeInfo v;
        v.totalCapacity = total;
        v.availableForImportantUsage = important;
        v.availableStrict = strict;
        v.usedCapacity = used;
        return std::optional<VolumeInfo>(v);
    };
    // A history point holds the disk's size and df's used; the administrator's reserve is in neither.
    using Usage = std::pair<std::int64_t, std::int64_t>;
    // Usage is the total capacity and the used capacity as given; the two available figures play
    // no part, so 1000 and 700 come back.
    EXPECT_EQ(ScanCoordinator::volumeUsage(volume(1000, 300, 200, 700)), (Usage{1000, 700}));
    EXPECT_EQ(ScanCoordinator::volumeUsage(volume(270'000, 80'000, 80'000, 22'000)), (Usage{270'000, 22'000}));
    // A negative used value comes back as 0.
    EXPECT_EQ(ScanCoordinator::volumeUsage(volume(100, 50, 400, -1)), (Usage{100, 0}));
    // With no volume, both values are 0.
    EXPECT_EQ(ScanCoordinator::volumeUsage(std::nullopt), (Usage{0, 0}));
}

} // namespace
