/*
 * Checks that iterating a PathComponents yields the non-empty pieces between slashes in order, and
 * that the iterator's isLast is true only on the final piece.
 */
#include "platform/PathComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(PathComponents, AreTheNonEmptyPartsInOrderAndTheLastIsKnown)
{
    struct Case { const char* path; std::vector<std::string> parts; };
    // Leading, repeated and trailing slashes give no empty parts, so "/" and "" yield nothing, and
    // dots stay ordinary characters.
    const Case cases[] = {
        {.path = "/a/b", .parts = {"a", "b"}},
        {.path = "a//b/", .parts = {"a", "b"}},
        {.path = "//a///", .parts = {"a"}},
        {.path = "/", .parts = {}},
        {.path = "", .parts = {}},
        {.path = "/.hidden/x.y", .parts = {".hidden", "x.y"}},
        {.path = "relative", .parts = {"relative"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts;
        std::vector<bool> lasts;
        const PathComponents components(c.path);
        for (auto part = components.begin(); part != components.end(); ++part) {
            parts.emplace_back(*part);
            lasts.push_back(part.isLast());
        }
        EXPECT_EQ(parts, c.parts) << c.path;
        // Expected flags are false for each part except the last; no parts means no flags.
        std::vector<bool> expectedLasts(c.parts.size(), false);
        if (!expectedLasts.empty()) expectedLasts.back() = true;
        EXPECT_EQ(lasts, expectedLasts) << c.path;
    }
}
