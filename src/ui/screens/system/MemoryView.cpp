/*
 * Builds the memory screen from the monitor's latest MemorySnapshot: nine metric cards, a pressure
 * meter with its explanation, a stacked live chart of wired, app and compressed memory, and the
 * top memory users. The constructor creates every widget once with empty values, then calls
 * refresh, which fills them from the store. When no sample exists yet, refresh only shows the
 * placeholder. The static helpers derive the figures and texts, so refresh keeps no state beyond
 * the widgets it updates.
 */
#include "ui/screens/system/MemoryView.h"

#include "analysis/ByteFormatter.h"
#include "app/AppModel.h"
#include "app/QtText.h"
#include "app/SystemMonitorStore.h"
#include "ui/components/LiveAreaChart.h"
#include "ui/components/MetricCard.h"
#include "ui/components/PressureMeter.h"
#include "ui/components/SectionCard.h"
#include "ui/components/TextStyle.h"
#include "ui/components/AdaptiveGrid.h"
#include "ui/screens/system/TopProcessesList.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

// The narrowest column of the figures; wider where a detail needs it to be read whole.
constexpr int columnWidth = 140;

} // namespace

// Delegates to the store-based constructor and passes the model's applications store on to
// MonitorScreen.
MemoryView::MemoryView(AppModel& model, QWidget* parent)
    : MemoryView(model.monitor(), parent, &model.apps())
{
}

MemoryView::MemoryView(SystemMonitorStore& monitor, QWidget* parent, const ApplicationsStore* apps)
    : MonitorScreen(monitor, apps, QStringLiteral("Memory"), QStringLiteral("Reading memory statistics…"), parent)
{
    auto* grid = grid_ = new AdaptiveGrid(columnWidth, 10, 12, {});
    grid->setObjectName(QStringLiteral("metrics"));
    struct CardText {
        const char* title;
        std::optional<const char*> detail;
        const char* symbol;
        QColor tint;
    };
    // The entries must follow the order of the Card enum, because refresh addresses cards_ by
    // those enum values. A detail of nullopt leaves the card without one.
    const CardText texts[cardCount] = {
        {.title = "Total RAM", .detail = std::nullopt, .symbol = "memorychip", .tint = accentColor()},
        {.title = "Used", .detail = "App + Wired + Compressed", .symbol = "chart.pie.fill", .tint = NamedColor::orange},
        {.title = "Available",
         .detail = "Free + cached files the kernel can reclaim",
         .symbol = "checkmark.circle",
         .tint = NamedColor::green},
        {.title = "App Memory", .detail = std::nullopt, .symbol = "square.grid.2x2", .tint = NamedColor::blue},
        {.title = "Wired",
         .detail = "Kernel memory; can't be compressed or swapped",
         .symbol = "lock",
         .tint = NamedColor::red},
        {.title = "Compressed",
         .detail = std::nullopt,
         .symbol = "rectangle.compress.vertical",
         .tint = NamedColor::purple},
        {.title = "Cached Files", .detail = std::nullopt, .symbol = "doc.on.doc", .tint = NamedColor::teal},
        {.title = "Swap Used", .detail = std::nullopt, .symbol = "arrow.left.arrow.right", .tint = NamedColor::gray},
        {.title = "Swap Available",
         .detail = "Swap areas have a fixed size",
         .symbol = "externaldrive",
         .tint = NamedColor::gray},
    };
    for (int card = 0; card < cardCount; ++card) {
        const CardText& text = texts[card];
        cards_[static_cast<std::size_t>(card)] = new MetricCard(
            QString::fromUtf8(text.title), QString(),
            text.detail ? std::optional(QString::fromUtf8(*text.detail)) : std::nullopt,
            QString::fromUtf8(text.symbol), text.tint);
        grid->addCell(cards_[static_cast<std::size_t>(card)]);
    }
    // Computed from all cards with columnWidth as the base, so a long detail can widen the
    // columns.
    grid->setMinimumColumnWidth(MetricCard::columnWidth(columnWidth, cards_));
    sections()->addWidget(grid);

    auto* pressure = new QWidget;
    auto* pressureStack = new QVBoxLayout(pressure);
    pressureStack->setContentsMargins(0, 0, 0, 0);
    // The meter starts in the unknown state, grey with its raw label, until refresh has a sample.
    meter_ = new PressureMeter(0, pressureLabel(MemoryPressure::unknown), pressureTint(MemoryPressure::unknown));
    meter_->setObjectName(QStringLiteral("pressureMeter"));
    pressureStack->addWidget(meter_);
    explanation_ = new QLabel;
    explanation_->setObjectName(QStringLiteral("pressureText"));
    explanation_->setWordWrap(true);
    // Without a width to wrap at, the card would reserve the height of a narrow column.
    explanation_->setMinimumWidth(360);
    applyTextStyle(explanation_, TextStyle::caption);
    applyTextColor(explanation_, textColor(TextEmphasis::secondary));
    pressureStack->addWidget(explanation_);
    sections()->addWidget(new SectionCard(QStringLiteral("Memory Pressure"),
                                          QStringLiteral("gauge.with.dots.needle.50percent"), pressure));

    // These series names must match the series strings that points() produces, since the chart's
    // colours are keyed by name.
    chart_ = new LiveAreaChart(
        {}, {{"Wired", NamedColor::red}, {"App", NamedColor::blue}, {"Compressed", NamedColor::purple}},
        {.lower = 0, .upper = 1}, [](double value) {
            // The axis formatter drops the fraction and clamps to 0…int64 max, so the cast can't
            // overflow. It shows 0 for NaN or infinity.
            const double whole = std::trunc(value);
            const double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
            return qstr(ByteFormatter::string(
                std::isfinite(whole) ? static_cast<std::int64_t>(std::clamp(whole, 0.0, largest)) : 0));
        });
    chart_->setObjectName(QStringLiteral("liveChart"));
    chart_->setFixedHeight(220);
    sections()->addWidget(new SectionCard(QStringLiteral("Live Usage"), QStringLiteral("waveform.path.ecg"), chart_));

    top_ = new TopProcessesList({}, &MemoryView::processValue, [this](const ProcessSnapshot& p) { return processIcon(p); });
    sections()->addWidget(new SectionCard(QStringLiteral("Top Memory Users"), QStringLiteral("list.number"), top_));
    refresh();
}

std::vector<ChartPoint> MemoryView::points(const std::vector<MemorySnapshot>& history)
{
    std::vector<ChartPoint> result;
    // Three points per sample, all sharing the sample's date, which lets the chart stack them.
    result.reserve(history.size() * 3);
    for (const MemorySnapshot& sample : history) {
        result.push_back({.date = sample.date, .value = static_cast<double>(sample.wired), .series = "Wired"});
        result.push_back({.date = sample.date, .value = static_cast<double>(sample.app), .series = "App"});
        result.push_back(
            {.date = sample.date, .value = static_cast<double>(sample.compressed), .series = "Compressed"});
    }
    return result;
}

std::uint64_t MemoryView::used(const MemorySnapshot& memory)
{
    // Used is App + Wired + Compressed, as the Used card's detail says; cached files are left out.
    return memory.app + memory.wired + memory.compressed;
}

std::uint64_t MemoryView::available(const MemorySnapshot& memory)
{
    const std::uint64_t inUse = used(memory);
    // Clamped at zero. When the three parts reach or pass the total (for example total 8 GiB, used
    // 9 GiB), available shows 0 instead of wrapping around.
    return memory.total > inUse ? memory.total - inUse : 0;
}

QString MemoryView::bytes(std::uint64_t count)
{
    // ByteFormatter takes a signed 64-bit count, so larger unsigned values are capped at int64 max
    // before the cast.
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return qstr(ByteFormatter::string(static_cast<std::int64_t>(std::min(count, largest))));
}

QString MemoryView::pressureLabel(MemoryPressure pressure)
{
    return qstr(rawValue(pressure));
}

QColor MemoryView::pressureTint(MemoryPressure pressure)
{
    // Unknown, and any value not listed, falls through to grey.
    switch (pressure) {
    case MemoryPressure::normal:
        return NamedColor::green;
    case MemoryPressure::warning:
        return NamedColor::yellow;
    case MemoryPressure::critical:
        return NamedColor::red;
    case MemoryPressure::unknown:
        break;
    }
    return NamedColor::gray;
}

QString MemoryView::pressureText(const MemorySnapshot& memory)
{
    QString text;
    // The percentage sentence is added only when the kernel supplied that figure; the general note
    // always follows.
    if (memory.systemFreePercent)
        text = QStringLiteral("The kernel reports %1% of memory available. ").arg(*memory.systemFreePercent);
    return text + QStringLiteral("Pressure is the kernel's own assessment: it stays Normal even when RAM looks "
                                 "“full” because Linux uses spare memory for caches.");
}

std::optional<QString> MemoryView::swapDetail(const MemorySnapshot& memory)
{
    // Without a known swap total the card shows no detail at all.
    if (!memory.swapTotal) return std::nullopt;
    return QStringLiteral("of ") + bytes(*memory.swapTotal) + QStringLiteral(" swap space");
}

ChartPlot::Domain MemoryView::chartDomain(std::uint64_t total, const std::vector<ChartPoint>& points)
{
    // With a known total the axis spans 0 to total. Otherwise the finite, positive values are
    // summed per date, and the largest sum, at least 1, becomes the top. Dates with sums of 3 GiB
    // and 5 GiB give 5 GiB; no usable points give 1.
    if (total > 0) return {.lower = 0, .upper = static_cast<double>(total)};
    std::map<double, double> stacked;
    for (const ChartPoint& point : points)
        if (std::isfinite(point.value) && point.value > 0) stacked[point.date] += point.value;
    double largest = 1;
    for (const auto& [date, sum] : stacked) largest = std::max(largest, sum);
    return {.lower = 0, .upper = largest};
}

QString MemoryView::processValue(const ProcessSnapshot& process)
{
    // A process whose memory could not be read shows Restricted instead of a size.
    if (!process.memoryBytes) return QStringLiteral("Restricted");
    return qstr(ByteFormatter::string(*process.memoryBytes));
}

void MemoryView::refresh()
{
    const SystemMonitorStore& store = monitor();
    const std::optional<MemorySnapshot>& sample = store.memory();
    // The placeholder covers the screen while no memory sample exists, and nothing else is updated
    // in that case.
    showPlaceholder(!sample);
    if (!sample) return;
    const MemorySnapshot& memory = *sample;

    const QString unavailable = QStringLiteral("Unavailable");
    const auto set = [this](Card card, const QString& value) { cards_[static_cast<std::size_t>(card)]->setValue(value); };
    set(totalCard, bytes(memory.total));
    set(usedCard, bytes(used(memory)));
    set(availableCard, bytes(available(memory)));
    set(appCard, bytes(memory.app));
    set(wiredCard, bytes(memory.wired));
    set(compressedCard, bytes(memory.compressed));
    set(cachedCard, bytes(memory.cached));
    set(swapUsedCard, memory.swapUsed ? bytes(*memory.swapUsed) : unavailable);
    // The swap total can change between samples, so the detail is reset each time. The grid's
    // column width is then recomputed from the updated cards.
    cards_[swapUsedCard]->setDetail(swapDetail(memory));
    grid_->setMinimumColumnWidth(MetricCard::columnWidth(columnWidth, cards_));
    set(swapAvailableCard, memory.swapAvailable ? bytes(*memory.swapAvailable) : unavailable);

    // The meter's fill comes from the snapshot's pressure fraction; its label and colour come from
    // the pressure level.
    meter_->setReading(memory.pressureFraction(), pressureLabel(memory.pressure), pressureTint(memory.pressure));
    explanation_->setText(pressureText(memory));

    std::vector<ChartPoint> live = points(store.memoryHistory());
    // The domain is set before the points. It uses the full total when known, otherwise the
    // stacked history.
    chart_->setYDomain(chartDomain(memory.total, live));
    chart_->setPoints(std::move(live));

    // Top users are ranked by memorySortKey, converted to double for TopProcessesList::top. The
    // value shown for each comes from processValue.
    top_->setProcesses(TopProcessesList::top(
        store.processes(), [](const ProcessSnapshot& p) { return static_cast<double>(p.memorySortKey()); }));
}
