#pragma once

#include "platform/ScratchSpace.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Which link of each multiply linked file carries its bytes: of the links a scan noted, the one
// with the smallest path, so that a rescan of an unchanged tree counts the same link whichever
// order it met them in. The links are noted in the writer's order and told apart by that order
// (their number); the choice is made once the walk is over, by sorting them by file and path in
// runs of a megabyte that wait in a scratch file beside the cache and are merged then, so that
// a tree of hard links costs one bit per link in memory. Where no scratch file can be made or
// written, the runs wait in memory. At most a fan-in of runs is read side by side: more are
// first merged a group at a time into fewer, which keep only each file's first link.
class LinkCarriers {
public:
    struct Key {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const Key&, const Key&) = default;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    static constexpr std::size_t defaultRunBytes = std::size_t{1} << 20;
    static constexpr std::size_t defaultMergeFanIn = 64;

    // `scratchFolder`: where the runs go; empty keeps them in memory. A fan-in below two counts as two.
    explicit LinkCarriers(std::string scratchFolder, std::size_t runBytes = defaultRunBytes,
                          std::size_t mergeFanIn = defaultMergeFanIn);

    // Notes a link of the file `key` at `path`; its number is the count of links noted before.
    void note(Key key, std::string_view path);
    std::uint64_t noted() const { return noted_; }
    // After every note: chooses each file's carrier. Fails with ScratchSpace::Unreadable.
    void choose();
    // Whether the link of this number carries its file's bytes, once chosen.
    bool carries(std::uint64_t link) const
    {
        return link < carriers_.size() * 64 && (carriers_[link / 64] >> (link % 64) & 1) != 0;
    }
    // Forgets every link and choice.
    void clear();

private:
    struct Run {
        std::uint64_t offset = 0;   // in sorted_
        std::uint64_t size = 0;
    };

    void endRun();
    // Reads `runs` of `space` side by side in order of file and path, handing `each` the first
    // link of every file. Fails with ScratchSpace::Unreadable.
    template <class Each>
    static void mergeFirstLinks(const ScratchSpace& space, std::span<const Run> runs, Each&& each);

    std::string scratchFolder_;
    std::size_t runBytes_;
    std::size_t mergeFanIn_;
    std::string run_;       // the links of the run being filled, as records
    ScratchSpace sorted_;   // the runs filled, each sorted
    std::vector<Run> runs_;
    std::uint64_t noted_ = 0;
    std::vector<std::uint64_t> carriers_;   // a bit per link
};
