/*
 * Tests ReportExporter, which turns FileItem lists into CSV text and saves it through a save panel
 * and a desktop service. escapedField guards each cell, and csv builds the header plus one row per
 * item. writeAtomically puts text at a path without leaving partial or temporary files. saveCSV
 * ties these together: it asks the panel for a place, writes there, then either reveals the result
 * or beeps. ScriptedPanel records what it was offered and returns a preset answer, while
 * RecordingDesktop counts beeps and reveals.
 */
#include "analysis/ReportExporter.h"

#include "platform/DesktopServices.h"
#include "platform/SavePanel.h"
#include "support/RecordingDesktop.h"
#include "support/TempDir.h"
#include "support/FileItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A small document, as the list of largest files holds it.
FileItem note()
{
    // Only the allocated size is exported, so the logical 1000 and the allocated 4096 differ on
    // purpose.
    return fileAt("/home/ann/a.txt", {.size = 1000, .allocatedSize = 4096, .category = StorageCategory::documents});
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the written bytes, line endings included, exactly as saved for comparison.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// answer stays empty until a test sets it, so the first save is a cancellation; the unnamed middle
// parameter is ignored.
struct ScriptedPanel : SavePanel {
    std::optional<std::string> answer;
    std::string offeredName;
    std::string offeredExtension;
    std::optional<std::string> chooseSaveLocation(const std::string& name, const std::string&,
                                                  const std::string& extension) override
    {
        offeredName = name;
        offeredExtension = extension;
        return answer;
    }
};

} // namespace

TEST(ReportExporter, EscapesFieldsThatWouldBreakOrRunInASpreadsheet)
{
    // Fields holding a comma, double quote, carriage return or line feed are wrapped in quotes,
    // with inner quotes doubled. A field starting with =, -, +, @, tab or carriage return gets a
    // leading apostrophe so a spreadsheet shows it as text. Both rules can apply, as in "-x, y",
    // where the apostrophe sits inside the quotes. Only the first character counts, so a=b is left
    // alone.
    const struct { const char* field; const char* written; } cases[] = {
        {.field = "plain.txt", .written = "plain.txt"},
        {.field = "a,b.txt", .written = "\"a,b.txt\""},
        {.field = "say \"hi\".txt", .written = "\"say \"\"hi\"\".txt\""},
        {.field = "=SUM(A1).csv", .written = "'=SUM(A1).csv"},
        {.field = "-x, y", .written = "\"'-x, y\""},
        {.field = "+1", .written = "'+1"},
        {.field = "@cmd", .written = "'@cmd"},
        {.field = "\tcmd", .written = "'\tcmd"},
        {.field = "\rcmd", .written = "\"'\rcmd\""},
        {.field = "line\nbreak", .written = "\"line\nbreak\""},
        {.field = "a=b", .written = "a=b"},
        {.field = "", .written = ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportExporter::escapedField(c.field), c.written) << c.field;
}

TEST(ReportExporter, WritesHeaderColumnsAndPaths)
{
    // The header line is written even with no items, ending in a newline.
    EXPECT_EQ(ReportExporter::csv({}), "Name,Size on disk (bytes),Size on disk,Type,Category,Modified,Created,Path\n");

    // The Type column uses fileExtension as given, so tar.gz becomes TAR.GZ. Sizes use decimal
    // units, so 1,500,000 bytes shows as 1.50 MB. Times are written in UTC with the fraction cut
    // off. A created time of 0 is still printed, whereas an item with no dates leaves both cells
    // empty.
    const FileItem archive = fileAt("/home/ann/Downloads/backup.tar.gz",
                                    {.fileExtension = "tar.gz",
                                     .size = 7,   // the logical size never appears
                                     .allocatedSize = 1'500'000,
                                     .created = 0,
                                     .modified = 1709647629.75,   // 2024-03-05T14:07:09.75Z
                                     .category = StorageCategory::archives});
    // A negative allocated size starts with a minus sign, so both size cells get the apostrophe. A
    // name with no extension shows File.
    const FileItem atRoot = fileAt("/swapfile", {.size = 1000, .allocatedSize = -1500, .category = StorageCategory::system});
    // ß in the extension uppercases to SS, giving STRASSE in the Type column.
    const FileItem accented =
        fileAt("/home/ann/stra\u00dfe.stra\u00dfe", {.size = 1000, .allocatedSize = 4096, .category = StorageCategory::documents});

    // The extension here is the version 13, and the Type column shows SO, as FileTypeName picks
    // it. With no category set, the row says Other.
    const FileItem library = fileAt("/usr/lib/libfoo.so.13", {.fileExtension = "13", .allocatedSize = 4096});

    const std::string text = ReportExporter::csv({archive, atRoot, accented, library});
    EXPECT_EQ(text,
              "Name,Size on disk (bytes),Size on disk,Type,Category,Modified,Created,Path\n"
              "backup.tar.gz,1500000,1.50 MB,TAR.GZ,Archives & Disk Images,2024-03-05T14:07:09Z,1970-01-01T00:00:00Z,"
              "/home/ann/Downloads/backup.tar.gz\n"
              "swapfile,'-1500,'-1.50 KB,File,System,,,/swapfile\n"
              "stra\u00dfe.stra\u00dfe,4096,4.10 KB,STRASSE,Documents,,,/home/ann/stra\u00dfe.stra\u00dfe\n"
              "libfoo.so.13,4096,4.10 KB,SO,Other,,,/usr/lib/libfoo.so.13\n");
}

TEST(ReportExporter, SavesAtTheChosenPlaceAndRevealsIt)
{
    TempDir dir;
    RecordingDesktop desktop;
    ScriptedPanel panel;

    using Status = ReportExporter::SaveResult::Status;
    // Cancelled: nothing written, nothing shown.
    EXPECT_EQ(ReportExporter::saveCSV({note()}, "Kestrelmoor Largest Files", panel, desktop).status,
              Status::cancelled);
    // The panel is offered the report name with .csv appended and the bare extension csv, even
    // though the save was cancelled.
    EXPECT_EQ(panel.offeredName, "Kestrelmoor Largest Files.csv");
    EXPECT_EQ(panel.offeredExtension, "csv");
    EXPECT_TRUE(desktop.revealed.empty());
    EXPECT_EQ(desktop.beeps, 0);

    // An existing file is replaced whole.
    const std::string target = dir.write("export.csv", std::string(10'000, 'x'));
    panel.answer = target;
    const auto saved = ReportExporter::saveCSV({note()}, "Kestrelmoor Largest Files", panel, desktop);
    EXPECT_EQ(saved.status, Status::saved);
    EXPECT_EQ(saved.path, target);
    EXPECT_EQ(readFile(target), ReportExporter::csv({note()}));
    ASSERT_EQ(desktop.revealed.size(), 1u);
    // Reveal receives a list of paths; here it holds just the saved one.
    EXPECT_EQ(desktop.revealed[0], std::vector<std::string>{target});
    EXPECT_EQ(desktop.beeps, 0);

    // No temporary file is left beside it.
    std::vector<std::string> names;
    // directory_iterator lists every entry, so any temporary name left beside export.csv would
    // fail this check.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"export.csv"});

    // A folder that does not exist: a beep, nothing revealed, and the reason for the caller.
    panel.answer = dir.path() + "/missing/export.csv";
    // The reason is the system's text for the error, and path still reports where the save was
    // tried. The reveal count stays at one from the earlier save.
    const auto failed = ReportExporter::saveCSV({note()}, "x", panel, desktop);
    EXPECT_EQ(failed.status, Status::failed);
    EXPECT_EQ(failed.path, *panel.answer);
    EXPECT_EQ(failed.reason, "No such file or directory");
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_EQ(desktop.revealed.size(), 1u);
}

namespace {

// Sorted because directory_iterator returns entries in no set order.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(ReportExporter, WritesToEveryValidNameAndLeavesNothingWhenAWriteFails)
{
    // Names up to the longest one a folder can hold.
    for (const std::size_t length : {5u, 200u, 247u, 248u, 250u, 255u}) {
        TempDir dir;
        // Lengths reach 255 bytes, the usual limit for one name, so the write must succeed even
        // when the target name leaves no room to lengthen it. Each run uses a fresh folder, so
        // exactly that one name may remain.
        const std::string name = std::string(length - 4, 'n') + ".csv";
        std::string reason;
        EXPECT_TRUE(ReportExporter::writeAtomically(dir.file(name), "text\n", &reason)) << length << ": " << reason;
        EXPECT_EQ(readFile(dir.file(name)), "text\n") << length;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{name}) << length;
    }

    // Past the file-size limit: the program lives on, says why, and leaves no file behind.
    TempDir dir;
    // RLIMIT_FSIZE caps how large this process may make a file. A write past the 4096-byte soft
    // limit fails with EFBIG and raises SIGXFSZ, whose default action ends the process. The test
    // expects the process to carry on and report the EFBIG text.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    // The limit is restored right after the call and before any check, so a failed expectation
    // cannot leave later writes in this process capped.
    const bool written = ReportExporter::writeAtomically(dir.file("big.csv"), std::string(100'000, 'x'), &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "File too large");
    EXPECT_TRUE(namesIn(dir.path()).empty());

    // What stands at the chosen place and is no file is left as it is.
    const struct {
        // Each entry makes a non-regular file at the target path and reports whether it could, so
        // the loop can skip what this account may not create.
        const char* name;
        bool (*make)(const std::string& at);
        const char* reason;
    } places[] = {
        {.name = "a FIFO",
         .make = [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; },
         .reason = "it is a FIFO, not a regular file"},
        {.name = "a device",
         .make = [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         .reason = "it is a device, not a regular file"},
        {.name = "a folder",
         .make = [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; },
         .reason = "it is a folder, not a regular file"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        TempDir other;
        const std::string target = other.file("target.csv");
        if (!place.make(target)) {
            // Creating a character device needs privilege; without it mknod fails with EPERM and
            // the case is skipped.
            EXPECT_EQ(errno, EPERM);   // no device nodes for this account
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        // Through a link to it as well.
        ASSERT_EQ(::symlink("target.csv", other.file("link.csv").c_str()), 0);
        // Writing through a symbolic link must fail the same way, with the reason naming what the
        // link points to.
        for (const std::string& chosen : {target, other.file("link.csv")}) {
            EXPECT_FALSE(ReportExporter::writeAtomically(chosen, "text\n", &reason)) << chosen;
            EXPECT_EQ(reason, place.reason);
        }
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        // An unchanged inode and mode show the existing entry was neither replaced nor altered,
        // and the listing shows the link was not replaced either.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(namesIn(other.path()), (std::vector<std::string>{"link.csv", "target.csv"}));
    }
}
