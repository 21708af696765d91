/*
 * Keeps the user-facing texts for each storage category in one constant table whose row i belongs
 * to the category with raw value i, and answers the name, symbol, note and raw-value lookups from
 * it. A compile-time check fails the build if any row is out of place, so lookups can index by raw
 * value without searching. Every text lookup goes through texts(), which sends out-of-range raw
 * values to row 0, the 'other' row. allStorageCategories copies the table's categories once, in
 * row order, on its first call.
 */
#include "index/StorageCategory.h"

namespace {

// One table row; its category field exists so the compile-time check can prove the row order and
// so allStorageCategories can read the order back.
struct CategoryTexts {
    StorageCategory category;
    std::string_view displayName;
    std::string_view symbolName;
    std::string_view detectionNote;
};

// One note shared by the documents, downloads and desktop rows, which all describe files by the
// folder they sit in.
constexpr std::string_view placeNote =
    "Files located in this folder (archives and VM images are counted separately).";

// Indexed by raw value.
constexpr std::array<CategoryTexts, storageCategoryCount> table = {{
    {.category = StorageCategory::other,
     .displayName = "Other",
     .symbolName = "questionmark.folder",
     .detectionNote = "Files that didn't match any rule. Kestrelmoor doesn't guess."},
    {.category = StorageCategory::applications,
     .displayName = "Applications",
     .symbolName = "square.grid.2x2",
     .detectionNote = "Applications folders and app bundles, with their contents."},
    {.category = StorageCategory::documents,
     .displayName = "Documents",
     .symbolName = "doc.text",
     .detectionNote = placeNote},
    {.category = StorageCategory::downloads,
     .displayName = "Downloads",
     .symbolName = "arrow.down.circle",
     .detectionNote = placeNote},
    {.category = StorageCategory::desktop,
     .displayName = "Desktop",
     .symbolName = "menubar.dock.rectangle",
     .detectionNote = placeNote},
    {.category = StorageCategory::photos,
     .displayName = "Photos",
     .symbolName = "photo.on.rectangle",
     .detectionNote = "Image files, plus everything in ~/Pictures."},
    {.category = StorageCategory::videos,
     .displayName = "Videos",
     .symbolName = "film",
     .detectionNote = "Video files, plus everything in ~/Videos."},
    {.category = StorageCategory::music,
     .displayName = "Music",
     .symbolName = "music.note",
     .detectionNote = "Audio files, plus everything in ~/Music."},
    {.category = StorageCategory::developer,
     .displayName = "Developer Files",
     .symbolName = "chevron.left.forwardslash.chevron.right",
     .detectionNote = "Source code and developer tool folders (e.g. ~/Developer, ~/.cargo, Homebrew)."},
    {.category = StorageCategory::xcode,
     .displayName = "Xcode",
     .symbolName = "hammer",
     .detectionNote = "~/Library/Developer, Xcode caches and Xcode.app."},
    {.category = StorageCategory::docker,
     .displayName = "Docker",
     .symbolName = "shippingbox",
     .detectionNote = "Known Docker Desktop, OrbStack, Colima, Rancher and Podman data folders."},
    {.category = StorageCategory::nodeJS,
     .displayName = "Node.js",
     .symbolName = "cube.box",
     .detectionNote = "node_modules folders and Node version managers."},
    {.category = StorageCategory::npm,
     .displayName = "npm",
     .symbolName = "shippingbox.circle",
     .detectionNote = "The npm cache (~/.npm)."},
    {.category = StorageCategory::yarn,
     .displayName = "Yarn",
     .symbolName = "circle.hexagongrid",
     .detectionNote = "Yarn caches."},
    {.category = StorageCategory::pnpm,
     .displayName = "pnpm",
     .symbolName = "square.stack.3d.up",
     .detectionNote = "The pnpm content-addressable store."},
    {.category = StorageCategory::git,
     .displayName = "Git Repositories",
     .symbolName = "arrow.triangle.branch",
     .detectionNote = "Contents of .git directories."},
    {.category = StorageCategory::caches,
     .displayName = "Caches",
     .symbolName = "internaldrive",
     .detectionNote = "~/.cache, /var/cache and apps' other cache folders."},
    {.category = StorageCategory::logs,
     .displayName = "Logs",
     .symbolName = "list.bullet.rectangle",
     .detectionNote = "System logs in /var/log and apps' log folders."},
    {.category = StorageCategory::iOSBackups,
     .displayName = "iOS Backups",
     .symbolName = "iphone",
     .detectionNote = "Finder/iTunes device backups (MobileSync)."},
    {.category = StorageCategory::android,
     .displayName = "Android",
     .symbolName = "apps.iphone",
     .detectionNote = "Android SDK, Gradle, emulator and Android Studio data."},
    {.category = StorageCategory::virtualMachines,
     .displayName = "Virtual Machines",
     .symbolName = "pc",
     .detectionNote = "Virtual machine bundles and disk images (UTM, Parallels, VMware, VirtualBox)."},
    {.category = StorageCategory::archives,
     .displayName = "Archives & Disk Images",
     .symbolName = "archivebox",
     .detectionNote = "Archives and disk images (.zip, .tar.gz, .7z, .iso \u2026)."},
    {.category = StorageCategory::system,
     .displayName = "System",
     .symbolName = "gearshape.2",
     .detectionNote = "System folders (/usr, /var, /etc, /boot \u2026)."},
    {.category = StorageCategory::trash,
     .displayName = "Trash",
     .symbolName = "trash",
     .detectionNote = "Items in your Trash."},
    {.category = StorageCategory::mail,
     .displayName = "Mail & Messages",
     .symbolName = "envelope",
     .detectionNote = "Mail and Messages data."},
    {.category = StorageCategory::cloudStorage,
     .displayName = "iCloud & Cloud Storage",
     .symbolName = "icloud",
     .detectionNote = "iCloud Drive and File Provider folders (may include files not stored locally)."},
}};

// Evaluated by the compiler through the static_assert below. If, say, the photos and videos rows
// were swapped, row 5 would hold the videos category, its raw value would not equal 5, and the
// build would stop.
constexpr bool tableFollowsRawValues()
{
    for (int i = 0; i < storageCategoryCount; ++i) {
        if (rawValue(table[static_cast<size_t>(i)].category) != i) return false;
    }
    return true;
}
static_assert(tableFollowsRawValues());

// Any raw value below 0 or at or above storageCategoryCount falls back to row 0, so a category
// cast from an unchecked integer still gets the 'other' texts instead of reading past the array.
// Row 0 is 'other' because the static_assert proves its raw value is 0.
const CategoryTexts& texts(StorageCategory category)
{
    const auto raw = rawValue(category);
    return table[raw >= 0 && raw < storageCategoryCount ? static_cast<size_t>(raw) : 0];
}

} // namespace

// Checks the range before the cast, so -1 or storageCategoryCount itself give nullopt instead of
// an enum value with no table row.
std::optional<StorageCategory> storageCategoryFromRawValue(std::int64_t raw)
{
    if (raw < 0 || raw >= storageCategoryCount) return std::nullopt;
    return static_cast<StorageCategory>(raw);
}

// A function-local static, which C++ initialises exactly once even when several threads make the
// first call together; the list keeps table order, which is raw-value order.
const std::array<StorageCategory, storageCategoryCount>& allStorageCategories()
{
    static const auto all = [] {
        std::array<StorageCategory, storageCategoryCount> cases{};
        for (size_t i = 0; i < table.size(); ++i) cases[i] = table[i].category;
        return cases;
    }();
    return all;
}

// These three share texts() and its fallback, so an out-of-range category reads as 'other' in all
// of them.
std::string_view displayName(StorageCategory category) { return texts(category).displayName; }
std::string_view symbolName(StorageCategory category) { return texts(category).symbolName; }
std::string_view detectionNote(StorageCategory category) { return texts(category).detectionNote; }
