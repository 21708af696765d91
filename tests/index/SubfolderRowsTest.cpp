/*
 * Tests that SubfolderRows hands out stored rows by name, each at most once, and afterwards
 * reports the rows that no call took.
 */
#include "index/SubfolderRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a stored row whose path is its name under "/top/", so the rows differ only by id and
// name.
FolderDifferences::StoredRow row(std::int64_t id, const char* name)
{
    return {.id = id, .name = name, .path = std::string("/top/") + name};
}

} // namespace

// Two rows under one repaired name are each taken once, and what no listed name took is left.
TEST(SubfolderRows, EachRowIsTakenOnceAndTheRestIsLeft)
{
    // Rows 2 and 4 share a name, so three takes of that name expect 2, then 4, in the order given,
    // and then nothing.
    const std::vector<FolderDifferences::StoredRow> rows = {row(1, "b"), row(2, "a\xEF\xBF\xBD"), row(3, "c"),
                                                            row(4, "a\xEF\xBF\xBD")};
    SubfolderRows stored(rows);
    // Maps a null result to 0, an id that no row here uses.
    const auto idOf = [](const FolderDifferences::StoredRow* taken) { return taken ? taken->id : 0; };
    EXPECT_EQ(idOf(stored.take("a\xEF\xBF\xBD")), 2);
    EXPECT_EQ(idOf(stored.take("a\xEF\xBF\xBD")), 4);
    EXPECT_EQ(idOf(stored.take("a\xEF\xBF\xBD")), 0);
    EXPECT_EQ(idOf(stored.take("c")), 3);
    EXPECT_EQ(idOf(stored.take("d")), 0);
    std::vector<std::int64_t> left;
    stored.forEachLeft([&](const FolderDifferences::StoredRow& gone) { left.push_back(gone.id); });
    EXPECT_EQ(left, std::vector<std::int64_t>{1});
}
