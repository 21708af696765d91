#pragma once

#include "support/TempDir.h"

#include <string>
#include <vector>

// Where a type that spills to a scratch file may be told to put it: a folder it can write to,
// none, and a folder that is missing, where it must keep everything in memory.
struct ScratchPlace {
    const char* name;
    std::string folder;
};

inline std::vector<ScratchPlace> scratchPlaces(const TempDir& writable)
{
    return {
        {.name = "a folder it can write to", .folder = writable.path()},
        {.name = "no folder given", .folder = ""},
        {.name = "a folder that is missing", .folder = writable.file("missing")},
    };
}
