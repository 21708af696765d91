/*
 * Tests LargestFilesView, which asks the index for the N largest files, optionally of one
 * category. It shows them in a ranked table with a summary, an optional bar chart, an inspector on
 * a single selected file, and CSV export. Static rules (counts, stepping, id parsing, titles,
 * summary, chart items, selection) are checked directly. The widget tests inject a RecordedQuery
 * in place of the index read; it records each count and category and can hold a count's load until
 * released, so tests can count loads and control the order of answers. The fixture writes twelve
 * files under the test home, scans them into the model's database and waits for dataChanged before
 * each view is built.
 */
#include "ui/screens/files/LargestFilesView.h"

#include "analysis/ByteFormatter.h"
#include "analysis/FileItemPath.h"
#include "analysis/ReportExporter.h"
#include "support/ScannedTree.h"
#include "app/ScanCoordinator.h"
#include "platform/SavePanel.h"
#include "ui/components/CategoryColor.h"
#include "ui/components/DesktopServicesFactory.h"
#include "ui/components/EmptyStateView.h"
#include "ui/components/FileDialogSavePanel.h"
#include "ui/components/FileTable.h"
#include "app/support/RecordingModel.h"
#include "ui/support/UiTestSupport.h"
#include "ui/components/ScanRequiredView.h"
#include "ui/components/SizeBarChart.h"
#include "ui/screens/files/ClosingWhileTyping.h"
#include "ui/screens/files/FileDetailView.h"
#include "ui/screens/frame/DetailRouter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QUrl>

#include "scanning/FinderActions.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"
#include "support/FileItems.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using Limit = LargestFilesView::Limit;

// The index read of the screen, recording what it is asked and holding the counts it is
// told to hold until they are released.
struct RecordedQuery {
    std::mutex mutex;
    std::condition_variable changed;
    // Each requested count with its category, in call order.
    std::vector<std::pair<std::int64_t, std::optional<StorageCategory>>> calls;
    // Counts whose loads block until release erases them; a count absent from the set loads at
    // once.
    std::set<std::int64_t> held;

    LargestFilesView::Query query()
    {
        // The query records the call and notifies before waiting, so a test polling callCount sees
        // it. It then blocks while its count is held. The database read runs after the lock is
        // dropped, so one held count does not stall other loads.
        return [this](StorageDatabase& database, std::int64_t count, std::optional<StorageCategory> category) {
            {
                std::unique_lock lock(mutex);
                calls.emplace_back(count, category);
                changed.notify_all();
                changed.wait(lock, [&] { return !held.contains(count); });
            }
            return database.largestFiles(count, category, std::nullopt, 0);
        };
    }
    void release(std::int64_t count)
    {
        std::lock_guard lock(mutex);
        held.erase(count);
        changed.notify_all();
    }
    std::size_t callCount()
    {
        std::lock_guard lock(mutex);
        return calls.size();
    }
};

// Returns a preset location instead of showing a dialog, so the export writes wherever the test
// says.
struct ScriptedPanel : SavePanel {
    std::optional<std::string> answer;
    std::optional<std::string> chooseSaveLocation(const std::string&, const std::string&, const std::string&) override
    {
        return answer;
    }
};

// One CSV document split into rows of fields, quoted fields and doubled quotes undone.
std::vector<std::vector<std::string>> parseCSV(const std::string& text)
{
    // Starts with one open row; each newline closes it and opens another, so a document ending in
    // a newline leaves one empty row, which pop_back drops. For example a,"b""c" followed by a
    // newline yields the single row a and b"c.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and skips its partner, and a
            // single quote ends the quoting; commas and newlines inside quotes count as text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(std::move(field));
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    rows.pop_back();
    return rows;
}

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as written, so rows and fields compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Inherits RecordingModel for model, home and desktop, and owns the RecordedQuery that makeView
// injects into every view.
class LargestFilesViewTest : public ::testing::Test, protected RecordingModel {
protected:
    void SetUp() override
    {
        // Under the test's home folder, so the removal rules let these files go.
        const struct { const char* path; std::size_t size; } tree[] = {
            {.path = "disk/Movies/holiday.mkv", .size = 900'000},
            {.path = "disk/Movies/trailer.mp4", .size = 420'000},
            {.path = "disk/Pictures/beach.jpg", .size = 260'000},
            {.path = "disk/Pictures/party, night.jpg", .size = 130'000},
            {.path = "disk/Work/plan \"final\".pdf", .size = 70'000},
            {.path = "disk/Work/=cmd.txt", .size = 9'000},
            {.path = "disk/Archive/old.zip", .size = 600'000},
            {.path = "disk/Archive/logs.tar.gz", .size = 45'000},
            {.path = "disk/Code/main.cpp", .size = 3'000},
            {.path = "disk/Code/notes.md", .size = 1'000},
            {.path = "disk/Music/song.mp3", .size = 350'000},
            {.path = "disk/Music/clip.wav", .size = 180'000},
        };
        // Every size differs, so the order is fixed, with holiday.mkv the largest. The comma, the
        // quotes and the leading = in names exercise CSV quoting and the formula guard.
        for (const auto& file : tree)
            home.write(file.path, std::string(file.size, 'k'));
        // The scan result goes straight into the model's database; the dataChanged wait lets views
        // start only after the model has taken it in.
        ScannedTree::scanInto(*model->database(), {home.path() + "/disk"});
        bool changed = false;
        model->scan().dataChanged([&] { changed = true; });
        ASSERT_TRUE(waitUntil([&] { return changed; }));
    }

    // The save panel of `view` answers `path`.
    static void saveAt(LargestFilesView& view, std::string path)
    {
        auto panel = std::make_shared<ScriptedPanel>();
        panel->answer = std::move(path);
        view.setSavePanel(panel);
    }

    // Loads still under way must not outlive the recorded query.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    std::unique_ptr<LargestFilesView> makeView()
    {
        // Every fixture view reads through query, so its records and holds govern all of that
        // view's loads.
        auto view = std::make_unique<LargestFilesView>(*model, nullptr, query.query());
        view->resize(1100, 640);
        view->show();
        return view;
    }

    // Returns false when loading has not finished in time; callers assert on it.
    bool settle(LargestFilesView& view)
    {
        return waitUntil([&] { return !view.isLoading(); });
    }

    RecordedQuery query;
};

} // namespace

TEST(LargestFilesViewRules, CountsTitlesAndChartItems)
{
    ensureApplication();
    // The presets ask their own number; a custom count is clamped to 1 through 10,000, so 0 and -5
    // ask for 1 and 25,000 asks for 10,000.
    const struct { Limit limit; std::int64_t custom; std::int64_t asked; } counts[] = {
        {.limit = Limit::top10, .custom = 0, .asked = 10},
        {.limit = Limit::top50, .custom = 0, .asked = 50},
        {.limit = Limit::top100, .custom = 0, .asked = 100},
        {.limit = Limit::top500, .custom = 0, .asked = 500},
        {.limit = Limit::custom, .custom = 1000, .asked = 1000},
        {.limit = Limit::custom, .custom = 0, .asked = 1},
        {.limit = Limit::custom, .custom = -5, .asked = 1},
        {.limit = Limit::custom, .custom = 1, .asked = 1},
        {.limit = Limit::custom, .custom = 10000, .asked = 10000},
        {.limit = Limit::custom, .custom = 25000, .asked = 10000},
    };
    for (const auto& c : counts)
        EXPECT_EQ(LargestFilesView::effectiveCount(c.limit, c.custom), c.asked) << c.custom;

    // The cases expect the start to be clamped into 1 through 10,000, moved by 100 per step, then
    // clamped again. So -5 becomes 1 and one step up gives 101, 25,000 becomes 10,000 and one step
    // down gives 9,900, and 50 minus 100 stays at 1.
    const struct { std::int64_t from; int steps; std::int64_t to; } steps[] = {
        {.from = 1000, .steps = 1, .to = 1100},   {.from = 1000, .steps = -1, .to = 900},
        {.from = 50, .steps = -1, .to = 1},       {.from = 9950, .steps = 1, .to = 10000},
        {.from = 25000, .steps = -1, .to = 9900}, {.from = -5, .steps = 1, .to = 101},
    };
    for (const auto& c : steps)
        EXPECT_EQ(LargestFilesView::steppedCount(c.from, c.steps), c.to) << c.from << " " << c.steps;

    // Only an optional sign followed by decimal digits within the int64 range parses. One past
    // INT64_MAX, an empty text, a lone sign, a second sign, trailing letters, a leading space and
    // hex all give nullopt.
    const struct { const char* text; std::optional<std::int64_t> id; } ids[] = {
        {.text = "42", .id = 42},
        {.text = "+42", .id = 42},
        {.text = "-7", .id = -7},
        {.text = "0", .id = 0},
        {.text = "9223372036854775807", .id = INT64_MAX},
        {.text = "-9223372036854775808", .id = INT64_MIN},
        {.text = "9223372036854775808", .id = std::nullopt},
        {.text = "", .id = std::nullopt},
        {.text = "+", .id = std::nullopt},
        {.text = "+-4", .id = std::nullopt},
        {.text = "4a", .id = std::nullopt},
        {.text = " 4", .id = std::nullopt},
        {.text = "0x10", .id = std::nullopt},
    };
    for (const auto& c : ids)
        EXPECT_EQ(LargestFilesView::fileID(c.text), c.id) << c.text;

    EXPECT_EQ(LargestFilesView::navigationTitle(std::nullopt), "Largest Files");
    EXPECT_EQ(LargestFilesView::navigationTitle(StorageCategory::videos), "Largest Files \u2014 Videos");
    const FileItem small = fileAt("/data/file1", {.id = 1, .allocatedSize = 4096});
    const FileItem larger = fileAt("/data/file2", {.id = 2, .allocatedSize = 8192});
    // The summary sums allocated sizes in units of 1000: 4096 plus 8192 is 12,288 bytes, shown as
    // 12.3 KB. A single file takes the singular.
    EXPECT_EQ(LargestFilesView::summaryText({small, larger}), "2 files \u00b7 12.3 KB");
    EXPECT_EQ(LargestFilesView::summaryText({}), "0 files \u00b7 0 bytes");
    EXPECT_EQ(LargestFilesView::summaryText({small}), "1 file \u00b7 4.10 KB");

    std::vector<FileItem> many;
    // Sizes fall as the id rises, so file1 is the largest. chartItems keeps the first ten, each
    // with the id as text, the name as label, the allocated bytes and the category's color.
    for (std::int64_t id = 1; id <= 500; ++id)
        many.push_back(fileAt("/data/file" + std::to_string(id),
                              {.id = id, .allocatedSize = 1'000'000 - id, .category = StorageCategory::photos}));
    const auto bars = LargestFilesView::chartItems(many);
    ASSERT_EQ(bars.size(), 10u);
    EXPECT_EQ(
        bars.front(),
        (SizeBarItem{.id = "1", .label = "file1", .bytes = 999'999, .color = categoryColor(StorageCategory::photos)}));
    EXPECT_EQ(bars.back().id, "10");
    // With fewer than ten files, each file gets one bar.
    EXPECT_EQ(LargestFilesView::chartItems({many.begin(), many.begin() + 3}).size(), 3u);

    const std::vector<FileItem> listed{fileAt("/data/file1", {.id = 1, .allocatedSize = 10}),
                                       fileAt("/data/file2", {.id = 2, .allocatedSize = 20})};
    // A file is returned only when exactly one id is selected and that id is listed; two ids,
    // none, or an unknown id give nothing.
    const struct { std::set<std::int64_t> selection; std::optional<std::int64_t> shown; } selections[] = {
        {.selection = {2}, .shown = 2},
        {.selection = {}, .shown = std::nullopt},
        {.selection = {1, 2}, .shown = std::nullopt},
        {.selection = {3}, .shown = std::nullopt},
    };
    for (const auto& c : selections) {
        const auto file = LargestFilesView::selectedFile(listed, c.selection);
        EXPECT_EQ(file ? std::optional(file->id) : std::nullopt, c.shown);
    }
}

TEST(LargestFilesViewRules, SavePanelOffersOnlyCSV)
{
    ensureApplication();
    // A save dialog limited to one CSV filter, whose default suffix adds .csv to a name typed
    // without it.
    std::unique_ptr<QFileDialog> dialog(
        FileDialogSavePanel::makeDialog("Kestrelmoor Largest Files.csv", "CSV document", "csv", nullptr));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"CSV document (*.csv)"});
    EXPECT_EQ(dialog->defaultSuffix(), "csv");

    // It opens in Documents, or in the home folder when there is none.
    TestHome home;
    const auto folderShown = [] {
        std::unique_ptr<QFileDialog> panel(FileDialogSavePanel::makeDialog("a.csv", "CSV document", "csv", nullptr));
        return panel->directory().absolutePath().toStdString();
    };
    EXPECT_EQ(folderShown(), home.path());
    std::filesystem::create_directory(home.path() + "/Documents");
    EXPECT_EQ(folderShown(), home.path() + "/Documents");
}

TEST(LargestFilesViewEmpty, AnEmptyIndexAsksForAScan)
{
    RecordingModel support;
    LargestFilesView view(*support.model);
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }));
    EXPECT_TRUE(view.files().empty());
    // An empty index shows the scan prompt instead of the table, and export is disabled.
    EXPECT_TRUE(qobject_cast<ScanRequiredView*>(view.currentContent()));
    EXPECT_FALSE(view.findChild<QToolButton*>(QStringLiteral("exportButton"))->isEnabled());

    // The sidebar's row opens this screen.
    std::unique_ptr<QWidget> routed(DetailRouter::makeScreen(SidebarItem::largestFiles, *support.model, nullptr));
    // The router builds this screen for the sidebar's row; the unique_ptr owns it since it has no
    // parent.
    EXPECT_TRUE(qobject_cast<LargestFilesView*>(routed.get()));
}

TEST(LargestFilesViewEmpty, ClosingWhileTheCountIsTypedStartsNoLoad)
{
    RecordingModel support;
    RecordedQuery query;
    auto view = std::make_unique<LargestFilesView>(*support.model, nullptr, query.query());
    view->setLimit(LargestFilesView::Limit::custom);
    ASSERT_TRUE(waitUntil([&] { return !view->isLoading(); }));
    // Loads so far, including any for the custom limit, form the baseline the close must not add
    // to.
    const std::size_t loads = query.callCount();
    QLineEdit* field = view->countField();
    // The field reports its typed count as it loses its focus while the screen goes; a
    // screen that took it then would read its own freed members (the sanitizer build
    // reports that) and start a load for a count of 7.
    destroyWhileTyping(std::move(view), *field, QStringLiteral("7"));
    // Any load the close had started would finish here, so the count is compared only afterwards.
    ASSERT_TRUE(finishBackgroundWork());
    EXPECT_EQ(query.callCount(), loads);
}

TEST_F(LargestFilesViewTest, ListsTheLargestFirstWithRanksAndSummary)
{
    auto view = makeView();
    // While the first load runs, the empty table and the progress indicator show.
    EXPECT_TRUE(view->isLoading());
    EXPECT_EQ(view->currentContent(), view->findChild<QSplitter*>(QStringLiteral("listPane")));
    ASSERT_TRUE(settle(*view));

    // The default limit asks for 100 files of any category, exactly once.
    EXPECT_EQ(query.calls, (decltype(query.calls){{100, std::nullopt}}));
    const std::vector<FileItem> expected = model->database()->largestFiles(100);
    ASSERT_EQ(view->files().size(), 12u);
    EXPECT_EQ(view->files(), expected);
    EXPECT_EQ(view->files().front().name, "holiday.mkv");
    // Ranks are 1-based positions in the loaded order, keyed by file id.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(view->table()->tableModel()->rankMap().at(expected[i].id), static_cast<int>(i) + 1);
    EXPECT_EQ(view->summaryLabel()->text(), LargestFilesView::summaryText(expected));
    EXPECT_EQ(view->titleLabel()->text(), "Largest Files");
    EXPECT_TRUE(view->findChild<QToolButton*>(QStringLiteral("exportButton"))->isEnabled());
    // The inspector starts hidden while nothing is selected.
    EXPECT_TRUE(view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->isHidden());
    saveScreenshot(*view, "LargestFilesView");
}

TEST_F(LargestFilesViewTest, TheCategoryFilterLivesInTheModelAndPrunesTheSelection)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    const auto idOf = [&](const std::string& name) {
        for (const FileItem& file : view->files())
            if (file.name == name)
                return file.id;
        // -1 stands for a name not listed, which matches no file.
        return std::int64_t{-1};
    };
    view->setSelection({idOf("holiday.mkv"), idOf("beach.jpg")});

    QComboBox* picker = view->categoryPicker();
    const int videos = picker->findText("Videos");
    ASSERT_GT(videos, 1);
    picker->setCurrentIndex(videos);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // test emits it to act as the user.
    emit picker->activated(videos);
    // The choice reaches the model and the title at once, before the reload finishes.
    EXPECT_EQ(model->largestFilesCategory(), StorageCategory::videos);
    EXPECT_EQ(view->titleLabel()->text(), "Largest Files \u2014 Videos");
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(query.calls.back(), std::make_pair(std::int64_t{100}, std::optional(StorageCategory::videos)));
    ASSERT_EQ(view->files().size(), 2u);
    for (const FileItem& file : view->files())
        EXPECT_EQ(file.category, StorageCategory::videos);
    // Of the two selected files only holiday.mkv is a video, and it is the largest one, so the
    // selection is pruned to it.
    EXPECT_EQ(view->selection(), std::set<std::int64_t>{view->files().front().id});

    // Another screen sets the filter: the picker and the title follow.
    model->setLargestFilesCategory(StorageCategory::xcode);
    EXPECT_EQ(picker->currentText(), "Xcode");
    ASSERT_TRUE(settle(*view));
    // No scanned file is in this category, so the load returns nothing, the selection empties and
    // the empty-state view replaces the table.
    EXPECT_TRUE(view->files().empty());
    EXPECT_TRUE(view->selection().empty());
    auto* noFiles = qobject_cast<EmptyStateView*>(view->currentContent());
    ASSERT_TRUE(noFiles);
    EXPECT_EQ(noFiles->title(), "No files");
    EXPECT_EQ(noFiles->description(), "No files match this filter.");

    // Index 0 clears the filter back to all categories.
    picker->setCurrentIndex(0);
    emit picker->activated(0);
    EXPECT_EQ(model->largestFilesCategory(), std::nullopt);
}

TEST_F(LargestFilesViewTest, TheLimitMenuReloadsOnlyWhenTheCountChanges)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));

    view->setLimit(Limit::top10);
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(view->files().size(), 10u);
    // A preset with a new count loads again.
    EXPECT_EQ(query.calls.back().first, 10);

    view->setLimit(Limit::top100);
    ASSERT_TRUE(settle(*view));
    // A custom count of 100 asks for the same 100 as top100, so the count field appears but no
    // load starts and the call count stays at three.
    view->setCustomCount(100);
    view->setLimit(Limit::custom);
    EXPECT_FALSE(view->countField()->isHidden());
    EXPECT_FALSE(view->isLoading());
    EXPECT_EQ(query.callCount(), 3u);

    // Stepping in a burst asks once, for where the steps ended.
    auto* up = view->findChild<QToolButton*>("countStepUp");
    ASSERT_TRUE(up);
    up->click();
    up->click();
    up->click();
    // Each click adds 100 at once, so the field shows 400 immediately, while only one load, for
    // 400, follows.
    EXPECT_EQ(view->customCount(), 400);
    EXPECT_EQ(view->countField()->text(), "400");
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(query.callCount(), 4u);
    EXPECT_EQ(query.calls.back().first, 400);

    // A typed count is kept as typed and asked for within bounds.
    view->countField()->setText("25,000");
    emit view->countField()->editingFinished();
    // The typed text, separator included, parses to 25,000 and stays as typed, but effectiveCount
    // caps the request at 10,000.
    EXPECT_EQ(view->customCount(), 25000);
    EXPECT_EQ(view->countField()->text(), "25,000");
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(query.calls.back().first, 10000);
}

TEST_F(LargestFilesViewTest, OnlyTheNewestLoadStoresAndTheIndicatorFollowsIt)
{
    {
        std::lock_guard lock(query.mutex);
        // Both counts are held before the view exists, so its first load, for 100, blocks from the
        // start.
        query.held = {100, 10};
    }
    auto view = makeView();
    ASSERT_TRUE(waitUntil([&] { return query.callCount() == 1; }));
    view->setLimit(Limit::top10);
    // Switching to ten starts a second load while the first is still held.
    ASSERT_TRUE(waitUntil([&] { return query.callCount() == 2; }));

    // The older, larger answer arrives first and is dropped; the newer one still runs.
    query.release(100);
    // The wait times out because the load for ten is still held. The events deliver the stale
    // 100-file answer, which must leave files empty and the indicator on.
    QThreadPool::globalInstance()->waitForDone(200);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(view->files().empty());
    EXPECT_TRUE(view->isLoading());

    query.release(10);
    ASSERT_TRUE(settle(*view));
    EXPECT_EQ(view->files().size(), 10u);
}

TEST_F(LargestFilesViewTest, ExportWritesExactlyTheRowsShown)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    TempDir out;
    const std::string saved = out.file("largest.csv");
    saveAt(*view, saved);

    // The file is read right after the click, so the export must finish within it.
    view->findChild<QToolButton*>(QStringLiteral("exportButton"))->click();
    const auto rows = parseCSV(readFile(saved));
    // One header row plus one row per shown file, in the table's order.
    ASSERT_EQ(rows.size(), view->files().size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Name", "Size on disk (bytes)", "Size on disk", "Type", "Category",
                                                  "Modified", "Created", "Path"}));
    const FileTableModel& shown = *view->table()->tableModel();
    ASSERT_EQ(static_cast<std::size_t>(shown.rowCount()), rows.size() - 1);
    for (int row = 0; row < shown.rowCount(); ++row) {
        const FileItem& file = shown.fileAt(row);
        const auto& fields = rows[static_cast<std::size_t>(row) + 1];
        ASSERT_EQ(fields.size(), 8u);
        // A name that a spreadsheet would run is written with a leading apostrophe.
        EXPECT_EQ(fields[0], file.name.front() == '=' ? "'" + file.name : file.name);
        // The bytes column holds the exact allocated size; the formatted size, type and dates are
        // not compared here.
        EXPECT_EQ(fields[1], std::to_string(file.allocatedSize));
        EXPECT_EQ(fields[4], displayName(file.category));
        EXPECT_EQ(fields[7], pathOf(file));
    }
    // After saving, the view reveals the saved file and raises no alert.
    EXPECT_EQ(desktop->revealed.back(), std::vector<std::string>{saved});
    EXPECT_FALSE(model->alert().has_value());
}

// Where nothing can show the saved file (no file manager, no opener), the export still ends
// without a warning: the user asked to save it, not to see it.
TEST_F(LargestFilesViewTest, ASavedExportEndsQuietlyWhereNothingCanShowIt)
{
    // The session bus address points at a path that does not exist, so no file manager can be
    // reached over it.
    ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kestrel-test-bus");
    std::vector<std::string> told;
    // These services record each report that nothing could show a path, and claim the opener
    // failed for every URL.
    model->setDesktopServices(makeDesktopServices([&](const std::string& path) { told.push_back(path); },
                                                  [](const QUrl&) { return false; }));
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    TempDir out;
    const std::string saved = out.file("largest.csv");
    saveAt(*view, saved);

    view->exportCSV();
    EXPECT_EQ(parseCSV(readFile(saved)).size(), view->files().size() + 1);
    // The export's own reveal fails quietly: no report and no alert.
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(model->alert().has_value());
    // A show the user asks for still says that nothing could show it.
    FinderActions::reveal({saved}, model->desktop());
    // An explicit reveal does report the failure, naming the saved file's folder.
    EXPECT_EQ(told, std::vector<std::string>{out.path()});
}

TEST_F(LargestFilesViewTest, AFailedExportExplainsWhy)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    TempDir out;
    // The parent folder is never created, so the write fails with the system's error text.
    const std::string missing = out.path() + "/missing/largest.csv";
    saveAt(*view, missing);

    view->exportCSV();
    ASSERT_TRUE(model->alert().has_value());
    EXPECT_EQ(model->alert()->title, "The list couldn't be exported");
    EXPECT_EQ(model->alert()->message, "\"" + missing + "\" couldn't be written: No such file or directory.");
    // The failure beeps once and reveals nothing.
    EXPECT_EQ(desktop->beeps, 1);
    EXPECT_TRUE(desktop->revealed.empty());
}

TEST_F(LargestFilesViewTest, ChartAndInspectorFollowTheSelection)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    // The chart starts hidden and, once shown, has one bar for each of the first ten files.
    EXPECT_TRUE(view->chartPane()->isHidden());
    view->setShowChart(true);
    ASSERT_FALSE(view->chartPane()->isHidden());
    ASSERT_EQ(view->chart()->items().size(), 10u);
    QCoreApplication::processEvents();

    // A click on the third bar selects that file alone and opens the inspector on it.
    SizeBarChart* chart = view->chart();
    const QRectF plot = chart->plotArea();
    // Ten bars split the plot height evenly; the third spans 2/10 to 3/10 of it, so 2.5/10 below
    // the top hits its middle.
    const QPointF third(plot.center().x(), plot.top() + 2.5 * plot.height() / 10);
    // Only a release is sent, so the chart acts on the release alone.
    QMouseEvent release(QEvent::MouseButtonRelease, third, chart->mapToGlobal(third), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(chart, &release);
    const FileItem& chosen = view->files()[2];
    EXPECT_EQ(view->selection(), std::set<std::int64_t>{chosen.id});
    EXPECT_TRUE(view->showsInspector());
    EXPECT_FALSE(view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->isHidden());
    ASSERT_TRUE(view->detailView());
    EXPECT_EQ(view->detailView()->file(), chosen);
    ASSERT_TRUE(waitUntil([&] { return view->detailView()->details().has_value(); }));
    saveScreenshot(*view, "LargestFilesViewChartAndDetails");

    // Removal from the inspector goes through the model's request.
    view->detailView()->trashButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model->trashRequest().has_value(); }));
    // The request carries the full path of the file the inspector shows.
    EXPECT_EQ(model->trashRequest()->candidates.front().path, pathOf(chosen));

    // Two files: the inspector stays, with nothing to show; none: it still stays.
    view->setSelection({view->files()[0].id, view->files()[1].id});
    EXPECT_TRUE(view->showsInspector());
    // With several files selected, detailView is null while the inspector stays open.
    EXPECT_EQ(view->detailView(), nullptr);
    view->setSelection({});
    EXPECT_TRUE(view->showsInspector());

    // A new file in the inspector starts without the previous file's facts.
    view->setSelection({view->files()[4].id});
    ASSERT_TRUE(view->detailView());
    EXPECT_EQ(view->detailView()->file(), view->files()[4]);
}

TEST_F(LargestFilesViewTest, OneClickOnDetailsShowsThePanelAndOneHidesIt)
{
    // The detail area of windows 1000 and 1400 pixels wide.
    for (const int width : {800, 1200}) {
        SCOPED_TRACE(width);
        auto view = makeView();
        view->resize(width, 620);
        QCoreApplication::processEvents();
        ASSERT_TRUE(settle(*view));
        QToolButton* details = nullptr;
        for (QToolButton* button : view->findChildren<QToolButton*>())
            if (button->text() == "Details")
                details = button;
        ASSERT_NE(details, nullptr);
        // The panel counts as shown only when it is visible inside the view and at least 260
        // pixels wide, so a panel squeezed narrower fails.
        const auto panelShown = [&] {
            QCoreApplication::processEvents();
            return view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->isVisibleTo(view.get()) && view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->width() >= 260;
        };
        // A real mouse click, followed by event processing so the view's response lands before the
        // checks.
        const auto click = [&](QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::mouseClick(target, Qt::LeftButton, modifiers, at);
            QCoreApplication::processEvents();
        };

        // Before any selection.
        click(details, details->rect().center());
        EXPECT_TRUE(panelShown());
        EXPECT_TRUE(details->isChecked());
        click(details, details->rect().center());
        EXPECT_FALSE(view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->isVisibleTo(view.get()));
        EXPECT_FALSE(details->isChecked());

        // Selecting one row opens the panel on it; each click then turns it off or on.
        QTableView* table = view->table()->view();
        // A click on row 1's size cell selects that single file.
        click(table->viewport(), table->visualRect(table->model()->index(1, FileTableModel::size)).center());
        ASSERT_EQ(view->selection().size(), 1u);
        EXPECT_TRUE(panelShown());
        EXPECT_TRUE(details->isChecked());
        for (int round = 0; round < 3; ++round) {
            click(details, details->rect().center());
            EXPECT_FALSE(view->findChild<QStackedWidget*>(QStringLiteral("inspector"))->isVisibleTo(view.get())) << round;
            // Hiding by the button keeps the button's checked state and showsInspector in
            // agreement.
            EXPECT_EQ(details->isChecked(), view->showsInspector());
            click(details, details->rect().center());
            EXPECT_TRUE(panelShown()) << round;
            EXPECT_TRUE(details->isChecked());
            ASSERT_NE(view->detailView(), nullptr);
        }
        // Another row while it is hidden opens it again; Ctrl+click leaves it as it is.
        click(details, details->rect().center());
        click(table->viewport(), table->visualRect(table->model()->index(2, FileTableModel::size)).center());
        EXPECT_TRUE(panelShown());
        // Ctrl+click on the already selected row deselects it; the panel stays open with no detail
        // view.
        click(table->viewport(), table->visualRect(table->model()->index(2, FileTableModel::size)).center(),
              Qt::ControlModifier);
        EXPECT_TRUE(view->selection().empty());
        EXPECT_TRUE(panelShown());
        EXPECT_EQ(view->detailView(), nullptr);
    }
}

TEST_F(LargestFilesViewTest, ReloadsWhenTheDataChanges)
{
    auto view = makeView();
    ASSERT_TRUE(settle(*view));
    const std::size_t before = query.callCount();
    // At 2 MB the new file outgrows holiday.mkv's 900 KB, so after the rescan it heads the list.
    home.write("disk/Movies/new.mkv", std::string(2'000'000, 'n'));
    ScannedTree::scanInto(*model->database(), {home.path() + "/disk"});
    bool changed = false;
    model->scan().dataChanged([&] { changed = true; });
    ASSERT_TRUE(waitUntil([&] { return changed; }));
    ASSERT_TRUE(settle(*view));
    // One dataChanged brings exactly one reload.
    EXPECT_EQ(query.callCount(), before + 1);
    EXPECT_EQ(view->files().front().name, "new.mkv");
}

namespace {

TEST(LargestFilesViewHardLinks, TheNamesOfOneFileCountItsStorageOnceAndAreMarked)
{
    RecordingModel support;
    // One file of 300 KB under 13 names, beside a plain file of the same size.
    const std::string first = support.home.write("disk/links/shared.bin", std::string(300'000, 's'));
    for (int name = 2; name <= 13; ++name)
        std::filesystem::create_hard_link(first, support.home.path() + "/disk/links/shared-" + std::to_string(name) + ".bin");
    support.home.write("disk/plain.bin", std::string(300'000, 'p'));
    ScannedTree::scanInto(*support.model->database(), {support.home.path() + "/disk"});
    bool changed = false;
    support.model->scan().dataChanged([&] { changed = true; });
    ASSERT_TRUE(waitUntil([&] { return changed; }));

    LargestFilesView view(*support.model);
    // All 14 entries are listed, each carrying the full allocated size.
    ASSERT_TRUE(waitUntil([&] { return !view.isLoading() && view.files().size() == 14; }));
    const std::int64_t one = view.files().front().allocatedSize;
    // countedBytes counts the shared storage once: one size for the 13 linked names plus one for
    // plain.bin.
    EXPECT_EQ(LargestFilesView::countedBytes(view.files()), 2 * one);
    EXPECT_EQ(view.summaryLabel()->text(), "14 files \u00b7 " + QString::fromStdString(ByteFormatter::string(2 * one)));

    FileTableModel& rows = *view.table()->tableModel();
    int marked = 0;
    // Every linked name, and no other row, carries hardLinkRole and a tooltip containing the
    // hard-link note.
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex name = rows.index(row, FileTableModel::name);
        const bool linked = rows.fileAt(row).name != "plain.bin";
        EXPECT_EQ(name.data(FileTableModel::hardLinkRole).toBool(), linked) << rows.fileAt(row).name;
        EXPECT_EQ(name.data(Qt::ToolTipRole).toString().contains(FileTableModel::hardLinkNote()), linked);
        marked += linked ? 1 : 0;
    }
    EXPECT_EQ(marked, 13);

    // Two different linked files of one size still count twice.
    std::vector<FileItem> two{view.files()[0], view.files()[0]};
    // A second entry with another id and modification time stands for a distinct file, so its
    // bytes count again.
    two[1].id = 99;
    two[1].modified = two[0].modified.value_or(0) + 1;
    EXPECT_EQ(LargestFilesView::countedBytes(two), 2 * one);
}

} // namespace
