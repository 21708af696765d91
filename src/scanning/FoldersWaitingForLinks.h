#pragma once

#include "platform/ScratchSpace.h"
#include "scanning/ListedFolder.h"

#include <cstddef>
#include <functional>
#include <string>

// The folders holding multiply linked files, from their listing to the end of the walk, when
// the link that carries each file's bytes is known. A tree of hard links (a backup, a store of
// shared files) may hold millions, so beyond a megabyte they wait in a scratch file beside the
// cache, as much of each as its sync after the walk reads; where no such file can be made or
// written, they wait in memory.
class FoldersWaitingForLinks {
public:
    static constexpr std::size_t memoryBudget = std::size_t{1} << 20;

    // `scratchFolder`: where the scratch file goes; empty keeps every folder in memory.
    explicit FoldersWaitingForLinks(std::string scratchFolder);

    // Keeps what the sync after the walk reads of the folder: its snapshot, its links and the
    // figures and digest state of its files.
    void add(const ListedFolder& folder);
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Gives back every folder added, in order, then forgets them all. Fails with
    // ScratchSpace::Unreadable where the scratch file cannot be read back; they are forgotten
    // then too.
    void takeEach(const std::function<void(ListedFolder&)>& each);
    void clear();

private:
    // Encoded folders, each after its length: those past the budget, and those since.
    ScratchSpace spilled_;
    std::string held_;
    std::size_t count_ = 0;
};
