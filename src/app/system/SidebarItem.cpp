/*
 * Maps each sidebar item to its stored raw value, title and symbol name through one constant
 * table, and groups the items into the sections the sidebar shows. Lookups from an item index the
 * table directly; lookups from a raw value search it.
 */
#include "app/system/SidebarItem.h"

namespace {

struct Row {
    SidebarItem item;
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
};

// row() indexes this table by the enumerator's numeric value, so rows must stay in the enum's
// order with exactly one row per item.
constexpr std::array<Row, sidebarItemCount> rows{{
    {.item = SidebarItem::dashboard,
     .raw = "dashboard",
     .title = "Dashboard",
     .symbol = "gauge.with.dots.needle.33percent"},
    {.item = SidebarItem::storage, .raw = "storage", .title = "Storage", .symbol = "internaldrive"},
    {.item = SidebarItem::largestFiles,
     .raw = "largestFiles",
     .title = "Largest Files",
     .symbol = "doc.badge.ellipsis"},
    {.item = SidebarItem::largestFolders, .raw = "largestFolders", .title = "Largest Folders", .symbol = "folder"},
    {.item = SidebarItem::applications, .raw = "applications", .title = "Applications", .symbol = "square.grid.2x2"},
    {.item = SidebarItem::runningApps,
     .raw = "runningApps",
     .title = "Running Apps",
     .symbol = "list.bullet.rectangle.portrait"},
    {.item = SidebarItem::memory, .raw = "memory", .title = "Memory", .symbol = "memorychip"},
    {.item = SidebarItem::cpu, .raw = "cpu", .title = "CPU", .symbol = "cpu"},
    {.item = SidebarItem::developer,
     .raw = "developer",
     .title = "Developer Storage",
     .symbol = "chevron.left.forwardslash.chevron.right"},
    {.item = SidebarItem::duplicates, .raw = "duplicates", .title = "Duplicates", .symbol = "square.on.square"},
    {.item = SidebarItem::cleanup, .raw = "cleanup", .title = "Cleanup", .symbol = "sparkles"},
    {.item = SidebarItem::search, .raw = "search", .title = "Search", .symbol = "magnifyingglass"},
    {.item = SidebarItem::permissions, .raw = "permissions", .title = "Storage Access", .symbol = "lock.shield"},
    {.item = SidebarItem::privacy, .raw = "privacy", .title = "Privacy", .symbol = "hand.raised"},
    {.item = SidebarItem::settings, .raw = "settings", .title = "Settings", .symbol = "gearshape"},
}};

const Row& row(SidebarItem item)
{
    return rows[static_cast<std::size_t>(item)];
}

} // namespace

std::string_view rawValue(SidebarItem item)
{
    return row(item).raw;
}

std::optional<SidebarItem> sidebarItemFromRawValue(std::string_view raw)
{
    // Linear, exact and case-sensitive; an unknown or empty raw value gives nothing.
    for (const Row& r : rows)
        if (r.raw == raw)
            return r.item;
    return std::nullopt;
}

std::string_view title(SidebarItem item)
{
    return row(item).title;
}

std::string_view symbolName(SidebarItem item)
{
    return row(item).symbol;
}

const std::array<SidebarItem, sidebarItemCount>& allSidebarItems()
{
    // Filled once, in table order.
    static const std::array<SidebarItem, sidebarItemCount> all = [] {
        std::array<SidebarItem, sidebarItemCount> items{};
        for (std::size_t i = 0; i < rows.size(); ++i)
            items[i] = rows[i].item;
        return items;
    }();
    return all;
}

const std::vector<SidebarSection>& sidebarSections()
{
    using enum SidebarItem;
    // The section order differs from the table: developer storage is listed under Disk and
    // applications under System. Every item appears in exactly one section.
    static const std::vector<SidebarSection> sections{
        {.title = "Overview", .items = {dashboard, storage}},
        {.title = "Disk", .items = {largestFiles, largestFolders, developer, duplicates, cleanup, search}},
        {.title = "System", .items = {applications, runningApps, memory, cpu}},
        {.title = "Preferences", .items = {permissions, privacy, settings}},
    };
    return sections;
}
