/*
 * Tests FileDetailView, the panel that shows one indexed FileItem's facts along with its remove,
 * reveal and copy actions. The static facts and kindText functions are checked directly, using the
 * index's values with and without loaded FileDetails. The widget tests give the view a Loader in
 * place of the disk read, since the load runs off the GUI thread, and then wait for details() to
 * fill. SlowPath blocks the load of one path, so a test can switch files while an answer is still
 * due. It also echoes the requested path into typeIdentifier, so each answer shows which request
 * it came from.
 */
#include "ui/screens/files/FileDetailView.h"

#include "analysis/FileDetailsLoader.h"
#include "analysis/FileItemPath.h"
#include "app/QtText.h"
#include "platform/qt/MimeTypeDescriber.h"
#include "ui/components/LocaleText.h"
#include "app/support/RecordingModel.h"
#include "support/FileItems.h"
#include "ui/support/UiTestSupport.h"
#include "ui/support/LayoutCheck.h"

#include <QLabel>
#include <QThreadPool>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// Unknown facts render as this dash, so the cases compare against the constant rather than
// repeating the character.
const QString dash = QStringLiteral("\u2014");

// Builds an index entry with fixed numbers the cases rely on: allocatedSize 4096 reads as "4.10 KB
// on disk" and size 1234 as "1.23 KB (1,234 bytes)", in units of 1000.
FileItem indexed(const std::string& folder, const std::string& name, const std::string& extension)
{
    return fileAt(Paths::appending(folder, name), {.id = 7,
                                                   .fileExtension = extension,
                                                   .size = 1234,
                                                   .allocatedSize = 4096,
                                                   .modified = 1700000000.0,
                                                   .category = StorageCategory::documents});
}

// Returns the value of the first fact with this label, or the marker "<no row>", so a case can
// tell an absent row from an empty one.
QString factValue(const std::vector<FileDetailView::Fact>& facts, const QString& label)
{
    for (const auto& fact : facts) {
        if (fact.label == label)
            return fact.value;
    }
    return QStringLiteral("<no row>");
}

// Holds every load of one path until released, the way a slow disk would.
struct SlowPath {
    explicit SlowPath(std::string held) : path(std::move(held)) {}
    // The view does not wait for its load when it goes; the test must, before what the load reads goes.
    ~SlowPath()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
    }

    std::string path;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::vector<std::string> asked;

    // The returned loader records every requested path. It blocks only when the path equals path,
    // until release, and otherwise answers at once. It captures this, so the SlowPath must outlive
    // every load it starts.
    FileDetailView::Loader loader(FileDetails answer)
    {
        return [this, answer](const std::string& requested) {
            std::unique_lock lock(mutex);
            asked.push_back(requested);
            // The wait holds the same mutex that release takes, so a release between the check and
            // the wait cannot be missed; the predicate also absorbs spurious wakeups.
            if (requested == path)
                changed.wait(lock, [this] { return released; });
            FileDetails details = answer;
            details.typeIdentifier = requested;
            return details;
        };
    }
    // Once set, the flag stays set, so later loads of the held path pass straight through as well.
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// Details of a file that exists with the given safety verdict; every other field keeps its
// default, so the facts fall back to the index for them.
FileDetails loadedDetails(PathSafety safety = PathSafety::allowed())
{
    FileDetails details;
    details.exists = true;
    details.safety = std::move(safety);
    return details;
}

} // namespace

TEST(FileDetailView, FactsFallBackToTheIndexUntilDetailsArrive)
{
    ensureApplication();
    const std::string home = "/home/ann";
    FileItem report = indexed(home + "/Documents", "report.pdf", "pdf");
    FileItem bare = indexed("/", "swapfile", "");
    // Combines three flags so one entry drives the Hidden, Symbolic link and Hard link rows. Its
    // empty extension and root folder cover the Type and Location fallbacks.
    bare.flags = FileItem::Flags::symlink | FileItem::Flags::hardLink | FileItem::Flags::hidden;

    // group knows the group, logical size, type and last access but no owner, so the Owner row
    // shows the group alone. both adds the owner, a link target and permissions.
    FileDetails group;
    group.group = "staff";
    group.logicalSize = 2'000'000;
    group.typeIdentifier = "application/pdf";
    group.accessed = 1700000500.0;
    // A file system without birth times reports the first second of 1970.
    FileDetails unborn = group;
    unborn.created = 0.0;
    FileDetails both = group;
    both.owner = "ann";
    both.isSymlink = true;
    both.symlinkDestination = "/srv/target";
    both.posixPermissions = "rw-r--r-- (644)";

    struct Case {
        const char* what;
        const FileItem& file;
        std::optional<FileDetails> details;
        QString label;
        QString expected;
    };
    // The recorded extension of a versioned library is its trailing number; the cases expect Type
    // "SO" and the kind of an "so" file, so the view looks past the version.
    const FileItem library = indexed("/usr/lib", "libfoo.so.13", "13");
    const std::vector<Case> cases{
        {.what = "size on disk",
         .file = report,
         .details = std::nullopt,
         .label = "Size",
         .expected = "4.10 KB on disk"},
        {.what = "logical size from the index",
         .file = report,
         .details = std::nullopt,
         .label = "Logical size",
         .expected = "1.23 KB (1,234 bytes)"},
        {.what = "logical size from the disk",
         .file = report,
         .details = group,
         .label = "Logical size",
         .expected = "2.00 MB (2,000,000 bytes)"},
        {.what = "type: the extension upper-cased",
         .file = report,
         .details = std::nullopt,
         .label = "Type",
         .expected = "PDF"},
        {.what = "type: a file without extension",
         .file = bare,
         .details = std::nullopt,
         .label = "Type",
         .expected = "File"},
        {.what = "type: the loaded identifier",
         .file = report,
         .details = group,
         .label = "Type",
         .expected = "application/pdf"},
        {.what = "category", .file = report, .details = std::nullopt, .label = "Category", .expected = "Documents"},
        {.what = "created unknown", .file = report, .details = std::nullopt, .label = "Created", .expected = dash},
        {.what = "no birth time on disk", .file = report, .details = unborn, .label = "Created", .expected = dash},
        {.what = "modified from the index",
         .file = report,
         .details = std::nullopt,
         .label = "Modified",
         .expected = LocaleText::longDate(1700000000.0)},
        {.what = "last opened unknown",
         .file = report,
         .details = std::nullopt,
         .label = "Last opened",
         .expected = "Not available"},
        {.what = "last opened from the disk",
         .file = report,
         .details = group,
         .label = "Last opened",
         .expected = LocaleText::longDate(1700000500.0)},
        {.what = "location abbreviated",
         .file = report,
         .details = std::nullopt,
         .label = "Location",
         .expected = "~/Documents"},
        {.what = "location of the root folder",
         .file = bare,
         .details = std::nullopt,
         .label = "Location",
         .expected = "/"},
        {.what = "permissions not loaded",
         .file = report,
         .details = std::nullopt,
         .label = "Permissions",
         .expected = dash},
        {.what = "permissions loaded",
         .file = report,
         .details = both,
         .label = "Permissions",
         .expected = "rw-r--r-- (644)"},
        {.what = "owner not loaded", .file = report, .details = std::nullopt, .label = "Owner", .expected = dash},
        {.what = "owner: only the group known",
         .file = report,
         .details = group,
         .label = "Owner",
         .expected = "staff"},
        {.what = "owner and group", .file = report, .details = both, .label = "Owner", .expected = "ann / staff"},
        {.what = "hidden from the flags", .file = bare, .details = std::nullopt, .label = "Hidden", .expected = "Yes"},
        {.what = "hidden: the disk says no", .file = bare, .details = group, .label = "Hidden", .expected = "No"},
        {.what = "link flag without details",
         .file = bare,
         .details = std::nullopt,
         .label = "Symbolic link",
         .expected = "Yes \u2192 ?"},
        {.what = "link with its target",
         .file = report,
         .details = both,
         .label = "Symbolic link",
         .expected = "Yes \u2192 /srv/target"},
        {.what = "no link", .file = report, .details = std::nullopt, .label = "Symbolic link", .expected = "No"},
        // Linux has no aliases: a row that always said "No" would only name another system's thing.
        {.what = "no alias row", .file = report, .details = group, .label = "Alias", .expected = "<no row>"},
        {.what = "type: a versioned shared library",
         .file = library,
         .details = std::nullopt,
         .label = "Type",
         .expected = "SO"},
        {.what = "hard link row only with its flag",
         .file = report,
         .details = std::nullopt,
         .label = "Hard link",
         .expected = "<no row>"},
        {.what = "hard link",
         .file = bare,
         .details = std::nullopt,
         .label = "Hard link",
         .expected = "Yes \u2014 shares storage with another path; counted once in totals"},
    };
    // Each case passes home as the home folder, which is what shortens the report's folder to
    // "~/Documents".
    for (const Case& c : cases)
        EXPECT_EQ(factValue(FileDetailView::facts(c.file, c.details, home), c.label), c.expected) << c.what;

    // The rows keep their order, whatever is loaded.
    QStringList labels;
    // bare with both produces every optional row: Hard link appears only with its flag, and Alias
    // never appears.
    for (const auto& fact : FileDetailView::facts(bare, both, home))
        labels << fact.label;
    EXPECT_EQ(labels, QStringList({"Size", "Logical size", "Type", "Category", "Created", "Modified", "Last opened",
                                   "Location", "Permissions", "Owner", "Hidden", "Symbolic link", "Hard link"}));

    // kindText prefers a loaded typeDescription. Without one, a file with no extension is
    // "Document", and any other file is described from its extension by the MIME describer.
    const MimeTypeDescriber types;
    FileDetails described;
    described.typeDescription = "PDF document";
    EXPECT_EQ(FileDetailView::kindText(report, described, types), "PDF document");
    EXPECT_EQ(FileDetailView::kindText(bare, std::nullopt, types), "Document");
    // A version after the name is no type: the library is described as one.
    EXPECT_EQ(FileDetailView::kindText(library, std::nullopt, types),
              qstr(FileDetailsLoader::typeDescription("so", types)));
}

TEST(FileDetailView, RemovalIsOfferedUnlessProtectedOrMisnamed)
{
    RecordingModel support;
    // The file lies under the recording model's home folder, so the path rules alone allow it and
    // each case's outcome comes from the loaded safety.
    const FileItem file = indexed(support.home.path() + "/Downloads", "big.iso", "iso");
    FileItem misnamed = file;
    // The invalidName flag alone disables removal, whatever the loaded safety says, and it shows
    // no badge.
    misnamed.flags = FileItem::Flags::invalidName;
    misnamed.name = "big\xEF\xBF\xBD.iso";
    // The file's own name is fine, but a folder above it was repaired.
    const FileItem inMisnamedFolder = indexed(support.home.path() + "/Downloads/old\xEF\xBF\xBD", "big.iso", "iso");

    struct Case {
        const char* what;
        const FileItem& file;
        PathSafety safety;
        bool enabled;
        QString badge;
    };
    const std::vector<Case> cases{
        {.what = "allowed: no badge", .file = file, .safety = PathSafety::allowed(), .enabled = true, .badge = ""},
        {.what = "caution: still offered, with the reason",
         .file = file,
         .safety = PathSafety::caution("Inside an app bundle."),
         .enabled = true,
         .badge = "Inside an app bundle."},
        {.what = "protected: refused, with the reason",
         .file = file,
         .safety = PathSafety::protected_("System file."),
         .enabled = false,
         .badge = "System file."},
        {.what = "a name the scanner marked as not valid",
         .file = misnamed,
         .safety = PathSafety::allowed(),
         .enabled = false,
         .badge = ""},
        {.what = "a folder on the path with a repaired name",
         .file = inMisnamedFolder,
         .safety = PathSafety::allowed(),
         .enabled = false,
         .badge = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own view, whose loader answers at once with the case's safety. The
        // badge is expected hidden exactly when its text is empty.
        FileDetailView view(*support.model, c.file, nullptr,
                            [safety = c.safety](const std::string&) { return loadedDetails(safety); });
        // The button's state is final only once details arrive, so each case waits for them before
        // checking.
        ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
        EXPECT_EQ(view.trashButton()->isEnabled(), c.enabled);
        EXPECT_EQ(view.safetyBadgeText(), c.badge);
        EXPECT_EQ(view.safetyBadge()->isHidden(), c.badge.isEmpty());
    }

    // Before anything is loaded the path rules alone judge: a path outside the home folder
    // that the rules protect cannot be offered.
    SlowPath never{"/bin/ls"};
    // never holds the /bin/ls load until its destructor runs. Declared before the view, it is
    // destroyed after it, and only then releases the load and waits for it.
    FileDetailView system(*support.model, indexed("/bin", "ls", ""), nullptr, never.loader(loadedDetails()));
    EXPECT_FALSE(system.details().has_value());
    EXPECT_FALSE(system.trashButton()->isEnabled());
    EXPECT_FALSE(system.safetyBadgeText().isEmpty());
}

TEST(FileDetailView, ActsOnTheFullPathOfTheFile)
{
    RecordingModel support;
    const std::string real = support.home.write("Downloads/movie.mkv", std::string(5000, 'x'));
    FileItem file = indexed(support.home.path() + "/Downloads", "movie.mkv", "mkv");
    // No path is named "unused", so this loader never blocks; it only records what the view asked
    // for.
    SlowPath slow{"unused"};
    FileDetailView view(*support.model, file, nullptr, slow.loader(loadedDetails()));
    ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
    // The view asks for the full path, folder joined with name, exactly once.
    EXPECT_EQ(slow.asked, std::vector<std::string>{real});

    view.reveal();
    view.copyPath();
    EXPECT_EQ(support.desktop->revealed, std::vector<std::vector<std::string>>{{real}});
    EXPECT_EQ(support.desktop->copied, std::vector<std::string>{real});

    view.trashButton()->click();
    ASSERT_TRUE(waitUntil([&] { return support.model->trashRequest().has_value(); }));
    // The candidate's size is the index's allocatedSize of 4096, not the 5000 bytes written on
    // disk.
    const std::vector<TrashCandidate> expected{
        {.path = real, .name = "movie.mkv", .size = 4096, .isDirectory = false, .note = std::nullopt}};
    EXPECT_EQ(support.model->trashRequest()->candidates, expected);

    // A file of the root folder has one slash.
    view.setFile(indexed("/", "swapfile", ""));
    // The loader echoes the requested path into typeIdentifier, so this waits for the new file's
    // answer and shows the path was built with a single slash.
    ASSERT_TRUE(waitUntil([&] { return view.details() && view.details()->typeIdentifier == "/swapfile"; }));
    view.copyPath();
    EXPECT_EQ(support.desktop->copied.back(), "/swapfile");
}

TEST(FileDetailView, AnAnswerForAnotherFileNeverShows)
{
    RecordingModel support;
    FileItem first = indexed(support.home.path(), "first.bin", "bin");
    FileItem second = indexed(support.home.path(), "second.bin", "bin");
    second.id = 8;
    // Only the first file's load is held, so the second file's load answers at once while the
    // first is still pending.
    SlowPath slow{pathOf(first)};
    FileDetailView view(*support.model, first, nullptr, slow.loader(loadedDetails()));
    // Waits until the held request has started, reading under the lock because the loader appends
    // from another thread.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(slow.mutex);
        return !slow.asked.empty();
    }));

    view.setFile(second);
    ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
    EXPECT_EQ(view.details()->typeIdentifier, pathOf(second));
    // The view stops loading on the newest answer even though the older load has not returned.
    EXPECT_FALSE(view.isLoading());

    // Releasing the held load lets its stale answer complete. Waiting for the pool and then
    // processing events delivers that answer before the check, which still expects the second
    // file's details.
    slow.release();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.details()->typeIdentifier, pathOf(second));

    // Another file clears what was loaded for the previous one at once.
    FileItem third = second;
    third.id = 9;
    third.name = "third.bin";
    view.setFile(third);
    // setFile clears the details synchronously, before any new answer arrives, so the Permissions
    // row falls back to the dash.
    EXPECT_FALSE(view.details().has_value());
    EXPECT_EQ(factValue(FileDetailView::facts(third, view.details(), support.home.path()), "Permissions"), dash);
}

TEST(FileDetailView, AMissingFileKeepsItsRowsAndSaysSo)
{
    RecordingModel support;
    const std::string real = support.home.write("Documents/notes.txt", "hello, world");
    FileItem present = indexed(support.home.path() + "/Documents", "notes.txt", "txt");
    present.size = 12;
    // Without a loader argument the view reads the real file, which exists with the 12 bytes
    // written.
    FileDetailView view(*support.model, present);
    view.resize(320, 640);
    ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
    EXPECT_TRUE(view.details()->exists);
    EXPECT_TRUE(view.missingNotice()->isHidden());
    EXPECT_TRUE(view.trashButton()->isEnabled());
    view.show();
    saveScreenshot(view, "FileDetailView");

    // Another file and its details are new texts in the same widgets.
    const QList<QLabel*> before = view.findChildren<QLabel*>();
    // gone.txt is never written, so the real load reports exists as false.
    FileItem gone = indexed(support.home.path() + "/Documents", "gone.txt", "txt");
    gone.id = 99;
    view.setFile(gone);
    // The notice stays hidden until that answer arrives; changing the file alone does not show it.
    EXPECT_TRUE(view.missingNotice()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
    EXPECT_FALSE(view.details()->exists);
    EXPECT_FALSE(view.missingNotice()->isHidden());
    // The rows still come from the index, so Size shows the indexed 4096 bytes.
    EXPECT_EQ(factValue(FileDetailView::facts(gone, view.details(), support.home.path()), "Size"),
              "4.10 KB on disk");
    // The same QLabel objects, in the same order, now show the new file, so setFile rewrites texts
    // instead of rebuilding widgets.
    EXPECT_EQ(view.findChildren<QLabel*>(), before);
    saveScreenshot(view, "FileDetailViewMissing");
}

// In the inspector's column the panel is as wide as the column: a long name, a deep folder
// and the protection line are shortened or wrapped there, never cut at its edge.
TEST(FileDetailView, ContentStaysInsideItsColumn)
{
    RecordingModel support;
    // The 60- and 50-character folders and the 90-character name exceed any 300-pixel line. The
    // long library name under /usr/lib also draws a protection line from the path rules.
    const std::string folder = support.home.path() + "/Documents/" + std::string(60, 'd') + "/" + std::string(50, 'e');
    FileItem file = indexed(folder, std::string(90, 'n') + ".tar.gz", "gz");
    FileItem guarded = indexed("/usr/lib/x86_64-linux-gnu", "libsomething-with-a-long-name.so.6.0.30", "30");
    for (const FileItem& shown : {file, guarded}) {
        FileDetailView view(*support.model, shown);
        view.resize(300, 700);
        view.show();
        ASSERT_TRUE(waitUntil([&] { return view.details().has_value(); }));
        QCoreApplication::processEvents();
        QWidget* content = view.widget();
        SCOPED_TRACE(shown.name);
        // The content must fit the scroll area's viewport, cutWidgets must report no clipped
        // widget, and every visible child's right edge must lie within the content.
        EXPECT_LE(content->width(), view.viewport()->width());
        EXPECT_EQ(cutWidgets(view), "");
        for (QWidget* child : content->findChildren<QWidget*>())
            if (child->isVisibleTo(content)) {
                EXPECT_LE(child->mapTo(content, QPoint(child->width(), 0)).x(), content->width())
                    << child->metaObject()->className() << " " << child->objectName().toStdString();
            }
        // The name's length tells the two screenshots apart.
        saveScreenshot(view, QStringLiteral("FileDetailView-narrow-%1").arg(shown.name.size()));
    }
}
