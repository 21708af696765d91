/*
 * Finds application bundles and describes each one for display. Each configured folder is walked
 * up to two levels down for entries ending in ".app", and a bundle reached by more than one path
 * is kept only once. Each bundle's Info.plist gives its name and version fields, its executable
 * gives the CPU architectures, and a CodeSigning service gives the signing identity. The results
 * are sorted by a locale collator. Separately, dataLocations maps an application to the per-user
 * folders that exist for it, and developerName turns a certificate summary into a developer name.
 */
#include "app/system/ApplicationScanner.h"

#include "app/system/MachOInspector.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/SystemPaths.h"
#include "scanning/DirectoryReader.h"

#include <plist/plist.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = ApplicationStorageBreakdown::Entry::Kind;

// Passed to RegularFile::read as the size limit for Info.plist, 8 MiB in all; a size under this
// limit also fits the 32-bit length that plist_from_memory takes.
constexpr std::size_t maxInfoPlistBytes = 8 * 1024 * 1024;

// Lets the unique_ptr free a parsed libplist node tree with plist_free.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

// The Info.plist of a bundle, XML or binary; an empty dictionary stands in for
// a missing or unparsable file.
class InfoDictionary {
public:
    explicit InfoDictionary(const std::string& bundlePath)
    {
        const auto bytes = RegularFile::read(bundlePath + "/Contents/Info.plist", maxInfoPlistBytes);
        // A missing, unreadable or empty file returns early and leaves root_ null, so every lookup
        // yields nothing.
        if (!bytes || bytes->empty())
            return;
        plist_t parsed = nullptr;
        // If parsing fails, parsed stays null, and root_ is still reset to it, which keeps the
        // empty-dictionary behaviour.
        plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &parsed);
        root_.reset(parsed);
        // A root that is an array or a scalar is dropped, so string() only ever looks things up in
        // a dictionary.
        if (root_ && plist_get_node_type(root_.get()) != PLIST_DICT)
            root_.reset();
    }

    // Only string values count.
    std::optional<std::string> string(const char* key) const
    {
        if (!root_)
            return std::nullopt;
        plist_t item = plist_dict_get_item(root_.get(), key);
        if (!item || plist_get_node_type(item) != PLIST_STRING)
            return std::nullopt;
        std::uint64_t length = 0;
        // The text is copied using the returned length rather than searching for a terminator.
        const char* text = plist_get_string_ptr(item, &length);
        if (!text)
            return std::nullopt;
        return std::string(text, static_cast<std::size_t>(length));
    }

private:
    Plist root_;
};

// Returns the last path component with the extension and its dot removed; "/Applications/Foo.app"
// gives "Foo", and a name with no extension is returned whole.
std::string nameWithoutExtension(const std::string& path)
{
    std::string name = Paths::lastComponent(path);
    if (const auto extension = Paths::extension(name); !extension.empty())
        name.resize(name.size() - extension.size() - 1);
    return name;
}

// stat follows symbolic links, so a link whose target is missing counts as absent.
bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// realpath with a null buffer allocates the result, which is freed here; if resolution fails, for
// example because the path is missing, the path comes back unchanged.
std::string resolved(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string result(real);
    std::free(real);
    return result;
}

// A value from Info.plist that becomes one path component under the Library.
bool isSafeComponent(std::string_view name)
{
    // "com.example.Foo" passes; "", ".", "..", "a/b" or any name with a NUL is rejected, so
    // joining it to a folder cannot move out of that folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// Status 5 gives "OSStatus 5"; this text is used when the service has no message of its own.
std::string statusCodeText(CodeSigning::Status status)
{
    return "OSStatus " + std::to_string(status);
}

// The platform says so when it has no signature service at all; that is told as
// such rather than as a broken signature.
std::optional<CodeSignatureStatus> serviceMissing(const CodeSigning& signing, CodeSigning::Status status)
{
    if (status != CodeSigning::unimplemented)
        return std::nullopt;
    return CodeSignatureStatus::unavailable(signing.errorMessage(status).value_or(statusCodeText(status)));
}

} // namespace

// If the root-locale collator cannot be opened, names are sorted by their raw bytes instead. The
// sort is stable, so names the collator treats as equal keep the order in which they were found.
void ApplicationScanner::sortByName(std::vector<ApplicationInfo>& apps)
{
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &error);
    if (U_FAILURE(error) || !collator) {
        std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        return;
    }
    // Case is ignored and digit runs compare by value, as a file browser sorts.
    ucol_setStrength(collator, UCOL_SECONDARY);
    // With numeric collation, "App 9" sorts before "App 10". Comparison errors are not checked; a
    // failed compare counts as not less.
    ucol_setAttribute(collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &error);
    std::stable_sort(apps.begin(), apps.end(), [&](const ApplicationInfo& a, const ApplicationInfo& b) {
        UErrorCode compareError = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator, a.name.data(), static_cast<int32_t>(a.name.size()), b.name.data(),
                                static_cast<int32_t>(b.name.size()), &compareError)
            == UCOL_LESS;
    });
    ucol_close(collator);
}

const std::vector<std::string>& ApplicationScanner::defaultDirectories()
{
    // Built once on first call, so the home directory is read only that one time.
    static const std::vector<std::string> directories{
        "/Applications",
        SystemPaths::homeDirectory() + "/Applications",
        "/System/Applications",
    };
    return directories;
}

std::vector<ApplicationInfo> ApplicationScanner::scanApplications(const CodeSigning& signing) const
{
    std::vector<ApplicationInfo> apps;
    // Bundles whose description fails are left out rather than stopping the scan.
    for (const auto& path : findApplicationBundles())
        if (auto app = readApplication(path, signing))
            apps.push_back(std::move(*app));
    sortByName(apps);
    return apps;
}

std::vector<std::string> ApplicationScanner::findApplicationBundles() const
{
    std::vector<std::string> found;
    // Shared by every root, so a bundle reached both directly and through a link, or from two
    // overlapping roots, is listed once, under the first path met.
    std::unordered_set<std::string> resolvedPaths;
    for (const auto& folder : directories)
        visit(folder, 0, found, resolvedPaths);
    return found;
}

void ApplicationScanner::visit(const std::string& folder, int depth, std::vector<std::string>& found,
                               std::unordered_set<std::string>& resolvedPaths) const
{
    // Entries are gathered first so that only one folder is open at a time; they are
    // handled in listing order, each subfolder searched before the next entry.
    std::vector<RawDirectoryEntry> entries;
    (void)DirectoryReader().read(folder, [&](const RawDirectoryEntry& entry) {
        // Hidden entries and entries whose names could not be decoded are skipped.
        if (entry.hasValidName && !entry.name.starts_with("."))
            entries.push_back(entry);
    });
    // Keeps the root folder from producing paths that start with "//".
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const auto& entry : entries) {
        const std::string path = prefix + entry.name;
        // The suffix test ignores ASCII case, so "Foo.APP" matches. An entry with this suffix is
        // never searched further, even when it is not listed because it is neither a folder nor a
        // link.
        if (Paths::asciiLowercased(entry.name).ends_with(".app")) {
            if (entry.kind == RawDirectoryEntry::Kind::directory || entry.kind == RawDirectoryEntry::Kind::symlink)
                if (resolvedPaths.insert(resolved(path)).second)
                    found.push_back(path);
        } else if (entry.kind == RawDirectoryEntry::Kind::directory && depth < 2) {
            // Roots are at depth 0 and recursion stops at depth 2, so bundles are found at most
            // three folders below a root, as in root/a/b/X.app.
            visit(path, depth + 1, found, resolvedPaths);
        }
    }
}

std::optional<ApplicationInfo> ApplicationScanner::readApplication(const std::string& path, const CodeSigning& signing)
{
    // Any std::exception raised while reading the bundle drops that bundle: the function returns
    // nothing instead of a partial description.
    try {
        const InfoDictionary info(path);
        ApplicationInfo app;
        const auto nonEmpty = [&](const char* key) {
            auto value = info.string(key);
            return value && !value->empty() ? value : std::nullopt;
        };
        // Display name, then bundle name, then the file name; an empty string counts as missing
        // here, but the fields below keep an empty string as it is.
        if (auto name = nonEmpty("CFBundleDisplayName"))
            app.name = std::move(*name);
        else if (auto bundleName = nonEmpty("CFBundleName"))
            app.name = std::move(*bundleName);
        else
            app.name = nameWithoutExtension(path);
        app.path = path;
        app.bundleIdentifier = info.string("CFBundleIdentifier");
        app.version = info.string("CFBundleShortVersionString");
        app.build = info.string("CFBundleVersion");
        app.minimumSystemVersion = info.string("LSMinimumSystemVersion");
        app.copyright = info.string("NSHumanReadableCopyright");
        app.executableName = info.string("CFBundleExecutable");
        // Architectures are read only when Info.plist names an executable; otherwise the list
        // stays empty.
        if (app.executableName)
            app.architectures = executableArchitectures(path, *app.executableName);

        auto identity = signingIdentity(path, signing);
        const std::string lowered = Paths::asciiLowercased(path);
        // Compared in lowercase, so "/System/Applications/X.app" counts while "/Systemx/..." does
        // not.
        app.isSystemApp = lowered == "/system" || lowered.starts_with("/system/");
        // Only the presence of the receipt file is checked, not its contents.
        app.isAppStoreApp = exists(path + "/Contents/_MASReceipt/receipt");
        // System applications are credited to Apple whatever the signature says; the team
        // identifier and the status still come from the signature.
        app.developer = app.isSystemApp ? std::optional<std::string>("Apple") : std::move(identity.developer);
        app.teamIdentifier = std::move(identity.teamIdentifier);
        app.signature = std::move(identity.status);
        app.lastUsed = lastUsedDate(path);
        return app;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<CPUArchitecture> ApplicationScanner::executableArchitectures(const std::string& bundlePath,
                                                                         const std::string& executableName)
{
    // A name with a slash or a dot component could point outside Contents/MacOS, so such a name
    // yields no architectures.
    if (!isSafeComponent(executableName))
        return {};
    const std::string executable = bundlePath + "/Contents/MacOS/" + executableName;
    // A link may point anywhere; only an executable that really lies in the bundle is read.
    if (!Paths::isWithin(resolved(executable), resolved(bundlePath)))
        return {};
    return MachOInspector::architectures(executable);
}

std::optional<double> ApplicationScanner::lastUsedDate(const std::string&)
{
    return std::nullopt;
}

// Candidates are built first, with bundle-identifier keys ahead of name keys, and only existing
// paths are kept at the end. For id "com.example.Foo" and name "Foo", both keys get the
// Application Support, Caches and Logs folders, while only the id gets Containers, HTTPStorages,
// Preferences and Saved Application State.
std::vector<ApplicationScanner::DataLocation> ApplicationScanner::dataLocations(const ApplicationInfo& app,
                                                                                const std::string& home)
{
    const std::string library = home + "/Library";
    std::vector<DataLocation> candidates;

    const std::optional<std::string> id =
        app.bundleIdentifier && isSafeComponent(*app.bundleIdentifier) ? app.bundleIdentifier : std::nullopt;
    std::vector<std::string> keys;
    if (id)
        keys.push_back(*id);
    // The name is added only when it is a valid single component and differs from the identifier,
    // so the same path is not listed twice.
    if (isSafeComponent(app.name) && std::find(keys.begin(), keys.end(), app.name) == keys.end())
        keys.push_back(app.name);
    for (const auto& key : keys) {
        candidates.push_back({.kind = Kind::data, .path = library + "/Application Support/" + key});
        candidates.push_back({.kind = Kind::cache, .path = library + "/Caches/" + key});
        candidates.push_back({.kind = Kind::logs, .path = library + "/Logs/" + key});
    }
    if (id) {
        candidates.push_back({.kind = Kind::containers, .path = library + "/Containers/" + *id});
        candidates.push_back({.kind = Kind::cache, .path = library + "/HTTPStorages/" + *id});
        candidates.push_back({.kind = Kind::preferences, .path = library + "/Preferences/" + *id + ".plist"});
        candidates.push_back(
            {.kind = Kind::savedState, .path = library + "/Saved Application State/" + *id + ".savedState"});
    }
    if (app.teamIdentifier && isSafeComponent(*app.teamIdentifier)) {
        const std::string groups = library + "/Group Containers";
        // The trailing dot keeps team "ABC" from matching a folder of team "ABCD".
        const std::string prefix = *app.teamIdentifier + ".";
        (void)DirectoryReader().read(groups, [&](const RawDirectoryEntry& entry) {
            if (entry.kind == RawDirectoryEntry::Kind::directory && entry.hasValidName
                && entry.name.starts_with(prefix))
                candidates.push_back({.kind = Kind::containers, .path = groups + "/" + entry.name});
        });
    }

    // The desktop's counterparts, by the same keys.
    for (const auto& key : keys) {
        candidates.push_back({.kind = Kind::preferences, .path = home + "/.config/" + key});
        candidates.push_back({.kind = Kind::cache, .path = home + "/.cache/" + key});
        candidates.push_back({.kind = Kind::data, .path = home + "/.local/share/" + key});
        candidates.push_back({.kind = Kind::savedState, .path = home + "/.local/state/" + key});
    }
    if (app.packageName && isSafeComponent(*app.packageName)) {
        if (app.source == InstallSource::flatpak)
            candidates.push_back({.kind = Kind::containers, .path = home + "/.var/app/" + *app.packageName});
        else if (app.source == InstallSource::snap)
            candidates.push_back({.kind = Kind::containers, .path = home + "/snap/" + *app.packageName});
    }

    // Names keep their letter case; two candidates reaching one folder (through a
    // link, or on a volume that ignores case) count once.
    std::vector<DataLocation> result;
    // Because candidates are stat'ed in build order, the earliest candidate decides the kind of a
    // folder that several candidates reach. A candidate whose stat fails, because it does not
    // exist, is dropped.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (auto& candidate : candidates) {
        struct stat info {};
        if (::stat(candidate.path.c_str(), &info) == 0 && seen.insert({info.st_dev, info.st_ino}).second)
            result.push_back(std::move(candidate));
    }
    return result;
}

// The checks run in a fixed order: the bundle cannot be opened, then the information cannot be
// read, then there is no identifier (unsigned), then there is no certificate or the ad-hoc flag is
// set (ad hoc, keeping the team), and only after that is it treated as signed by the first
// certificate summary.
ApplicationScanner::SigningIdentity ApplicationScanner::signingIdentity(const std::string& path,
                                                                        const CodeSigning& signing)
{
    CodeSigning::StaticCode code;
    if (signing.createStaticCode(path, code) != CodeSigning::success)
        return {.developer = std::nullopt,
                .teamIdentifier = std::nullopt,
                .status = CodeSignatureStatus::unavailable("Could not read the bundle")};

    CodeSigning::SigningInformation information;
    const auto status = signing.copySigningInformation(code, information);
    if (status != CodeSigning::success) {
        auto missing = serviceMissing(signing, status);
        return {.developer = std::nullopt,
                .teamIdentifier = std::nullopt,
                .status = missing ? std::move(*missing) : CodeSignatureStatus::unavailable(statusCodeText(status))};
    }

    // Missing flags count as zero, so the code is not treated as ad hoc.
    const bool adHoc = (information.flags.value_or(0) & CodeSigning::adHocFlag) != 0;
    if (!information.identifier)
        return {.developer = std::nullopt, .teamIdentifier = std::nullopt, .status = CodeSignatureStatus::unsigned_()};
    if (information.certificateSummaries.empty() || adHoc)
        return {.developer = std::nullopt,
                .teamIdentifier = information.teamIdentifier,
                .status = CodeSignatureStatus::adHoc()};
    // A null first summary becomes "Unknown authority", which then passes through developerName
    // like any other summary.
    const std::string summary = information.certificateSummaries.front().value_or("Unknown authority");
    return {.developer = developerName(summary),
            .teamIdentifier = information.teamIdentifier,
            .status = CodeSignatureStatus::signed_(summary)};
}

// Combines the static identity with a validity check. If the check passes, only a signed identity
// is raised to valid, with the same summary text; ad-hoc, unsigned and unavailable identities are
// returned as they are. A failed check becomes unsigned, unavailable when the service is missing,
// or invalid with the service's message.
CodeSignatureStatus ApplicationScanner::validateSignature(const std::string& path, const CodeSigning& signing)
{
    CodeSigning::StaticCode code;
    if (signing.createStaticCode(path, code) != CodeSigning::success)
        return CodeSignatureStatus::unavailable("Could not read the bundle");
    auto identity = signingIdentity(path, signing);
    const auto status = signing.checkValidity(code);
    if (status == CodeSigning::success) {
        if (identity.status.kind == CodeSignatureStatus::Case::signed_)
            return CodeSignatureStatus::valid(identity.status.text);
        return identity.status;
    }
    if (status == CodeSigning::notSigned)
        return CodeSignatureStatus::unsigned_();
    if (auto missing = serviceMissing(signing, status))
        return *missing;
    return CodeSignatureStatus::invalid(signing.errorMessage(status).value_or(statusCodeText(status)));
}

// "Developer ID Application: Example Corp (ABCDE12345)" gives "Example Corp", by cutting at ": "
// and then dropping the last " (…)". An "Apple …" summary without a colon means Apple, except the
// one summary that gives nothing. "Apple Development: Example Dev (X1)" contains a colon, so it
// goes through the general parsing and gives "Example Dev".
std::optional<std::string> ApplicationScanner::developerName(std::string_view summary)
{
    if (summary == "Software Signing")
        return "Apple";
    if (summary.starts_with("Apple ") && summary.find(':') == std::string_view::npos) {
        if (summary == "Apple Mac OS Application Signing")
            return std::nullopt;
        return "Apple";
    }
    std::string_view name = summary;
    if (const auto colon = summary.find(": "); colon != std::string_view::npos)
        name = summary.substr(colon + 2);
    if (name.ends_with(")"))
        if (const auto open = name.rfind(" ("); open != std::string_view::npos)
            name = name.substr(0, open);
    // A summary such as ": (X)" leaves nothing, so no developer is reported.
    if (name.empty())
        return std::nullopt;
    return std::string(name);
}
