/*
 * Tests that ScanExclusions normalises its entries to lower case with trailing slashes and dot
 * segments removed, and that it excludes a path only when an entry equals it or covers whole
 * leading components of it, ignoring letter case. "/" excludes everything, and an empty set
 * excludes nothing.
 */
#include "scanning/ScanExclusions.h"

#include <gtest/gtest.h>

TEST(ScanExclusions, IgnoreLetterCaseAndNeedAWholeComponent)
{
    const ScanExclusions exclusions({"/Users/Ann/Library/", "/Volumes/Caf\xC3\xA9", "/x/./y/../z"});
    EXPECT_EQ(exclusions.entries(), (std::vector<std::string>{"/users/ann/library", "/volumes/caf\xC3\xA9", "/x/z"}));
    struct Case { const char* path; bool excluded; };
    // "LibraryX" shares the entry's text but not a whole component, so it is not excluded.
    const Case cases[] = {
        {.path = "/Users/ann/Library", .excluded = true},
        {.path = "/Users/ann/Library/Caches", .excluded = true},
        {.path = "/Users/ann/LibraryX", .excluded = false},
        {.path = "/Users/ann", .excluded = false},
        {.path = "/VOLUMES/CAF\xC3\x89/photos", .excluded = true},
        {.path = "/Volumes/Cafe\xCC\x81", .excluded = true},   // the same name with a combining accent
        {.path = "/x/z/w", .excluded = true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exclusions.excludes(c.path), c.excluded) << c.path;
    EXPECT_TRUE(ScanExclusions({"/"}).excludes("/anything"));
    EXPECT_FALSE(ScanExclusions().excludes("/anything"));
}
