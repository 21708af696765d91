/*
 * Paints each trash candidate as an icon with a stack of text lines to its right: name, size,
 * location, and an optional note and caution. Both sizeHint and paint walk the same lines() list
 * and the same height() values, so the measured row and the drawn row agree. Only the note and
 * caution lines wrap; heights measured for them are cached per text, and icons are cached per icon
 * name. Every row except the last gets rowGap extra pixels below it.
 */
#include "ui/screens/frame/TrashCandidateDelegate.h"

#include "ui/components/SymbolIcons.h"
#include "ui/components/TextStyle.h"
#include "ui/screens/frame/TrashCandidateListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {

// The caution glyph is 12 px square and sits 4 px before the text, so caution text is indented by
// 16 px.
constexpr int cautionGlyph = 12;
constexpr int cautionGlyphGap = 4;

// Only these two kinds word-wrap; every other kind is drawn on a single, elided line.
bool wraps(TrashCandidateDelegate::Line::Kind kind)
{
    return kind == TrashCandidateDelegate::Line::note || kind == TrashCandidateDelegate::Line::caution;
}

} // namespace

// The first three lines are always present. The note and caution lines are added only when the
// model returns a valid QVariant for them; the model returns an invalid one when the row has no
// note or no caution text.
std::vector<TrashCandidateDelegate::Line> TrashCandidateDelegate::lines(const QModelIndex& index)
{
    std::vector<Line> shown{
        {.kind = Line::name, .text = index.data(Qt::DisplayRole).toString()},
        {.kind = Line::size, .text = index.data(TrashCandidateListModel::sizeTextRole).toString()},
        {.kind = Line::location, .text = index.data(TrashCandidateListModel::locationTextRole).toString()},
    };
    if (const QVariant note = index.data(TrashCandidateListModel::noteRole); note.isValid())
        shown.push_back({.kind = Line::note, .text = note.toString()});
    if (const QVariant caution = index.data(TrashCandidateListModel::cautionRole); caution.isValid())
        shown.push_back({.kind = Line::caution, .text = caution.toString()});
    return shown;
}

TrashCandidateDelegate::TrashCandidateDelegate(int textWidth, QObject* parent)
    : QStyledItemDelegate(parent), textWidth_(textWidth), nameFont_(textStyleFont(TextStyle::headline)),
      bodyFont_(QApplication::font()), captionFont_(textStyleFont(TextStyle::caption))
{
}

// Name lines use the headline font, note and caution lines the caption font, and size and location
// lines the application font.
const QFont& TrashCandidateDelegate::font(Line::Kind kind) const
{
    switch (kind) {
    case Line::name: return nameFont_;
    case Line::note:
    case Line::caution: return captionFont_;
    case Line::size:
    case Line::location: break;
    }
    return bodyFont_;
}

int TrashCandidateDelegate::cautionIndent() const
{
    return cautionGlyph + cautionGlyphGap;
}

// Non-wrapping lines are one font line tall. Wrapping lines are measured once and cached in a
// separate table for each kind, keyed by text alone; the width and font are not part of the key.
int TrashCandidateDelegate::height(const Line& line) const
{
    const QFontMetrics metrics(font(line.kind));
    if (!wraps(line.kind))
        return metrics.height();
    QHash<QString, int>& known = line.kind == Line::note ? noteHeights_ : cautionHeights_;
    if (const auto found = known.constFind(line.text); found != known.constEnd())
        return *found;
    // Caution text is measured at the narrower width it is drawn with. For example, with a
    // textWidth_ of 300 it is measured at 284.
    const int width = textWidth_ - (line.kind == Line::caution ? cautionIndent() : 0);
    // Text that fits on one line skips the wrap layout. Otherwise the bounding rectangle is given
    // a very large height so the wrapped text is never cut short.
    const int measured = metrics.horizontalAdvance(line.text) <= width
                             ? metrics.height()
                             : metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, line.text).height();
    known.insert(line.text, measured);
    return measured;
}

QSize TrashCandidateDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    int total = 0;
    const std::vector<Line> shown = lines(index);
    for (const Line& line : shown)
        total += height(line);
    // There are n lines and n - 1 gaps between them; lines() always yields at least three lines,
    // so the subtraction cannot go below zero.
    total += lineGap * static_cast<int>(shown.size() - 1);
    // A row is never shorter than the icon, so the icon is not clipped when the text is short.
    total = std::max(total, iconSide);
    // The last row gets no trailing rowGap, matching the way paint limits the selection highlight.
    const bool last = index.row() == index.model()->rowCount(index.parent()) - 1;
    return {textLeft() + textWidth_, total + (last ? 0 : rowGap)};
}

QIcon TrashCandidateDelegate::icon(const QModelIndex& index) const
{
    const bool folder = index.data(TrashCandidateListModel::isDirectoryRole).toBool();
    const QString name = index.data(TrashCandidateListModel::iconNameRole).toString();
    // Rows without an icon name yet (not judged) share the ":folder" or ":file" key, so they reuse
    // the standard icon from the cache.
    const QString key = name.isEmpty() ? (folder ? QStringLiteral(":folder") : QStringLiteral(":file")) : name;
    if (const auto found = icons_.constFind(key); found != icons_.constEnd())
        return *found;
    const QIcon standard = QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    QIcon themed;
    if (!name.isEmpty()) {
        const QString generic = index.data(TrashCandidateListModel::genericIconNameRole).toString();
        // Lookup falls back in order: the specific theme name, then the generic name, then the
        // style's standard icon.
        themed = QIcon::fromTheme(name, QIcon::fromTheme(generic, standard));
    }
    const QIcon chosen = themed.isNull() ? standard : themed;
    icons_.insert(key, chosen);
    return chosen;
}

void TrashCandidateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // save() and restore() around all drawing keep the pen, brush, font and render hints from
    // leaking into other rows.
    painter->save();
    const QRect cell = option.rect;
    if (option.state & QStyle::State_Selected) {
        QColor highlight = option.palette.color(QPalette::Highlight);
        // The highlight is the palette colour at 18% opacity. Its rectangle starts 2 px above the
        // cell and stops 2 px into the rowGap, or 2 px past the cell on the last row.
        highlight.setAlphaF(0.18f);
        const int bottom = index.row() == index.model()->rowCount(index.parent()) - 1 ? 0 : rowGap;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(highlight);
        painter->drawRoundedRect(cell.adjusted(0, -2, 0, -bottom + 2), 6, 6);
    }
    icon(index).paint(painter, QRect(cell.left(), cell.top(), iconSide, iconSide));

    // y advances by each line's height plus lineGap, the same sum sizeHint uses.
    int y = cell.top();
    const int left = cell.left() + textLeft();
    for (const Line& line : lines(index)) {
        const int lineHeight = height(line);
        painter->setFont(font(line.kind));
        switch (line.kind) {
        case Line::name:
        case Line::size:
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(QRect(left, y, textWidth_, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                              QFontMetrics(font(line.kind)).elidedText(line.text, Qt::ElideRight, textWidth_));
            break;
        case Line::location:
            painter->setPen(textColor(TextEmphasis::secondary));
            // The whole path is the row's tooltip and what Copy takes.
            painter->drawText(QRect(left, y, textWidth_, lineHeight), Qt::AlignLeft | Qt::AlignTop,
                              QFontMetrics(font(line.kind)).elidedText(line.text, Qt::ElideMiddle, textWidth_));
            break;
        case Line::note:
            painter->setPen(textColor(TextEmphasis::secondary));
            painter->drawText(QRect(left, y, textWidth_, lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                              line.text);
            break;
        case Line::caution: {
            const QFontMetrics metrics(font(line.kind));
            const QPixmap glyph = SymbolIcons::pixmap("exclamationmark.triangle.fill", cautionGlyph, NamedColor::orange,
                                                      painter->device()->devicePixelRatioF());
            // The glyph is centred vertically on the first font line of the caution, not on the
            // whole wrapped block.
            painter->drawPixmap(left, y + (metrics.height() - cautionGlyph) / 2, glyph);
            painter->setPen(NamedColor::orange);
            painter->drawText(QRect(left + cautionIndent(), y, textWidth_ - cautionIndent(), lineHeight),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line.text);
            break;
        }
        }
        y += lineHeight + lineGap;
    }
    painter->restore();
}
