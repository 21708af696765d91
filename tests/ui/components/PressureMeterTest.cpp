/*
 * Tests PressureMeter, a row of segmentCount segments followed by a text label, where the segments
 * below a fraction and the label are drawn in one tint. The static helpers litCount, isLit and
 * segmentRect are checked on their own against edge values and exact geometry. Then real meters
 * are grabbed to images and sampled at segment centres and right of the last segment, so the
 * drawing must match those helpers.
 */
#include "ui/components/PressureMeter.h"
#include "ui/components/TextStyle.h"

#include "ui/support/UiTestSupport.h"

#include <QHBoxLayout>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Some pixel right of the segments, where the label is drawn, has the tint itself.
bool labelShowsTint(const QImage& meter, const QColor& tint)
{
    // The label region starts labelSpacing pixels past the right edge of the last segment; one
    // pixel there with exactly the tint's RGB is enough, and alpha is ignored.
    const int labelLeft = static_cast<int>(PressureMeter::segmentRect(PressureMeter::segmentCount - 1).right())
                          + PressureMeter::labelSpacing;
    for (int y = 0; y < meter.height(); ++y)
        for (int x = labelLeft; x < meter.width(); ++x)
            if (meter.pixelColor(x, y).rgb() == tint.rgb()) return true;
    return false;
}

} // namespace

TEST(PressureMeter, LightsTheSegmentsStrictlyBelowTheFraction)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double fraction;
        int lit;
    };
    // With 20 segments, segment i lights when the fraction is above i/20, as the cases show: 0.05
    // lights 1, 0.051 lights 2, 0.5 lights 10, 0.501 lights 11. NaN and any value at or below 0
    // light none; 1 and anything above, infinity too, light all 20.
    const Case cases[] = {
        {.fraction = 0, .lit = 0},      {.fraction = -0.3, .lit = 0},  {.fraction = nan, .lit = 0},
        {.fraction = -inf, .lit = 0},   {.fraction = 1e-9, .lit = 1},  {.fraction = 0.05, .lit = 1},
        {.fraction = 0.051, .lit = 2},  {.fraction = 0.1, .lit = 2},   {.fraction = 0.5, .lit = 10},
        {.fraction = 0.501, .lit = 11}, {.fraction = 0.95, .lit = 19}, {.fraction = 0.951, .lit = 20},
        {.fraction = 1, .lit = 20},     {.fraction = 1.5, .lit = 20},  {.fraction = inf, .lit = 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(PressureMeter::litCount(c.fraction), c.lit);
        // Lit segments are always the first ones, never a gap in the row.
        for (int index = 0; index < PressureMeter::segmentCount; ++index)
            EXPECT_EQ(PressureMeter::isLit(index, c.fraction), index < c.lit) << index;
    }
}

TEST(PressureMeter, SegmentsSitSideBySide)
{
    struct Case {
        int index;
        QRectF rect;
    };
    // Segments are 10 by 16 with a 2-pixel gap, so segment i starts at x = 12 × i; segment 19
    // starts at 228.
    const Case cases[] = {{.index = 0, .rect = {0, 0, 10, 16}},
                          {.index = 1, .rect = {12, 0, 10, 16}},
                          {.index = 19, .rect = {228, 0, 10, 16}}};
    for (const Case& c : cases)
        EXPECT_EQ(PressureMeter::segmentRect(c.index), c.rect) << c.index;
}

TEST(PressureMeter, LitSegmentsAndLabelShareTheTint)
{
    ensureApplication();
    QWidget window;
    window.setAutoFillBackground(true);
    // 0.5 lights segments 0 to 9 in red and leaves 10 to 19 unlit.
    auto* meter = new PressureMeter(0.5, "Critical", NamedColor::red, &window);
    meter->move(0, 0);
    meter->resize(meter->sizeHint());
    window.resize(meter->sizeHint());
    EXPECT_EQ(meter->accessibleName(), "Memory pressure Critical");

    const QImage image = meter->grab().toImage();
    // Samples along the middle row; the centre of segment i is at x = 12i + 5.
    const int middle = meter->height() / 2;
    auto segmentCentre = [&](int index) {
        const QRectF rect = PressureMeter::segmentRect(index);
        return image.pixelColor(static_cast<int>(rect.center().x()), middle).rgb();
    };
    EXPECT_EQ(segmentCentre(0), NamedColor::red.rgb());
    EXPECT_EQ(segmentCentre(9), NamedColor::red.rgb());
    EXPECT_NE(segmentCentre(10), NamedColor::red.rgb());
    EXPECT_NE(segmentCentre(19), NamedColor::red.rgb());
    // The gap between two lit segments stays background.
    EXPECT_NE(image.pixelColor(11, middle).rgb(), NamedColor::red.rgb());

    EXPECT_TRUE(labelShowsTint(image, NamedColor::red));

    // Fraction, label and tint change together, and the accessible name follows the new label.
    meter->setReading(0.1, "Normal", NamedColor::green);
    EXPECT_EQ(meter->accessibleName(), "Memory pressure Normal");
    EXPECT_EQ(meter->label(), "Normal");
}

TEST(PressureMeter, EveryLevelInAColumnShowsItsShareAndItsWholeLabel)
{
    ensureApplication();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    struct Level {
        double fraction;
        const char* label;
        QColor tint;
    };
    // Covers every tint and the edge fractions 0 and 1, and NaN, shown here as Unknown in gray.
    const Level levels[] = {
        {.fraction = 0.18, .label = "Normal", .tint = NamedColor::green},
        {.fraction = 0.55, .label = "Moderate", .tint = NamedColor::yellow},
        {.fraction = 0.93, .label = "Critical", .tint = NamedColor::red},
        {.fraction = 0.0, .label = "Normal", .tint = NamedColor::green},
        {.fraction = std::nan(""), .label = "Unknown", .tint = NamedColor::gray},
        {.fraction = 1.0, .label = "Critical", .tint = NamedColor::red},
    };
    std::vector<PressureMeter*> meters;
    for (const Level& level : levels) {
        meters.push_back(new PressureMeter(level.fraction, level.label, level.tint));
        column->addWidget(meters.back());
    }
    window.show();
    QCoreApplication::processEvents();

    for (std::size_t i = 0; i < meters.size(); ++i) {
        const Level& level = levels[i];
        PressureMeter& meter = *meters[i];
        SCOPED_TRACE(testing::Message() << level.label << " at " << level.fraction);
        // Laid out at its full size: nothing of the label is cut.
        EXPECT_EQ(meter.size(), meter.sizeHint());
        const QImage image = meter.grab().toImage();
        int lit = 0;
        for (int index = 0; index < PressureMeter::segmentCount; ++index) {
            const QPointF centre = PressureMeter::segmentRect(index).center();
            // Counts the segments whose centre has exactly the tint; that count must equal
            // litCount.
            lit += image.pixelColor(static_cast<int>(centre.x()), meter.height() / 2).rgb() == level.tint.rgb() ? 1 : 0;
        }
        EXPECT_EQ(lit, PressureMeter::litCount(level.fraction));
        EXPECT_TRUE(labelShowsTint(image, level.tint));
        // Each meter starts no higher than the last pixel row of the one above it.
        if (i > 0) {
            EXPECT_GE(meter.y(), meters[i - 1]->geometry().bottom());
        }
    }
    saveScreenshot(window, QStringLiteral("pressure-meter"));
}
