/*
 * Draws an indeterminate progress bar as a band that sweeps across the groove, and a determinate
 * one as a fill from the left. A timer only asks for repaints. Each paint takes the sweep position
 * from a clock started at construction, so how often frames arrive never changes the sweep's
 * speed. The timer runs only while the bar is indeterminate, visible and enabled, and the show,
 * hide, enabled-change and paint handlers each check that again.
 */
#include "ui/components/BusyIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

BusyIndicator::BusyIndicator(QWidget* parent) : QProgressBar(parent), frames_(new QTimer(this))
{
    // A range of 0 to 0 starts the bar indeterminate, so the sweep is what shows first.
    setRange(0, 0);
    setTextVisible(false);
    frames_->setInterval(frameMilliseconds);
    // Each tick only schedules a repaint; the band's position comes from clock_ at paint time.
    connect(frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    clock_.start();
}

// Example with trackWidth 300: the band is 100 wide, and start runs from -100 at phase 0 to 300 at
// phase 1, so the band enters fully off the left edge and leaves fully off the right. At phase
// 0.5, start is lround(-100 + 0.5 * 400) = 100, giving left 100 and width 100.
BusyIndicator::Span BusyIndicator::slidingSpan(int trackWidth, double phase)
{
    // An empty track or a NaN or infinite phase draws no band.
    if (trackWidth <= 0 || !std::isfinite(phase))
        return {};
    phase = std::clamp(phase, 0.0, 1.0);
    const int width = std::max(4, trackWidth / 3);
    const int start = static_cast<int>(std::lround(-width + phase * (trackWidth + width)));
    // Clamping both edges keeps the band inside the track; at phase 0 and 1 its width comes out 0.
    const int left = std::clamp(start, 0, trackWidth);
    const int right = std::clamp(start + width, 0, trackWidth);
    return {.left = left, .width = right - left};
}

BusyIndicator::Span BusyIndicator::filledSpan(int trackWidth, int minimum, int maximum, int value)
{
    if (trackWidth <= 0 || maximum <= minimum)
        return {};
    // The value is clamped to the range first. For example, value 30 in 0 to 60 on a 200-wide
    // track gives a fraction of 0.5 and a fill 100 wide.
    const double fraction =
        (static_cast<double>(std::clamp(value, minimum, maximum)) - minimum) / (static_cast<double>(maximum) - minimum);
    return {.left = 0, .width = static_cast<int>(std::lround(fraction * trackWidth))};
}

bool BusyIndicator::isAnimating() const { return frames_->isActive(); }

void BusyIndicator::updateAnimation()
{
    // This is the one rule for the timer: it runs only in this state, and start and stop are
    // called only when that state changes.
    const bool animate = isIndeterminate() && isVisible() && isEnabled();
    if (animate && !frames_->isActive())
        frames_->start();
    else if (!animate && frames_->isActive())
        frames_->stop();
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QProgressBar::showEvent(event);
    updateAnimation();
    update();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QProgressBar::hideEvent(event);
    updateAnimation();
}

void BusyIndicator::changeEvent(QEvent* event)
{
    QProgressBar::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateAnimation();
        update();
    }
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect track = rect();
    QColor groove = palette().color(QPalette::WindowText);
    groove.setAlphaF(0.12f);
    painter.fillRect(track, groove);
    // A range set since the last frame turns the sweep into a fill, or back.
    updateAnimation();
    Span span;
    if (isIndeterminate()) {
        // The phase is the position within the current sweep period, from 0 up to just below 1, so
        // the sweep repeats every sweepMilliseconds.
        const double phase =
            static_cast<double>(clock_.elapsed() % sweepMilliseconds) / static_cast<double>(sweepMilliseconds);
        span = slidingSpan(track.width(), phase);
    } else {
        span = filledSpan(track.width(), minimum(), maximum(), value());
    }
    // A zero-width span, such as an empty range or the band's first and last moments, paints only
    // the groove.
    if (span.width > 0)
        painter.fillRect(QRect(track.left() + span.left, track.top(), span.width, track.height()),
                         palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
}
