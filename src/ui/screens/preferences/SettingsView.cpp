/*
 * Builds the settings screen from sections for scanning, monitoring, scan cache, privacy and
 * about, and keeps its controls in step with the stored user defaults. Controls write to
 * UserDefaults only from their own change signals. showStoredSettings reads every value back with
 * those signals blocked; it runs at start and on each UserDefaultsNotifier change, so edits made
 * elsewhere show up here. Excluded folders are one stored string list: adding goes through
 * chooseFolders_ and exclude(), removing through each row's button, and both rewrite the list and
 * redisplay it. The system-folder toggle's label is completed by a LatestLoad job that the
 * constructor starts.
 */
#include "ui/screens/preferences/SettingsView.h"

#include "analysis/HomeAbbreviation.h"
#include "app/AppModel.h"
#include "app/LatestLoad.h"
#include "app/QtText.h"
#include "app/SettingsKey.h"
#include "app/UserDefaults.h"
#include "app/UserDefaultsNotifier.h"
#include "platform/FileSystem.h"
#include "platform/SystemPaths.h"
#include "scanning/ScanConfiguration.h"
#include "ui/components/PrivacyNotice.h"
#include "ui/components/ScreenParts.h"
#include "ui/components/SymbolIcons.h"
#include "ui/components/TextStyle.h"
#include "ui/components/WrappingCheckBox.h"
#include "ui/screens/preferences/ScanCacheSettings.h"
#include "ui/screens/preferences/SettingsSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

struct IntervalChoice {
    const char* title;
    double seconds;
};
// These are the only update intervals offered; intervalRow matches a stored number of seconds
// against these exact values.
constexpr std::array<IntervalChoice, 3> intervalChoices{{{.title = "1 second", .seconds = 1.0},
                                                         {.title = "2 seconds", .seconds = 2.0},
                                                         {.title = "5 seconds", .seconds = 5.0}}};

// A window-modal dialog of the screen's own: it goes with the screen, never outlives it.
void chooseWithDialog(QWidget* parent, std::function<void(const QStringList&)> chosen)
{
    // One folder per choice: the desktop's folder dialogs pick a single folder.
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("excludeDialog"));
    // Deleted once closed. The accepted slot has the dialog as its context, so the callback can't
    // run after the dialog is gone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Exclude"));
    dialog->setDirectory(qstr(SystemPaths::homeDirectory()));
    QObject::connect(dialog, &QFileDialog::accepted, dialog,
                     [dialog, chosen = std::move(chosen)] { chosen(dialog->selectedFiles()); });
    // open() shows the dialog window-modal and returns at once; the choice arrives later, through
    // accepted.
    dialog->open();
}

} // namespace

// chooseFolders_ starts as the dialog above and is kept as a replaceable function, so exclude()
// gets the folders whichever way they were chosen. systemFolders_ is created with this view as
// parent.
SettingsView::SettingsView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), chooseFolders_(chooseWithDialog), systemFolders_(new LatestLoad(this))
{
    setObjectName(QStringLiteral("settingsView"));
    setWindowTitle(QStringLiteral("Settings"));

    auto* scroll = new QScrollArea(this);
    QVBoxLayout* layout = makeScrollPage(scroll, PageWidth::scrolls, 18);
    QWidget* content = scroll->widget();
    layout->addWidget(makeScreenTitle(QStringLiteral("Settings"), content));
    // The section builders create the controls that showStoredSettings uses, so they must run
    // before it.
    layout->addWidget(scanningSection());
    layout->addWidget(monitoringSection());
    scanCache_ = new ScanCacheSettings(model_, content);
    scanCache_->setObjectName(QStringLiteral("scanCache"));
    layout->addWidget(scanCache_);
    layout->addWidget(privacySection());
    layout->addWidget(aboutSection());
    layout->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Controls are filled before the notifier is connected; after that, a change made anywhere
    // refreshes them.
    showStoredSettings();
    connect(&UserDefaultsNotifier::instance(), &UserDefaultsNotifier::changed, this,
            &SettingsView::showStoredSettings);

    // The work captures nothing from the view. The result lambda captures this and sets the
    // toggle's text; until it runs, the label reads just "Include system folders".
    systemFolders_->start([] { return systemFoldersAdded(FileSystem::standard()); },
                          [this](std::vector<std::string> added) { includeSystem_->setText(systemFoldersLabel(added)); });
}

QWidget* SettingsView::scanningSection()
{
    auto* section = new SettingsSection(QStringLiteral("Scanning"));
    includeSystem_ = new WrappingCheckBox(systemFoldersLabel({}));
    includeSystem_->setObjectName(QStringLiteral("includeSystem"));
    includeExternal_ = new QCheckBox(QStringLiteral("Include external volumes"));
    includeExternal_->setObjectName(QStringLiteral("includeExternal"));
    includeNetwork_ = new QCheckBox(QStringLiteral("Include network volumes (slow)"));
    includeNetwork_->setObjectName(QStringLiteral("includeNetwork"));
    // Written on the user's click only: showing a stored value never writes it.
    const std::pair<QCheckBox*, QString> toggles[] = {{includeSystem_, SettingsKey::includeSystemFolders},
                                                      {includeExternal_, SettingsKey::includeExternalVolumes},
                                                      {includeNetwork_, SettingsKey::includeNetworkVolumes}};
    for (const auto& [box, key] : toggles) {
        // The key is captured by value, so each lambda writes its own setting.
        connect(box, &QCheckBox::toggled, this, [key](bool on) { UserDefaults::standard().setValue(key, on); });
        section->addRow(box);
    }

    concurrency_ = new QSpinBox;
    concurrency_->setObjectName(QStringLiteral("concurrency"));
    // One to eight readers; showStoredSettings clamps the stored value to the same range.
    concurrency_->setRange(1, 8);
    concurrency_->setPrefix(QStringLiteral("Parallel folder readers: "));
    concurrency_->setToolTip(QStringLiteral("More readers scan faster on SSDs but use more CPU while scanning."));
    concurrency_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(concurrency_, &QSpinBox::valueChanged, this,
            [](int value) { UserDefaults::standard().setValue(SettingsKey::scanConcurrency, value); });
    section->addRow(concurrency_);

    auto* excluded = new QWidget;
    auto* excludedLayout = new QVBoxLayout(excluded);
    excludedLayout->setContentsMargins(0, 0, 0, 0);
    excludedLayout->addWidget(new QLabel(QStringLiteral("Excluded folders")));
    excludedRows_ = new QWidget;
    // excludedLayout_ holds only path rows, so its indexes are the list positions that
    // showExcluded arranges.
    excludedLayout_ = new QVBoxLayout(excludedRows_);
    excludedLayout_->setContentsMargins(0, 0, 0, 0);
    excludedLayout->addWidget(excludedRows_);
    auto* add = new QPushButton(QStringLiteral("Add Folder…"));
    add->setObjectName(QStringLiteral("addFolder"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &SettingsView::addExcluded);
    excludedLayout->addWidget(add, 0, Qt::AlignLeft);
    section->addRow(excluded);
    return section;
}

QWidget* SettingsView::monitoringSection()
{
    auto* section = new SettingsSection(QStringLiteral("Monitoring"));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Update interval")));
    layout->addStretch(1);
    interval_ = new QComboBox;
    interval_->setObjectName(QStringLiteral("interval"));
    for (const IntervalChoice& choice : intervalChoices)
        interval_->addItem(QString::fromUtf8(choice.title), choice.seconds);
    // row is -1 when there is no selection, as after intervalRow returns -1 for a stored value not
    // in the list; nothing is written then.
    connect(interval_, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (row >= 0)
            UserDefaults::standard().setValue(SettingsKey::monitorInterval, interval_->itemData(row).toDouble());
    });
    layout->addWidget(interval_);
    section->addRow(row);
    section->addNote(QStringLiteral("CPU and memory are sampled only while a monitoring screen is open."));
    return section;
}

QWidget* SettingsView::privacySection()
{
    auto* section = new SettingsSection(QStringLiteral("Privacy"));
    section->addRow(new PrivacyNotice(false));
    section->addNote(QStringLiteral(
        "Works offline. No account, no analytics, no tracking. Everything Kestrelmoor learns about your files is "
        "stored only in the local cache above, and you can clear it at any time."));
    return section;
}

QWidget* SettingsView::aboutSection()
{
    auto* section = new SettingsSection(QStringLiteral("About"));
    section->addLabeledRow(QStringLiteral("Version"), versionText(QCoreApplication::applicationVersion()))
        ->setObjectName(QStringLiteral("version"));
    section->addLabeledRow(QStringLiteral("Developer"), QStringLiteral("Quillfeather"));
    return section;
}

void SettingsView::showStoredSettings()
{
    const UserDefaults& defaults = UserDefaults::standard();
    {
        // The blockers last only for this block, so showing the stored values doesn't fire the
        // write-back lambdas.
        const QSignalBlocker a(includeSystem_), b(includeExternal_), c(includeNetwork_), d(concurrency_), e(interval_);
        includeSystem_->setChecked(defaults.boolValue(SettingsKey::includeSystemFolders));
        includeExternal_->setChecked(defaults.boolValue(SettingsKey::includeExternalVolumes));
        includeNetwork_->setChecked(defaults.boolValue(SettingsKey::includeNetworkVolumes));
        // Out of range, the stepper shows its nearest end; the stored value stays until the user steps.
        concurrency_->setValue(static_cast<int>(
            std::clamp<long long>(defaults.integerValue(SettingsKey::scanConcurrency), 1, 8)));
        interval_->setCurrentIndex(intervalRow(defaults.doubleValue(SettingsKey::monitorInterval)));
    }
    // Network volumes can be toggled only while external volumes are included. This runs outside
    // the blocked block and follows the box's current state.
    includeNetwork_->setEnabled(includeExternal_->isChecked());
    showExcluded(defaults.stringListValue(SettingsKey::excludedPaths));
}

// Returns early when the list matches what is shown, so repeated notifications leave the rows and
// the focus alone.
void SettingsView::showExcluded(const QStringList& paths)
{
    if (paths == shownExcluded_)
        return;
    shownExcluded_ = paths;
    // Rows are kept by their path: a path that stays keeps its row (and the focus on
    // it); only the rows of removed paths go, later, since the clicked remove button
    // is inside one.
    std::map<QString, QWidget*> kept;
    for (auto& [path, row] : excludedRowByPath_) {
        if (paths.contains(path)) {
            kept.emplace(path, row);
        } else {
            excludedLayout_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
    }
    excludedRowByPath_ = std::move(kept);
    // position counts the rows placed so far, and a row is moved only when it sits elsewhere. For
    // example, with [a, b] shown and a new list [b, c, b]: a is removed; b is already at 0; c is
    // new and is inserted at 1; the second b is at 0, below position 2, so it is skipped.
    int position = 0;
    for (const QString& path : paths) {
        auto found = excludedRowByPath_.find(path);
        if (found == excludedRowByPath_.end())
            found = excludedRowByPath_.emplace(path, excludedRow(path)).first;
        else if (excludedLayout_->indexOf(found->second) < position)
            continue;    // a path listed twice has its one row already
        if (excludedLayout_->indexOf(found->second) != position) {
            excludedLayout_->removeWidget(found->second);
            excludedLayout_->insertWidget(position, found->second);
        }
        ++position;
    }
}

// Shows the home-abbreviated path with the full path as its tooltip. The remove lambda captures
// the path by value, so removal goes by path, not by the row's position.
QWidget* SettingsView::excludedRow(const QString& path)
{
    auto* row = new QWidget(excludedRows_);
    row->setObjectName(QStringLiteral("excludedRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(qstr(abbreviatingHome(stdstr(path))), row);
    label->setFont(SettingsSection::monospacedFont(TextStyle::callout));
    label->setToolTip(path);
    layout->addWidget(label, 1);
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("removeExcluded"));
    remove->setAutoRaise(true);
    remove->setIcon(SymbolIcons::icon("minus.circle"));
    remove->setToolTip(QStringLiteral("Remove"));
    connect(remove, &QToolButton::clicked, this, [this, path] { removeExcluded(path); });
    layout->addWidget(remove);
    return row;
}

void SettingsView::addExcluded()
{
    // The choice arrives later; the QPointer lets the callback drop it if the view has been
    // destroyed by then.
    QPointer<SettingsView> self(this);
    chooseFolders_(this, [self](const QStringList& chosen) {
        if (self)
            self->exclude(chosen);
    });
}

void SettingsView::exclude(const QStringList& chosen)
{
    // An empty choice leaves the stored list untouched.
    if (chosen.isEmpty())
        return;
    // Read, change and write the stored list at once, so another view's edit is kept.
    UserDefaults& defaults = UserDefaults::standard();
    const QStringList stored = defaults.stringListValue(SettingsKey::excludedPaths);
    defaults.setValue(SettingsKey::excludedPaths, addingExcluded(stored, chosen));
    // Redisplays at once rather than waiting for a notification; showExcluded skips the work if a
    // notification has already shown the same list.
    showStoredSettings();
}

void SettingsView::removeExcluded(const QString& path)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QStringList stored = defaults.stringListValue(SettingsKey::excludedPaths);
    defaults.setValue(SettingsKey::excludedPaths, removingExcluded(stored, path));
    showStoredSettings();
}

// Appends each chosen path that isn't already present and keeps the stored order. Each append is
// seen by the next contains check, so stored [/a] with chosen [/b, /a, /b] gives [/a, /b].
QStringList SettingsView::addingExcluded(QStringList stored, const QStringList& chosen)
{
    for (const QString& path : chosen)
        if (!stored.contains(path, Qt::CaseSensitive))
            stored.append(path);
    return stored;
}

QStringList SettingsView::removingExcluded(QStringList stored, const QString& path)
{
    // removeAll drops every copy, so a path stored twice disappears entirely.
    stored.removeAll(path);
    return stored;
}

// Lists the roots that including system folders adds. It normalizes the user roots alone and the
// user plus system roots with the given file system, then keeps, in order, those of the second
// list that are absent from the first. A system root that normalizes to one the user roots already
// give is left out.
std::vector<std::string> SettingsView::systemFoldersAdded(const FileSystem& fileSystem)
{
    ScanConfiguration users;
    users.roots = ScanConfiguration::userRoots();
    ScanConfiguration all = users;
    for (const std::string& root : ScanConfiguration::systemRoots())
        all.roots.push_back(root);
    const std::vector<std::string> without = users.normalizedRoots(fileSystem);
    std::vector<std::string> added;
    for (const std::string& root : all.normalizedRoots(fileSystem))
        if (std::find(without.begin(), without.end(), root) == without.end())
            added.push_back(root);
    return added;
}

QString SettingsView::systemFoldersLabel(const std::vector<std::string>& added)
{
    QString label = QStringLiteral("Include system folders");
    if (added.empty())
        return label;
    // A Linux root holds a dozen folders or more: the toggle wraps the list to its width.
    QStringList names;
    for (const std::string& folder : added)
        // A folder's name is no keyboard mnemonic.
        names << qstr(folder).replace(QLatin1Char('&'), QStringLiteral("&&"));
    // For example, added {/opt, /srv} gives "Include system folders (/opt, /srv)".
    const QString text = label + QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QStringLiteral(")");
    return text;
}

// Compares exactly against 1.0, 2.0 and 5.0. Any other value gives -1, which leaves the combo box
// with no current item.
int SettingsView::intervalRow(double seconds)
{
    for (std::size_t row = 0; row < intervalChoices.size(); ++row)
        if (intervalChoices[row].seconds == seconds)
            return static_cast<int>(row);
    return -1;
}

QString SettingsView::versionText(const QString& version)
{
    // An empty application version is shown as a dash.
    return version.isEmpty() ? QStringLiteral("—") : version;
}
