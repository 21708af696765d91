/*
 * A table view over ProcessTableModel with multi-row selection, header sorting, column widths
 * fitted to the view, and a context menu per row. setProcesses hands the rows to the model and
 * keeps its own copy of the list, which menuTargets searches when a menu opens. Selections are
 * read and restored by pid rather than by row.
 */
#include "ui/screens/system/ProcessTableView.h"

#include "ui/components/RowSelection.h"
#include "ui/screens/system/ColumnWidths.h"
#include "ui/screens/system/ProcessTableModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

#include <algorithm>

namespace {

// The process name takes the spare width.
const std::vector<ColumnWidths::Column> columns = {
    {.minimum = 160, .ideal = 220}, {.minimum = 50, .ideal = 60}, {.minimum = 60, .ideal = 70},
    {.minimum = 70, .ideal = 90},   {.minimum = 50, .ideal = 60}, {.minimum = 60, .ideal = 80},
    {.minimum = 60, .ideal = 90},
};

} // namespace

ProcessTableView::ProcessTableView(QWidget* parent) : QTableView(parent), model_(new ProcessTableModel(this))
{
    setModel(model_);
    setUpRowTable(*this, QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    // Starts with CPU descending, the same order the model uses before any header click.
    horizontalHeader()->setSortIndicator(ProcessTableModel::cpu, Qt::DescendingOrder);
    // process is the column that takes the spare width.
    widths_ = std::make_unique<ColumnWidths>(*this, columns, ProcessTableModel::process);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProcessTableView::selectedProcessesChanged);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) return;
        if (QMenu* menu = menuForRow(index.row())) menu->popup(viewport()->mapToGlobal(point));
    });
}

ProcessTableView::~ProcessTableView() = default;

void ProcessTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The base class resizes first, so fit works from the new size.
    widths_->fit();
}

void ProcessTableView::setProcesses(std::vector<ProcessSnapshot> processes)
{
    // A copy is kept for menuTargets before the list is moved into the model.
    processes_ = processes;
    model_->setProcesses(std::move(processes));
}

std::set<std::int32_t> ProcessTableView::selectedPids() const
{
    std::set<std::int32_t> pids;
    // Several selected rows with the same pid collapse into one entry.
    for (const QModelIndex& index : selectionModel()->selectedRows()) pids.insert(model_->processAt(index.row()).pid);
    return pids;
}

void ProcessTableView::setSelectedPids(const std::set<std::int32_t>& pids)
{
    QItemSelection rows;
    QModelIndex first;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!pids.count(model_->processAt(row).pid)) continue;
        // Each match selects the whole row, from the first column to the last.
        rows.select(model_->index(row, 0), model_->index(row, ProcessTableModel::columnCount_ - 1));
        if (!first.isValid()) first = model_->index(row, 0);
    }
    // The current index moves to the first matching row without changing the selection; with no
    // match it becomes invalid. ClearAndSelect then replaces the old selection, so an empty set
    // clears it.
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

std::vector<ProcessSnapshot> ProcessTableView::menuTargets(std::int32_t clickedPid, const std::set<std::int32_t>& selection,
                                                           const std::vector<ProcessSnapshot>& processes)
{
    const bool inSelection = selection.count(clickedPid) > 0;
    std::vector<ProcessSnapshot> targets;
    for (const auto& process : processes) {
        // Right-clicking outside the selection targets only that process, the first one listed
        // with its pid.
        if (process.pid == clickedPid && !inSelection) return {process};
        if (inSelection && selection.count(process.pid)) targets.push_back(process);
    }
    // The clicked row's process must itself still be listed.
    const auto clicked = std::find_if(targets.begin(), targets.end(),
                                      [&](const ProcessSnapshot& process) { return process.pid == clickedPid; });
    // Inside the selection, the targets are the selected processes in list order. If the clicked
    // pid is no longer listed, the result is empty and no menu opens.
    return clicked == targets.end() ? std::vector<ProcessSnapshot>{} : targets;
}

QMenu* ProcessTableView::menuForRow(int row)
{
    if (row < 0 || row >= model_->rowCount() || !menuBuilder_) return nullptr;
    // This runs before selectedPids is read, so the targets reflect any selection change it makes
    // for the clicked row.
    selectForContextMenu(*this, model_->index(row, 0));
    const std::vector<ProcessSnapshot> targets = menuTargets(model_->processAt(row).pid, selectedPids(), processes_);
    if (targets.empty()) return nullptr;
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed, so each right-click builds a new one.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menuBuilder_(*menu, targets);
    return menu;
}
