/*
 * Tests BusyIndicator's two span functions against tables of track widths, then shows the widget
 * in a window to check that it animates only while visible, enabled and without a range, and that
 * with a range it paints a filled bar in the highlight colour.
 */
#include "ui/components/BusyIndicator.h"

#include "ui/support/UiTestSupport.h"

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <limits>

using Span = BusyIndicator::Span;

TEST(BusyIndicator, TheSweepEntersAtTheLeftAndLeavesAtTheRightClippedToTheTrack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int track;
        double phase;
        Span span;
    };
    // The rows fit a segment a third of the track wide that travels from just off the left edge to
    // just off the right: at phase 0.1 on 60 pixels its left edge would be 0.1×80−20 = −12, so the
    // 8 pixels from 0 remain. Phases below 0, above 1 and NaN stop at an end, and a track of zero
    // or less shows nothing.
    const Case cases[] = {
        {.track = 60, .phase = 0.0, .span = {.left = 0, .width = 0}},
        {.track = 60, .phase = 0.1, .span = {.left = 0, .width = 8}},
        {.track = 60, .phase = 0.25, .span = {.left = 0, .width = 20}},
        {.track = 60, .phase = 0.5, .span = {.left = 20, .width = 20}},
        {.track = 60, .phase = 0.75, .span = {.left = 40, .width = 20}},
        {.track = 60, .phase = 0.9, .span = {.left = 52, .width = 8}},
        {.track = 60, .phase = 1.0, .span = {.left = 60, .width = 0}},
        {.track = 60, .phase = -0.5, .span = {.left = 0, .width = 0}},
        {.track = 60, .phase = 3.0, .span = {.left = 60, .width = 0}},
        {.track = 60, .phase = nan, .span = {.left = 0, .width = 0}},
        {.track = 0, .phase = 0.5, .span = {.left = 0, .width = 0}},
        {.track = -5, .phase = 0.5, .span = {.left = 0, .width = 0}},
        // A narrow track still shows a segment of a few pixels.
        {.track = 6, .phase = 0.5, .span = {.left = 1, .width = 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.track << " at " << c.phase);
        const Span span = BusyIndicator::slidingSpan(c.track, c.phase);
        EXPECT_EQ(span.left, c.span.left);
        EXPECT_EQ(span.width, c.span.width);
        // Whatever the table expects, every span must also lie within the track, with a negative
        // track counted as zero.
        EXPECT_GE(span.left, 0);
        EXPECT_LE(span.left + span.width, std::max(0, c.track));
    }
}

TEST(BusyIndicator, ARangeFillsInProportionAndAnEmptyOneFillsNothing)
{
    struct Case {
        int track, minimum, maximum, value;
        Span span;
    };
    // The value is clamped to the range before the proportion is taken: 9 in 0..4 fills all 100,
    // −3 fills none, and 15 in 10..20 fills half. A range with no width, or with its ends
    // reversed, fills nothing.
    const Case cases[] = {
        {.track = 100, .minimum = 0, .maximum = 4, .value = 2, .span = {.left = 0, .width = 50}},
        {.track = 100, .minimum = 0, .maximum = 4, .value = 0, .span = {.left = 0, .width = 0}},
        {.track = 100, .minimum = 0, .maximum = 4, .value = 4, .span = {.left = 0, .width = 100}},
        {.track = 100, .minimum = 0, .maximum = 4, .value = 9, .span = {.left = 0, .width = 100}},
        {.track = 100, .minimum = 0, .maximum = 4, .value = -3, .span = {.left = 0, .width = 0}},
        {.track = 100, .minimum = 10, .maximum = 20, .value = 15, .span = {.left = 0, .width = 50}},
        {.track = 100, .minimum = 0, .maximum = 0, .value = 0, .span = {.left = 0, .width = 0}},
        {.track = 100, .minimum = 5, .maximum = 2, .value = 3, .span = {.left = 0, .width = 0}},
        {.track = 0, .minimum = 0, .maximum = 4, .value = 2, .span = {.left = 0, .width = 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
        EXPECT_EQ(BusyIndicator::filledSpan(c.track, c.minimum, c.maximum, c.value), c.span);
    }
}

TEST(BusyIndicator, AnimatesOnlyWhileShownIndeterminateAndEnabled)
{
    ensureApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* busy = new BusyIndicator;
    busy->setFixedSize(60, 8);
    layout->addWidget(busy);
    EXPECT_FALSE(busy->isAnimating());   // not shown yet

    // Showing and hiding the widget and disabling and enabling its window each switch the
    // animation, so it runs only while it can be seen and used.
    window.show();
    EXPECT_TRUE(busy->isAnimating());
    busy->hide();
    EXPECT_FALSE(busy->isAnimating());
    busy->show();
    EXPECT_TRUE(busy->isAnimating());
    window.setEnabled(false);
    EXPECT_FALSE(busy->isAnimating());
    window.setEnabled(true);
    EXPECT_TRUE(busy->isAnimating());

    // Given a range it is a plain bar, drawn once per change; back to none, it sweeps again.
    busy->setRange(0, 4);
    busy->setValue(2);
    const QImage half = busy->grab().toImage();
    EXPECT_FALSE(busy->isAnimating());
    const QColor highlight = busy->palette().color(QPalette::Active, QPalette::Highlight);
    // With value 2 of 0..4 on the 60-pixel bar, the first 30 pixels are filled, so x = 5 is in the
    // highlight and x = 55 is not.
    EXPECT_EQ(half.pixelColor(5, 4).rgb(), highlight.rgb());
    EXPECT_NE(half.pixelColor(55, 4).rgb(), highlight.rgb());
    busy->setRange(0, 0);
    busy->grab();
    EXPECT_TRUE(busy->isAnimating());
    saveScreenshot(window, QStringLiteral("busy-indicator"));
}
