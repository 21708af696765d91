/*
 * Runs a duplicate-file search over the scan index on a background load and shows the result as
 * groups of identical files. In each group the user can tick copies to move to the Trash, and at
 * least one copy must stay unticked. start turns the minimum size and the app-data toggle into
 * options, and runs search_ and protectedCopies off the UI thread. finish then stores groups_ and
 * protected_, trims selected_ to the new groups, and passes everything through showGroups to the
 * list model. refresh chooses which page of content_ is shown. When the scan data changes,
 * pruneGone checks the listed paths on a second load and removes files that are gone. The list
 * model checks each tick through tickRefusal against the live selected_ and protected_.
 */
#include "ui/screens/files/DuplicateView.h"

#include "analysis/ByteFormatter.h"
#include "analysis/CancellationError.h"
#include "analysis/DuplicateScanner.h"
#include "analysis/FileItemPath.h"
#include "analysis/HomeAbbreviation.h"
#include "app/AppModel.h"
#include "app/LatestLoad.h"
#include "app/QtText.h"
#include "app/ScanCoordinator.h"
#include "index/StorageDatabase.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "scanning/FinderActions.h"
#include "scanning/SecurityUtils.h"
#include "ui/components/ScreenParts.h"
#include "ui/components/EmptyStateView.h"
#include "ui/components/ScanRequiredView.h"
#include "ui/components/TextStyle.h"
#include "ui/components/FileContextMenu.h"
#include "ui/screens/files/DuplicateListModel.h"
#include "ui/screens/files/DuplicateRowDelegate.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <limits>

namespace {

// Shared by the not-yet-run and the finished-with-nothing outcomes, so both explain how files are
// compared.
const QString emptyDescription = QStringLiteral(
    "Files are compared by size, then file type, then a partial hash, and only then a full SHA-256 hash. "
    "Nothing is ever deleted automatically.");

QString bytes(std::int64_t count)
{
    return qstr(ByteFormatter::string(count));
}

// The copies that could be removed while one is kept: a group of 3 gives 2. The clamp turns an
// empty group into 0 rather than -1.
std::int64_t copiesBeyondOne(const DuplicateGroup& group)
{
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(group.files.size()) - 1);
}

// Up to 15 significant digits with no padding, so 2.5 shows as "2.5" rather than "2.500000". It
// uses the current locale's decimal mark, which the size field's parser tries first.
QString megabytesText(double megabytes)
{
    return QLocale().toString(megabytes, 'g', 15);
}

} // namespace

// Decimal megabytes become bytes, truncated toward zero, with a floor of 0.001 MB (1,000 bytes).
// For example, 2.5 gives 2,500,000, and a negative value gives 1,000.
std::int64_t DuplicateView::minimumSizeBytes(double megabytes)
{
    // Written so that NaN takes the floor too.
    if (!(megabytes >= 0.001))
        megabytes = 0.001;
    const double bytes = megabytes * 1'000'000.0;
    // 2^63: the first double beyond every 64-bit signed value.
    if (bytes >= 9'223'372'036'854'775'808.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

// Starts from the default exclusion list. Only when app data is included are those folders removed
// from it, and std::erase removes every equal entry.
DuplicateScanOptions DuplicateView::searchOptions(double megabytes, bool includeLibrary, const std::string& home)
{
    DuplicateScanOptions options;
    options.minimumSize = minimumSizeBytes(megabytes);
    if (includeLibrary)
        for (const std::string& folder : DuplicateScanOptions::appDataFolders(home))
            std::erase(options.excluded, folder);
    return options;
}

// Adds size × (copies − 1) for each group. For example, 3 copies of 10 bytes plus 2 copies of 100
// bytes gives 20 + 100 = 120.
std::int64_t DuplicateView::totalSavings(const std::vector<DuplicateGroup>& groups)
{
    std::int64_t total = 0;
    for (const DuplicateGroup& group : groups)
        total += group.size * copiesBeyondOne(group);
    return total;
}

// Maps the path of every listed file that SecurityUtils marks as protected to the reason it gives.
// emplace keeps the first reason if a path is listed twice. This runs on the search's worker, so
// the list opens with the verdicts already known.
std::map<std::string, std::string> DuplicateView::protectedCopies(const std::vector<DuplicateGroup>& groups,
                                                                  const std::string& home,
                                                                  const std::vector<std::string>& ownPaths)
{
    std::map<std::string, std::string> guarded;
    for (const DuplicateGroup& group : groups) {
        for (const FileItem& file : group.files) {
            std::string path = pathOf(file);
            if (const PathSafety verdict = SecurityUtils::evaluate(path, home, ownPaths, false); verdict.isProtected())
                guarded.emplace(std::move(path), verdict.reason());
        }
    }
    return guarded;
}

// An empty result means the tick may be placed; otherwise the text is the reason shown to the
// user. A file already ticked is never refused, so unticking always works. A protected path's
// reason takes precedence over the last-copy rule.
QString DuplicateView::tickRefusal(const FileItem& file, const DuplicateGroup& group,
                                   const std::set<std::string>& selected,
                                   const std::map<std::string, std::string>& protectedPaths)
{
    const std::string path = pathOf(file);
    if (selected.contains(path))
        return {};
    if (const auto guarded = protectedPaths.find(path); guarded != protectedPaths.end())
        return qstr(guarded->second);
    const auto ticked = std::count_if(group.files.begin(), group.files.end(),
                                      [&](const FileItem& copy) { return selected.contains(pathOf(copy)); });
    // This tick would leave nothing unticked. With 3 copies and 2 already ticked, 2 + 1 >= 3
    // refuses it; with 1 ticked, 1 + 1 < 3 allows it.
    if (ticked + 1 >= static_cast<std::ptrdiff_t>(group.files.size()))
        return QString::fromUtf8(lastCopyText);
    return {};
}

// Groups with no ticks are skipped. So are groups ticked throughout, which holds the keep-one rule
// again at the moment of removal. Each remaining ticked copy becomes one candidate.
std::vector<TrashCandidate> DuplicateView::trashCandidates(const std::vector<DuplicateGroup>& groups,
                                                           const std::set<std::string>& selected)
{
    std::vector<TrashCandidate> candidates;
    for (const DuplicateGroup& group : groups) {
        std::vector<const FileItem*> taken;
        for (const FileItem& file : group.files) {
            if (selected.contains(pathOf(file)))
                taken.push_back(&file);
        }
        if (taken.empty() || taken.size() >= group.files.size())
            continue;
        for (const FileItem* file : taken) {
            const std::string path = pathOf(*file);
            // The size the screen shows for every copy, so that the confirmation's lines and total agree with it.
            candidates.push_back({.path = path,
                                  .name = Paths::lastComponent(path),
                                  .size = group.size,
                                  .note = duplicateNote(group.files.size() - 1)});
        }
    }
    return candidates;
}

// Rebuilds each group without the vanished paths, keeping its hash and size. A group left with
// fewer than two copies is no longer a duplicate and is dropped.
std::vector<DuplicateGroup> DuplicateView::withoutGone(const std::vector<DuplicateGroup>& groups,
                                                       const std::set<std::string>& gone)
{
    std::vector<DuplicateGroup> kept;
    for (const DuplicateGroup& group : groups) {
        DuplicateGroup remaining{.hash = group.hash, .size = group.size, .files = {}};
        std::copy_if(group.files.begin(), group.files.end(), std::back_inserter(remaining.files),
                     [&](const FileItem& file) { return !gone.contains(pathOf(file)); });
        if (remaining.files.size() >= 2)
            kept.push_back(std::move(remaining));
    }
    return kept;
}

// Keeps only ticks on paths still listed in some group, so ticks on files that have vanished or
// were never found disappear.
std::set<std::string> DuplicateView::prunedSelection(const std::vector<DuplicateGroup>& groups,
                                                     const std::set<std::string>& selected)
{
    std::set<std::string> kept;
    for (const DuplicateGroup& group : groups) {
        std::vector<std::string> ticked;
        for (const FileItem& file : group.files) {
            if (selected.contains(pathOf(file)))
                ticked.push_back(pathOf(file));
        }
        // A group ticked throughout would lose its last copy: it starts over unticked.
        if (ticked.size() < group.files.size())
            kept.insert(ticked.begin(), ticked.end());
    }
    return kept;
}

QString DuplicateView::summaryText(std::size_t groupCount)
{
    return QString::number(groupCount) + (groupCount == 1 ? QStringLiteral(" duplicate group") : QStringLiteral(" duplicate groups"));
}

QString DuplicateView::groupHeading(const DuplicateGroup& group)
{
    return QString::number(group.files.size()) + QStringLiteral(" copies \u00b7 ") + bytes(group.size) +
           QStringLiteral(" each");
}

// For example, 3 copies of 1,000 bytes show a total of 3,000 bytes and savings of 2,000 bytes,
// before formatting.
QString DuplicateView::groupTotals(const DuplicateGroup& group)
{
    return QStringLiteral("Total: ") + bytes(group.size * static_cast<std::int64_t>(group.files.size())) +
           QStringLiteral(" \u00b7 Potential savings: ") + bytes(group.size * copiesBeyondOne(group));
}

// 1 gives "Duplicate of 1 other copy"; 2 gives "Duplicate of 2 other copies".
std::string DuplicateView::duplicateNote(std::size_t otherCopies)
{
    return "Duplicate of " + std::to_string(otherCopies) + " other cop" + (otherCopies == 1 ? "y" : "ies");
}

QString DuplicateView::trashButtonTitle(std::size_t selectedCount)
{
    return QStringLiteral("Move ") + QString::number(selectedCount) + QStringLiteral(" Selected to Trash\u2026");
}

// The failure message is used only for the failed outcome. The final empty return covers a value
// outside the enum.
DuplicateView::EmptyText DuplicateView::emptyText(Outcome outcome, const std::string& failure)
{
    switch (outcome) {
    case Outcome::notRun:
        return {.title = QStringLiteral("Find duplicate files"), .description = emptyDescription};
    case Outcome::finished:
        return {.title = QStringLiteral("No duplicates found"), .description = emptyDescription};
    case Outcome::stopped:
        return {.title = QStringLiteral("The search did not finish"),
                .description = QStringLiteral("The duplicate search was stopped before it finished.")};
    case Outcome::failed:
        return {.title = QStringLiteral("The search did not finish"),
                .description = QStringLiteral("The duplicate search failed: ") + qstr(failure)};
    }
    return {};
}

// Two separate loads let the existence check run and be cancelled without touching a search in
// progress. home_ and ownPaths_ are read once and reused by every protection check.
DuplicateView::DuplicateView(AppModel& model, QWidget* parent, Search search)
    : QWidget(parent), model_(model), search_(std::move(search)), home_(SystemPaths::homeDirectory()),
      ownPaths_(SecurityUtils::appOwnedPaths()), load_(new LatestLoad(this)), existence_(new LatestLoad(this))
{
    // When no search is injected, the default runs DuplicateScanner on the given database with the
    // chosen options.
    if (!search_)
        search_ = [](StorageDatabase& database, const DuplicateScanOptions& options, const Progress& progress,
                     std::stop_token stop) {
            DuplicateScanner scanner(database);
            scanner.options = options;
            return scanner.findDuplicates(progress, std::move(stop));
        };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title = makeScreenTitle(QStringLiteral("Duplicates"), this);
    title->setContentsMargins(20, 12, 12, 6);
    layout->addWidget(title);
    layout->addWidget(buildOptionsBar());
    layout->addWidget(divider(this));

    // The stack holds the scan-required page, the empty page and the results. refresh switches
    // pages by widget, not by index.
    content_ = new QStackedWidget(this);
    scanRequired_ = new ScanRequiredView(
        model_, QStringLiteral("No scan data yet"),
        QStringLiteral("Duplicate detection uses the scan index to compare sizes first, so only likely duplicates "
                       "are ever read."),
        content_);
    empty_ = new EmptyStateView(QStringLiteral("square.on.square"), QString(), QString(), content_);
    empty_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content_->addWidget(scanRequired_);
    content_->addWidget(empty_);
    content_->addWidget(buildResults());
    layout->addWidget(content_, 1);

    // busyChanged swaps the Stop and Find buttons, summaryChanged reacts to new scan totals, and a
    // new data version triggers the existence check.
    connect(load_, &LatestLoad::busyChanged, this, &DuplicateView::refresh);
    connect(&model_.scan(), &ScanCoordinator::summaryChanged, this, &DuplicateView::refresh);
    connect(&model_.scan(), &ScanCoordinator::dataVersionChanged, this, &DuplicateView::pruneGone);
    // showGroups comes first, so the model is filled and the trash button has its title before
    // refresh picks a page.
    showGroups();
    refresh();
}

DuplicateView::~DuplicateView()
{
    // Leaving the screen stops the search at its next check; its answer goes nowhere.
    load_->cancel();
    existence_->cancel();
    // A focused field reports editingFinished while the base class deletes it, after this object's members.
    sizeField_->disconnect(this);
}

// Builds and stores the controls that refresh reads later, so this must run before the first
// refresh.
QWidget* DuplicateView::buildOptionsBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    auto* label = new QLabel(QStringLiteral("Minimum size"), bar);
    sizeField_ = new QLineEdit(megabytesText(minimumSizeMB_), bar);
    sizeField_->setObjectName(QStringLiteral("minimumSizeField"));
    sizeField_->setPlaceholderText(QStringLiteral("MB"));
    sizeField_->setFixedWidth(60);
    label->setBuddy(sizeField_);
    // The value is parsed in the user's locale first, then in the C locale, so "2.5" is also
    // accepted where the locale uses a comma. Text that neither accepts is replaced by the last
    // valid value.
    connect(sizeField_, &QLineEdit::editingFinished, this, [this] {
        const QString text = sizeField_->text().trimmed();
        bool ok = false;
        double value = QLocale().toDouble(text, &ok);
        if (!ok)
            value = QLocale::c().toDouble(text, &ok);
        if (ok)
            setMinimumSizeMB(value);
        else
            sizeField_->setText(megabytesText(minimumSizeMB_));
    });
    auto* unit = new QLabel(QStringLiteral("MB"), bar);
    libraryToggle_ = new QCheckBox(QStringLiteral("Include app data"), bar);
    libraryToggle_->setObjectName(QStringLiteral("libraryToggle"));
    // The tooltip names each app-data folder except the home Library folder itself, abbreviated
    // relative to home.
    QStringList appData;
    for (const std::string& folder : DuplicateScanOptions::appDataFolders(home_))
        if (folder != home_ + "/Library")
            appData << qstr(abbreviatingHome(folder, home_));
    libraryToggle_->setToolTip(QStringLiteral("Also search %1. App data often contains intentional copies. Leave off "
                                              "unless you know what you're looking for.")
                                   .arg(appData.join(QStringLiteral(", "))));
    connect(libraryToggle_, &QCheckBox::toggled, this, &DuplicateView::setIncludeLibrary);

    progressBar_ = new QProgressBar(bar);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setFixedWidth(140);
    progressBar_->setTextVisible(false);
    stage_ = new QLabel(bar);
    stage_->setObjectName(QStringLiteral("stageLabel"));
    applyTextStyle(stage_, TextStyle::caption);
    applyTextColor(stage_, textColor(TextEmphasis::secondary));
    stop_ = new QPushButton(QStringLiteral("Stop"), bar);
    stop_->setObjectName(QStringLiteral("stopButton"));
    connect(stop_, &QPushButton::clicked, this, &DuplicateView::stop);
    find_ = new QPushButton(QStringLiteral("Find Duplicates"), bar);
    find_->setObjectName(QStringLiteral("findButton"));
    find_->setDefault(true);
    connect(find_, &QPushButton::clicked, this, &DuplicateView::start);

    row->addWidget(label);
    row->addWidget(sizeField_);
    row->addWidget(unit);
    row->addWidget(libraryToggle_);
    row->addStretch(1);
    row->addWidget(progressBar_);
    row->addWidget(stage_);
    row->addWidget(stop_);
    row->addWidget(find_);
    return bar;
}

// The model's refusal callback reads protected_ on each call, so it always sees the verdicts from
// the latest finish.
QWidget* DuplicateView::buildResults()
{
    results_ = new QWidget(content_);
    results_->setObjectName(QStringLiteral("results"));
    auto* column = new QVBoxLayout(results_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    listModel_ = new DuplicateListModel(
        home_,
        [this](const FileItem& file, const DuplicateGroup& group, const std::set<std::string>& selected) {
            return tickRefusal(file, group, selected, protected_);
        },
        results_);
    list_ = new QListView(results_);
    list_->setObjectName(QStringLiteral("duplicateList"));
    list_->setModel(listModel_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* delegate = new DuplicateRowDelegate(list_);
    list_->setItemDelegate(delegate);
    // A tick click toggles the row's path. setSelected still decides whether ticking is allowed.
    connect(delegate, &DuplicateRowDelegate::tickClicked, this, [this](const QModelIndex& index) {
        const std::string path = stdstr(index.data(DuplicateListModel::pathRole).toString());
        setSelected(path, !selected_.contains(path));
    });
    // A double-click reveals the row's file; rows that map to no file are ignored.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const FileItem* file = listModel_->file(index.row()))
            FinderActions::reveal({pathOf(*file)}, model_.desktop());
    });
    connect(list_, &QListView::customContextMenuRequested, this, &DuplicateView::showContextMenu);

    auto* footer = new QWidget(results_);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 8, 16, 8);
    auto* hint = new QLabel(QStringLiteral("Select copies to remove. At least one copy in every group is always kept."),
                            footer);
    // A narrow window wraps the hint rather than cutting the button off.
    hint->setWordWrap(true);
    // An Ignored horizontal policy lets the hint shrink below its text width while the fixed-size
    // button keeps its own width.
    hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(hint, TextStyle::caption);
    applyTextColor(hint, textColor(TextEmphasis::secondary));
    trash_ = new QPushButton(trashButtonTitle(0), footer);
    trash_->setObjectName(QStringLiteral("trashSelectedButton"));
    connect(trash_, &QPushButton::clicked, this, &DuplicateView::trashSelected);
    trash_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    footerRow->addWidget(hint, 1);
    footerRow->addWidget(trash_);

    column->addWidget(list_, 1);
    column->addWidget(divider(results_));
    column->addWidget(footer);
    return results_;
}

// Only stores the value and reformats the field, so "0.50" reads back as "0.5". The new size takes
// effect at the next start, where minimumSizeBytes applies the floor.
void DuplicateView::setMinimumSizeMB(double megabytes)
{
    minimumSizeMB_ = megabytes;
    sizeField_->setText(megabytesText(megabytes));
}

// Qt's setChecked emits toggled only on a change, so calling this from the toggle's own signal
// does not loop.
void DuplicateView::setIncludeLibrary(bool include)
{
    includeLibrary_ = include;
    libraryToggle_->setChecked(include);
}

bool DuplicateView::isSearching() const
{
    return load_->isBusy();
}

// Does nothing without a database or while a search runs. Old groups and ticks are cleared first,
// so the list is empty during the search. The pending existence check is cancelled because its
// answer would be about the cleared groups.
void DuplicateView::start()
{
    const std::shared_ptr<StorageDatabase> database = model_.database();
    if (!database || isSearching())
        return;
    const DuplicateScanOptions options = searchOptions(minimumSizeMB_, includeLibrary_, home_);
    groups_.clear();
    selected_.clear();
    existence_->cancel();
    showGroups();
    // The progress reporter is taken before the start it belongs to. Each report stores the latest
    // stage and counts and redraws the bar.
    Progress report = load_->reporterForNextStart<DuplicateScanProgress>([this](const DuplicateScanProgress& progress) {
        progress_ = progress;
        refresh();
    });
    // Groups and protection verdicts travel together, so both are computed on the worker.
    struct Found {
        std::vector<DuplicateGroup> groups;
        std::map<std::string, std::string> protectedPaths;
    };
    load_->start(
        [searchFiles = search_, database, options, report, home = home_,
         ownPaths = ownPaths_](std::stop_token stop) -> std::optional<Found> {
            // A cancelled search returns no value and ends as stopped. Any other error reaches the
            // third callback as a message and ends as failed.
            try {
                Found found{.groups = searchFiles(*database, options, report, stop), .protectedPaths = {}};
                found.protectedPaths = protectedCopies(found.groups, home, ownPaths);
                return found;
            } catch (const CancellationError&) {
                return std::nullopt;
            }
        },
        [this](std::optional<Found> found) {
            if (found)
                finish(Outcome::finished, std::move(found->groups), std::move(found->protectedPaths));
            else
                finish(Outcome::stopped, {});
        },
        [this](const std::string& message) { finish(Outcome::failed, {}, {}, message); });
    refresh();
}

// Finishes as stopped at once, with no groups, instead of waiting for the worker to notice the
// cancellation.
void DuplicateView::stop()
{
    if (!isSearching())
        return;
    // The search ends at its next check; until then its answer is already unwanted.
    load_->cancel();
    finish(Outcome::stopped, {});
}

// Every outcome passes through here. The selection is trimmed to the new groups; after start has
// cleared it, it is normally already empty.
void DuplicateView::finish(Outcome outcome, std::vector<DuplicateGroup> groups,
                           std::map<std::string, std::string> protectedPaths,
                           std::string failure)
{
    outcome_ = outcome;
    failure_ = std::move(failure);
    groups_ = std::move(groups);
    protected_ = std::move(protectedPaths);
    selected_ = prunedSelection(groups_, selected_);
    showGroups();
    refresh();
}

// Nothing to check when no groups are shown. Every listed path is copied to the worker, so the
// check never reads groups_ from another thread.
void DuplicateView::pruneGone()
{
    if (groups_.empty())
        return;
    std::vector<std::string> paths;
    for (const DuplicateGroup& group : groups_) {
        for (const FileItem& file : group.files)
            paths.push_back(pathOf(file));
    }
    existence_->start(
        [paths = std::move(paths)](std::stop_token stop) {
            std::set<std::string> gone;
            for (const std::string& path : paths) {
                // A stop request ends the loop early, and the partial set it returns is still
                // passed on.
                if (stop.stop_requested())
                    break;
                std::error_code error;
                // symlink_status does not follow links, and the error_code form does not throw. A
                // missing file, a symlink or any other non-regular entry therefore counts as gone.
                if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
                    gone.insert(path);
            }
            return gone;
        },
        [this](std::set<std::string> gone) {
            // Groups, ticks, the list and the page are updated in that order, and groupsPruned is
            // emitted only after the view is consistent.
            groups_ = withoutGone(groups_, gone);
            selected_ = prunedSelection(groups_, selected_);
            showGroups();
            refresh();
            emit groupsPruned();
        });
}

// Replaces the model's whole contents, then syncs the ticks and the trash button.
void DuplicateView::showGroups()
{
    listModel_->setGroups(groups_, selected_);
    refreshTicks();
}

// Opens the shared file menu for the row under the cursor; clicks that find no file open nothing.
void DuplicateView::showContextMenu(const QPoint& position)
{
    const FileItem* file = listModel_->file(list_->indexAt(position).row());
    if (!file)
        return;
    if (FileContextMenu* menu = FileContextMenu::create(model_, {*file}, this))
        menu->popup(list_->viewport()->mapToGlobal(position));
}

// Unticking always succeeds. Ticking succeeds only when canSelect accepts the copy in the first
// group that lists the path. A path in no group is ignored.
void DuplicateView::setSelected(const std::string& path, bool selected)
{
    if (!selected) {
        selected_.erase(path);
    } else {
        for (const DuplicateGroup& group : groups_) {
            const auto file = std::find_if(group.files.begin(), group.files.end(),
                                           [&](const FileItem& copy) { return pathOf(copy) == path; });
            if (file != group.files.end() && canSelect(*file, group, selected_, protected_)) {
                selected_.insert(path);
                break;
            }
        }
    }
    refreshTicks();
}

// Two ticked paths give "Move 2 Selected to Trash…". With none ticked, the button is disabled.
void DuplicateView::refreshTicks()
{
    listModel_->setSelection(selected_);
    trash_->setText(trashButtonTitle(selected_.size()));
    trash_->setEnabled(!selected_.empty());
}

// The candidates are taken before the ticks are cleared. A selection that yields no candidate
// sends no request.
void DuplicateView::trashSelected()
{
    const std::vector<TrashCandidate> candidates = trashCandidates(groups_, selected_);
    // Cleared whether or not the removal is then confirmed.
    selected_.clear();
    refreshTicks();
    if (!candidates.empty())
        model_.requestTrash(candidates);
}

QWidget* DuplicateView::currentContent() const
{
    return content_->currentWidget();
}

// The range is kept at least 0..1, because a 0..0 range makes QProgressBar show a busy indicator.
// The value is clamped into it: a total of 0 gives range 0..1 and value 0.
void DuplicateView::refresh()
{
    const bool searching = isSearching();
    const std::int64_t fileCount = model_.scan().summary().totals.fileCount;
    progressBar_->setVisible(searching);
    stage_->setVisible(searching);
    stop_->setVisible(searching);
    find_->setVisible(!searching);
    // Find is enabled only with a database and at least one scanned file.
    find_->setEnabled(model_.database() != nullptr && fileCount > 0);
    progressBar_->setRange(0, std::max(1, progress_.candidatesTotal));
    progressBar_->setValue(std::clamp(progress_.candidatesChecked, 0, std::max(1, progress_.candidatesTotal)));
    stage_->setText(qstr(progress_.stage));

    // No scanned files shows the scan-required page; no groups shows the empty page with the
    // outcome's text; otherwise the results.
    if (fileCount <= 0) {
        content_->setCurrentWidget(scanRequired_);
    } else if (groups_.empty()) {
        // While a search runs nothing is known yet: the stop or failure of an earlier one no longer holds.
        const Outcome shown = searching ? (outcome_ == Outcome::notRun ? Outcome::notRun : Outcome::finished) : outcome_;
        const EmptyText text = emptyText(shown, failure_);
        empty_->setTitle(text.title);
        empty_->setDescription(text.description);
        content_->setCurrentWidget(empty_);
    } else {
        content_->setCurrentWidget(results_);
    }
}
