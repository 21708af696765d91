/*
 * A widget that draws used volume bytes over time as a line chart, built from history points. Each
 * paint recomputes everything from history_: a value axis from zero up to a rounded maximum, a
 * time axis over the points' date span widened by one dot on each side, then a gradient fill under
 * a monotone curve and a dot per point. setHistory repaints only when the new history differs from
 * the stored one.
 */
#include "ui/components/StorageTrendChart.h"

#include "ui/components/LocaleText.h"
#include "ui/components/TextStyle.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int valueMarkCount = 4;
constexpr int dateMarkCount = 5;
constexpr double dotRadius = 3.5;

// With a single distinct date the domain has no width, so one mark is placed at its lower end.
// Otherwise the label depends on the spacing between the first two ticks: time of day when it is
// under a day (86400 s), month and day from it upward.
std::vector<ChartAxis::Mark> dateMarks(const ChartPlot::Domain& domain, bool single)
{
    if (single)
        return {{.value = domain.lower, .label = LocaleText::abbreviatedDate(domain.lower)}};
    const std::vector<double> values = ChartAxis::timeTicks(domain.lower, domain.upper, dateMarkCount);
    const double step = values.size() > 1 ? values[1] - values[0] : 0;
    return ChartAxis::distinctMarks(values, [step](double seconds) -> std::optional<QString> {
        if (step < 86400)
            return LocaleText::timeOfDay(seconds);
        return QLocale().toString(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds)), QStringLiteral("MMM d"));
    });
}

} // namespace

StorageTrendChart::StorageTrendChart(std::vector<StorageHistoryPoint> history, QWidget* parent)
    : QWidget(parent), history_(std::move(history))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StorageTrendChart::setHistory(std::vector<StorageHistoryPoint> history)
{
    if (history == history_)
        return;
    history_ = std::move(history);
    update();
}

// Example: a largest value of 250 with a step of 100 gives an upper bound of 300. For exactly 200
// the 1e-9 keeps rounding error from pushing ceil up to 3 steps, so the bound stays at 200.
ChartPlot::Domain StorageTrendChart::valueDomain(const std::vector<StorageHistoryPoint>& history)
{
    double largest = 0;
    for (const auto& point : history)
        largest = std::max(largest, static_cast<double>(point.volumeUsed));
    const double step = ChartAxis::niceStep(0, largest, valueMarkCount);
    // Written as !(step > 0) so that a zero, negative or NaN step all fall back to a 0 to 1 range,
    // as happens for an empty history or one where every value is zero.
    if (!(step > 0))
        return {.lower = 0, .upper = 1};
    return {.lower = 0, .upper = std::ceil(largest / step - 1e-9) * step};
}

std::vector<ChartAxis::Mark> StorageTrendChart::valueMarks(const ChartPlot::Domain& domain)
{
    return ChartAxis::distinctMarks(ChartAxis::niceTicks(domain.lower, domain.upper, valueMarkCount),
                                    ChartAxis::byteLabel);
}

QSize StorageTrendChart::sizeHint() const { return {400, 160}; }

void StorageTrendChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (history_.empty()) {
        // With no history, only the frame is drawn, with no marks and empty domains.
        ChartPlot::paintAxes(painter, ChartPlot::plotArea(QRectF(rect()), {}), {}, {}, {}, {});
        return;
    }

    const ChartPlot::Domain y = valueDomain(history_);
    const auto [oldest, newest] = std::minmax_element(history_.begin(), history_.end(),
                                                      [](const auto& a, const auto& b) { return a.date < b.date; });
    const std::vector<ChartAxis::Mark> yMarks = valueMarks(y);
    const QRectF plot = ChartPlot::plotArea(QRectF(rect()), yMarks);
    // Widened by a dot on each side, so the outermost dots stay whole inside the plot.
    const double span = newest->date - oldest->date;
    // The pad is dotRadius + 1 pixels converted into seconds. The widened span fills plot.width(),
    // so the real span gets width - 2 * 4.5 pixels. Example: span 1000 s and width 209 give 1000 *
    // 4.5 / 200 = 22.5 s on each side. Plots no wider than 14 px get no pad.
    const double pad = plot.width() > 4 * dotRadius ? span * (dotRadius + 1) / (plot.width() - 2 * (dotRadius + 1)) : 0;
    const ChartPlot::Domain x{.lower = oldest->date - pad, .upper = newest->date + pad};
    // When all points share one date the span is zero and the pad is zero, so the single-mark date
    // axis is chosen.
    ChartPlot::paintAxes(painter, plot, yMarks, y, dateMarks(x, !(span > 0)), x);

    std::vector<QPointF> line, base;
    for (const auto& point : history_) {
        const double px = ChartPlot::position(point.date, x, plot.left(), plot.right());
        // The value is mapped from bottom to top, so larger byte counts sit higher.
        line.emplace_back(px, ChartPlot::position(static_cast<double>(point.volumeUsed), y, plot.bottom(), plot.top()));
        // Each base point shares its line point's x, so the band fills straight down from the
        // curve to the plot's bottom edge.
        base.emplace_back(px, plot.bottom());
    }
    const QColor accent = accentColor();
    QColor top = accent;
    top.setAlphaF(0.25f);
    QColor clear = accent;
    clear.setAlphaF(0);
    // The gradient runs from the accent at 25% opacity at the top to fully transparent at the
    // bottom.
    QLinearGradient fade(plot.topLeft(), plot.bottomLeft());
    fade.setColorAt(0, top);
    fade.setColorAt(1, clear);
    painter.save();
    // The clip reaches one dot radius past the left, top and right edges so that edge dots are not
    // cut, but not below the bottom, so nothing spills under the axis. save and restore keep this
    // clip and the pens from reaching later painting.
    painter.setClipRect(plot.adjusted(-dotRadius, -dotRadius, dotRadius, 0));
    painter.fillPath(ChartPlot::band(line, base), fade);
    painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(ChartPlot::monotoneCurve(line));
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    for (const QPointF& dot : line)
        painter.drawEllipse(dot, dotRadius, dotRadius);
    painter.restore();
}
