/*
 * Shows one application's details in a scrolling inspector panel: a header, a grid of identity
 * rows, a disk card, a live memory and CPU card, a storage breakdown and action buttons. The
 * constructor builds every widget once and keeps pointers to the ones that change. refresh() then
 * refills them from app_ and from the model's process list, bundle sizes and signature checks, and
 * it runs again whenever any of those change or an icon is found. setApplication() swaps the
 * record in place; when a different application arrives it drops a pending quit question and
 * restarts the off-thread trash verdict. Quitting runs requestQuit, then showQuitDialog, then
 * confirmQuit or cancelQuit, with the chosen process held in confirmQuit_ between steps.
 */
#include "ui/screens/system/AppDetailView.h"

#include "analysis/ByteFormatter.h"
#include "analysis/HomeAbbreviation.h"
#include "app/system/AppAlert.h"
#include "app/AppModel.h"
#include "app/ApplicationsStore.h"
#include "app/LatestLoad.h"
#include "app/system/ProcessQuitter.h"
#include "app/QtText.h"
#include "app/system/RunningApplications.h"
#include "app/SystemMonitorStore.h"
#include "platform/DesktopServices.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "scanning/FinderActions.h"
#include "scanning/SecurityUtils.h"
#include "ui/components/CommonText.h"
#include "ui/components/LocaleText.h"
#include "ui/components/ScreenParts.h"
#include "ui/components/SectionCard.h"
#include "ui/components/ApplicationIcon.h"
#include "ui/components/TextStyle.h"
#include "ui/screens/system/ApplicationStorageView.h"
#include "ui/screens/system/WrappingText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands in for values the record lacks, such as the bundle ID. Unlike an empty optional in
// refresh(), it keeps the row visible.
const QString dash = QStringLiteral("\u2014");

QLabel* wrappingLabel(QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Wrapped text asks for no width of its own: the panel's width decides.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Handles to a metric row's widgets. box goes into a layout, value is rewritten by refresh(), and
// note is null when the row was built without one.
struct Metric {
    QWidget* box;
    QLabel* value;
    QLabel* note;
};

// Builds a title on the left with a right-aligned headline value, and an optional caption
// underneath. A present but empty note still gets a label, which is how the RAM row gets one for
// refresh() to fill later; std::nullopt gives no label.
Metric metricRow(const QString& label, const std::optional<QString>& note, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* title = wrappingLabel(box);
    title->setText(label);
    row->addWidget(title, 1);
    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("metricValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    applyTextStyle(value, TextStyle::headline, QFont::DemiBold);
    row->addWidget(value);
    stack->addLayout(row);
    QLabel* noteLabel = nullptr;
    if (note) {
        noteLabel = wrappingLabel(box, QStringLiteral("metricNote"));
        noteLabel->setText(*note);
        applyTextStyle(noteLabel, TextStyle::caption);
        applyTextColor(noteLabel, textColor(TextEmphasis::secondary));
        stack->addWidget(noteLabel);
    }
    return {.box = box, .value = value, .note = noteLabel};
}

// Row titles of the details grid, in display order. Each one is also the key into details_ and
// must match the keys refresh() looks up, or details_.at() throws.
const QString detailLabels[] = {
    QStringLiteral("Developer"),    QStringLiteral("Bundle ID"),   QStringLiteral("Team ID"),
    QStringLiteral("Architecture"), QStringLiteral("Minimum macOS"), QStringLiteral("Last opened"),
    QStringLiteral("Location"),     QStringLiteral("Signature"),
};

} // namespace

// storage may be supplied by the caller; otherwise a breakdown view is built for the same model
// and app_. Building it from app_ relies on app_ being declared before storage_, since members are
// initialised in declaration order.
AppDetailView::AppDetailView(AppModel& model, ApplicationInfo app, QWidget* parent, ApplicationStorageView* storage)
    : QScrollArea(parent)
    , model_(model)
    , app_(std::move(app))
    , storage_(storage ? storage : new ApplicationStorageView(model, app_))
    , trashJudging_(new LatestLoad(this))
{
    // As wide as the inspector's column, never wider.
    QVBoxLayout* layout = makeScrollPage(this, PageWidth::follows, 14);
    QWidget* body = widget();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    icon_ = new QLabel(body);
    icon_->setFixedSize(56, 56);
    header->addWidget(icon_, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = wrappingLabel(body, QStringLiteral("appName"));
    applyTextStyle(name_, TextStyle::title3, QFont::DemiBold);
    titles->addWidget(name_);
    version_ = wrappingLabel(body, QStringLiteral("appVersion"));
    applyTextColor(version_, textColor(TextEmphasis::secondary));
    titles->addWidget(version_);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Each title gets a secondary-coloured label in column 0 and a WrappingText value in column 1.
    // Both are stored so that refresh() can rename, fill or hide the pair.
    for (const QString& label : detailLabels) {
        auto* labelWidget = new QLabel(label, body);
        labelWidget->setObjectName(QStringLiteral("title:") + label);
        applyTextColor(labelWidget, textColor(TextEmphasis::secondary));
        grid->addWidget(labelWidget, row, 0, Qt::AlignRight | Qt::AlignTop);
        auto* value = new WrappingText(body);
        value->setObjectName(QStringLiteral("detail:") + label);
        grid->addWidget(value, row, 1);
        details_[label] = {labelWidget, value};
        ++row;
    }
    // Only the value column stretches, so titles keep their natural width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    verify_ = new QPushButton(QStringLiteral("Verify Code Signature"), body);
    verify_->setObjectName(QStringLiteral("verifySignature"));
    verify_->setToolTip(
        QStringLiteral("Checks the application's files against their signature. Can take a while for large apps."));
    // The click only asks the store to check. The result comes back through
    // signatureChecksChanged, which triggers refresh().
    connect(verify_, &QPushButton::clicked, this, [this] { model_.apps().validateSignature(app_); });
    layout->addWidget(verify_, 0, Qt::AlignLeft);

    // Only the value label is kept; the note is fixed text.
    const Metric disk = metricRow(QStringLiteral("Application Size"),
                                  QStringLiteral("Space the application's installed files occupy on disk."), body);
    bundleSize_ = disk.value;
    layout->addWidget(new SectionCard(QStringLiteral("Disk"), QStringLiteral("internaldrive"), disk.box));

    // The card holds two alternatives, the idle message and the running metrics. refresh() shows
    // exactly one of them, depending on the process count.
    auto* memory = new QWidget(body);
    auto* memoryStack = new QVBoxLayout(memory);
    memoryStack->setContentsMargins(0, 0, 0, 0);
    auto* idle = wrappingLabel(memory, QStringLiteral("notRunning"));
    idle->setText(QStringLiteral("Not running \u2014 it uses no RAM or CPU."));
    applyTextColor(idle, textColor(TextEmphasis::secondary));
    idle_ = idle;
    memoryStack->addWidget(idle_);
    running_ = new QWidget(memory);
    auto* runningStack = new QVBoxLayout(running_);
    runningStack->setContentsMargins(0, 0, 0, 0);
    // QString() is a present but empty note, so a note label is created for memoryNote() to fill.
    const Metric ram = metricRow(QStringLiteral("RAM"), QString(), running_);
    ram_ = ram.value;
    ramNote_ = ram.note;
    runningStack->addWidget(ram.box);
    const Metric cpu = metricRow(QStringLiteral("CPU"), QStringLiteral("100% = one full CPU core."), running_);
    cpu_ = cpu.value;
    runningStack->addWidget(cpu.box);
    const Metric processes = metricRow(QStringLiteral("Processes"), std::nullopt, running_);
    processes_ = processes.value;
    runningStack->addWidget(processes.box);
    memoryStack->addWidget(running_);
    layout->addWidget(new SectionCard(QStringLiteral("Memory & CPU \u2014 right now"), QStringLiteral("memorychip"), memory));
    layout->addWidget(
        new SectionCard(QStringLiteral("Storage Breakdown"), QStringLiteral("chart.bar.doc.horizontal"), storage_));

    auto* actions = new QVBoxLayout;
    actions->setSpacing(6);
    auto* open = linkButton(QStringLiteral("Open"), "arrow.up.forward.app", body);
    connect(open, &QToolButton::clicked, this, &AppDetailView::open);
    actions->addWidget(open, 0, Qt::AlignLeft);
    auto* reveal = linkButton(CommonText::revealAction(), "folder", body);
    connect(reveal, &QToolButton::clicked, this, [this] { FinderActions::reveal({app_.path}, model_.desktop()); });
    actions->addWidget(reveal, 0, Qt::AlignLeft);
    quit_ = linkButton(QStringLiteral("Quit\u2026"), "xmark.circle", body);
    quit_->setObjectName(QStringLiteral("quit"));
    // Quit and Force Quit share one flow. The flag travels through confirmQuit_ to
    // ProcessQuitter::quit and picks the dialog's wording.
    connect(quit_, &QToolButton::clicked, this, [this] { requestQuit(false); });
    actions->addWidget(quit_, 0, Qt::AlignLeft);
    forceQuit_ = linkButton(QStringLiteral("Force Quit\u2026"), "exclamationmark.octagon", body);
    forceQuit_->setObjectName(QStringLiteral("forceQuit"));
    connect(forceQuit_, &QToolButton::clicked, this, [this] { requestQuit(true); });
    actions->addWidget(forceQuit_, 0, Qt::AlignLeft);
    // A packaged application is removed by its package manager; moving its folder would break the package.
    removalCommand_ = wrappingLabel(body, QStringLiteral("removalCommand"));
    removalCommand_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    actions->addWidget(removalCommand_);
    copyRemoval_ = linkButton(QStringLiteral("Copy Removal Command"), "doc.on.doc", body);
    copyRemoval_->setObjectName(QStringLiteral("copyRemoval"));
    // The button is visible only when a command exists; this check keeps a click from
    // dereferencing an empty optional.
    connect(copyRemoval_, &QToolButton::clicked, this, [this] {
        if (app_.removalCommand)
            model_.desktop().copyText(*app_.removalCommand);
    });
    actions->addWidget(copyRemoval_, 0, Qt::AlignLeft);
    trash_ = linkButton(QStringLiteral("Move App to Trash\u2026"), "trash", body);
    trash_->setObjectName(QStringLiteral("trash"));
    connect(trash_, &QToolButton::clicked, this, [this] {
        // The size is read at click time. If the bundle has not been measured yet, the candidate
        // carries no size rather than a guess.
        const auto& sizes = model_.apps().bundleSizes();
        const auto size = sizes.find(app_.path);
        model_.requestTrash({TrashCandidate{
            .path = app_.path,
            .name = Paths::lastComponent(app_.path),
            .size = size == sizes.end() ? std::nullopt : std::optional<std::int64_t>(size->second.allocatedSize),
            .isDirectory = true,
            .note = std::nullopt}});
    });
    actions->addWidget(trash_, 0, Qt::AlignLeft);
    protectedNote_ = new QLabel(qstr(std::string(SecurityUtils::protectedTitle)), body);
    applyTextStyle(protectedNote_, TextStyle::caption);
    applyTextColor(protectedNote_, textColor(TextEmphasis::secondary));
    actions->addWidget(protectedNote_);
    layout->addLayout(actions);
    layout->addStretch(1);

    // Also pushes the record into a caller-supplied view. For a view built here, the id, path and
    // bundle identifier already match, so no second load starts.
    storage_->setApplication(app_);
    // Every source refresh() reads is connected here, so the panel follows process samples, size
    // results, signature checks and icon lookups without polling.
    connect(&model_.monitor(), &SystemMonitorStore::processesChanged, this, &AppDetailView::refresh);
    connect(&model_.apps(), &ApplicationsStore::bundleSizesChanged, this, &AppDetailView::refresh);
    connect(&model_.apps(), &ApplicationsStore::signatureChecksChanged, this, &AppDetailView::refresh);
    connect(&ApplicationIcon::announcer(), &ApplicationIcon::found, this, &AppDetailView::refresh);
    // judgeTrash() runs before refresh(), so the first paint already sees an unknown verdict and
    // leaves Move to Trash disabled.
    judgeTrash();
    refresh();
}

void AppDetailView::setApplication(ApplicationInfo app)
{
    // An application counts as another only when its id or path differs. A changed version or
    // signature of the same application keeps the pending quit and the trash verdict.
    const bool another = app.id() != app_.id() || app.path != app_.path;
    app_ = std::move(app);
    if (another) {
        // The remembered process belonged to the previous application and must not be quit.
        confirmQuit_.reset();
        // The question named the application that was shown.
        if (quitDialog_)
            quitDialog_->reject();
        judgeTrash();
    }
    storage_->setApplication(app_);
    refresh();
}

// True while the trash verdict is still being computed.
bool AppDetailView::isJudgingTrash() const { return trashJudging_->isBusy(); }

// Resets the verdict to unknown. Package-managed apps then stop here, because they have no trash
// button; for all others an evaluation starts in the background. Both the success and the error
// callbacks end in refresh().
void AppDetailView::judgeTrash()
{
    trashProtected_.reset();
    if (app_.isPackageManaged()) {
        // No verdict is needed, so any evaluation still running is cancelled.
        trashJudging_->cancel();
        return;
    }
    // The verdict looks at the file system (links, mounts, ownership): off the main thread, once per application.
    trashJudging_->start(
        [path = app_.path] {
            return SecurityUtils::evaluate(path, SystemPaths::homeDirectory(), SecurityUtils::appOwnedPaths(), true)
                .isProtected();
        },
        [this](bool isProtected) {
            trashProtected_ = isProtected;
            refresh();
        },
        [this](const std::string&) {
            // A failed evaluation is treated as protected, which keeps the button disabled.
            trashProtected_ = true;
            refresh();
        });
}

// Example: 3 processes with 1 restricted give "Physical memory footprint of 3 processes (1 not
// readable)."; a single process gives "...of 1 process.".
QString AppDetailView::memoryNote(const ApplicationUsage& usage)
{
    QString note = QStringLiteral("Physical memory footprint of %1 process").arg(usage.processCount);
    if (usage.processCount != 1)
        note += QStringLiteral("es");
    if (usage.restrictedProcessCount > 0)
        note += QStringLiteral(" (%1 not readable)").arg(usage.restrictedProcessCount);
    return note + QStringLiteral(".");
}

// No entry yet means the bundle is still being measured. An unreadable folder or a cancelled walk
// turns the figure into a lower bound, shown with " (partial)".
QString AppDetailView::bundleSizeText(const std::optional<FolderSizeResult>& size)
{
    if (!size)
        return QStringLiteral("Measuring\u2026");
    QString text = qstr(ByteFormatter::string(size->allocatedSize));
    if (size->restrictedFolderCount > 0 || size->wasCancelled)
        text += QStringLiteral(" (partial)");
    return text;
}

// Returns the first process, in list order, that belongs to the application, or nothing. Only that
// one process is offered for quitting, even when several belong to the app.
std::optional<ProcessSnapshot> AppDetailView::quitTarget(const ApplicationInfo& app,
                                                         const std::vector<ProcessSnapshot>& processes)
{
    for (const auto& process : processes)
        if (RunningApplications::belongsTo(process, app))
            return process;
    return std::nullopt;
}

// Launches through RunningApplications when the record allows it, and otherwise asks the desktop
// to open the path. Either failure becomes an alert titled with the app name; success shows
// nothing.
void AppDetailView::openApplication(AppModel& model, const ApplicationInfo& app)
{
    std::optional<std::string> failure;
    if (RunningApplications::canLaunch(app))
        failure = RunningApplications::launch(app);
    else if (!model.desktop().openItem(app.path))
        failure = "The desktop could not open " + app.path + ".";
    if (failure)
        model.setAlert(AppAlert::make("Couldn't open " + app.name, *failure));
}

// The target is picked from the process list at click time. If the app has stopped in the
// meantime, nothing happens.
void AppDetailView::requestQuit(bool force)
{
    const auto target = quitTarget(app_, model_.monitor().processes());
    if (!target)
        return;
    confirmQuit_ = std::make_pair(force, *target);
    showQuitDialog();
}

// Takes and clears the pending request before acting, so a repeated call quits nothing. A failure
// message from ProcessQuitter becomes an alert.
void AppDetailView::confirmQuit(const std::string& procRoot)
{
    if (!confirmQuit_)
        return;
    const auto [force, process] = *confirmQuit_;
    confirmQuit_.reset();
    if (const auto failure = ProcessQuitter::quit(process, force, procRoot))
        model_.setAlert(AppAlert::make("Couldn't quit the process", *failure));
}

void AppDetailView::showQuitDialog()
{
    if (!confirmQuit_)
        return;
    if (quitDialog_)
        quitDialog_->reject();
    const bool force = confirmQuit_->first;
    const QString name = qstr(app_.name);
    // WA_DeleteOnClose frees the box once it closes. open() shows it window-modally and returns at
    // once, so the answer arrives only through finished.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setText(force ? QStringLiteral("Force quit %1?").arg(name) : QStringLiteral("Quit %1?").arg(name));
    const QString who = QStringLiteral("\u201C%1\u201D (PID %2)\n\n")
                            .arg(qstr(confirmQuit_->second.name))
                            .arg(confirmQuit_->second.pid);
    box->setInformativeText(
        who + (force ? QStringLiteral("Unsaved changes in %1 will be lost.").arg(name)
                     : qstr(ProcessQuitter::confirmationMessage(false, ProcessQuitter::canAskToSave(confirmQuit_->second)))));
    QPushButton* act = box->addButton(force ? QStringLiteral("Force Quit") : QStringLiteral("Quit"),
                                      force ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is the default button, so pressing Return does not quit.
    box->setDefaultButton(cancel);
    // Any close other than clicking the action button counts as a cancel, including Escape or a
    // reject from setApplication().
    connect(box, &QMessageBox::finished, this, [this, box, act] {
        if (box->clickedButton() == act)
            confirmQuit();
        else
            cancelQuit();
    });
    quitDialog_ = box;
    box->open();
}

// Recomputes every shown value from app_ and the model's current data, so it can run as often as
// the connected signals fire.
void AppDetailView::refresh()
{
    const std::string home = SystemPaths::homeDirectory();
    const ApplicationUsage usage = RunningApplications::usage(app_, model_.monitor().processes());
    const auto& sizes = model_.apps().bundleSizes();
    const auto sizeFound = sizes.find(app_.path);
    const std::optional<FolderSizeResult> bundleSize =
        sizeFound == sizes.end() ? std::nullopt : std::optional<FolderSizeResult>(sizeFound->second);

    // ApplicationIcon::found is connected to refresh(), so an icon found later replaces the one
    // drawn now.
    icon_->setPixmap(ApplicationIcon::of(app_, textColor(TextEmphasis::secondary)).pixmap(56, 56));
    name_->setText(qstr(app_.name));
    version_->setText(qstr(app_.displayVersion()));

    // The identifier of an application of the desktop is its application ID, not a bundle's.
    const bool desktop = app_.desktopEntryID.has_value();
    details_.at(QStringLiteral("Bundle ID")).first->setText(desktop ? QStringLiteral("App ID") : QStringLiteral("Bundle ID"));
    const auto& checks = model_.apps().signatureChecks();
    const auto check = checks.find(app_.path);
    // An empty optional hides the row entirely, while a dash keeps it visible with no value.
    // Signature prefers a check result from the store over the status stored in the record.
    const std::pair<QString, std::optional<QString>> values[] = {
        {QStringLiteral("Developer"),
         app_.developer ? qstr(*app_.developer)
                        : (app_.isAppStoreApp ? QStringLiteral("Mac App Store (developer name not in signature)")
                                              : QStringLiteral("Unknown"))},
        {QStringLiteral("Bundle ID"), app_.bundleIdentifier ? qstr(*app_.bundleIdentifier) : dash},
        // A developer team is a signing authority's; an application of the desktop names none.
        {QStringLiteral("Team ID"), app_.teamIdentifier ? std::optional<QString>(qstr(*app_.teamIdentifier))
                                    : desktop ? std::nullopt : std::optional<QString>(dash)},
        {QStringLiteral("Architecture"), qstr(app_.architectureLabel())},
        // Desktop applications declare no minimum system version: the row would say nothing true.
        {QStringLiteral("Minimum macOS"),
         app_.minimumSystemVersion ? std::optional<QString>(qstr(*app_.minimumSystemVersion)) : std::nullopt},
        {QStringLiteral("Last opened"), app_.lastUsed ? LocaleText::abbreviatedDate(*app_.lastUsed, LocaleText::TimeStyle::shortened)
                                                      : QStringLiteral("Not available")},
        {QStringLiteral("Location"), qstr(abbreviatingHome(app_.path, home))},
        {QStringLiteral("Signature"), qstr(check != checks.end() ? check->second.label() : app_.signature.label())},
    };
    // Text is set only when it differs, so frequent refreshes leave unchanged rows untouched.
    for (const auto& [label, value] : values) {
        const auto& [title, shown] = details_.at(label);
        title->setVisible(value.has_value());
        shown->setVisible(value.has_value());
        if (value && shown->text() != *value)
            shown->setText(*value);
    }

    // Where this system cannot check signatures, asking again would only say so again.
    verify_->setVisible(app_.signature.kind != CodeSignatureStatus::Case::unavailable);
    bundleSize_->setText(bundleSizeText(bundleSize));

    const bool running = usage.processCount > 0;
    idle_->setVisible(!running);
    running_->setVisible(running);
    if (running) {
        // The value reads "Restricted" only when every process was unreadable. Example: 2
        // processes that are both restricted show "Restricted"; with 1 of 2 restricted, the byte
        // figure shows and the note adds "(1 not readable)".
        ram_->setText(usage.restrictedProcessCount == usage.processCount ? QStringLiteral("Restricted")
                                                                         : qstr(ByteFormatter::string(usage.memoryBytes)));
        ramNote_->setText(memoryNote(usage));
        // The figure is per core, so 250.0% means two and a half cores' worth of work.
        cpu_->setText(QString::asprintf("%.1f%%", usage.cpuPercent));
        processes_->setText(QString::number(usage.processCount));
    }

    // Both quit buttons appear only when a target process can be picked.
    const bool quittable = quitTarget(app_, model_.monitor().processes()).has_value();
    quit_->setVisible(quittable);
    forceQuit_->setVisible(quittable);
    const bool packaged = app_.isPackageManaged();
    // The command row and its copy button need both a packaged app and a known command.
    removalCommand_->setVisible(packaged && app_.removalCommand);
    copyRemoval_->setVisible(packaged && app_.removalCommand);
    if (app_.removalCommand)
        removalCommand_->setText(qstr(*app_.removalCommand));
    trash_->setVisible(!packaged);
    // Until the verdict is in, the folder counts as protected.
    trash_->setEnabled(trashProtected_ == false && !app_.isSystemApp && usage.processCount <= 0);
    protectedNote_->setVisible(app_.isSystemApp);
}
