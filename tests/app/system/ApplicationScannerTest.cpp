/*
 * Checks ApplicationScanner one piece at a time. It covers certificate summaries turned into
 * developer names, and the signing identity and signature validation answered by a fake
 * code-signing service. It also covers bundle discovery under search folders with links, hidden
 * folders and a depth limit, and reading Info.plist in XML or binary form with fallbacks. The
 * remaining tests cover where the executable may sit, sorting by name, and the per-user data
 * folders found for an app. Filesystem tests build their own trees in a TempDir, so each case
 * starts from an empty folder.
 */
#include "app/system/ApplicationScanner.h"

#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Kind = ApplicationStorageBreakdown::Entry::Kind;
using Arch = CPUArchitecture;

namespace {

// Expected text of the unavailable status when the scanner uses its default signing service on the
// system under test; several tests compare against it instead of a real signature.
const char* const linuxSignatureMessage = "Code signatures cannot be checked on this system";

// XML property list with string values, plus raw XML for values of other types.
std::string xmlPlist(const std::map<std::string, std::string>& strings, const std::string& raw = "")
{
    // String entries come first in map order, then raw is appended unchanged, so raw can add
    // values of other types such as integer or real; nothing is escaped, so callers pass only text
    // without XML markup characters.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : strings)
        xml += "\t<key>" + key + "</key>\n\t<string>" + value + "</string>\n";
    return xml + raw + "</dict>\n</plist>\n";
}

// Builds the same kind of dictionary through libplist and serializes it in binary form; numbers go
// in as unsigned integers, which the fallback tests use to give a key a non-string type.
std::string binaryPlist(const std::map<std::string, std::string>& strings,
                        const std::map<std::string, std::uint64_t>& numbers = {})
{
    plist_t dict = plist_new_dict();
    for (const auto& [key, value] : strings)
        plist_dict_set_item(dict, key.c_str(), plist_new_string(value.c_str()));
    for (const auto& [key, value] : numbers)
        plist_dict_set_item(dict, key.c_str(), plist_new_uint(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    // plist_to_bin allocates the output buffer; it is copied into a std::string by explicit
    // length, because binary data contains zero bytes, and then released with its matching free
    // call.
    plist_to_bin(dict, &bytes, &length);
    std::string result(bytes, length);
    plist_to_bin_free(bytes);
    // The dictionary owns the items set into it, so freeing it also releases every string and
    // number added above.
    plist_free(dict);
    return result;
}

// A thin 64-bit arm64 Mach-O header.
std::string arm64Executable()
{
    // The explicit length of 16 keeps the embedded zero bytes; without it the string would end at
    // the first zero. Tests that expect exactly arm64 as the architecture write this into the
    // bundle.
    return std::string("\xCF\xFA\xED\xFE\x0C\x00\x00\x01\x00\x00\x00\x00\x02\x00\x00\x00", 16);
}

// Writes Contents/Info.plist only when text is given, so an empty argument yields a bundle folder
// with no property list at all; returns the folder path as makeFolder gives it.
std::string bundle(const TempDir& dir, const std::string& relative, const std::string& infoPlist = "")
{
    if (!infoPlist.empty())
        dir.write(relative + "/Contents/Info.plist", infoPlist);
    return dir.makeFolder(relative);
}

// Strips the temp folder prefix plus the separator after it, so <dir>/first/Foo.app becomes
// first/Foo.app; every path must start with dir.path() or the substring is wrong.
std::vector<std::string> relativeTo(const TempDir& dir, std::vector<std::string> paths)
{
    for (auto& path : paths)
        path = path.substr(dir.path().size() + 1);
    return paths;
}

// Plays the platform's code-signing service with fixed answers.
struct FakeSigning : CodeSigning {
    // Every status defaults to success and is returned by its matching override, so a case sets
    // only the step it wants to fail.
    Status create = success;
    Status copy = success;
    Status validity = success;
    // Copied out whole by copySigningInformation, whichever static code is passed.
    SigningInformation information;
    // Status-to-text table for errorMessage; a status missing here yields nullopt, and the
    // validation test shows the scanner then falls back to an OSStatus text with the number.
    std::map<Status, std::string> messages;

    // Records the path and returns the configured status even on failure, so the path need not
    // exist.
    Status createStaticCode(const std::string& path, StaticCode& code) const override
    {
        code.path = path;
        return create;
    }
    Status copySigningInformation(const StaticCode&, SigningInformation& out) const override
    {
        out = information;
        return copy;
    }
    Status checkValidity(const StaticCode&) const override { return validity; }
    std::optional<std::string> errorMessage(Status status) const override
    {
        const auto found = messages.find(status);
        return found == messages.end() ? std::nullopt : std::optional(found->second);
    }
};

} // namespace

TEST(ApplicationScanner, DeveloperNameFromCertificateSummary)
{
    // Each pair is a summary and the developer expected. A kind prefix up to the first colon is
    // dropped, and only a closed trailing parenthesized part is removed, so an inner parenthesis
    // or an unclosed one stays. A summary without prefix is kept whole. An empty result or empty
    // input gives nullopt, and the vendor's own signing summaries map to the vendor name or, for
    // one of them, to no developer.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Software Signing", "Apple"},
        {"Apple Mac OS Application Signing", std::nullopt},
        {"Apple iPhone OS Application Signing", "Apple"},
        {"Apple Development: Jane Roe (AB12CD34EF)", "Jane Roe"},
        {"Developer ID Application: Example Corp (TEAM123456)", "Example Corp"},
        {"Developer ID Application: Foo (Europe) Ltd (TEAM123456)", "Foo (Europe) Ltd"},
        {"Developer ID Application: No Team", "No Team"},
        {"Example Corp", "Example Corp"},
        {"Example Corp (Beta", "Example Corp (Beta"},
        {"Developer ID Application: ", std::nullopt},
        {"", std::nullopt},
        {"Kind: Name: With Colon (T)", "Name: With Colon"},
        {"Apple", "Apple"},
    };
    // Streaming the summary names the failing case; otherwise every failure would point at the
    // same line.
    for (const auto& [summary, expected] : cases)
        EXPECT_EQ(ApplicationScanner::developerName(summary), expected) << summary;
}

TEST(ApplicationScanner, SigningIdentityFromSigningInformation)
{
    using S = CodeSignatureStatus;
    // create and copy are what FakeSigning returns from its first two calls; cases use 0 to let a
    // step pass.
    struct Case {
        const char* what;
        CodeSigning::Status create, copy;
        CodeSigning::SigningInformation information;
        ApplicationScanner::SigningIdentity expected;
    };
    // The cases show the order of decisions. A failed static code gives unavailable with a fixed
    // text. A failed information copy gives unavailable with the status number, and both drop the
    // team. A missing identifier means unsigned with no team, while an empty certificate list, or
    // the case named ad-hoc flag set, means adHoc. Otherwise the first certificate summary becomes
    // the signed status, with Unknown authority standing in for a missing summary.
    const std::vector<Case> cases = {
        {.what = "no identifier",
         .create = 0,
         .copy = 0,
         .information =
             {.identifier = std::nullopt, .teamIdentifier = "TEAM", .flags = 0, .certificateSummaries = {"X"}},
         .expected = {.developer = std::nullopt, .teamIdentifier = std::nullopt, .status = S::unsigned_()}},
        {.what = "identifier without certificates",
         .create = 0,
         .copy = 0,
         .information = {.identifier = "com.x", .teamIdentifier = "TEAM", .flags = 0, .certificateSummaries = {}},
         .expected = {.developer = std::nullopt, .teamIdentifier = "TEAM", .status = S::adHoc()}},
        {.what = "ad-hoc flag set",
         .create = 0,
         .copy = 0,
         .information = {.identifier = "com.x",
                         .teamIdentifier = std::nullopt,
                         .flags = 0x2 | 0x10000,
                         .certificateSummaries = {"Developer ID Application: A (T)"}},
         .expected = {.developer = std::nullopt, .teamIdentifier = std::nullopt, .status = S::adHoc()}},
        {.what = "developer certificate",
         .create = 0,
         .copy = 0,
         .information = {.identifier = "com.x",
                         .teamIdentifier = "T",
                         .flags = 0x10000,
                         .certificateSummaries = {"Developer ID Application: A (T)", "Root"}},
         .expected = {.developer = "A",
                      .teamIdentifier = "T",
                      .status = S::signed_("Developer ID Application: A (T)")}},
        {.what = "certificate without summary",
         .create = 0,
         .copy = 0,
         .information = {.identifier = "com.x",
                         .teamIdentifier = "T",
                         .flags = std::nullopt,
                         .certificateSummaries = {std::nullopt}},
         .expected = {.developer = "Unknown authority",
                      .teamIdentifier = "T",
                      .status = S::signed_("Unknown authority")}},
        {.what = "App Store signature",
         .create = 0,
         .copy = 0,
         .information = {.identifier = "com.x",
                         .teamIdentifier = "T",
                         .flags = 0,
                         .certificateSummaries = {"Apple Mac OS Application Signing"}},
         .expected = {.developer = std::nullopt,
                      .teamIdentifier = "T",
                      .status = S::signed_("Apple Mac OS Application Signing")}},
        {.what = "no static code",
         .create = -67068,
         .copy = 0,
         .information = {.identifier = "com.x", .teamIdentifier = "T", .flags = 0, .certificateSummaries = {"A"}},
         .expected = {.developer = std::nullopt,
                      .teamIdentifier = std::nullopt,
                      .status = S::unavailable("Could not read the bundle")}},
        {.what = "signing information fails",
         .create = 0,
         .copy = -67050,
         .information = {.identifier = "com.x", .teamIdentifier = "T", .flags = 0, .certificateSummaries = {"A"}},
         .expected = {.developer = std::nullopt,
                      .teamIdentifier = std::nullopt,
                      .status = S::unavailable("OSStatus -67050")}},
    };
    // A fresh fake for each case, so statuses set by one case never carry into the next.
    for (const auto& c : cases) {
        FakeSigning signing;
        signing.create = c.create;
        signing.copy = c.copy;
        signing.information = c.information;
        EXPECT_EQ(ApplicationScanner::signingIdentity("/Applications/X.app", signing), c.expected) << c.what;
    }
}

TEST(ApplicationScanner, ValidationConfirmsOrRejectsTheSignature)
{
    using S = CodeSignatureStatus;
    // A developer-signed identity reused by most cases, so that only the validity status differs
    // between them.
    const CodeSigning::SigningInformation signedBy{.identifier = "com.x",
                                                   .teamIdentifier = "T",
                                                   .flags = 0,
                                                   .certificateSummaries = {"Developer ID Application: A (T)"}};
    // No certificates, so it is classified ad hoc; the second case shows that a passing validity
    // check does not promote it to valid.
    const CodeSigning::SigningInformation adHoc{
        .identifier = "com.x", .teamIdentifier = std::nullopt, .flags = 0x2, .certificateSummaries = {}};
    struct Case {
        const char* what;
        CodeSigning::Status create, validity;
        CodeSigning::SigningInformation information;
        S expected;
    };
    // A passing check turns a signed identity into valid with the same summary. One failing status
    // maps to unsigned, and the others map to invalid with the fake's message or the OSStatus
    // number. A failed static code gives unavailable whatever the validity status.
    const std::vector<Case> cases = {
        {.what = "valid and signed",
         .create = 0,
         .validity = 0,
         .information = signedBy,
         .expected = S::valid("Developer ID Application: A (T)")},
        {.what = "valid ad-hoc stays ad-hoc", .create = 0, .validity = 0, .information = adHoc, .expected = S::adHoc()},
        {.what = "not signed at all",
         .create = 0,
         .validity = -67062,
         .information = signedBy,
         .expected = S::unsigned_()},
        {.what = "modified bundle with a message",
         .create = 0,
         .validity = -67061,
         .information = signedBy,
         .expected = S::invalid("invalid signature (code or signature have been modified)")},
        {.what = "failure without a message",
         .create = 0,
         .validity = -67030,
         .information = signedBy,
         .expected = S::invalid("OSStatus -67030")},
        {.what = "no static code",
         .create = -67068,
         .validity = 0,
         .information = signedBy,
         .expected = S::unavailable("Could not read the bundle")},
    };
    for (const auto& c : cases) {
        FakeSigning signing;
        signing.create = c.create;
        signing.validity = c.validity;
        signing.information = c.information;
        // Only -67061 has a message, so the -67030 case exercises the numeric fallback text.
        signing.messages[-67061] = "invalid signature (code or signature have been modified)";
        EXPECT_EQ(ApplicationScanner::validateSignature("/Applications/X.app", signing), c.expected) << c.what;
    }
}

TEST(ApplicationScanner, SignaturesAreReportedUnavailableOnThisSystem)
{
    TempDir dir;
    const auto app = bundle(dir, "Foo.app", xmlPlist({{"CFBundleIdentifier", "com.example.foo"}}));
    const auto expected = CodeSignatureStatus::unavailable(linuxSignatureMessage);
    // Without a signing argument the default service is used; here it reports every signature
    // unavailable and leaves developer and team empty.
    EXPECT_EQ(ApplicationScanner::signingIdentity(app),
              (ApplicationScanner::SigningIdentity{
                  .developer = std::nullopt, .teamIdentifier = std::nullopt, .status = expected}));
    EXPECT_EQ(ApplicationScanner::validateSignature(app), expected);
    // A bundle that does not exist is reported with the read-failure text rather than the system
    // message.
    EXPECT_EQ(ApplicationScanner::validateSignature(dir.file("Gone.app")),
              CodeSignatureStatus::unavailable("Could not read the bundle"));
}

TEST(ApplicationScanner, FindsBundlesAtTheirDepthsOnce)
{
    TempDir dir;
    const auto first = dir.makeFolder("first");
    const auto second = dir.makeFolder("second");
    // Bar.APP shows the extension is matched in any letter case, and Baz.app shows that a file
    // with the extension is not a bundle. Tool and Deep sit one and two folders down and are
    // found, while TooDeep three folders down is beyond reach.
    bundle(dir, "first/Foo.app");
    bundle(dir, "first/Bar.APP");
    dir.write("first/Baz.app", "not a folder");
    bundle(dir, "first/Utilities/Tool.app");
    bundle(dir, "first/Suite/Tools/Deep.app");
    bundle(dir, "first/A/B/C/TooDeep.app");
    // Hidden bundles and bundles inside hidden folders are both skipped.
    bundle(dir, "first/.Hidden.app");
    bundle(dir, "first/.hidden/Inside.app");
    // Bundles nested inside another bundle are not listed, at either depth.
    bundle(dir, "first/Foo.app/Contents/Helpers/Nested.app");
    bundle(dir, "first/Suite/Tools/Deep.app/Contents/Library/Inner.app");
    // Targets outside the searched folders, reachable only through the links placed in second.
    bundle(dir, "elsewhere/Linked.app");
    bundle(dir, "elsewhere/Folder/Behind.app");
    // Links in second: one to a bundle already found in first, one to a bundle elsewhere, one to a
    // plain folder holding a bundle, and a dangling link named like a bundle.
    fs::create_directory_symlink(dir.file("first/Foo.app"), dir.file("second/Foo.app"));
    fs::create_directory_symlink(dir.file("elsewhere/Linked.app"), dir.file("second/Linked.app"));
    fs::create_directory_symlink(dir.file("elsewhere/Folder"), dir.file("second/Folder"));
    fs::create_symlink(dir.file("nowhere"), dir.file("second/Dangling.app"));

    // A missing search folder is included to show it is skipped without failing the search.
    const ApplicationScanner scanner{.directories = {first, second, dir.file("missing")}};
    auto found = relativeTo(dir, scanner.findApplicationBundles());
    // The link to Foo.app is reached after the bundle itself and so is dropped.
    const auto secondStart = std::find_if(found.begin(), found.end(), [](auto& p) { return p.starts_with("second/"); });
    // Everything from first comes before anything from second; this search order is what makes the
    // Foo.app link the duplicate that is dropped.
    EXPECT_TRUE(std::all_of(found.begin(), secondStart, [](auto& p) { return p.starts_with("first/"); }));
    // Sorting makes the comparison independent of the order within each folder.
    std::sort(found.begin(), found.end());
    // Dangling.app is listed though its target is missing, Linked.app is listed under the link's
    // own path, and Behind.app behind the linked plain folder is not listed.
    EXPECT_EQ(found, (std::vector<std::string>{"first/Bar.APP", "first/Foo.app", "first/Suite/Tools/Deep.app",
                                               "first/Utilities/Tool.app", "second/Dangling.app",
                                               "second/Linked.app"}));

    // The same folder searched twice lists its bundles once.
    const ApplicationScanner twice{.directories = {first, first}};
    // Four: Foo, Bar, Tool and Deep from first, each listed once despite two passes.
    EXPECT_EQ(twice.findApplicationBundles().size(), 4u);
}

TEST(ApplicationScanner, ReadsInfoPlistInEitherFormat)
{
    TempDir dir;
    const std::map<std::string, std::string> facts = {
        {"CFBundleDisplayName", "Foo Pro"}, {"CFBundleName", "Foo"}, {"CFBundleIdentifier", "com.example.foo"},
        {"CFBundleShortVersionString", "2.1"}, {"CFBundleVersion", "410"}, {"LSMinimumSystemVersion", "14.0"},
        {"NSHumanReadableCopyright", "© Example"}, {"CFBundleExecutable", "Foo"},
    };
    // The same facts in XML and in binary form must read identically.
    for (const auto& [folder, plist] : {std::pair{"Xml.app", xmlPlist(facts)}, {"Binary.app", binaryPlist(facts)}}) {
        const auto path = bundle(dir, folder, plist);
        // The executable is looked up by its CFBundleExecutable name inside Contents/MacOS.
        dir.write(std::string(folder) + "/Contents/MacOS/Foo", arm64Executable());
        const auto app = ApplicationScanner::readApplication(path);
        ASSERT_TRUE(app) << folder;
        // The display name wins over CFBundleName when both are set.
        EXPECT_EQ(app->name, "Foo Pro");
        EXPECT_EQ(app->path, path);
        EXPECT_EQ(app->bundleIdentifier, "com.example.foo");
        // displayVersion joins the short version with the build in parentheses: 2.1 and 410 give
        // 2.1 (410).
        EXPECT_EQ(app->displayVersion(), "2.1 (410)");
        EXPECT_EQ(app->minimumSystemVersion, "14.0");
        EXPECT_EQ(app->copyright, "© Example");
        EXPECT_EQ(app->executableName, "Foo");
        EXPECT_EQ(app->architectures, std::vector{Arch::arm64});
        EXPECT_FALSE(app->isSystemApp);
        EXPECT_FALSE(app->isAppStoreApp);
        // The bundle is outside system folders and no signature can be read, so no developer is
        // known.
        EXPECT_EQ(app->developer, std::nullopt);
        // The default signing service is used here, so the signature carries the unavailable
        // message.
        EXPECT_EQ(app->signature, CodeSignatureStatus::unavailable(linuxSignatureMessage));
        EXPECT_EQ(app->lastUsed, std::nullopt);
    }
}

TEST(ApplicationScanner, MissingAndMistypedKeysFallBack)
{
    TempDir dir;
    struct Case { const char* folder; std::string plist; const char* name; std::optional<std::string> build; };
    // The name falls back from display name to bundle name to the folder name without .app,
    // keeping inner dots as in Dotted.name. A value that is not a string counts as missing. An
    // unparsable file, or one whose root is an array, behaves as if it had no keys. Only
    // NumberName's string CFBundleVersion gives a build.
    const std::vector<Case> cases = {
        {.folder = "NoPlist.app", .plist = "", .name = "NoPlist", .build = std::nullopt},
        {.folder = "EmptyDisplay.app",
         .plist = xmlPlist({{"CFBundleDisplayName", ""}, {"CFBundleName", "Short"}}),
         .name = "Short",
         .build = std::nullopt},
        {.folder = "AllEmpty.app",
         .plist = xmlPlist({{"CFBundleDisplayName", ""}, {"CFBundleName", ""}}),
         .name = "AllEmpty",
         .build = std::nullopt},
        {.folder = "NumberBuild.app",
         .plist = xmlPlist({}, "\t<key>CFBundleVersion</key>\n\t<integer>410</integer>\n"),
         .name = "NumberBuild",
         .build = std::nullopt},
        {.folder = "BinaryNumber.app",
         .plist = binaryPlist({{"CFBundleName", "Bin"}}, {{"CFBundleVersion", 7}}),
         .name = "Bin",
         .build = std::nullopt},
        {.folder = "NumberName.app",
         .plist = xmlPlist({{"CFBundleVersion", "3"}}, "\t<key>CFBundleName</key>\n\t<real>1.5</real>\n"),
         .name = "NumberName",
         .build = "3"},
        {.folder = "Garbage.app", .plist = "this is not a property list", .name = "Garbage", .build = std::nullopt},
        {.folder = "Array.app",
         .plist = "<plist version=\"1.0\"><array><string>x</string></array></plist>",
         .name = "Array",
         .build = std::nullopt},
        {.folder = "Dotted.name.app", .plist = "", .name = "Dotted.name", .build = std::nullopt},
    };
    for (const auto& c : cases) {
        // readApplication still returns an app for each folder, including ones with no or broken
        // property lists.
        const auto app = ApplicationScanner::readApplication(bundle(dir, c.folder, c.plist));
        ASSERT_TRUE(app) << c.folder;
        EXPECT_EQ(app->name, c.name) << c.folder;
        EXPECT_EQ(app->build, c.build) << c.folder;
        // No case sets CFBundleShortVersionString, and no bundle has an executable, so version and
        // architectures stay empty.
        EXPECT_EQ(app->version, std::nullopt) << c.folder;
        EXPECT_TRUE(app->architectures.empty()) << c.folder;
    }
}

TEST(ApplicationScanner, SystemAndAppStoreFlags)
{
    // These paths need not exist: the system flag depends on the path alone. It is set by a
    // leading System folder in any letter case, matched as a whole component, and a system app
    // gets the vendor name as developer.
    for (const auto& [path, system] : std::vector<std::pair<std::string, bool>>{
             {"/System/Applications/Calculator.app", true},
             {"/SYSTEM/Library/CoreServices/Finder.app", true},
             {"/Systemic/Foo.app", false},
             {"/Applications/System.app", false},
         }) {
        const auto app = ApplicationScanner::readApplication(path);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->isSystemApp, system) << path;
        EXPECT_EQ(app->developer, system ? std::optional<std::string>("Apple") : std::nullopt) << path;
    }

    TempDir dir;
    const auto store = bundle(dir, "Store.app", xmlPlist({{"CFBundleName", "Store"}}));
    // A receipt file under Contents/_MASReceipt is what sets isAppStoreApp.
    dir.write("Store.app/Contents/_MASReceipt/receipt", "r");
    EXPECT_TRUE(ApplicationScanner::readApplication(store)->isAppStoreApp);
}

TEST(ApplicationScanner, ExecutableMustBeARegularFileInsideTheBundle)
{
    TempDir dir;
    dir.write("outside/Tool", arm64Executable());
    // Builds a bundle whose Info.plist names the executable, makes sure Contents/MacOS exists, and
    // returns the architectures read; an empty list means the executable was refused or
    // unreadable.
    const auto read = [&](const std::string& folder, const std::string& executable) {
        const auto path = bundle(dir, folder, xmlPlist({{"CFBundleExecutable", executable}}));
        dir.makeFolder(folder + "/Contents/MacOS");
        return ApplicationScanner::readApplication(path)->architectures;
    };

    dir.write("Good.app/Contents/MacOS/Good", arm64Executable());
    EXPECT_EQ(read("Good.app", "Good"), std::vector{Arch::arm64});

    // Contents/Tool exists and stays inside the bundle, yet a name containing .. is still refused.
    dir.write("Relative.app/Contents/Tool", arm64Executable());
    EXPECT_TRUE(read("Relative.app", "../Tool").empty());
    // Climbs out of the bundle to a real executable, and is refused.
    EXPECT_TRUE(read("Escape.app", "../../../outside/Tool").empty());
    EXPECT_TRUE(read("Dot.app", "..").empty());
    // Neither .. nor an empty name may be used as the executable.
    EXPECT_TRUE(read("Empty.app", "").empty());

    fs::create_directories(dir.file("Linked.app/Contents/MacOS"));
    // A link inside MacOS whose target is outside the bundle is refused even though the target is
    // a valid executable.
    fs::create_symlink(dir.file("outside/Tool"), dir.file("Linked.app/Contents/MacOS/Linked"));
    EXPECT_TRUE(read("Linked.app", "Linked").empty());

    // A link that stays inside the bundle is fine.
    dir.write("Inner.app/Contents/Resources/Real", arm64Executable());
    fs::create_directories(dir.file("Inner.app/Contents/MacOS"));
    // A relative link resolving to Contents/Resources/Real, inside the bundle.
    fs::create_symlink("../Resources/Real", dir.file("Inner.app/Contents/MacOS/Inner"));
    EXPECT_EQ(read("Inner.app", "Inner"), std::vector{Arch::arm64});

    // Pipes in place of the executable or the Info.plist must not stall the listing.
    fs::create_directories(dir.file("Pipe.app/Contents/MacOS"));
    // Opening a FIFO for reading blocks until a writer appears, so the scanner must avoid waiting
    // on one for either file.
    ASSERT_EQ(::mkfifo(dir.file("Pipe.app/Contents/MacOS/Pipe").c_str(), 0600), 0);
    fs::create_directories(dir.file("PipePlist.app/Contents"));
    ASSERT_EQ(::mkfifo(dir.file("PipePlist.app/Contents/Info.plist").c_str(), 0600), 0);
    // Runs the reads on another thread so that a hang shows up as a timeout instead of stopping
    // the test.
    auto pending = std::async(std::launch::async, [&] {
        const auto pipe = read("Pipe.app", "Pipe");
        const auto plist = ApplicationScanner::readApplication(dir.file("PipePlist.app"));
        // The pipe executable gives no architectures; the pipe Info.plist still gives an app named
        // after its folder.
        return pipe.empty() && plist && plist->name == "PipePlist";
    });
    // On timeout, opening each FIFO for writing without blocking releases a reader stuck in open,
    // so the worker can finish; otherwise destroying the future would wait on it forever.
    if (pending.wait_for(waitLimit) != std::future_status::ready) {
        ::close(::open(dir.file("Pipe.app/Contents/MacOS/Pipe").c_str(), O_WRONLY | O_NONBLOCK));
        ::close(::open(dir.file("PipePlist.app/Contents/Info.plist").c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_TRUE(pending.get());
}

TEST(ApplicationScanner, ListingSortsByNameAsTheFileBrowserDoes)
{
    TempDir dir;
    const auto root = dir.makeFolder("Applications");
    // Chosen to show order ignoring letter case, with numbers compared by value: alpha before
    // Beta, and app 9 before App 10.
    const std::pair<const char*, const char*> bundles[] = {
        {"b.app", "App 10"}, {"c.app", "app 9"}, {"d.app", "Beta"}, {"e.app", "alpha"}, {"f.app", "Zed"},
    };
    for (const auto& [folder, name] : bundles)
        bundle(dir, std::string("Applications/") + folder, xmlPlist({{"CFBundleName", name}}));
    // An unparsable property list is still listed, under its folder name.
    bundle(dir, "Applications/Broken.app", "<plist");

    std::vector<std::string> names;
    for (const auto& app : ApplicationScanner{.directories = {root}}.scanApplications())
        names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "app 9", "App 10", "Beta", "Broken", "Zed"}));
}

TEST(ApplicationScanner, DataLocationsUnderTheLibrary)
{
    TempDir home;
    const std::string library = home.path() + "/Library";
    // Candidate folders for the app, plus group containers for its team, for another team, and one
    // named by the bare team identifier.
    const char* const existing[] = {
        "Application Support/com.example.app", "Caches/com.example.app", "Application Support/Example",
        "Logs/Example", "Containers/com.example.app", "HTTPStorages/com.example.app",
        "Saved Application State/com.example.app.savedState", "Group Containers/TEAM12345.shared",
        "Group Containers/TEAM12345.more", "Group Containers/OTHER.shared", "Group Containers/TEAM12345",
    };
    for (const auto* folder : existing)
        home.makeFolder(std::string("Library/") + folder);
    // Preferences is a file, not a folder, and is still a location.
    home.write("Library/Preferences/com.example.app.plist", "p");
    // A file that starts with the team prefix, which must not be listed because it is not a
    // folder.
    home.write("Library/Group Containers/TEAM12345.file", "not a folder");

    ApplicationInfo app;
    app.name = "Example";
    app.bundleIdentifier = "com.example.app";
    app.teamIdentifier = "TEAM12345";
    auto locations = ApplicationScanner::dataLocations(app, home.path());

    // Fixed candidates come first in this order, keyed by the bundle identifier or the app name;
    // saved state adds .savedState and preferences adds .plist to the identifier.
    const std::vector<ApplicationScanner::DataLocation> fixedPart = {
        {.kind = Kind::data, .path = library + "/Application Support/com.example.app"},
        {.kind = Kind::cache, .path = library + "/Caches/com.example.app"},
        {.kind = Kind::data, .path = library + "/Application Support/Example"},
        {.kind = Kind::logs, .path = library + "/Logs/Example"},
        {.kind = Kind::containers, .path = library + "/Containers/com.example.app"},
        {.kind = Kind::cache, .path = library + "/HTTPStorages/com.example.app"},
        {.kind = Kind::preferences, .path = library + "/Preferences/com.example.app.plist"},
        {.kind = Kind::savedState, .path = library + "/Saved Application State/com.example.app.savedState"},
    };
    // Two group containers join the fixed part: folders starting with the team and a dot.
    // OTHER.shared, the bare TEAM12345 folder and the TEAM12345.file file are not listed.
    ASSERT_EQ(locations.size(), fixedPart.size() + 2);
    EXPECT_EQ(std::vector(locations.begin(), locations.begin() + 8), fixedPart);
    // The order of group containers is not assumed, so they are compared sorted by path.
    std::vector groups(locations.begin() + 8, locations.end());
    std::sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.path < b.path; });
    EXPECT_EQ(groups, (std::vector<ApplicationScanner::DataLocation>{
                          {.kind = Kind::containers, .path = library + "/Group Containers/TEAM12345.more"},
                          {.kind = Kind::containers, .path = library + "/Group Containers/TEAM12345.shared"}}));

    // Names keep their letter case: keys that differ only in case are two folders here.
    home.makeFolder("Library/Application Support/example");
    // Only existing folders are listed. The identifier Example finds the Example folders and the
    // name example finds only its own lowercase folder; with no team there are no group
    // containers.
    ApplicationInfo cased;
    cased.name = "example";
    cased.bundleIdentifier = "Example";
    EXPECT_EQ(ApplicationScanner::dataLocations(cased, home.path()),
              (std::vector<ApplicationScanner::DataLocation>{
                  {.kind = Kind::data, .path = library + "/Application Support/Example"},
                  {.kind = Kind::logs, .path = library + "/Logs/Example"},
                  {.kind = Kind::data, .path = library + "/Application Support/example"}}));
}

TEST(ApplicationScanner, DataLocationsOfTheDesktop)
{
    TempDir home;
    // The lowercase .config/example is not matched, and snap/Example is ignored while the source
    // is flatpak.
    for (const auto* folder : {".config/org.example.App", ".cache/Example", ".local/share/org.example.App",
                               ".local/state/Example", ".var/app/org.example.App", ".config/example", "snap/Example"})
        home.makeFolder(folder);
    // A link to a folder already listed adds nothing.
    ASSERT_EQ(::symlink("org.example.App", home.file(".config/Example").c_str()), 0);

    ApplicationInfo app;
    app.name = "Example";
    app.bundleIdentifier = "org.example.App";
    app.packageName = "org.example.App";
    // A flatpak source adds .var/app/<package> as the container.
    app.source = InstallSource::flatpak;
    const std::string h = home.path();
    // Listed by kind: preferences, data, cache, saved state, containers, each found by identifier
    // or name in exact case; the linked .config/Example is left out.
    EXPECT_EQ(ApplicationScanner::dataLocations(app, h),
              (std::vector<ApplicationScanner::DataLocation>{
                  {.kind = Kind::preferences, .path = h + "/.config/org.example.App"},
                  {.kind = Kind::data, .path = h + "/.local/share/org.example.App"},
                  {.kind = Kind::cache, .path = h + "/.cache/Example"},
                  {.kind = Kind::savedState, .path = h + "/.local/state/Example"},
                  {.kind = Kind::containers, .path = h + "/.var/app/org.example.App"},
              }));

    // A snap keeps its data under ~/snap/<name>.
    app.source = InstallSource::snap;
    // With no identifier, .config/org.example.App is no longer a candidate, so the link
    // .config/Example is listed under its own path; snap/Example replaces .var/app, and
    // .local/share drops out.
    app.packageName = "Example";
    app.bundleIdentifier.reset();
    EXPECT_EQ(ApplicationScanner::dataLocations(app, h),
              (std::vector<ApplicationScanner::DataLocation>{
                  {.kind = Kind::preferences, .path = h + "/.config/Example"},
                  {.kind = Kind::cache, .path = h + "/.cache/Example"},
                  {.kind = Kind::savedState, .path = h + "/.local/state/Example"},
                  {.kind = Kind::containers, .path = h + "/snap/Example"},
              }));
}

TEST(ApplicationScanner, DataLocationKeysCannotLeaveTheirFolder)
{
    TempDir home;
    home.makeFolder("Library/Application Support/Real");
    home.makeFolder("Library/Caches");
    home.makeFolder("Library/Logs");
    home.makeFolder("Library/Containers");
    home.makeFolder("Library/Group Containers/x.y");
    // The preferences file that the key . would name, present so that key has something to match.
    home.write("Library/Preferences/..plist", "a file named by an empty identifier");

    // Empty, dot and dot-dot keys, keys with a separator, and one with a zero byte give nothing,
    // even though Real and Caches exist. The length 6 keeps the zero byte, which would otherwise
    // cut the key to Real.
    for (const std::string& key : std::vector<std::string>{"", ".", "..", "../Caches", "Real/..", "a/b", std::string("Real\0x", 6)}) {
        ApplicationInfo app;
        app.name = key;
        app.bundleIdentifier = key;
        app.teamIdentifier = key;
        EXPECT_TRUE(ApplicationScanner::dataLocations(app, home.path()).empty()) << key;
    }

    // An unusable identifier does not keep a usable name from matching.
    ApplicationInfo named;
    named.name = "Real";
    named.bundleIdentifier = "";
    // The name Real still finds Application Support/Real while the empty identifier adds nothing.
    EXPECT_EQ(ApplicationScanner::dataLocations(named, home.path()).size(), 1u);
}
