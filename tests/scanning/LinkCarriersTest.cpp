#include "scanning/LinkCarriers.h"
#include "support/ScratchPlaces.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Key = LinkCarriers::Key;

std::vector<std::pair<ScratchPlace, std::size_t>> placesAndFanIns(const std::vector<ScratchPlace>& places)
{
    std::vector<std::pair<ScratchPlace, std::size_t>> all;
    for (const auto& place : places)
        for (const std::size_t fanIn : {LinkCarriers::defaultMergeFanIn, std::size_t{3}})
            all.emplace_back(place, fanIn);
    return all;
}

// The links of one file at several paths, met in either order: the smallest path carries it,
// a file of the same inode on another device is another file, and a link alone carries its own.
TEST(LinkCarriers, TheSmallestPathOfEachFileCarriesItWhateverTheOrder)
{
    for (const auto& order : {std::vector<std::string>{"/b/x", "/a/y", "/c/z"}, {"/c/z", "/b/x", "/a/y"}}) {
        LinkCarriers carriers("");
        for (const auto& path : order)
            carriers.note(Key{.device = 1, .inode = 42}, path);
        carriers.note(Key{.device = 2, .inode = 42}, "/b/x");
        carriers.choose();
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(carriers.carries(i), order[i] == "/a/y") << order[i];
        EXPECT_TRUE(carriers.carries(3));
        EXPECT_FALSE(carriers.carries(4));   // never noted
    }
}

// Many more links than a run holds, sorted in runs that wait in the scratch file or, where none
// can be made, in memory, and merged, side by side or first a few at a time into fewer: the same
// carriers as the plain rule, one for each file.
TEST(LinkCarriers, RunsMergedGiveTheSameCarriersAsTheSmallestPathOfEachFile)
{
    const TempDir scratch;
    std::mt19937_64 random(7);
    struct Noted {
        Key key;
        std::string path;
    };
    std::vector<Noted> links;
    for (int i = 0; i < 20'000; ++i) {
        const Key key{.device = random() % 3, .inode = random() % 4'000};
        // Paths share long prefixes and sometimes differ only in their last byte or length.
        std::string path = "/backup/snapshot-" + std::to_string(random() % 50) + "/" + std::string(random() % 40, 'p');
        if (random() % 4 == 0)
            path += static_cast<char>(0x80 + random() % 100);
        links.push_back({.key = key, .path = std::move(path)});
    }
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> smallest;
    for (const auto& link : links) {
        const auto [slot, added] = smallest.try_emplace({link.key.device, link.key.inode}, link.path);
        if (!added && link.path < slot->second)
            slot->second = link.path;
    }

    // About 85 runs: the default fan-in merges them in two steps, a fan-in of three in five.
    for (const auto& [c, fanIn] : placesAndFanIns(scratchPlaces(scratch))) {
        SCOPED_TRACE(std::string(c.name) + ", fan-in " + std::to_string(fanIn));
        LinkCarriers carriers(c.folder, 16 * 1024, fanIn);
        for (const auto& link : links)
            carriers.note(link.key, link.path);
        EXPECT_EQ(carriers.noted(), links.size());
        carriers.choose();
        std::map<std::pair<std::uint64_t, std::uint64_t>, int> carried;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const auto file = std::pair{links[i].key.device, links[i].key.inode};
            if (carriers.carries(i)) {
                ++carried[file];
                EXPECT_EQ(links[i].path, smallest.at(file)) << i;
            }
        }
        EXPECT_EQ(carried.size(), smallest.size());
        for (const auto& [file, count] : carried)
            EXPECT_EQ(count, 1);
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));

        carriers.clear();
        EXPECT_EQ(carriers.noted(), 0u);
        EXPECT_FALSE(carriers.carries(0));
    }
}

} // namespace
