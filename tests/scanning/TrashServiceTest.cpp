/*
 * Checks that TrashService::moveToTrash re-judges each picked item against the path rules just
 * before it moves it, and that it reports a reason for every refusal. It also checks that the run
 * goes on past an item that fails and leaves the StorageDatabase index equal to what a fresh scan
 * would record. The fixture points HOME and XDG_DATA_HOME into a scratch folder the rules allow,
 * so the real FreedesktopTrasher builds its Trash there. Tests make files with TempDir, index them
 * with FileScanner, then pass candidates built by candidate(). Wrapping trashers throw or run a
 * hook before a move, and RecordingDesktop captures what FinderActions would reveal or open.
 */
#include "scanning/FileScanner.h"
#include "scanning/FinderActions.h"
#include "scanning/SecurityUtils.h"
#include "scanning/TrashService.h"

#include "index/StorageDatabase.h"
#include "platform/DesktopServices.h"
#include "platform/FreedesktopTrasher.h"
#include "support/PrivateMount.h"
#include "support/RecordingDesktop.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "DeepTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The path rules protect /tmp and /var, so the items to trash live in a folder the rules
// allow: beside the test program, else in /mnt, /srv or /opt.
std::unique_ptr<TempDir> allowedScratch()
{
    // Stays null when no parent qualifies; SetUp then skips the whole test rather than failing it.
    std::unique_ptr<TempDir> scratch;
    for (const std::string& parent : {fs::current_path().string(), std::string("/mnt"), std::string("/srv"),
                                      std::string("/opt")}) {
        // The probe is an item two levels below the parent, so the verdict is the one the rules
        // give to items the tests will create inside a scratch folder there.
        const PathSafety verdict = SecurityUtils::evaluate(parent + "/probe/item", parent + "/probe", {}, false);
        // A parent the rules allow is still useless unless this process can create a folder in it.
        if (verdict.isProtected() || ::access(parent.c_str(), W_OK) != 0)
            continue;
        // TMPDIR points at the candidate parent only for this iteration, so TempDir is created
        // beneath it.
        ScopedEnvironment temporary("TMPDIR", parent);
        try {
            // A failure to create the folder is swallowed so the next parent in the list is tried.
            scratch = std::make_unique<TempDir>();
        } catch (...) {
        }
        if (scratch)
            break;
    }
    return scratch;
}

// Size and note are left unknown. isDirectory uses symlink_status, so a link to a folder counts as
// not a directory, and a missing path gives false.
TrashCandidate candidate(const std::string& path)
{
    return {.path = path,
            .name = fs::path(path).filename().string(),
            .size = std::nullopt,
            .isDirectory = fs::is_directory(fs::symlink_status(path)),
            .note = std::nullopt};
}

// One folder's figures, compared between the index after trashing and the index from a fresh scan;
// the defaulted == compares all six fields.
struct FolderTotals {
    std::int64_t allocated, size, files, folders, directAllocated, directFiles;
    friend bool operator==(const FolderTotals&, const FolderTotals&) = default;
};

// Lets gtest print a mismatch readably, e.g. "10000/10000/1/0 direct 10000/1".
std::ostream& operator<<(std::ostream& out, const FolderTotals& t)
{
    return out << t.allocated << "/" << t.size << "/" << t.files << "/" << t.folders << " direct " << t.directAllocated
               << "/" << t.directFiles;
}

// Walks the index depth-first with an explicit stack. Results are keyed by path, so two indexes
// compare equal whatever order their folders come back in.
std::map<std::string, FolderTotals> everyFolder(StorageDatabase& db)
{
    std::map<std::string, FolderTotals> result;
    std::vector<FolderItem> pending = db.rootFolders();
    while (!pending.empty()) {
        const FolderItem folder = pending.back();
        pending.pop_back();
        result[folder.path] = {.allocated = folder.totalAllocated,
                               .size = folder.totalSize,
                               .files = folder.fileCount,
                               .folders = folder.folderCount,
                               .directAllocated = folder.directAllocated,
                               .directFiles = folder.directFileCount};
        // The limit of a million children per folder is far above anything these tests create, so
        // no child is cut off.
        for (auto& child : db.childFolders(folder.id, 1'000'000))
            pending.push_back(std::move(child));
    }
    return result;
}

class TrashServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test writes its items under this scratch folder.
        scratch = allowedScratch();
        if (!scratch)
            GTEST_SKIP() << "no folder that the path rules allow to change";
        home = scratch->makeFolder("home");
        // With HOME inside the scratch folder, home-relative rules such as standard folders and
        // .ssh apply to the test's own home and not the real one.
        homeVariable = std::make_unique<ScopedEnvironment>("HOME", home);
        // This places the Trash at home/.local/share/Trash, which the tests inspect directly.
        dataVariable = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", home + "/.local/share");
    }

    // Indexes one root with two workers and the fixture's home, returning the outcome whose status
    // tests assert is completed.
    ScanOutcome scan(StorageDatabase& db, const std::string& root)
    {
        ScanConfiguration configuration;
        configuration.roots = {root};
        configuration.maxConcurrency = 2;
        configuration.homeDirectory = home;
        FileScanner scanner(db, configuration);
        return scanner.scan(std::nullopt, [] { return FileScanner::VolumeUsage{}; }, {});
    }

    // Members are destroyed in reverse order, so both environment variables are restored before
    // the scratch folder goes, and the trasher goes first of all.
    std::unique_ptr<TempDir> scratch;
    std::string home;
    std::unique_ptr<ScopedEnvironment> homeVariable;
    std::unique_ptr<ScopedEnvironment> dataVariable;
    FreedesktopTrasher trasher;
};

} // namespace

TEST_F(TrashServiceTest, JudgesEveryItemAgainBeforeMovingIt)
{
    const std::string plain = scratch->write("home/Downloads/setup.bin", 5000);
    // The first six candidates are picked so that each refusal reason below appears once.
    const std::string key = scratch->write("home/.ssh/id_old", "key");   // a caution, moved all the same
    const std::string documents = scratch->makeFolder("home/Documents");
    const std::string gone = scratch->file("home/Downloads/deleted-since.txt");
    // The last app-owned location plus the index file name gives a path the rules must refuse as
    // the app's own.
    const std::string own = SecurityUtils::appOwnedPaths().back() + "/ScanCache.sqlite";
    // A folder that became a link to a system folder after the list was made.
    const std::string swapped = scratch->file("home/Downloads/swapped");
    // The link now sits where a plain item could have been picked, and points into a system
    // folder.
    ASSERT_EQ(::symlink("/etc", swapped.c_str()), 0);
    std::vector<TrashCandidate> candidates{candidate(documents), candidate(plain), candidate(gone),
                                           candidate(swapped + "/hostname"), candidate(key), candidate("relative/x"),
                                           candidate(own)};
    // The own path must lie under the test's home, that is under the scratch folder, so the next
    // line can write it by a scratch-relative path.
    ASSERT_TRUE(own.rfind(home, 0) == 0) << own;
    // The substring skips the scratch path and its slash, turning the absolute path into the
    // relative form write() takes.
    scratch->write(own.substr(scratch->path().size() + 1), "cache");

    // nullptr means no index to update.
    const TrashOutcome outcome = TrashService::moveToTrash(candidates, nullptr, trasher);

    // Only the plain file and the cautioned key move, and moved keeps the candidates' order.
    EXPECT_EQ(outcome.moved, (std::vector<std::string>{plain, key}));
    // Refusals come in the candidates' order, each with its own wording.
    const std::vector<TrashOutcome::Failure> failures{
        {.path = documents,
         .reason =
             "Protected by the system: this is a standard folder your system expects to exist. You can remove items "
             "inside it instead."},
        {.path = gone, .reason = "The item no longer exists or cannot be read."},
        {.path = swapped + "/hostname",
         .reason = "Protected by the system: items in /etc are part of the operating system."},
        {.path = "relative/x", .reason = "Only absolute paths can be modified."},
        {.path = own, .reason = "Kestrelmoor does not modify its own application or database files."},
    };
    EXPECT_EQ(outcome.failures, failures);
    EXPECT_TRUE(fs::exists(documents));
    EXPECT_TRUE(fs::exists(own));
    // Passes if the system file is still there or never existed, so the check holds on machines
    // without it.
    EXPECT_TRUE(fs::exists("/etc/hostname") || !fs::exists(fs::symlink_status("/etc/hostname")));
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_TRUE(fs::exists(home + "/.local/share/Trash/files/setup.bin"));
    EXPECT_TRUE(fs::exists(home + "/.local/share/Trash/info/id_old.trashinfo"));

    // An empty pick yields an outcome equal to a default one: nothing moved, nothing failed.
    EXPECT_EQ(TrashService::moveToTrash({}, nullptr, trasher), TrashOutcome{});
}

TEST_F(TrashServiceTest, TheIndexAfterwardsMatchesARescan)
{
    const std::string root = scratch->makeFolder("data");
    scratch->write("data/keep.txt", 10'000);
    const std::string movie = scratch->write("data/media/movie.mp4", 300'000);
    scratch->write("data/media/song.mp3", 40'000);
    const std::string project = scratch->makeFolder("data/work/project");
    scratch->write("data/work/project/src/main.c", 2'000);
    scratch->write("data/work/project/src/lib/util.c", 3'000);
    scratch->write("data/work/project/README", 500);
    scratch->write("data/work/notes.md", 700);
    const std::string bundle = scratch->write("data/work/bundle.tar", 50'000);
    const std::string symlink = scratch->file("data/work/to-keep");
    ASSERT_EQ(::symlink("../keep.txt", symlink.c_str()), 0);

    // This index is edited in place by moveToTrash; a second index built later from a rescan is
    // the reference.
    StorageDatabase trashed(scratch->file("trashed.sqlite"));
    ASSERT_EQ(scan(trashed, root).status, ScanRecord::Status::completed);
    // Kept so the end of the test can show that space really went down, not just that two indexes
    // agree.
    const auto before = trashed.totals();

    const TrashOutcome outcome = TrashService::moveToTrash(
        {candidate(movie), candidate(project), candidate(symlink), candidate(bundle)}, &trashed, trasher);
    // gtest evaluates the streamed message only when the assertion fails, so front() is read only
    // when there is a failure.
    ASSERT_TRUE(outcome.failures.empty()) << outcome.failures.front().reason;
    EXPECT_EQ(outcome.moved.size(), 4u);
    EXPECT_TRUE(fs::exists(scratch->file("data/keep.txt")));   // the symbolic link's target stays

    StorageDatabase rescanned(scratch->file("rescanned.sqlite"));
    ASSERT_EQ(scan(rescanned, root).status, ScanRecord::Status::completed);

    // Folder by folder, every total the index adjusted on its own must equal what a full rescan of
    // the same tree counts.
    EXPECT_EQ(everyFolder(trashed), everyFolder(rescanned));
    EXPECT_EQ(trashed.totals(), rescanned.totals());
    // Without this, two indexes that were both empty or both unchanged would also pass.
    EXPECT_LT(trashed.totals().allocatedBytes, before.allocatedBytes);
    auto categories = [](StorageDatabase& db) {
        std::map<StorageCategory, std::pair<std::int64_t, int>> result;
        for (const auto& usage : db.categoryTotals())
            result[usage.category] = {usage.bytes, usage.fileCount};
        return result;
    };
    EXPECT_EQ(categories(trashed), categories(rescanned));
    // The trashed folder is gone from the index, not left with zero totals.
    EXPECT_FALSE(trashed.folder(project));
}

namespace {

// The platform's Trash failing in an unexpected way on one item.
struct ThrowingTrasher : FileTrasher {
    // The trasher that does the moving for every path except throwsOn.
    FileTrasher& real;
    std::string throwsOn;
    ThrowingTrasher(FileTrasher& real, std::string throwsOn) : real(real), throwsOn(std::move(throwsOn)) {}
    std::optional<std::string> moveToTrash(const std::string& path, const Expected& expected = {}) override
    {
        // A throw, not a returned reason, models a failure the service cannot expect.
        if (path == throwsOn)
            throw std::runtime_error("broken");
        return real.moveToTrash(path, expected);
    }
};

} // namespace

TEST_F(TrashServiceTest, AnItemThatFailsUnexpectedlyStopsNeitherTheOthersNorTheIndexUpdate)
{
    const std::string root = scratch->makeFolder("data");
    const std::string first = scratch->write("data/first.bin", 5000);
    const std::string odd = scratch->write("data/odd.bin", 5000);
    const std::string last = scratch->write("data/last.bin", 5000);
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);

    ThrowingTrasher throwing(trasher, odd);
    const TrashOutcome outcome =
        TrashService::moveToTrash({candidate(first), candidate(odd), candidate(last)}, &db, throwing);

    // The items on either side of the throwing one still move, in order.
    EXPECT_EQ(outcome.moved, (std::vector<std::string>{first, last}));
    EXPECT_EQ(outcome.failures,
              (std::vector<TrashOutcome::Failure>{{.path = odd, .reason = TrashService::couldNotMoveReason}}));
    // Only the item that threw remains counted, so the index was updated for the others despite
    // the exception.
    EXPECT_EQ(db.folder(root)->fileCount, 1);
}

TEST_F(TrashServiceTest, RevealsOnlyWhatExistsAndOpensTheTrashFiles)
{
    const std::string present = scratch->write("home/a.txt", "a");
    const std::string broken = scratch->file("home/broken");
    ASSERT_EQ(::symlink("/nonexistent", broken.c_str()), 0);
    RecordingDesktop desktop;

    // A dangling link and a missing path leave nothing to reveal, so one beep is recorded and
    // nothing is revealed.
    FinderActions::reveal({broken, scratch->file("home/missing")}, desktop);
    EXPECT_EQ(desktop.beeps, 1);
    EXPECT_TRUE(desktop.revealed.empty());

    // The missing path is dropped, and the two that exist are revealed together in a single call.
    FinderActions::reveal({scratch->file("home/missing"), present, home}, desktop);
    EXPECT_EQ(desktop.revealed, (std::vector<std::vector<std::string>>{{present, home}}));

    // Before anything has been trashed the Trash folder itself is opened; once an item is in it,
    // the files subfolder is opened.
    FinderActions::openTrash(desktop, trasher);
    EXPECT_EQ(desktop.openedFolders.back(), home + "/.local/share/Trash");
    ASSERT_FALSE(TrashService::moveToTrash({candidate(present)}, nullptr, trasher).moved.empty());
    FinderActions::openTrash(desktop, trasher);
    EXPECT_EQ(desktop.openedFolders.back(), home + "/.local/share/Trash/files");
}

namespace {

const std::string unreadableName =
    "A name on this item's path could not be read exactly, so Kestrelmoor cannot be sure which item it would "
    "move. Rename it in your file manager first.";

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(TrashServiceTest, ARepairedNameOnThePathNeverLetsAnotherItemMove)
{
    // "a\xFF" repairs to "a\uFFFD", the very name of its sibling, and is kept apart as "a\uFFFD (ff)":
    // neither path names the item it is shown for safely enough to move it.
    const std::string root = scratch->makeFolder("data");
    const std::string picked = scratch->write("data/a\xFF/victim", 303'000);
    const std::string sibling = scratch->write("data/a\xEF\xBF\xBD/victim", 50'000);
    const std::string ownName = scratch->write("data/plain/bad\xFE.txt", 700);
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);
    // Paths are rebuilt from the names the index stored, as a list shown from the index would give
    // them. A root folder path of "/" is special-cased to avoid a double slash.
    std::vector<TrashCandidate> shown;
    for (const FileItem& file : db.largestFiles(10))
        if (file.name != "index.sqlite")
            shown.push_back(candidate((file.folderPath == "/" ? "" : file.folderPath) + "/" + file.name));
    ASSERT_EQ(shown.size(), 3u);

    const TrashOutcome outcome = TrashService::moveToTrash(shown, &db, trasher);

    // All three are refused with the same reason, and every file keeps its size.
    EXPECT_TRUE(outcome.moved.empty());
    ASSERT_EQ(outcome.failures.size(), 3u);
    for (const auto& failure : outcome.failures)
        EXPECT_EQ(failure.reason, unreadableName) << failure.path;
    EXPECT_EQ(fs::file_size(picked), 303'000u);
    EXPECT_EQ(fs::file_size(sibling), 50'000u);
    EXPECT_EQ(fs::file_size(ownName), 700u);
    // A refused item stays in the index.
    EXPECT_EQ(db.largestFiles(10).size(), 3u);
}

TEST_F(TrashServiceTest, AFolderSwappedForALinkAfterThePickIsRefused)
{
    const std::string root = scratch->makeFolder("data");
    const std::string picked = scratch->write("data/sub/file.txt", 4000);
    const std::string outside = scratch->write("outside/sub/file.txt", "not picked");
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);
    // After the scan, the picked file's folder is moved aside and replaced by a link to a folder
    // holding the same name.
    ASSERT_EQ(::rename(scratch->file("data/sub").c_str(), scratch->file("data/sub.old").c_str()), 0);
    ASSERT_EQ(::symlink(scratch->file("outside/sub").c_str(), scratch->file("data/sub").c_str()), 0);

    const TrashOutcome outcome = TrashService::moveToTrash({candidate(picked)}, &db, trasher);

    EXPECT_TRUE(outcome.moved.empty());
    // The refusal says the location changed, rather than moving the file the link now leads to.
    EXPECT_EQ(outcome.failures,
              (std::vector<TrashOutcome::Failure>{{.path = picked, .reason = FileTrasher::locationChangedReason}}));
    EXPECT_EQ(contents(outside), "not picked");
    // Nothing moved, so the index still holds the original folder.
    EXPECT_TRUE(db.folder(scratch->file("data/sub")));
}

TEST_F(TrashServiceTest, AHomeKeptBehindALinkStillLetsItsItemsGo)
{
    // The home folder is a link to a folder elsewhere, as when homes live on another volume.
    const std::string realHome = scratch->makeFolder("disk/ann");
    const std::string linkedHome = scratch->file("ann");
    ASSERT_EQ(::symlink(realHome.c_str(), linkedHome.c_str()), 0);
    // HOME is the link, while the data home and so the Trash are given by the real path.
    ScopedEnvironment homeLink("HOME", linkedHome);
    ScopedEnvironment data("XDG_DATA_HOME", realHome + "/.local/share");
    scratch->write("disk/ann/Downloads/setup.bin", 5000);
    scratch->write("disk/ann/Downloads/sub/file.txt", "picked");
    const std::string outside = scratch->write("outside/sub/file.txt", "not picked");
    // Within the real home, Downloads/sub is swapped for a link to a folder outside the home.
    ASSERT_EQ(::rename((realHome + "/Downloads/sub").c_str(), (realHome + "/Downloads/sub.old").c_str()), 0);
    ASSERT_EQ(::symlink(scratch->file("outside/sub").c_str(), (realHome + "/Downloads/sub").c_str()), 0);

    const TrashOutcome outcome = TrashService::moveToTrash(
        {candidate(linkedHome + "/Downloads/setup.bin"), candidate(linkedHome + "/Downloads/sub/file.txt")}, nullptr,
        trasher);

    // The item reached through the linked home moves, while the one behind the swapped folder is
    // refused as a changed location.
    EXPECT_EQ(outcome.moved, (std::vector<std::string>{linkedHome + "/Downloads/setup.bin"}));
    EXPECT_EQ(outcome.failures,
              (std::vector<TrashOutcome::Failure>{
                  {.path = linkedHome + "/Downloads/sub/file.txt", .reason = FileTrasher::locationChangedReason}}));
    // The Trash entry lands under the real home's data folder.
    EXPECT_TRUE(fs::exists(realHome + "/.local/share/Trash/files/setup.bin"));
    EXPECT_EQ(contents(outside), "not picked");
}

TEST_F(TrashServiceTest, TheTrashAndItsRecordsCannotBeTrashed)
{
    const std::string old = scratch->write("home/old.txt", "old");
    // The first move creates the Trash, its files and info folders, and a record for old.txt.
    ASSERT_EQ(TrashService::moveToTrash({candidate(old)}, nullptr, trasher).moved.size(), 1u);
    const std::string trash = home + "/.local/share/Trash";
    const std::string record = trash + "/info/old.txt.trashinfo";
    const std::string recordText = contents(record);
    ASSERT_FALSE(recordText.empty());

    // The Trash, both subfolders, the record and the trashed item are all picked, in mixed order.
    const TrashOutcome outcome = TrashService::moveToTrash(
        {candidate(trash + "/info"), candidate(trash), candidate(trash + "/files"), candidate(record),
         candidate(trash + "/files/old.txt")},
        nullptr, trasher);

    // Each of the five is refused with the same reason, and the record and the trashed file keep
    // their contents.
    EXPECT_TRUE(outcome.moved.empty());
    ASSERT_EQ(outcome.failures.size(), 5u);
    for (const auto& failure : outcome.failures)
        EXPECT_EQ(failure.reason, "This is the Trash or part of it. Kestrelmoor cannot remove the Trash itself; empty "
                                  "it in your file manager instead.")
            << failure.path;
    EXPECT_EQ(contents(record), recordText);
    EXPECT_EQ(contents(trash + "/files/old.txt"), "old");
}

TEST_F(TrashServiceTest, APathBeyondTheKernelLimitIsRefusedWithItsRealReason)
{
    const std::string top = scratch->file("deep");
    DeepTree::buildPastTheLimits(top);
    std::string deepest = top;
    // All levels but the last are joined, and the file sits at the deepest one.
    for (int level = 0; level < DeepTree::levels - 1; ++level)
        deepest += "/" + DeepTree::longLevel;
    const std::string file = deepest + "/file.txt";
    // The full path is longer than 4096 characters.
    ASSERT_GT(file.size(), 4096u);

    // The candidate is written out in full here, with a known size of 3000.
    const TrashOutcome outcome = TrashService::moveToTrash(
        {{.path = file, .name = "file.txt", .size = 3000, .isDirectory = false, .note = std::nullopt}}, nullptr,
        trasher);

    EXPECT_TRUE(outcome.moved.empty());
    EXPECT_EQ(outcome.failures,
              (std::vector<TrashOutcome::Failure>{
                  {.path = file, .reason = "This item's path is too long for it to be moved to the Trash safely."}}));
    // The Trash itself reaches the item through its folders, so it still moves when asked directly.
    EXPECT_EQ(trasher.moveToTrash(file), std::nullopt);
    // The Trash received the whole 3000-byte file.
    EXPECT_EQ(contents(home + "/.local/share/Trash/files/file.txt").size(), 3000u);
    // DeepTree::remove clears the tree built above.
    DeepTree::remove(top);
}

namespace {

// The real Trash, with a hook that runs before each item moves.
struct HookedTrasher : FileTrasher {
    FileTrasher& real;
    // Receives the 0-based number of the item about to move.
    std::function<void(std::size_t)> before;   // with the item's number, from 0
    std::size_t calls = 0;
    HookedTrasher(FileTrasher& real, std::function<void(std::size_t)> before) : real(real), before(std::move(before)) {}
    std::optional<std::string> moveToTrash(const std::string& path, const Expected& expected = {}) override
    {
        // calls is incremented before forwarding, so the hook sees 0 for the first item, 1 for the
        // second, and so on.
        before(calls++);
        return real.moveToTrash(path, expected);
    }
};

} // namespace

TEST_F(TrashServiceTest, TheIndexForgetsMovedItemsAsItGoesAndAStopLeavesItCaughtUp)
{
    const std::string root = scratch->makeFolder("data");
    std::vector<TrashCandidate> candidates;
    // Three full batches of forgetBatchSize items, all in the data folder.
    const std::size_t count = 3 * TrashService::forgetBatchSize;
    for (std::size_t i = 0; i < count; ++i)
        candidates.push_back(candidate(scratch->write("data/item" + std::to_string(i) + ".bin", 100)));
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);

    // Well into the third batch, fewer than a batch of the items moved so far is still counted
    // (waiting items are also written out after a second, which moves where batches begin on a
    // slow machine); then the program is told to end.
    const std::size_t stopAt = 2 * TrashService::forgetBatchSize + 3;
    std::stop_source stop;
    std::int64_t countedMidway = -1;
    // The count is read before item stopAt-1 moves; the stop is then requested while that item is
    // under way.
    HookedTrasher hooked(trasher, [&](std::size_t item) {
        if (item == stopAt - 1)
            countedMidway = db.folder(root)->fileCount;
        if (item == stopAt - 1)
            stop.request_stop();
    });
    // The fourth argument is the stop token the service checks between items.
    const TrashOutcome outcome = TrashService::moveToTrash(candidates, &db, hooked, stop.get_token());

    // Fewer than a batch waits, whether batches close by size or, on a slow machine, by age.
    const std::size_t movedMidway = stopAt - 1;
    // count - movedMidway items really remain, and at most forgetBatchSize - 1 moved ones may
    // still be counted. With a batch size of 100: 98 + 99 = 197.
    EXPECT_LE(countedMidway, static_cast<std::int64_t>(count - movedMidway + TrashService::forgetBatchSize - 1));
    // The item under way finished; nothing after it was touched, and the index holds exactly the rest.
    EXPECT_EQ(outcome.moved.size(), stopAt);
    EXPECT_TRUE(outcome.failures.empty());
    // Once moveToTrash returns, every moved item has been forgotten, so the index counts exactly
    // the ones left.
    EXPECT_EQ(db.folder(root)->fileCount, static_cast<std::int64_t>(count - stopAt));
    // The first item after the stop is untouched, and the last one moved is gone.
    EXPECT_TRUE(fs::exists(candidates[stopAt].path));
    EXPECT_FALSE(fs::exists(candidates[stopAt - 1].path));
}

TEST_F(TrashServiceTest, WhatIsGoneSinceTheScanIsReportedAndForgotten)
{
    const std::string root = scratch->makeFolder("data");
    const std::string file = scratch->write("data/deleted.bin", 5000);
    const std::string folder = scratch->makeFolder("data/removed");
    scratch->write("data/removed/inner.bin", 7000);
    const std::string kept = scratch->write("data/kept.bin", 3000);
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);
    // Both picked items vanish after the scan, one a file and one a folder with contents.
    fs::remove(file);
    fs::remove_all(folder);

    const TrashOutcome outcome =
        TrashService::moveToTrash({candidate(file), candidate(folder)}, &db, trasher);

    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_TRUE(outcome.moved.empty());
    // Each vanished item is listed as forgotten in pick order, in addition to being a failure.
    EXPECT_EQ(outcome.forgotten, (std::vector<std::string>{file, folder}));
    EXPECT_FALSE(db.folder(folder));
    // Only kept.bin remains counted, and the removed folder no longer counts as a subfolder.
    EXPECT_EQ(db.folder(root)->fileCount, 1);
    EXPECT_EQ(db.folder(root)->folderCount, 0);
    EXPECT_TRUE(fs::exists(kept));
}

TEST_F(TrashServiceTest, AnotherItemInThePickedItemsPlaceIsRefused)
{
    const std::string root = scratch->makeFolder("data");
    const std::string picked = scratch->write("data/project/report.pdf", 5000);
    const std::string pickedFolder = scratch->makeFolder("data/project/assets");
    scratch->write("data/other/report.pdf", 4000);
    scratch->write("data/other/assets", 10);
    StorageDatabase db(scratch->file("index.sqlite"));
    ASSERT_EQ(scan(db, root).status, ScanRecord::Status::completed);
    // The file is told apart by what stood there at the pick, the folder by what the index holds.
    const auto atPick = ItemIdentity::at(picked);
    // The picked items' folder is swapped for another real folder holding the same names.
    fs::rename(scratch->file("data/project"), scratch->file("data/project-old"));
    // After the swap the picked paths name other items: a different report.pdf and a file called
    // assets.
    fs::rename(scratch->file("data/other"), scratch->file("data/project"));

    const TrashOutcome outcome =
        TrashService::moveToTrash({candidate(picked), candidate(pickedFolder)}, &db, trasher, {}, {atPick});

    EXPECT_TRUE(outcome.moved.empty());
    EXPECT_EQ(outcome.failures,
              (std::vector<TrashOutcome::Failure>{{.path = picked, .reason = FileTrasher::replacedReason},
                                                  {.path = pickedFolder, .reason = FileTrasher::replacedReason}}));
    // Both paths still exist, since the items now standing there were not moved.
    EXPECT_TRUE(fs::exists(picked));
    EXPECT_TRUE(fs::exists(pickedFolder));

    // An item the index does not hold: what stood at its place when it was picked decides.
    const std::string loose = scratch->write("loose/notes.txt", 10);
    const auto looseAtPick = ItemIdentity::at(loose);
    // The original file is moved aside and a new file with the same name takes its place.
    fs::rename(loose, loose + ".old");
    scratch->write("loose/notes.txt", 20);
    const TrashOutcome unindexed = TrashService::moveToTrash({candidate(loose)}, nullptr, trasher, {}, {looseAtPick});
    EXPECT_EQ(unindexed.failures,
              (std::vector<TrashOutcome::Failure>{{.path = loose, .reason = FileTrasher::replacedReason}}));
    // The same identity accepted at the item's new path shows that the identity follows the item,
    // not the path.
    EXPECT_EQ(
        TrashService::moveToTrash({candidate(loose + ".old")}, nullptr, trasher, {}, {looseAtPick}).moved.size(), 1u);
}

TEST_F(TrashServiceTest, AnItemOnAReadOnlyMountIsRefusedAsSuch)
{
    const std::string folder = scratch->makeFolder("readonly");
    const std::string item = scratch->write("readonly/item.bin", 100);
    // The lambda runs inside a private mount; it returns an empty string when the check passes,
    // otherwise a description of what went wrong.
    const PrivateMount::Result result = PrivateMount::run({}, [&] {
        if (!PrivateMount::bindReadOnly(folder))
            return std::string("no read-only bind mount");
        // This guard unmounts the folder when the lambda returns.
        const PrivateMount::Unmounted unmount{folder};
        const TrashOutcome outcome = TrashService::moveToTrash({candidate(item)}, nullptr, trasher);
        if (outcome.failures.size() != 1)
            return std::string("the item was not refused");
        if (outcome.failures.front().reason != "This item is on a read-only volume.")
            return "refused for another reason: " + outcome.failures.front().reason;
        return std::string();
    });
    // Where private mounts are not possible the test is skipped, not failed.
    if (!result.ran)
        GTEST_SKIP() << "no private mounts here (" << result.skipReason << ")";
    // An empty failure means the item was refused as read-only.
    EXPECT_EQ(result.failure, "");
}
