/*
 * Runs file scans and keeps the summary, progress, resumable scan and error message shown by the
 * interface, all changed on the main thread. loadInitial first recovers interrupted scans, once
 * only, then loads the summary. refreshSummary loads the figures and the largest items as two
 * separate loads and tells its waiters when both are in. startScan builds a FileScanner on a
 * ScanTask thread, which posts the scanner's creation, its progress and its outcome back. Replies
 * are matched to the current scanner by address and run number, and any others are dropped. A
 * damaged cache is set aside and reopened fresh, and clearing or replacing it holds back new
 * scans.
 */
#include "app/ScanCoordinator.h"

#include "analysis/StorageAnalyzer.h"
#include "analysis/VolumeService.h"
#include "app/BackgroundWork.h"
#include "app/LatestLoad.h"
#include "app/system/ErrorText.h"
#include "app/SetIfChanged.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "index/SQLiteFailure.h"
#include "index/ScanCacheOpener.h"
#include "index/StorageDatabase.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "platform/FileSystem.h"
#include "scanning/FileScanner.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <mutex>

// Runs recoverInterruptedScans at most once, whichever of the coordinator and its scan tasks calls
// first. The exception is caught inside the once-call, so a failed recovery still counts as done
// and is not retried.
struct ScanCoordinator::Recovery {
    std::once_flag once;

    void run(StorageDatabase& database)
    {
        std::call_once(once, [&] {
            try {
                database.recoverInterruptedScans();
            } catch (...) {
                // An index that cannot be updated here still loads its summary.
            }
        });
    }
};

namespace {

double nowSeconds()
{
    using namespace std::chrono;
    // Wall-clock seconds since 1970, as a double.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The summary's largest items, which come with a load of their own, from `from`.
void takeLargestItems(StorageSummary& into, const StorageSummary& from)
{
    into.largestFile = from.largestFile;
    into.largestFolder = from.largestFolder;
    into.recentLargeFiles = from.recentLargeFiles;
}

std::vector<std::string> toStdStrings(const QStringList& list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Recovery is shared so that scan tasks holding a copy keep it alive and see the same once-flag.
ScanCoordinator::ScanCoordinator(std::shared_ptr<StorageDatabase> database, QObject* parent)
    : QObject(parent), database_(std::move(database)), summaryLoad_(new LatestLoad(this)),
      largestItemsLoad_(new LatestLoad(this)), recovery_(std::make_shared<Recovery>())
{
}

ScanCoordinator::~ScanCoordinator()
{
    // Only a task still held needs stopping; endScan drops it after each scan.
    if (task_) {
        task_->cancel();
        task_.reset();   // joins: the scanner closes its record as cancelled first
    }
}

// The four phases in which a scan is still running; every other kind counts as ended.
bool ScanCoordinator::isActive(const ScanPhase& phase)
{
    using K = ScanPhase::Kind;
    const K kind = phase.kind();
    return kind == K::preparing || kind == K::scanning || kind == K::paused || kind == K::finalizing;
}

void ScanCoordinator::setProgress(ScanProgress progress)
{
    setIfChanged(this, progress_, std::move(progress), &ScanCoordinator::progressChanged);
}

void ScanCoordinator::setSummary(StorageSummary summary)
{
    setIfChanged(this, summary_, std::move(summary), &ScanCoordinator::summaryChanged);
}

void ScanCoordinator::setResumableScanID(std::optional<std::int64_t> id)
{
    setIfChanged(this, resumableScanID_, id, &ScanCoordinator::resumableScanIDChanged);
}

void ScanCoordinator::setErrorMessage(std::optional<std::string> message)
{
    setIfChanged(this, errorMessage_, std::move(message), &ScanCoordinator::errorMessageChanged);
}

void ScanCoordinator::setApplicationCount(std::optional<int> count)
{
    // Changes only the application count inside the summary, emitting summaryChanged when it
    // differs.
    setIfChanged(this, summary_.applicationCount, count, &ScanCoordinator::summaryChanged);
}

void ScanCoordinator::loadInitial(std::function<void()> done)
{
    // Once loaded, done is called at once and nothing is reloaded.
    if (isLoaded_) {
        if (done)
            done();
        return;
    }
    if (!database_) {
        if (done)
            initialLoadWaiters_.push_back(std::move(done));
        if (isLoadingInitial_)
            return;
        isLoadingInitial_ = true;
        // Without a database there is nothing to recover, and the summary holds only the root
        // volume's figures.
        refreshSummary([this] { finishInitialLoad(); });
        return;
    }
    if (done)
        initialLoadWaiters_.push_back(std::move(done));
    // A second caller waits for the load under way instead of recovering again,
    // which would close a scan started in the meantime.
    if (isLoadingInitial_)
        return;
    isLoadingInitial_ = true;
    auto database = database_;
    auto recovery = recovery_;
    // Recovery runs through LatestLoad::once and the refresh is started from its second callback,
    // so the summary is read after the interrupted scans were closed.
    LatestLoad::once(
        this, [database, recovery] { recovery->run(*database); },
        [this] {
            refreshSummary([this] {
                // A last scan recorded as cancelled is offered for resuming by its id.
                if (summary_.lastScan && summary_.lastScan->status == ScanRecord::Status::cancelled)
                    setResumableScanID(summary_.lastScan->id);
                finishInitialLoad();
            });
        });
}

void ScanCoordinator::finishInitialLoad()
{
    isLoadingInitial_ = false;
    setIfChanged(this, isLoaded_, true, &ScanCoordinator::isLoadedChanged);
    // Waiters are moved out before they run. A waiter that calls loadInitial again is answered at
    // once, since isLoaded_ is already set, and is not added to the list being run.
    auto waiters = std::move(initialLoadWaiters_);
    initialLoadWaiters_.clear();
    for (auto& waiter : waiters)
        waiter();
}

void ScanCoordinator::refreshSummary(std::function<void()> done)
{
    if (done)
        summaryWaiters_.push_back(std::move(done));
    auto database = database_;
    // The callers are told once both parts of the newest refresh are in, so that none of
    // them sees an older summary.
    summaryPartsDue_ = 2;
    // A part arriving once the count is already at zero runs the list again, which is empty by
    // then.
    auto partIn = [this] {
        if (--summaryPartsDue_ > 0)
            return;
        auto waiters = std::move(summaryWaiters_);
        summaryWaiters_.clear();
        for (auto& waiter : waiters)
            waiter();
    };
    summaryLoad_->start(
        [database] {
            if (database)
                return StorageAnalyzer::loadFigures(*database, VolumeService::info("/"));
            // Without a cache the disk's own figures still hold.
            StorageSummary volumeOnly;
            volumeOnly.volume = VolumeService::info("/");
            return volumeOnly;
        },
        [this, partIn](StorageSummary loaded) {
            loaded.applicationCount = summary_.applicationCount;
            takeLargestItems(loaded, summary_);
            setSummary(std::move(loaded));
            partIn();
        },
        // The summary shown stays; the callers still go on.
        [partIn](const std::string&) { partIn(); });
    largestItemsLoad_->start(
        [database] {
            StorageSummary items;
            if (database)
                StorageAnalyzer::loadLargestItems(*database, nowSeconds(), items);
            return items;
        },
        [this, partIn](const StorageSummary& items) {
            // Starts from the summary shown, so figures brought in by the other part are kept.
            StorageSummary shown = summary_;
            takeLargestItems(shown, items);
            setSummary(std::move(shown));
            partIn();
        },
        [partIn](const std::string&) { partIn(); });
}

void ScanCoordinator::dataChanged(std::function<void()> done)
{
    // The data version moves only after the summary has been refreshed.
    refreshSummary([this, done = std::move(done)] {
        ++dataVersion_;
        emit dataVersionChanged();
        if (done)
            done();
    });
}

ScanCoordinator::ScanSettings ScanCoordinator::readSettings(const UserDefaults& defaults)
{
    ScanSettings settings;
    settings.includeExternalVolumes = defaults.boolValue(SettingsKey::includeExternalVolumes);
    // The network setting is read only when external volumes are included.
    if (settings.includeExternalVolumes)
        settings.includeNetworkVolumes = defaults.boolValue(SettingsKey::includeNetworkVolumes);
    settings.includeSystemFolders = defaults.boolValue(SettingsKey::includeSystemFolders);
    settings.excludedPaths = toStdStrings(defaults.stringListValue(SettingsKey::excludedPaths));
    // Clamped to between 1 and 16: a setting of 0 gives 1, and 40 gives 16.
    settings.workers = workerCount(defaults.integerValue(SettingsKey::scanConcurrency));
    return settings;
}

std::vector<std::string> ScanCoordinator::rootsFromSettings(
    const ScanSettings& settings, const std::function<std::vector<VolumeInfo>(bool)>& externalVolumes)
{
    // External volumes are asked for first but go last: user roots, then system roots when
    // enabled, then the external volume paths.
    std::vector<std::string> external;
    if (settings.includeExternalVolumes) {
        for (const VolumeInfo& volume : externalVolumes(settings.includeNetworkVolumes))
            external.push_back(volume.path);
    }
    std::vector<std::string> roots = ScanConfiguration::userRoots();
    if (settings.includeSystemFolders) {
        const std::vector<std::string> system = ScanConfiguration::systemRoots();
        roots.insert(roots.end(), system.begin(), system.end());
    }
    roots.insert(roots.end(), external.begin(), external.end());
    return roots;
}

int ScanCoordinator::workerCount(long long setting)
{
    return static_cast<int>(std::clamp<long long>(setting, 1, 16));
}

namespace {

ScanConfiguration configurationFor(const ScanCoordinator::ScanSettings& settings, std::vector<std::string> roots)
{
    ScanConfiguration configuration;
    configuration.roots = std::move(roots);
    configuration.excludedPaths = settings.excludedPaths;
    configuration.maxConcurrency = settings.workers;
    configuration.homeDirectory = SystemPaths::homeDirectory();
    return configuration;
}

std::vector<VolumeInfo> externalVolumes(bool network)
{
    return VolumeService::externalVolumes(network);
}

} // namespace

ScanConfiguration ScanCoordinator::configurationFromSettings(const UserDefaults& defaults) const
{
    const ScanSettings settings = readSettings(defaults);
    // A set rootsProvider_ takes the place of the roots from settings.
    return configurationFor(settings, rootsProvider_ ? rootsProvider_() : rootsFromSettings(settings, externalVolumes));
}

std::pair<std::int64_t, std::int64_t> ScanCoordinator::volumeUsage(const std::optional<VolumeInfo>& volume)
{
    if (!volume)
        return {0, 0};
    // A negative used capacity is reported as 0, and no volume gives {0, 0}.
    return {volume->totalCapacity, std::max<std::int64_t>(0, volume->usedCapacity)};
}

// Damage met by any read or write of the cache: it is set aside and a new cache started the
// way the program opens its cache, off the main thread, so that the next scan starts sound.
bool ScanCoordinator::setAsideIfDamaged()
{
    // True while a replacement is under way, so callers treat the cache as busy.
    if (isReplacingDatabase_)
        return true;
    // Nothing is set aside during a scan or a clear, or unless damage was met for this cache's
    // path.
    if (!database_ || isScanActive() || isClearing_ || !SQLiteFailure::damageMet(database_->path()))
        return false;
    isReplacingDatabase_ = true;
    const std::string folder = Paths::deletingLastComponent(database_->path());
    LatestLoad::once(
        this, [folder] { return ScanCacheOpener::open([folder] { return folder; }, std::time(nullptr)); },
        [this](ScanCacheOpener::Opened opened) {
            isReplacingDatabase_ = false;
            // Tasks that still hold the old database keep it alive through their shared pointer.
            database_ = std::move(opened.database);
            // The scans it described went aside with it.
            lastOutcome_.reset();
            setResumableScanID(std::nullopt);
            setErrorMessage(std::move(opened.problem));
            emit databaseChanged();
            // Reloads the summary from the new cache and advances the data version.
            dataChanged();
        });
    return true;
}

void ScanCoordinator::startScan(bool resume)
{
    // A damaged cache is set aside instead of scanned, and this call starts nothing.
    if (!database_ || isScanActive() || isClearing_ || setAsideIfDamaged())
        return;
    if (database_->isReadOnly()) {
        setErrorMessage("The scan cache " + database_->path() + " cannot be written, so a scan could not be saved.");
        return;
    }

    // Settings are read here on the main thread; the roots are built later on the scan thread.
    const ScanSettings settings = readSettings(UserDefaults::standard());
    RootsProvider roots = rootsProvider_;
    if (!roots)
        roots = [settings] { return rootsFromSettings(settings, externalVolumes); };
    setErrorMessage(std::nullopt);

    // Only a scan that really continues an earlier one counts as resumed.
    const std::optional<std::int64_t> resumeID = resume ? resumableScanID_ : std::nullopt;
    ScanProgress preparing;
    // A resumed scan goes on from the figures and running time it stopped with.
    std::optional<ScanProgress> stoppedAt;
    // Figures carry over only when the outcome held in memory is that very scan. A resume of a
    // scan found cancelled at start-up begins from empty figures, though it is still marked
    // resumed.
    if (resumeID && lastOutcome_ && lastOutcome_->scanID == *resumeID) {
        stoppedAt = lastOutcome_->progress;
        preparing = *stoppedAt;
        preparing.currentPath.clear();
    }
    preparing.phase = ScanPhase::Kind::preparing;
    preparing.startedAt = nowSeconds();
    preparing.isResumed = resumeID.has_value();
    setProgress(std::move(preparing));

    auto database = database_;
    auto recovery = recovery_;
    // The run number lets scannerCreated ignore a scanner from an earlier start.
    const std::uint64_t run = ++scanRuns_;
    QPointer<ScanCoordinator> self(this);
    // Captured by reference, so the file system it names must outlive the task.
    const FileSystem& fileSystem = fileSystem_ ? *fileSystem_ : FileSystem::standard();
    task_ = std::make_unique<ScanTask>([self, run, database, recovery, resumeID, stoppedAt, settings, roots,
                                        &fileSystem](std::stop_token stop) {
        // A scan started before the start-up load got this far must not be closed by it.
        recovery->run(*database);
        // The roots come from the mount table and the volumes, which may be slow to answer:
        // they are built here, never on the main thread.
        std::shared_ptr<FileScanner> scanner;
        try {
            scanner = std::make_shared<FileScanner>(*database, configurationFor(settings, roots()), fileSystem);
            if (stoppedAt)
                scanner->continueFrom(*stoppedAt);
        } catch (...) {
            // Reported with a null scanner, which matches the null scanner_ present before any
            // scannerCreated.
            std::string description = errorText();
            postToMainThread(self, [self, description = std::move(description)]() mutable {
                self->scanFailed(nullptr, std::move(description));
            });
            return;
        }
        postToMainThread(self, [self, run, scanner] { self->scannerCreated(run, scanner); });
        // Later calls are matched against scanner_ by this address.
        const FileScanner* identity = scanner.get();
        // Each report is posted as a copy, and apply drops any that come from another scanner.
        auto progress = [self, scanner](const ScanProgress& report) {
            postToMainThread(self, [self, scanner, report] { self->apply(report, scanner.get()); });
        };
        // Volume figures are read on the scan thread whenever the scanner asks for them.
        auto volumeUsage = [] {
            const auto [total, used] = ScanCoordinator::volumeUsage(VolumeService::info("/"));
            return FileScanner::VolumeUsage{.total = total, .used = used};
        };
        try {
            ScanOutcome outcome = scanner->scan(resumeID, volumeUsage, progress, stop);
            postToMainThread(self, [self, identity, outcome = std::move(outcome)]() mutable {
                self->scanReturned(identity, std::move(outcome));
            });
        } catch (...) {
            std::string description = errorText();
            postToMainThread(self, [self, identity, description = std::move(description)]() mutable {
                self->scanFailed(identity, std::move(description));
            });
        }
    });
}

void ScanCoordinator::scannerCreated(std::uint64_t run, std::shared_ptr<FileScanner> scanner)
{
    // Posted before any report of the scanner, so it is in place when they arrive.
    if (run != scanRuns_ || !task_)
        return;
    scanner_ = std::move(scanner);
}

bool ScanCoordinator::clearCache(std::function<void(std::optional<std::string>)> done)
{
    // Refused with false while scanning or clearing; true means done will be called.
    if (isScanActive() || isClearing_)
        return false;
    setIfChanged(this, isClearing_, true, &ScanCoordinator::isClearingChanged);
    auto finish = [this, done = std::move(done)](std::optional<std::string> failure) {
        auto end = [this, done, failure] {
            setIfChanged(this, isClearing_, false, &ScanCoordinator::isClearingChanged);
            if (done)
                done(failure);
        };
        // On failure nothing else changes; only the clearing flag is lowered.
        if (failure) {
            end();
            return;
        }
        // The scans these described are gone from the index.
        lastOutcome_.reset();
        setProgress(ScanProgress{});
        setResumableScanID(std::nullopt);
        setErrorMessage(std::nullopt);
        // isClearing stays set until the refresh after the clear has finished.
        dataChanged(std::move(end));
    };
    if (!database_) {
        // Without a database, the clear ends at once through finish with this message, and the
        // call still returns true.
        finish("The scan cache could not be opened when the program started, so there is nothing to clear.");
        return true;
    }
    auto database = database_;
    LatestLoad::once(
        this,
        [database]() -> std::optional<std::string> {
            try {
                database->clearAll();
                return std::nullopt;
            } catch (...) {
                // A throw from clearAll becomes the failure text passed to finish.
                return errorText();
            }
        },
        std::move(finish));
    return true;
}

void ScanCoordinator::apply(ScanProgress report, const FileScanner* from)
{
    // Reports arriving before scannerCreated, or from a scanner no longer current, are dropped.
    if (!scanner_ || scanner_.get() != from)
        return;
    // The end shows once the scan has returned, with its record (scanReturned).
    if (!isActive(report.phase))
        return;
    using K = ScanPhase::Kind;
    // A pause set on the main thread holds against scanning reports already in flight, so the
    // phase shown does not jump back to scanning.
    if (progress_.phase.kind() == K::paused && report.phase.kind() == K::scanning)
        report.phase = K::paused;
    setProgress(std::move(report));
}

void ScanCoordinator::scanReturned(const FileScanner* from, ScanOutcome outcome)
{
    // Only the return of the current scanner counts.
    if (scanner_.get() != from)
        return;
    ScanProgress finalProgress = outcome.progress;
    const bool cancelled = outcome.status == ScanRecord::Status::cancelled;
    // A scan that could not save what it found ends failed with the reason as its words.
    if (outcome.status == ScanRecord::Status::failed)
        setErrorMessage("The scan failed: " + finalProgress.phase.message());
    const std::int64_t scanID = outcome.scanID;
    // The scan's record as its finish stored it shows with its end; the figures follow with
    // the summary's load.
    if (outcome.record) {
        // The scan's own record is put into the shown summary at once, ahead of the reload.
        StorageSummary ended = summary_;
        ended.lastScan = outcome.record;
        setSummary(std::move(ended));
    }
    lastOutcome_ = std::move(outcome);
    setProgress(std::move(finalProgress));
    // Only a cancelled scan can be resumed, by its id.
    setResumableScanID(cancelled ? std::optional<std::int64_t>(scanID) : std::nullopt);
    // setAsideIfDamaged returns false while isScanActive() holds, so the scan is ended first.
    endScan();
    // When a replacement starts, its own dataChanged refreshes the summary; otherwise it is
    // refreshed here.
    if (!setAsideIfDamaged())
        dataChanged();
}

void ScanCoordinator::scanFailed(const FileScanner* from, std::string description)
{
    if (scanner_.get() != from)
        return;
    // The last figures shown are kept; only the phase changes.
    ScanProgress failed = progress_;
    failed.phase = ScanPhase::failed(description);
    setProgress(std::move(failed));
    setErrorMessage("The scan failed: " + description);
    endScan();
    if (!setAsideIfDamaged())
        dataChanged();
}

void ScanCoordinator::endScan()
{
    // Clearing scanner_ first makes any report still queued for it be dropped.
    scanner_.reset();
    // The thread has posted its last call; joining it here is immediate.
    task_.reset();
}

void ScanCoordinator::pause()
{
    // Only a running scan pauses. The phase shown changes before the scanner is told.
    if (!scanner_ || progress_.phase.kind() != ScanPhase::Kind::scanning)
        return;
    ScanProgress paused = progress_;
    paused.phase = ScanPhase::Kind::paused;
    setProgress(std::move(paused));
    scanner_->pause();
}

void ScanCoordinator::resume()
{
    // Only a paused scan resumes, the shown phase changing first.
    if (!scanner_ || progress_.phase.kind() != ScanPhase::Kind::paused)
        return;
    ScanProgress scanning = progress_;
    scanning.phase = ScanPhase::Kind::scanning;
    setProgress(std::move(scanning));
    scanner_->resume();
}

void ScanCoordinator::pauseOrContinue()
{
    if (progress_.phase.kind() == ScanPhase::Kind::paused)
        resume();
    else
        pause();
}

void ScanCoordinator::cancel()
{
    // Only asks the task to stop. The state shown changes when the scan's return is posted back.
    if (task_)
        task_->cancel();
}
