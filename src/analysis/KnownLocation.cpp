/*
 * Builds the list of well-known storage places for a home folder, each with a display name, a
 * path, a symbol name and an optional storage category. A fixed table of home-relative and system
 * paths comes first. The user folders from the XDG settings are added next, in the order of a key
 * table. Cache, trash, data, system and container places follow. Every row after the fixed table
 * goes through the add helper, which keeps the first row for any path, so an earlier row always
 * wins over a later one with the same path.
 */
#include "analysis/KnownLocation.h"

#include "platform/TrashFolders.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// One row of the key table, turning a user-folder key into a display name, a symbol and a
// category.
struct UserFolderRow {
    std::string_view key;
    const char* name;
    const char* symbolName;
    // Empty for a folder that counts toward no category.
    std::optional<StorageCategory> category;
};

} // namespace

// Reads the user-folder settings for home and hands them to the two-argument overload.
std::vector<KnownLocation> KnownLocation::standard(const std::string& home)
{
    return standard(home, XdgUserDirs::read(home));
}

// Rows are listed whether or not their paths exist. Paths are compared as exact strings, so "/x"
// and "/x/" count as different places.
std::vector<KnownLocation> KnownLocation::standard(const std::string& home,
                                                   const std::vector<XdgUserDirs::Folder>& userFolders)
{
    using C = StorageCategory;
    // The fixed rows go in unconditionally; duplicates are only checked for rows added after them.
    std::vector<KnownLocation> rows = {
        {.name = "Applications", .path = "/Applications", .symbolName = "square.grid.2x2", .category = C::applications},
        {.name = "Applications (User)",
         .path = home + "/Applications",
         .symbolName = "square.grid.2x2",
         .category = C::applications},
        {.name = "Downloads", .path = home + "/Downloads", .symbolName = "arrow.down.circle", .category = C::downloads},
        {.name = "Documents", .path = home + "/Documents", .symbolName = "doc.text", .category = C::documents},
        {.name = "Desktop", .path = home + "/Desktop", .symbolName = "menubar.dock.rectangle", .category = C::desktop},
        {.name = "Pictures", .path = home + "/Pictures", .symbolName = "photo", .category = C::photos},
        {.name = "Movies", .path = home + "/Movies", .symbolName = "film", .category = C::videos},
        {.name = "Music", .path = home + "/Music", .symbolName = "music.note", .category = C::music},
        {.name = "Library (User)",
         .path = home + "/Library",
         .symbolName = "building.columns",
         .category = std::nullopt},
        {.name = "Library", .path = "/Library", .symbolName = "building.columns", .category = std::nullopt},
        {.name = "System", .path = "/System", .symbolName = "gearshape.2", .category = C::system},
        {.name = "Users", .path = "/Users", .symbolName = "person.2", .category = std::nullopt},
    };
    // Appends a row only when no row so far has the same path. Each call is a linear scan over the
    // rows.
    const auto add = [&](KnownLocation row) {
        if (std::none_of(rows.begin(), rows.end(), [&](const KnownLocation& known) { return known.path == row.path; }))
            rows.push_back(std::move(row));
    };

    // The outer loop runs over this table, so added user folders come in this order, whatever
    // order the settings list them in.
    static constexpr std::array<UserFolderRow, 8> userFolderRows = {{
        {.key = "DOWNLOAD", .name = "Downloads", .symbolName = "arrow.down.circle", .category = C::downloads},
        {.key = "DOCUMENTS", .name = "Documents", .symbolName = "doc.text", .category = C::documents},
        {.key = "DESKTOP", .name = "Desktop", .symbolName = "menubar.dock.rectangle", .category = C::desktop},
        {.key = "PICTURES", .name = "Pictures", .symbolName = "photo", .category = C::photos},
        {.key = "VIDEOS", .name = "Videos", .symbolName = "film", .category = C::videos},
        {.key = "MUSIC", .name = "Music", .symbolName = "music.note", .category = C::music},
        {.key = "TEMPLATES", .name = "Templates", .symbolName = "doc", .category = std::nullopt},
        {.key = "PUBLICSHARE", .name = "Public", .symbolName = "person.2", .category = std::nullopt},
    }};
    // Keys are matched exactly, case included. A key listed more than once adds one row for each
    // distinct path it names; a repeated path is dropped by add.
    for (const UserFolderRow& folderRow : userFolderRows)
        for (const XdgUserDirs::Folder& folder : userFolders)
            if (folder.key == folderRow.key)
                add({.name = folderRow.name,
                     .path = folder.path,
                     .symbolName = folderRow.symbolName,
                     .category = folderRow.category});

    // From here the rows come in call order, and each is skipped if the fixed table or a user
    // folder already holds its path.
    add({.name = "Caches", .path = home + "/.cache", .symbolName = "internaldrive", .category = C::caches});
    // The trash path is the one TrashFolders::home gives for this home.
    add({.name = "Trash", .path = TrashFolders::home(home), .symbolName = "trash", .category = C::trash});
    add({.name = "Application Data",
         .path = home + "/.local/share",
         .symbolName = "folder.badge.gearshape",
         .category = std::nullopt});
    add({.name = "System Programs", .path = "/usr", .symbolName = "gearshape.2", .category = C::system});
    add({.name = "Optional Software", .path = "/opt", .symbolName = "square.grid.2x2", .category = std::nullopt});
    add({.name = "System Logs", .path = "/var/log", .symbolName = "list.bullet.rectangle", .category = C::logs});
    add({.name = "System Caches", .path = "/var/cache", .symbolName = "internaldrive", .category = C::caches});
    // Docker and both container places share the docker category.
    add({.name = "Docker", .path = "/var/lib/docker", .symbolName = "shippingbox", .category = C::docker});
    add({.name = "Containers", .path = "/var/lib/containers", .symbolName = "shippingbox", .category = C::docker});
    add({.name = "Containers (User)",
         .path = home + "/.local/share/containers",
         .symbolName = "shippingbox",
         .category = C::docker});
    // Flatpak and Snap data count as applications.
    add({.name = "Flatpak", .path = "/var/lib/flatpak", .symbolName = "square.grid.2x2", .category = C::applications});
    add({.name = "Snap", .path = "/var/lib/snapd", .symbolName = "square.grid.2x2", .category = C::applications});
    return rows;
}
