/*
 * Reads a dpkg database kept under root_, where the info folder holds one ".list" file of
 * installed paths per package and the status file holds one paragraph per package, with paragraphs
 * separated by blank lines. owners scans the list files until every asked path has an owner, and
 * files reads one package's list. versions and origins walk the status paragraphs and keep only
 * those whose Status ends in " installed". size sums lstat results over the paths files() gives.
 * origins follows Depends and Pre-Depends from a package through dependencies built from the same
 * source. Nothing is cached, so each call reads the files again.
 */
#include "platform/DebianPackages.h"

#include "platform/ProcText.h"

#include <dirent.h>
#include <sys/stat.h>

#include <utility>

namespace {

constexpr std::string_view listSuffix = ".list";

std::string_view withoutArchitecture(std::string_view package)
{
    // With no ':' find returns npos and substr keeps the whole name, so "libc6:amd64" gives
    // "libc6" and "libc6" stays "libc6".
    return package.substr(0, package.find(':'));
}

// "Key: value" of one paragraph of the status file.
std::string_view field(std::string_view paragraph, std::string_view key)
{
    // The key must be followed directly by ':', so "Package" does not match a "Package-Type:"
    // line. Leading spaces are trimmed, and a missing key yields an empty view, which callers
    // treat as absent.
    for (const std::string_view line : ProcText::lines(paragraph))
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
            std::string_view value = line.substr(key.size() + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            return value;
        }
    return {};
}

} // namespace

DebianPackages::DebianPackages(std::string root) : root_(std::move(root)) {}

std::map<std::string, std::string> DebianPackages::owners(const std::set<std::string>& paths) const
{
    std::map<std::string, std::string> result;
    // An empty request returns at once, without opening the folder.
    if (paths.empty()) return result;
    const std::string info = root_ + "/info";
    DIR* directory = ::opendir(info.c_str());
    if (!directory) return result;
    std::vector<std::string> lists;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        // The size test excludes a file named only ".list". The names are gathered first so the
        // folder is closed before any list is read.
        if (name.size() > listSuffix.size() && name.ends_with(listSuffix)) lists.emplace_back(name);
    }
    ::closedir(directory);
    for (const auto& list : lists) {
        const auto text = ProcText::readFile(info + "/" + list);
        if (!text) continue;
        // The package is the file name without ".list", so it keeps any qualifier:
        // "libc6:amd64.list" gives "libc6:amd64".
        const std::string package = list.substr(0, list.size() - listSuffix.size());
        // Each line must equal an asked path exactly. try_emplace keeps the first list that claims
        // a path, in readdir order.
        for (const std::string_view line : ProcText::lines(*text))
            if (const auto found = paths.find(std::string(line)); found != paths.end())
                result.try_emplace(*found, package);
        // Stops once every asked path has an owner; paths no list names are simply absent from the
        // result.
        if (result.size() == paths.size()) break;
    }
    return result;
}

std::optional<std::string> DebianPackages::version(const std::string& package) const
{
    // Delegates to versions with a one-element set, so the result holds at most one entry.
    const auto found = versions({package});
    if (found.empty()) return std::nullopt;
    return found.begin()->second;
}

std::map<std::string, std::string> DebianPackages::versions(const std::set<std::string>& packages) const
{
    std::map<std::string, std::string> result;
    if (packages.empty()) return result;
    // The status file names packages without their architecture qualifier.
    std::map<std::string_view, std::vector<const std::string*>> wanted;
    // Asked names are grouped by bare name and point at the caller's strings, which outlive this
    // call. "libc6" and "libc6:amd64" both land under "libc6" and get the same version.
    for (const std::string& package : packages) wanted[withoutArchitecture(package)].push_back(&package);
    const auto text = ProcText::readFile(root_ + "/status");
    if (!text) return result;
    const std::string_view status = *text;
    size_t start = 0;
    // Stops early once every asked name has a version.
    while (start < status.size() && result.size() < packages.size()) {
        size_t end = status.find("\n\n", start);
        if (end == std::string_view::npos) end = status.size();
        const std::string_view paragraph = status.substr(start, end - start);
        if (const auto it = wanted.find(field(paragraph, "Package"));
            it != wanted.end() && field(paragraph, "Status").ends_with(" installed")) {
            const std::string_view value = field(paragraph, "Version");
            // An empty Version leaves the package out; try_emplace keeps the first matching
            // paragraph's version.
            if (!value.empty())
                for (const std::string* package : it->second) result.try_emplace(*package, value);
        }
        // Skips the blank line. When end was the file size, start passes it and the loop ends.
        start = end + 2;
    }
    return result;
}

std::vector<std::string> DebianPackages::files(const std::string& package) const
{
    std::vector<std::string> result;
    // No architecture is added here, so a qualified list must be asked for as "name:arch".
    const auto text = ProcText::readFile(root_ + "/info/" + package + std::string(listSuffix));
    if (!text) return result;
    for (const std::string_view line : ProcText::lines(*text))
        if (line.starts_with('/')) result.emplace_back(line);
    return result;
}

DebianPackages::Size DebianPackages::size(const std::vector<std::string>& packages, std::stop_token stop) const
{
    Size size;
    // Keyed by device and inode, so a hard link listed twice, or by two packages, is counted once.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const auto& package : packages)
        for (const auto& path : files(package)) {
            // Checked before each file; on a stop the totals so far are returned with wasCancelled
            // set.
            if (stop.stop_requested()) {
                size.wasCancelled = true;
                return size;
            }
            struct stat status {};
            // lstat does not follow links; missing paths and anything but regular files are
            // skipped.
            if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            if (!seen.insert({status.st_dev, status.st_ino}).second) continue;
            // st_blocks counts 512-byte units: a 100-byte file taking 8 blocks adds 4096 allocated
            // and 100 logical bytes.
            size.allocatedBytes += static_cast<std::int64_t>(status.st_blocks) * 512;
            size.logicalBytes += static_cast<std::int64_t>(status.st_size);
            size.fileCount += 1;
        }
    return size;
}

std::vector<std::string> DebianPackages::dependencyNames(std::string_view field)
{
    std::vector<std::string> names;
    for (std::string_view rest = field; !rest.empty();) {
        // Splitting on '|' too makes each alternative a name: "libc6 (>= 2.34), foo:any | bar
        // [amd64]" gives "libc6", "foo" and "bar".
        const size_t end = rest.find_first_of(",|");
        std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The name ends at a blank, a version "(", an architecture list "[", a profile "<" or a qualifier ":".
        while (!item.empty() && (item.front() == ' ' || item.front() == '\n' || item.front() == '\t')) item.remove_prefix(1);
        item = item.substr(0, item.find_first_of(" \t\n([<:"));
        if (!item.empty()) names.emplace_back(item);
    }
    return names;
}

std::map<std::string, DebianPackages::Origin> DebianPackages::origins(const std::set<std::string>& packages) const
{
    std::map<std::string, Origin> result;
    if (packages.empty()) return result;
    const auto text = ProcText::readFile(root_ + "/status");
    if (!text) return result;

    struct Installed {
        std::string architecture;
        std::string source;
        std::vector<std::string> depends;
    };
    // One package name may be installed for several architectures.
    std::map<std::string, std::vector<Installed>, std::less<>> installed;
    const std::string_view status = *text;
    for (size_t start = 0; start < status.size();) {
        size_t end = status.find("\n\n", start);
        if (end == std::string_view::npos) end = status.size();
        const std::string_view paragraph = status.substr(start, end - start);
        // start moves on before any continue, so skipped paragraphs still advance the scan.
        start = end + 2;
        const std::string_view name = field(paragraph, "Package");
        if (name.empty() || !field(paragraph, "Status").ends_with(" installed")) continue;
        // "Source: vim (2:9.0-1)" names a version only when it differs from the package's.
        std::string_view source = field(paragraph, "Source");
        // "vim (2:9.0-1)" gives "vim"; with no Source field the package counts as its own source.
        source = source.substr(0, source.find(' '));
        Installed package{.architecture = std::string(field(paragraph, "Architecture")),
                          .source = std::string(source.empty() ? name : source),
                          .depends = dependencyNames(field(paragraph, "Depends"))};
        // Pre-Depends are appended after Depends and are followed the same way.
        for (auto& more : dependencyNames(field(paragraph, "Pre-Depends"))) package.depends.push_back(std::move(more));
        installed[std::string(name)].push_back(std::move(package));
    }

    // The installed package a name stands for, preferring the depender's architecture,
    // then one for all architectures.
    const auto lookUp = [&](std::string_view name, std::string_view architecture) -> const Installed* {
        const auto found = installed.find(name);
        if (found == installed.end()) return nullptr;
        // Without a match the first entry stands: entries for i386 then amd64, asked for arm64,
        // give i386. An unqualified request matches an entry with an empty architecture, else
        // "all", else the first.
        const Installed* best = &found->second.front();
        for (const Installed& candidate : found->second) {
            if (candidate.architecture == architecture) return &candidate;
            if (candidate.architecture == "all") best = &candidate;
        }
        return best;
    };
    // dpkg qualifies the file list of a package installable for several architectures at once.
    const auto listed = [&](const std::string& name, const Installed& package) {
        const std::string qualified = name + ":" + package.architecture;
        struct stat info {};
        // Returns "name:arch" when that list file exists, else the bare name, so each result can
        // be passed to files().
        if (::stat((root_ + "/info/" + qualified + std::string(listSuffix)).c_str(), &info) == 0) return qualified;
        return name;
    };

    for (const std::string& wanted : packages) {
        const std::string_view bare = withoutArchitecture(wanted);
        const size_t colon = wanted.find(':');
        const Installed* root =
            lookUp(bare, colon == std::string::npos ? std::string_view() : std::string_view(wanted).substr(colon + 1));
        if (!root) continue;
        // An entry is made only for a package found installed; its source is set even when nothing
        // shares it.
        Origin& origin = result[wanted];
        origin.source = root->source;
        auto& parts = origin.sameSourceDependencies;
        // Depth-first walk; root starts visited, so a cycle back to it is not listed.
        std::set<const Installed*> visited{root};
        std::vector<const Installed*> pending{root};
        while (!pending.empty()) {
            const Installed* package = pending.back();
            pending.pop_back();
            for (const std::string& name : package->depends) {
                const Installed* dependency = lookUp(name, package->architecture);
                // Dependencies from another source are neither listed nor walked through, so a
                // same-source package reached only through one is missed.
                if (!dependency || dependency->source != root->source || !visited.insert(dependency).second) continue;
                parts.push_back(listed(name, *dependency));
                pending.push_back(dependency);
            }
        }
    }
    return result;
}
