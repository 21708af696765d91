/*
 * Builds the right-click menu for one or more files. The menu shows straight away with Move to
 * Trash disabled, while a background load judges each path. When the verdicts arrive it works out
 * which files may be trashed and why any are refused, and updates the same menu in place. The
 * chosen command then runs through the app model's desktop services or the model's own trash
 * request and navigation.
 */
#include "ui/components/FileContextMenu.h"

#include "analysis/FileItemPath.h"
#include "app/AppModel.h"
#include "app/LatestLoad.h"
#include "app/QtText.h"
#include "platform/DesktopServices.h"
#include "platform/Paths.h"
#include "platform/SystemPaths.h"
#include "scanning/FinderActions.h"
#include "scanning/SecurityUtils.h"
#include "ui/components/CommonText.h"

#include <QAction>

#include <stop_token>

namespace {

std::vector<std::string> pathsOf(const std::vector<FileItem>& files)
{
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const FileItem& file : files)
        paths.push_back(pathOf(file));
    return paths;
}

} // namespace

// Entry order is Reveal, Open (one file only), Copy, Show Enclosing Folder Size, a divider, then
// Trash, with a refusal line last when nothing is allowed. For example, 3 files with 2 allowed
// give "Move to Trash… (2 of 3 allowed)", enabled; 3 with 0 allowed give a disabled Trash followed
// by the refusal text. An empty selection has no entries.
std::vector<FileContextMenu::Entry> FileContextMenu::entries(std::size_t fileCount,
                                                             std::optional<std::size_t> allowedCount,
                                                             const QString& refusal)
{
    if (fileCount == 0)
        return {};
    // QString::arg takes a long long here rather than a size_t.
    const auto count = static_cast<long long>(fileCount);
    std::vector<Entry> list;
    list.push_back(
        {.kind = EntryKind::button, .title = CommonText::revealAction(), .enabled = true, .command = Command::reveal});
    if (fileCount == 1)
        list.push_back(
            {.kind = EntryKind::button, .title = QStringLiteral("Open"), .enabled = true, .command = Command::open});
    list.push_back({.kind = EntryKind::button,
                    .title = fileCount == 1 ? QStringLiteral("Copy Path") : QStringLiteral("Copy %1 Paths").arg(count),
                    .enabled = true,
                    .command = Command::copyPaths});
    list.push_back({.kind = EntryKind::button,
                    .title = QStringLiteral("Show Enclosing Folder Size"),
                    .enabled = true,
                    .command = Command::showEnclosingFolder});
    list.push_back({.kind = EntryKind::divider, .title = QString(), .enabled = false, .command = Command::none});
    const QString trash = QString::fromUtf8("Move to Trash\u2026");
    // No allowed count yet means the verdicts have not arrived: Trash shows disabled and with no
    // count until they do.
    if (!allowedCount) {
        list.push_back({.kind = EntryKind::button, .title = trash, .enabled = false, .command = Command::moveToTrash});
        return list;
    }
    const QString title = *allowedCount == fileCount
                              ? trash
                              : trash + QStringLiteral(" (%1 of %2 allowed)")
                                            .arg(static_cast<long long>(*allowedCount))
                                            .arg(count);
    list.push_back(
        {.kind = EntryKind::button, .title = title, .enabled = *allowedCount > 0, .command = Command::moveToTrash});
    if (*allowedCount == 0)
        list.push_back({.kind = EntryKind::label,
                        .title = refusal.isEmpty() ? qstr(std::string(SecurityUtils::protectedTitle)) : refusal,
                        .enabled = false,
                        .command = Command::none});
    return list;
}

// Files and verdicts are paired by position, and the walk stops at the shorter list. A judgement
// cut short by a stop therefore leaves the remaining files not allowed.
std::vector<FileItem> FileContextMenu::allowedFiles(const std::vector<FileItem>& files,
                                                    const std::vector<PathSafety>& verdicts)
{
    std::vector<FileItem> allowed;
    for (std::size_t i = 0; i < files.size() && i < verdicts.size(); ++i) {
        // A repaired name, the file's own or a folder's, is not the real one: the path may name a sibling.
        if (verdicts[i].isProtected() || files[i].flags.contains(FileItem::Flags::invalidName) ||
            SecurityUtils::hasRepairedName(pathOf(files[i])))
            continue;
        allowed.push_back(files[i]);
    }
    return allowed;
}

// The first protected verdict's reason wins. The empty string means nothing was held back.
QString FileContextMenu::refusal(const std::vector<FileItem>& files, const std::vector<PathSafety>& verdicts)
{
    for (std::size_t i = 0; i < files.size() && i < verdicts.size(); ++i)
        if (verdicts[i].isProtected())
            return qstr(verdicts[i].reason());
    // Only a name that could not be read keeps a file back without a verdict that says so.
    for (const FileItem& file : files)
        if (file.flags.contains(FileItem::Flags::invalidName) || SecurityUtils::hasRepairedName(pathOf(file)))
            return QStringLiteral("A name on this item's path could not be read exactly. Rename it in your file "
                                  "manager first.");
    return {};
}

// A stop request ends the loop early, so the result may be shorter than files; allowedFiles reads
// the missing tail as not allowed.
std::vector<PathSafety> FileContextMenu::judge(const std::vector<FileItem>& files, std::stop_token stop)
{
    // The home directory is read once for the whole selection, not once per file.
    const std::string home = SystemPaths::homeDirectory();
    std::vector<PathSafety> verdicts;
    verdicts.reserve(files.size());
    for (const FileItem& file : files) {
        if (stop.stop_requested())
            break;
        verdicts.push_back(SecurityUtils::evaluate(pathOf(file), home, SecurityUtils::appOwnedPaths(), true));
    }
    return verdicts;
}

// Each candidate carries the allocated size, not the logical size, and is marked as not a
// directory.
TrashCandidate FileContextMenu::trashCandidate(const FileItem& file)
{
    const std::string path = pathOf(file);
    return {.path = path,
            .name = Paths::lastComponent(path),
            .size = file.allocatedSize,
            .isDirectory = false,
            .note = std::nullopt};
}

std::vector<TrashCandidate> FileContextMenu::trashCandidates(const std::vector<FileItem>& files)
{
    std::vector<TrashCandidate> candidates;
    candidates.reserve(files.size());
    for (const FileItem& file : files)
        candidates.push_back(trashCandidate(file));
    return candidates;
}

// One path per line, with no trailing newline.
std::string FileContextMenu::copiedText(const std::vector<FileItem>& files)
{
    std::string text;
    for (const std::string& path : pathsOf(files)) {
        if (!text.empty())
            text += '\n';
        text += path;
    }
    return text;
}

// Returns null for an empty selection, so no empty menu is ever shown.
FileContextMenu* FileContextMenu::create(AppModel& model, std::vector<FileItem> files, QWidget* parent)
{
    if (files.empty())
        return nullptr;
    return new FileContextMenu(model, std::move(files), parent);
}

FileContextMenu::FileContextMenu(AppModel& model, std::vector<FileItem> files, QWidget* parent)
    : QMenu(parent), model_(model), files_(std::move(files))
{
    // The menu deletes itself once closed, which also takes its child load with it.
    setAttribute(Qt::WA_DeleteOnClose);
    rebuild();
    // Stops judging a large selection once the menu is gone.
    auto* load = new LatestLoad(this);
    load->start(
        [files = files_](std::stop_token stop) { return judge(files, stop); },
        [this](std::vector<PathSafety> verdicts) {
            allowed_ = allowedFiles(files_, verdicts);
            refusal_ = refusal(files_, verdicts);
            rebuild();
        });
}

void FileContextMenu::rebuild()
{
    // Before verdicts arrive, allowed_ is empty and the entries show Trash as pending.
    const auto wanted = entries(files_.size(), allowed_ ? std::optional(allowed_->size()) : std::nullopt, refusal_);
    const QList<QAction*> present = actions();
    // Only the Trash item changes and a line may follow it; the open menu keeps its other items.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Entry& entry = wanted[i];
        // Existing actions are reused by position. This relies on each rebuild keeping the same
        // kinds of entry at the same places; only Trash changes and a label may be appended.
        QAction* action = i < static_cast<std::size_t>(present.size()) ? present[static_cast<int>(i)] : nullptr;
        if (!action) {
            if (entry.kind == EntryKind::divider) {
                addSeparator();
                continue;
            }
            // An action is connected only when it is created, so repeated rebuilds never connect a
            // command twice.
            action = addAction(entry.title);
            const Command command = entry.command;
            if (command != Command::none)
                connect(action, &QAction::triggered, this, [this, command] { run(command); });
        }
        // A divider found at its position is already a separator and needs no text or state.
        if (entry.kind != EntryKind::divider) {
            action->setText(entry.title);
            action->setEnabled(entry.enabled);
        }
    }
}

void FileContextMenu::run(Command command)
{
    DesktopServices& desktop = model_.desktop();
    switch (command) {
    case Command::reveal:
        // Reveal acts on the whole selection, while Open and Show Enclosing Folder Size use only
        // the first file; Open is offered only for a single file.
        FinderActions::reveal(pathsOf(files_), desktop);
        break;
    case Command::open:
        // Nothing may open the file (gone, or no application for its type): say so.
        if (!desktop.openItem(pathOf(files_.front())))
            desktop.beep();
        break;
    case Command::copyPaths:
        desktop.copyText(copiedText(files_));
        break;
    case Command::showEnclosingFolder:
        // The screen reads the focus when the selection builds it.
        model_.setLargestFoldersFocus(files_.front().folderPath);
        model_.setSelection(SidebarItem::largestFolders);
        break;
    case Command::moveToTrash:
        // Only the allowed subset is sent to the trash, never the full selection.
        if (allowed_ && !allowed_->empty())
            model_.requestTrash(trashCandidates(*allowed_));
        break;
    case Command::none:
        break;
    }
}
