/*
 * Shows a list of processes with one painted line each. The list has a fixed height, never
 * scrolls, and lets the card behind it show through. setProcesses turns each snapshot into a row
 * by calling the stored value-text and icon callbacks, then passes the rows to the model.
 * fitHeight then sizes the view to exactly the row count, or shows the "collecting" label in its
 * place when there are no rows. LineDelegate reads the name, pid and value of a row, measures
 * them, and asks lineGeometry where each part goes. top is a separate helper that ranks a snapshot
 * list and trims it.
 */
#include "ui/screens/system/TopProcessesList.h"

#include "ui/components/TextStyle.h"
#include "ui/screens/system/TopProcessesModel.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The caption font is used both to measure the pid and to draw it, so the measured width matches
// the drawn text.
QFont pidFont() { return textStyleFont(TextStyle::caption); }

// Paints one line: icon, name on one line, "PID n" in the tertiary style, the value.
class LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height is the taller of the icon and one text line, plus rowSpacing. fitHeight
    // multiplies this same value by the row count, so the view holds every row exactly while both
    // callers pass the same font.
    static int lineHeight(const QFont& font)
    {
        return std::max(TopProcessesList::iconSize, QFontMetrics(font).height()) + TopProcessesList::rowSpacing;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), lineHeight(option.font)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString name = index.data(Qt::DisplayRole).toString();
        // The name comes from the index itself, while the pid and value are read from sibling
        // columns of the same row.
        const QString pid = index.siblingAtColumn(TopProcessesModel::pidColumn).data().toString();
        const QString value = index.siblingAtColumn(TopProcessesModel::valueColumn).data().toString();
        const QFontMetrics nameMetrics(option.font);
        const QFontMetrics pidMetrics(pidFont());
        // Whole pixels rounded up, so that a text measured to fit is drawn whole.
        const auto width = [](const QFont& font, const QString& text) {
            return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
        };
        // Half of rowSpacing is taken off the top and half off the bottom, which gives back the
        // gap that lineHeight added.
        const QRect line = option.rect.adjusted(0, TopProcessesList::rowSpacing / 2, 0, -TopProcessesList::rowSpacing / 2);
        const int pidWidth = width(pidFont(), pid);
        const auto geometry = TopProcessesList::lineGeometry(line, width(option.font, name), pidWidth,
                                                             width(option.font, value));
        painter->save();
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, geometry.icon);
        const QColor primary = option.palette.color(QPalette::WindowText);
        painter->setFont(option.font);
        painter->setPen(primary);
        // lineGeometry clamps the name rect to at most the measured width, so an equal width means
        // the name fits and is drawn whole; a narrower rect gets an elided copy.
        painter->drawText(geometry.name, Qt::AlignLeft | Qt::AlignVCenter,
                          geometry.name.width() >= width(option.font, name)
                              ? name
                              : nameMetrics.elidedText(name, Qt::ElideRight, geometry.name.width()));
        painter->drawText(geometry.value, Qt::AlignRight | Qt::AlignVCenter, value);
        painter->setFont(pidFont());
        // save and restore around these font and pen changes leave the painter as it was for the
        // next row.
        painter->setPen(textColor(TextEmphasis::tertiary));
        painter->drawText(geometry.pid, Qt::AlignLeft | Qt::AlignVCenter,
                          geometry.pid.width() >= pidWidth ? pid
                                                           : pidMetrics.elidedText(pid, Qt::ElideRight, geometry.pid.width()));
        painter->restore();
    }
};

} // namespace

TopProcessesList::TopProcessesList(std::vector<ProcessSnapshot> processes, ValueText value, IconOf icon,
                                   QWidget* parent)
    : QWidget(parent)
    , value_(std::move(value))
    , icon_(std::move(icon))
    , model_(new TopProcessesModel(this))
    , view_(new QListView(this))
    , empty_(new QLabel(QStringLiteral("Collecting process data…"), this))
{
    // Zero margins and spacing matter because only one of the label and the view is visible at a
    // time, and it alone fills the widget.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    empty_->setObjectName(QStringLiteral("emptyProcesses"));
    applyTextColor(empty_, textColor(TextEmphasis::secondary));
    rows->addWidget(empty_);

    view_->setObjectName(QStringLiteral("processLines"));
    view_->setModel(model_);
    view_->setItemDelegate(new LineDelegate(view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setUniformItemSizes(true);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars off, every row must fit. fitHeight provides this by fixing the height,
    // and the fixed vertical policy keeps the layout from stretching the view.
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card shows through: the lines are text on the card, not a table.
    view_->viewport()->setAutoFillBackground(false);
    view_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = view_->palette();
    // A list view fills its area with the Base colour, so a transparent Base together with a
    // viewport that does not autofill lets the card show through.
    palette.setColor(QPalette::Base, Qt::transparent);
    view_->setPalette(palette);
    rows->addWidget(view_);

    // Any row insertion or removal in the model resizes the view and switches between the label
    // and the list.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, signal, this, &TopProcessesList::fitHeight);
    // This runs after the connections, so the first rows size the view; an empty vector shows only
    // the label.
    setProcesses(processes);
}

void TopProcessesList::setProcesses(const std::vector<ProcessSnapshot>& processes)
{
    std::vector<TopProcessRow> rows;
    rows.reserve(processes.size());
    for (const ProcessSnapshot& process : processes)
        rows.push_back({.process = process, .value = value_(process), .icon = icon_(process)});
    model_->setRows(std::move(rows));
    // fitHeight is also called directly, so the height and the label follow each new list whatever
    // signals setRows emits.
    fitHeight();
}

std::vector<ProcessSnapshot> TopProcessesList::processes() const
{
    // The snapshots come back in model order, without the value text and icons that were added to
    // them.
    std::vector<ProcessSnapshot> result;
    for (const TopProcessRow& row : model_->rows())
        result.push_back(row.process);
    return result;
}

void TopProcessesList::fitHeight()
{
    const int count = model_->rowCount();
    empty_->setVisible(count == 0);
    view_->setVisible(count > 0);
    // Zero rows give the view a height of 0 behind the visible label; three rows give three
    // lineHeights.
    view_->setFixedHeight(count * LineDelegate::lineHeight(view_->font()));
}

TopProcessesList::LineGeometry TopProcessesList::lineGeometry(const QRect& line, int nameWidth, int pidWidth,
                                                              int valueWidth)
{
    LineGeometry geometry;
    // The icon is centred vertically: a 30-pixel line with a 20-pixel icon would place it 5 pixels
    // below the top.
    const int middle = line.top() + (line.height() - iconSize) / 2;
    geometry.icon = QRect(line.left(), middle, iconSize, iconSize);
    // The value is placed first, against the right edge, at its full width unless that would not
    // fit beside the icon and one gap; the width is never negative.
    const int valueShown = std::min(valueWidth, std::max(0, line.width() - iconSize - partSpacing));
    geometry.value = QRect(line.right() + 1 - valueShown, line.top(), valueShown, line.height());
    // Between the icon and the value: the name, the pid and a gap before the value.
    const int start = geometry.icon.right() + 1 + partSpacing;
    // room is the width between the start and one gap before the value. The pid is served first:
    // with room 100 and a pid 40 wide, the name gets at most 100 − 40 − partSpacing, and with room
    // 30 the pid takes all 30 and the name gets 0.
    const int room = std::max(0, geometry.value.left() - partSpacing - start);
    const int pidShown = std::min(pidWidth, room);
    const int nameShown = std::clamp(room - pidShown - partSpacing, 0, nameWidth);
    geometry.name = QRect(start, line.top(), nameShown, line.height());
    // When no name is shown, the pid moves to the start so that no gap stands before it.
    const int pidLeft = nameShown > 0 ? geometry.name.right() + 1 + partSpacing : start;
    geometry.pid = QRect(pidLeft, line.top(), pidShown, line.height());
    return geometry;
}

std::vector<ProcessSnapshot> TopProcessesList::top(const std::vector<ProcessSnapshot>& processes, const SortKey& key)
{
    std::vector<ProcessSnapshot> ranked = processes;
    // The sort is descending by key and stable, so processes with equal keys keep their input
    // order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&key](const ProcessSnapshot& a, const ProcessSnapshot& b) { return key(a) > key(b); });
    // The result has at most limit entries, or fewer when the input is shorter; the input itself
    // is never changed.
    if (ranked.size() > limit) ranked.resize(limit);
    return ranked;
}
