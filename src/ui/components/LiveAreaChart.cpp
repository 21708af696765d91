/*
 * Draws a stacked area chart of per-series samples over time, with a fixed value range on the
 * vertical axis and a legend strip below the plot. The constructor and setPoints turn raw points
 * into layers through stack, and timeDomain derives the horizontal range from those layers. When
 * the number of points changes, a 200 ms animation slides the shown time range from where it was
 * to the new range, repainting on every step. paintEvent draws the axes, then each layer's bands,
 * split into runs at sampling gaps, clipped to the plot, and finally the legend from the colour
 * table.
 */
#include "ui/components/LiveAreaChart.h"

#include "ui/components/LocaleText.h"
#include "ui/components/TextStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Tick counts passed to niceTicks for the value axis and to timeTicks for the time axis.
constexpr int valueMarkCount = 4;
constexpr int timeMarkCount = 5;
constexpr int animationMilliseconds = 200;
constexpr double legendDot = 8;

QFont legendFont() { return textStyleFont(TextStyle::caption); }

// One caption line plus 8 pixels; paintEvent leaves this strip below the plot and centres the
// legend in it.
double legendHeight() { return QFontMetricsF(legendFont()).height() + 8; }

// Linear blend of two ranges: from [0,10] and to [10,30] at t = 0.5 give [5,20].
ChartPlot::Domain interpolated(const ChartPlot::Domain& from, const ChartPlot::Domain& to, double t)
{
    return {.lower = from.lower + (to.lower - from.lower) * t, .upper = from.upper + (to.upper - from.upper) * t};
}

} // namespace

// shownTime_ is computed by timeDomain from layers_, so layers_ must be declared before shownTime_
// and previousTime_ for this initialiser list to read it already filled.
LiveAreaChart::LiveAreaChart(std::vector<ChartPoint> points, SeriesColors seriesColors, ChartPlot::Domain yDomain,
                             ValueLabel valueLabel, QWidget* parent)
    : QWidget(parent),
      points_(std::move(points)),
      seriesColors_(std::move(seriesColors)),
      yDomain_(usableDomain(yDomain)),
      valueLabel_(std::move(valueLabel)),
      layers_(stack(points_, seriesColors_)),
      shownTime_(timeDomain()),
      previousTime_(shownTime_),
      animation_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    animation_->setDuration(animationMilliseconds);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setEasingCurve(QEasingCurve::Linear);
    // The target is recomputed as timeDomain() on every frame, so each step blends from
    // previousTime_ toward the range of the current layers.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownTime_ = interpolated(previousTime_, timeDomain(), value.toDouble());
        update();
    });
}

void LiveAreaChart::setPoints(std::vector<ChartPoint> points)
{
    // Identical points leave the chart and any running slide untouched.
    if (points == points_)
        return;
    const bool countChanged = points.size() != points_.size();
    const bool hadPoints = !points_.empty();
    points_ = std::move(points);
    layers_ = stack(points_, seriesColors_);
    // A slide still running is dropped; previousTime_ then takes the mid-slide shownTime_, so the
    // next slide starts from where the axis is drawn and does not jump.
    animation_->stop();
    // The time axis slides from where it was to where the new samples put it.
    if (countChanged && hadPoints && !points_.empty()) {
        previousTime_ = shownTime_;
        animation_->start();
    } else {
        // When the count is unchanged, or the chart goes from or to empty, the axis jumps straight
        // to the new range.
        shownTime_ = timeDomain();
    }
    update();
}

void LiveAreaChart::setYDomain(const ChartPlot::Domain& domain)
{
    const ChartPlot::Domain usable = usableDomain(domain);
    // Compared after normalising, so two unusable domains both become [0,1] and cause no repaint.
    if (usable == yDomain_)
        return;
    yDomain_ = usable;
    update();
}

bool LiveAreaChart::isAnimating() const { return animation_->state() == QAbstractAnimation::Running; }

// Every series in the colour table gets a layer in table order, then series seen only in the
// points get one in order of first appearance, coloured gray; emplace fails for a repeated series,
// so each series has exactly one layer.
std::vector<LiveAreaChart::Layer> LiveAreaChart::stack(const std::vector<ChartPoint>& points,
                                                       const SeriesColors& colors)
{
    std::vector<Layer> layers;
    std::map<std::string, std::size_t> layerOf;
    for (const auto& [series, color] : colors)
        if (layerOf.emplace(series, layers.size()).second)
            layers.push_back({.series = series, .color = color, .samples = {}});
    for (const auto& point : points)
        if (layerOf.emplace(point.series, layers.size()).second)
            layers.push_back({.series = point.series, .color = NamedColor::gray, .samples = {}});

    // Per instant, the sum of each layer's values there.
    std::map<double, std::map<std::size_t, double>> instants;
    for (const auto& point : points) {
        // A point with a non-finite date is dropped; a non-finite value counts as zero, and
        // several points of one series at one date add up.
        if (!std::isfinite(point.date))
            continue;
        // Folds -0.0 into 0.0, so the date stored as the key is positive zero.
        instants[point.date == 0 ? 0.0 : point.date][layerOf[point.series]] +=
            std::isfinite(point.value) ? point.value : 0;
    }
    // Dates come out ascending and, within an instant, layers come out by index, so each layer's
    // samples are sorted by date and sit on the running total of lower layers present there: A = 2
    // and B = 3 give A [0,2] and B [2,5]. A layer with no value at an instant gets no sample
    // there.
    for (const auto& [date, values] : instants) {
        double running = 0;
        for (const auto& [layer, value] : values) {
            layers[layer].samples.push_back({.date = date, .lower = running, .upper = running + value});
            running += value;
        }
    }
    // Layers with no usable point are dropped, so every remaining layer has samples and timeDomain
    // may read front() and back().
    std::erase_if(layers, [](const Layer& layer) { return layer.samples.empty(); });
    return layers;
}

ChartPlot::Domain LiveAreaChart::usableDomain(const ChartPlot::Domain& domain)
{
    // Any non-finite bound gives [0,1]; an empty or reversed range such as [5,5] or [5,3] becomes
    // [5,6].
    if (!std::isfinite(domain.lower) || !std::isfinite(domain.upper))
        return {.lower = 0, .upper = 1};
    if (!(domain.upper > domain.lower))
        return {.lower = domain.lower, .upper = domain.lower + 1};
    return domain;
}

ChartPlot::Domain LiveAreaChart::timeDomain() const
{
    // Starts inverted, so with no layers lower stays above upper and a default Domain is returned.
    double lower = INFINITY, upper = -INFINITY;
    for (const auto& layer : layers_) {
        lower = std::min(lower, layer.samples.front().date);
        upper = std::max(upper, layer.samples.back().date);
    }
    if (lower > upper)
        return {};
    return {.lower = lower, .upper = upper};
}

QSize LiveAreaChart::sizeHint() const { return {480, 200}; }

// Splits sorted dates into half-open index ranges drawn as separate bands, breaking after a step
// longer than 1.5 times the median step and 1.5 times each neighbouring step. Dates 0,1,2,5,6 give
// steps 1,1,3,1 and a median of 1; the step of 3 is a gap, so the runs are [0,3) and [3,5). One
// date gives the single run [0,1).
std::vector<std::pair<std::size_t, std::size_t>> LiveAreaChart::runs(const std::vector<double>& dates)
{
    std::vector<std::pair<std::size_t, std::size_t>> result;
    if (dates.empty())
        return result;
    std::vector<double> steps;
    for (std::size_t i = 1; i < dates.size(); ++i)
        steps.push_back(dates[i] - dates[i - 1]);
    double usual = 0;
    if (!steps.empty()) {
        std::vector<double> sorted = steps;
        // For an even count this takes the upper of the two middle values: steps 1,1,1,3 give 1 at
        // index 2.
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        usual = sorted[sorted.size() / 2];
    }
    // After a change of the sampling interval the slower steps follow one another: a step
    // as long as one beside it is the new interval, not a gap.
    const auto gap = [&](std::size_t step) {
        double beside = 0;
        if (step > 0)
            beside = std::max(beside, steps[step - 1]);
        if (step + 1 < steps.size())
            beside = std::max(beside, steps[step + 1]);
        // With two dates the only step equals the median, so no gap is found.
        return steps[step] > usual * 1.5 && steps[step] > beside * 1.5;
    };
    std::size_t first = 0;
    for (std::size_t i = 1; i < dates.size(); ++i)
        if (gap(i - 1)) {
            result.emplace_back(first, i);
            first = i;
        }
    result.emplace_back(first, dates.size());
    return result;
}

void LiveAreaChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Value ticks follow the fixed yDomain_, not the data; without valueLabel_ each mark gets no
    // label.
    const std::vector<ChartAxis::Mark> yMarks = ChartAxis::distinctMarks(
        ChartAxis::niceTicks(yDomain_.lower, yDomain_.upper, valueMarkCount),
        [this](double value) -> std::optional<QString> {
            if (!valueLabel_)
                return std::nullopt;
            return valueLabel_(value);
        });
    const QRectF plot = ChartPlot::plotArea(QRectF(rect()), yMarks, legendHeight());
    // Samples are placed against the animated range, so during a slide the bands move across the
    // plot while their data stays the same.
    const ChartPlot::Domain x = shownTime_;
    std::vector<ChartAxis::Mark> xMarks;
    // With no layers no time marks are made, since shownTime_ is then a default Domain.
    if (!layers_.empty())
        xMarks = ChartAxis::distinctMarks(ChartAxis::timeTicks(x.lower, x.upper, timeMarkCount),
                                          [](double seconds) -> std::optional<QString> {
                                              return LocaleText::timeOfDay(seconds);
                                          });
    ChartPlot::paintAxes(painter, plot, yMarks, yDomain_, xMarks, x);

    painter.save();
    // Values above the fixed range are cut off rather than widening it.
    painter.setClipRect(plot);
    for (const auto& layer : layers_) {
        std::vector<double> dates;
        for (const auto& sample : layer.samples)
            dates.push_back(sample.date);
        QColor fill = layer.color;
        fill.setAlphaF(0.75f);
        for (const auto& [first, end] : runs(dates)) {
            std::vector<QPointF> upper, lower;
            for (std::size_t i = first; i < end; ++i) {
                const Sample& sample = layer.samples[i];
                const double px = ChartPlot::position(sample.date, x, plot.left(), plot.right());
                // The value range maps onto bottom-to-top, so larger values are drawn higher.
                upper.emplace_back(px, ChartPlot::position(sample.upper, yDomain_, plot.bottom(), plot.top()));
                lower.emplace_back(px, ChartPlot::position(sample.lower, yDomain_, plot.bottom(), plot.top()));
            }
            painter.fillPath(ChartPlot::band(upper, lower), fill);
            // The band of one sample has no width, so a 2-pixel line in the full colour marks it
            // instead.
            if (upper.size() == 1) {
                // A single instant has no width: show it as a line at its height.
                painter.setPen(QPen(layer.color, 2));
                painter.drawLine(upper.front(), lower.front());
            }
        }
    }
    painter.restore();

    // Legend: one dot and name per series of the colour table, in its order.
    painter.setFont(legendFont());
    const QFontMetricsF metrics(legendFont());
    double left = plot.left();
    // Vertical centre of the legend strip, moved 2 pixels down.
    const double middle = height() - legendHeight() / 2 + 2;
    for (const auto& [series, color] : seriesColors_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(left + legendDot / 2, middle), legendDot / 2, legendDot / 2);
        const QString name = QString::fromStdString(series);
        const double width = metrics.horizontalAdvance(name);
        painter.setPen(textColor(TextEmphasis::secondary));
        painter.drawText(QRectF(left + legendDot + 4, middle - metrics.height() / 2, width + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, name);
        // The next entry starts after the dot, a 4-pixel gap, the name and 12 pixels of spacing.
        left += legendDot + 4 + width + 12;
    }
}
