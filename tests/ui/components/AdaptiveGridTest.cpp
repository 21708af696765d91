/*
 * Checks AdaptiveGrid::columnCount against a table of widths, where each row counts how many
 * columns of the minimum width, with the spacing between them, fit in the width, and one column is
 * the floor.
 */
#include "ui/components/AdaptiveGrid.h"

#include <gtest/gtest.h>

TEST(AdaptiveGridTest, ColumnsThatFitTheWidth)
{
    struct Row {
        int width, minimum, spacing, columns;
    };
    // Worked from the rows: two columns need 2×150+10 = 310, so 309 gives one; six need 6×150+5×10
    // = 950, so 868 stays at five and 950 reaches six.
    const Row rows[] = {
        {.width = 0, .minimum = 150, .spacing = 10, .columns = 1},
        {.width = 149, .minimum = 150, .spacing = 10, .columns = 1},
        {.width = 309, .minimum = 150, .spacing = 10, .columns = 1},
        {.width = 310, .minimum = 150, .spacing = 10, .columns = 2},
        {.width = 790, .minimum = 150, .spacing = 10, .columns = 5},
        {.width = 868, .minimum = 150, .spacing = 10, .columns = 5},
        {.width = 950, .minimum = 150, .spacing = 10, .columns = 6},
        {.width = 500, .minimum = 0, .spacing = 10, .columns = 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AdaptiveGrid::columnCount(row.width, row.minimum, row.spacing), row.columns) << row.width;
}
