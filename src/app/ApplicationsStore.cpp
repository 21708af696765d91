/*
 * Lists installed applications off the main thread, then measures each one's size, one bundle at a
 * time, on the same background worker. reload queues a listing, whose result is posted back to the
 * main thread, stored in apps_, and used to start a sizing run. A run is a shared SizingRun with
 * its own stop source. Each size is requested only after the previous one was stored, so stopping
 * a run ends the chain. Sizes already known and not cancelled stay in bundleSizes_ across runs.
 * Signature checks use the same worker and post their status back the same way.
 */
#include "app/ApplicationsStore.h"

#include "app/BackgroundWork.h"
#include "app/BackgroundWorker.h"
#include "app/system/ApplicationScanner.h"
#include "app/system/DesktopApplicationScanner.h"
#include "platform/SystemPaths.h"
#include "app/SetIfChanged.h"
#include "scanning/FolderAnalyzer.h"

#include <QPointer>

// State of one sizing pass, shared by the main thread and the worker tasks it queues.
struct ApplicationsStore::SizingRun {
    // A size cut short by a cancelled run is no size: that bundle is sized again.
    struct Pending {
        std::string path;
        // When empty, the bundle is sized by path with the folder sizer.
        std::vector<std::string> packages; // sized by these when there are any
    };
    std::vector<Pending> pending;
    // Index of the next pending entry to request. It is only advanced in sizeNext.
    std::size_t next = 0;
    std::shared_ptr<StorageDatabase> database;
    // Each run has a stop source of its own, so stopping one does not touch a newer run.
    std::stop_source stop;
};

// The default desktop lister reads installed desktop entries with Debian package data. The package
// sizer adds up a package set's bytes and counts the result as existing only when at least one
// file was found.
ApplicationsStore::ApplicationsStore(QObject* parent)
    : ApplicationsStore(
          ApplicationScanner::defaultDirectories(), &FolderAnalyzer::cachedOrCalculatedSize,
          [] {
              const DesktopApplicationScanner scanner{.packages = DebianPackages(),
                                                      .home = SystemPaths::homeDirectory()};
              return scanner.readApplications(DesktopApplicationScanner::installedEntries());
          },
          [](const std::vector<std::string>& packages, std::stop_token stop) {
              const auto size = DebianPackages().size(packages, std::move(stop));
              FolderSizeResult result;
              result.allocatedSize = size.allocatedBytes;
              result.logicalSize = size.logicalBytes;
              result.fileCount = size.fileCount;
              result.exists = size.fileCount > 0;
              result.wasCancelled = size.wasCancelled;
              return result;
          },
          parent)
{
}

// With no desktop lister and no package sizer, only the directories are listed and every bundle is
// sized by path.
ApplicationsStore::ApplicationsStore(std::vector<std::string> directories, Sizer sizer, QObject* parent)
    : ApplicationsStore(std::move(directories), std::move(sizer), {}, {}, parent)
{
}

ApplicationsStore::ApplicationsStore(std::vector<std::string> directories, Sizer sizer, DesktopLister desktop,
                                     PackageSizer packageSizer, QObject* parent)
    : QObject(parent), directories_(std::move(directories)), sizer_(std::move(sizer)), desktop_(std::move(desktop)),
      packageSizer_(std::move(packageSizer)),
      worker_(std::make_unique<BackgroundWorker>(QStringLiteral("Applications")))
{
}

// Stopping the current run lets tasks still queued for it see the stop and return without
// measuring.
ApplicationsStore::~ApplicationsStore()
{
    stopSizing();
}

void ApplicationsStore::stopSizing()
{
    if (sizing_)
        sizing_->stop.request_stop();
}

void ApplicationsStore::reload(std::shared_ptr<StorageDatabase> database, std::function<void()> finished)
{
    // Counts overlapping reloads, so loading stays on until the last listing is in.
    ++listingsRunning_;
    setLoading(true);
    // The listing waits behind the bundle being measured; the run after it sizes what
    // this one did not get to.
    stopSizing();
    // The directories and desktop lister are captured by copy, so later changes do not reach a
    // listing already queued.
    worker_->request([store = QPointer(this), directories = directories_, desktop = desktop_,
                      database = std::move(database), finished = std::move(finished)](std::stop_token) mutable {
        auto apps = ApplicationScanner{.directories = directories}.scanApplications();
        if (desktop) {
            auto more = desktop();
            apps.insert(apps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            // The merged list is sorted again by name.
            ApplicationScanner::sortByName(apps);
        }
        postToMainThread(store, [store, apps = std::move(apps), database = std::move(database),
                                 finished = std::move(finished)]() mutable {
            store->listingFinished(std::move(apps), std::move(database));
            if (finished)
                finished();
        });
    });
}

void ApplicationsStore::listingFinished(std::vector<ApplicationInfo> apps, std::shared_ptr<StorageDatabase> database)
{
    // appsChanged is emitted only when the new list differs.
    setIfChanged(this, apps_, std::move(apps), &ApplicationsStore::appsChanged);
    // Stays set while another reload is still listing.
    --listingsRunning_;
    setLoading(listingsRunning_ > 0);
    setIfChanged(this, loaded_, true, &ApplicationsStore::loadedChanged);
    // Each finished listing starts a new run, and that stops the previous one.
    startSizing(std::move(database));
}

void ApplicationsStore::startSizing(std::shared_ptr<StorageDatabase> database)
{
    stopSizing();
    auto run = std::make_shared<SizingRun>();
    run->database = std::move(database);
    for (const auto& app : apps_) {
        // A bundle is queued when it has no size yet or its last size was cut short. Sizes of
        // bundles that are no longer listed stay in the map.
        const auto known = bundleSizes_.find(app.path);
        if (known == bundleSizes_.end() || known->second.wasCancelled)
            run->pending.push_back(
                {.path = app.path,
                 .packages = app.isSizedByPackage() && packageSizer_ ? app.sizedPackages : std::vector<std::string>()});
    }
    // Counts for this run only. For example, 10 apps with 7 already sized gives total 3.
    sizingProgress_ = {.done = 0, .total = static_cast<int>(run->pending.size())};
    emit sizingProgressChanged();
    sizing_ = run;
    sizeNext(run);
}

void ApplicationsStore::sizeNext(const std::shared_ptr<SizingRun>& run)
{
    // The chain ends when the run is stopped or every queued item has been requested.
    if (run->stop.stop_requested() || run->next >= run->pending.size())
        return;
    const SizingRun::Pending& item = run->pending[run->next++];
    worker_->request([store = QPointer(this), run, item, sizer = sizer_,
                      packageSizer = packageSizer_](std::stop_token) {
        // Checked again on the worker, since the run may have been stopped while this task waited
        // in the queue.
        const std::stop_token stop = run->stop.get_token();
        if (stop.stop_requested())
            return;
        // The database stays alive for the measurement through the run's shared pointer.
        const FolderSizeResult result =
            !item.packages.empty() ? packageSizer(item.packages, stop) : sizer(item.path, run->database.get(), stop);
        postToMainThread(store, [store, run, path = item.path, result] { store->storeSize(run, path, result); });
    });
}

void ApplicationsStore::storeSize(const std::shared_ptr<SizingRun>& run, const std::string& path,
                                  const FolderSizeResult& result)
{
    // A run stopped while this bundle was measured writes nothing.
    if (run->stop.stop_requested())
        return;
    // A cancelled result is not stored, so the next run sizes that bundle again. It still counts
    // toward progress.
    if (!result.wasCancelled) {
        bundleSizes_[path] = result;
        emit bundleSizesChanged();
    }
    sizingProgress_.done += 1;
    emit sizingProgressChanged();
    // The next bundle is requested only now, so each run measures one bundle at a time.
    sizeNext(run);
}

void ApplicationsStore::validateSignature(const ApplicationInfo& app)
{
    // Marked as not checked at once, before the check is queued.
    signatureChecks_[app.path] = CodeSignatureStatus::notChecked();
    emit signatureChecksChanged();
    worker_->request([store = QPointer(this), path = app.path](std::stop_token) {
        auto status = ApplicationScanner::validateSignature(path);
        postToMainThread(store, [store, path, status = std::move(status)] {
            // A reply overwrites whatever is stored for the path, so two checks of one path end
            // with whichever reply arrives last.
            store->signatureChecks_[path] = status;
            emit store->signatureChecksChanged();
        });
    });
}

void ApplicationsStore::setLoading(bool loading)
{
    setIfChanged(this, isLoading_, loading, &ApplicationsStore::isLoadingChanged);
}
