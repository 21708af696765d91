/*
 * A dashboard card showing a caption, a large value and an optional detail, the last two drawn by
 * private widgets that fit their text to the width they are given. ValueText shrinks its font
 * toward MetricCard::minimumValueScale and then elides at the end; DetailText wraps and, past the
 * line limit, cuts the text in the middle. The static helpers valueScale, fittedDetail and
 * detailWidth do the fitting arithmetic, and the shown* accessors report what painting would show
 * at the current width. When an action is given, the card runs it on a left click pressed and
 * released inside it, or on Space, Return or Enter, and draws an accent ring only when focus came
 * by Tab or Backtab.
 */
#include "ui/components/MetricCard.h"

#include "ui/components/TextStyle.h"
#include "ui/components/TintedLabelStyle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The single-character ellipsis that cutInMiddle puts between head and tail.
const QChar ellipsis(0x2026);

struct Laid {
    int lines = 0;
    // Of all lines as drawn: a descender or an underscore of the last line included.
    int height = 0;
};

// Stacks lines top to bottom at the full width and counts them; the same wrap option serves
// measuring and painting, so the drawn text matches the measured height. A word too long for the
// width is broken anywhere.
Laid layOut(QTextLayout& layout, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    Laid laid;
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++laid.lines;
    }
    layout.endLayout();
    // Rounded up so that, for example, two lines of 15.4 give 31 and the last line is not clipped.
    laid.height = static_cast<int>(std::ceil(y));
    return laid;
}

Laid laidOut(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    return layOut(layout, width);
}

int lineCount(const QString& text, const QFont& font, double width)
{
    return laidOut(text, font, width).lines;
}

// The first and last characters of `text`, `kept` in all, around an ellipsis;
// never splits a surrogate pair.
QString cutInMiddle(const QString& text, qsizetype kept)
{
    // The head takes the odd character, so kept 5 gives 3 before the ellipsis and 2 after; kept 0
    // gives the ellipsis alone. Dropping a surrogate half can leave one character fewer than kept.
    QString head = text.left(kept - kept / 2);
    QString tail = text.right(kept / 2);
    if (!head.isEmpty() && head.back().isHighSurrogate())
        head.chop(1);
    if (!tail.isEmpty() && tail.front().isLowSurrogate())
        tail.remove(0, 1);
    return head + ellipsis + tail;
}

// A text the card draws itself, and redraws when it changes.
class CardText : public QWidget {
public:
    explicit CardText(const QString& text) : text_(text) {}

    void setText(const QString& text)
    {
        if (text == text_)
            return;
        text_ = text;
        // Size hints depend on the text, so the layout is asked to recompute them.
        updateGeometry();
        update();
    }

    const QString& text() const { return text_; }

protected:
    QString text_;
};

// One line of large text that shrinks to fit before it is cut at the end.
class ValueText : public CardText {
public:
    explicit ValueText(const QString& text) : CardText(text)
    {
        setObjectName(QStringLiteral("value"));
        setFont(textStyleFont(TextStyle::title2, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // Full-size width of the whole text; the Ignored horizontal policy lets the layout give less,
    // which fit() handles.
    QSize sizeHint() const override
    {
        return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_))), textLineHeight(font())};
    }
    QSize minimumSizeHint() const override { return {0, textLineHeight(font())}; }

    struct Fit {
        QFont font;
        QString text;
        double scale = 1;
    };

    // Starts from the proportional estimate of valueScale, then lowers the scale by 0.02 until the
    // text fits or the minimum is reached: natural 300 in 200 starts at about 0.667, and if that
    // is still too wide tries 0.647.
    Fit fit() const
    {
        const double available = width();
        const double natural = QFontMetricsF(font()).horizontalAdvance(text_);
        Fit result{.font = font(), .text = text_, .scale = MetricCard::valueScale(natural, available)};
        // Glyph widths do not shrink exactly in proportion to the size: step down
        // until the text really fits or the smallest size is reached.
        for (;;) {
            result.font.setPointSizeF(font().pointSizeF() * result.scale);
            if (result.scale <= MetricCard::minimumValueScale
                || QFontMetricsF(result.font).horizontalAdvance(text_) <= available)
                break;
            // The clamp makes the last try exactly the minimum, after which the loop ends.
            result.scale = std::max(MetricCard::minimumValueScale, result.scale - 0.02);
        }
        const QFontMetricsF metrics(result.font);
        // Still too wide at the smallest size, so the text is cut at the end to fit.
        if (metrics.horizontalAdvance(text_) > available)
            result.text = metrics.elidedText(text_, Qt::ElideRight, available);
        return result;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Fitting is redone on every paint from the current width, so a resize needs no stored
        // state.
        const Fit shown = fit();
        QPainter painter(this);
        painter.setFont(shown.font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown.text);
    }
};

// Wrapped secondary text of at most two lines, cut in the middle beyond that.
class DetailText : public CardText {
public:
    explicit DetailText(const QString& text) : CardText(text)
    {
        setObjectName(QStringLiteral("detail"));
        applyTextStyle(this, TextStyle::caption);
        applyTextColor(this, textColor(TextEmphasis::secondary));
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QString shownText() const { return MetricCard::fittedDetail(text_, font(), width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Measures the text as it would be fitted at that width, and never less than one line,
        // even for an empty text.
        return std::max(textLineHeight(font()), laidOut(MetricCard::fittedDetail(text_, font(), width), font(), width).height);
    }
    QSize sizeHint() const override
    {
        // Modest, so that a long detail does not widen the card's column.
        const int natural = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
        // Capped at 220 pixels.
        const int width = std::min(natural, 220);
        // At least 1 pixel, because at width 0 fittedDetail would return the text uncut.
        return {width, heightForWidth(std::max(width, 1))};
    }
    QSize minimumSizeHint() const override { return {0, textLineHeight(font())}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QTextLayout layout(shownText(), font());
        layOut(layout, width());
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout.draw(&painter, QPointF(0, 0));
    }
};

} // namespace

// The detail widget is always made, with an empty text when there is no detail, and is hidden in
// that case.
MetricCard::MetricCard(const QString& title, const QString& value, const std::optional<QString>& detail,
                       const QString& symbolName, const QColor& tint, std::function<void()> action, QWidget* parent)
    : CardFrame(parent), action_(std::move(action)), value_(new ValueText(value)),
      detail_(new DetailText(detail.value_or(QString())))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    QWidget* caption = TintedLabelStyle(tint).makeBody(symbolName, title);
    caption->setObjectName(QStringLiteral("caption"));
    applyTextStyle(caption, TextStyle::subheadline);
    applyTextColor(caption, textColor(TextEmphasis::secondary));
    column->addWidget(caption);
    column->addWidget(value_);
    column->addWidget(detail_);
    // shownDetail and wholeDetailWidth check this hidden state rather than the text.
    detail_->setVisible(detail.has_value());
    column->addStretch(1);

    setMinimumHeight(minimumCardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    setAccessibleDescription(value);
    // Only a card with an action shows the tooltip and takes Tab focus.
    if (action_) {
        setToolTip(QStringLiteral("Show details"));
        setFocusPolicy(Qt::TabFocus);
    }
}

// value_ and detail_ always hold the ValueText and DetailText made in the constructor, which these
// casts rely on.
QString MetricCard::shownValue() const { return static_cast<ValueText*>(value_)->fit().text; }

double MetricCard::shownValueScale() const { return static_cast<ValueText*>(value_)->fit().scale; }

QString MetricCard::shownDetail() const
{
    return detail_->isHidden() ? QString() : static_cast<DetailText*>(detail_)->shownText();
}

void MetricCard::setValue(const QString& value)
{
    static_cast<ValueText*>(value_)->setText(value);
    setAccessibleDescription(value);
}

void MetricCard::setDetail(const std::optional<QString>& detail)
{
    // nullopt keeps the old text but hides the widget; a value replaces the text and shows it.
    if (detail)
        static_cast<DetailText*>(detail_)->setText(*detail);
    detail_->setVisible(detail.has_value());
}

// Natural 300 in 150 gives 0.5, unless minimumValueScale is larger; a negative width counts as 0
// and gives the minimum; zero natural width gives 1.
double MetricCard::valueScale(double naturalWidth, double availableWidth)
{
    if (naturalWidth <= 0 || naturalWidth <= availableWidth)
        return 1;
    return std::max(minimumValueScale, std::max(0.0, availableWidth) / naturalWidth);
}

// Binary search for the largest number of kept characters whose middle cut still wraps within
// lineLimit lines, assuming more characters never need fewer lines. low always fits, starting at
// the ellipsis alone, and more than high never does; rounding the midpoint up makes progress when
// high is low + 1.
QString MetricCard::fittedDetail(const QString& detail, const QFont& font, double width, int lineLimit)
{
    if (width <= 0 || lineCount(detail, font, width) <= lineLimit)
        return detail;
    qsizetype low = 0;
    qsizetype high = detail.size();
    while (low < high) {
        const qsizetype kept = (low + high + 1) / 2;
        if (lineCount(cutInMiddle(detail, kept), font, width) <= lineLimit)
            low = kept;
        else
            high = kept - 1;
    }
    return cutInMiddle(detail, low);
}

// Narrowest width from 1 to widest at which the whole detail fits within lineLimit lines: widest
// when even that is too narrow, 0 for an empty detail. Here high always fits, and rounding the
// midpoint down makes the search end at low.
int MetricCard::detailWidth(const QString& detail, const QFont& font, int widest, int lineLimit)
{
    if (detail.isEmpty())
        return 0;
    if (lineCount(detail, font, widest) > lineLimit)
        return widest;
    int low = 1;
    int high = widest;
    while (low < high) {
        const int width = (low + high) / 2;
        if (lineCount(detail, font, width) <= lineLimit)
            high = width;
        else
            low = width + 1;
    }
    return low;
}

int MetricCard::wholeDetailWidth() const
{
    if (detail_->isHidden())
        return 0;
    // Padding on both sides turns the text width into a card width.
    return detailWidth(static_cast<DetailText*>(detail_)->text(), detail_->font(), widestDetail) + 2 * padding;
}

void MetricCard::run()
{
    // A copy, because the action may delete this card.
    const std::function<void()> action = action_;
    action();
}

void MetricCard::paintEvent(QPaintEvent* event)
{
    CardFrame::paintEvent(event);
    // The ring is inset by 1 pixel and its radius shrunk by 1 to follow the frame's rounded
    // corner.
    if (hasFocus() && keyboardFocus_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(accentColor(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }
}

void MetricCard::focusInEvent(QFocusEvent* event)
{
    // The ring marks a card reached with the keyboard, not one focused by the
    // window opening.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    CardFrame::focusInEvent(event);
    update();
}

void MetricCard::focusOutEvent(QFocusEvent* event)
{
    CardFrame::focusOutEvent(event);
    // Repainting removes the ring.
    update();
}

void MetricCard::mousePressEvent(QMouseEvent* event)
{
    // Presses on a card without an action, and presses of other buttons, go to the base class.
    if (!action_ || event->button() != Qt::LeftButton) {
        CardFrame::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void MetricCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (!action_ || event->button() != Qt::LeftButton) {
        CardFrame::mouseReleaseEvent(event);
        return;
    }
    // A click needs the press to have started on this card and the release to land inside it;
    // dragging out cancels it.
    const bool clicked = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // run() comes last, after pressed_ is cleared and the event accepted, since the action may
    // delete the card.
    if (clicked)
        run();
}

void MetricCard::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!action_) {
        CardFrame::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double-click is not a click of its own.
    pressed_ = false;
    event->accept();
}

void MetricCard::keyPressEvent(QKeyEvent* event)
{
    const bool activates = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Auto-repeat is ignored, so holding a key runs the action once.
    if (action_ && activates && !event->isAutoRepeat()) {
        event->accept();
        run();
        return;
    }
    CardFrame::keyPressEvent(event);
}
