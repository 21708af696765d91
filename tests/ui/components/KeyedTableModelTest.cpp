/*
 * Tests a table model that holds one row per key and, when given a new list, moves, removes and
 * inserts rows instead of resetting. The first test checks planKeyedRows against fixed cases and
 * 500 random key lists. `applied` replays each plan the way the model is expected to: removals
 * first, then a permutation of what is left, then insertions taken from the new list. The other
 * tests drive ItemModel, a two-column model keyed by Item::id, under QAbstractItemModelTester.
 * They check that selection, the current index and persistent indexes follow their items, that
 * only changed rows emit dataChanged, and that a repeated key appears once.
 */
#include "ui/components/KeyedTableModel.h"

#include "ui/support/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Applies a plan to the old keys the way the model does, to check it reaches `next`.
std::vector<int> applied(std::vector<int> rows, const KeyedRowPlan& plan, const std::vector<int>& next)
{
    // Each removal is an inclusive [first, last] run of old row numbers. Erasing them in listed
    // order is only right because runs come highest first, so one erase never shifts the rows of
    // the next: old {1,2,3,4,5} with runs {4,4},{1,2} becomes {1,2,3,4}, then {1,4}.
    for (const auto& [first, last] : plan.removals)
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
    // An empty reorder means the survivors keep their order. Otherwise reorder[i] is the new
    // position of surviving row i, so it must be a permutation of 0..size-1: {2,1,0} on {1,2,3}
    // sends 1 to position 2 and 3 to position 0, giving {3,2,1}.
    if (!plan.reorder.empty()) {
        std::vector<int> reordered(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            reordered[static_cast<std::size_t>(plan.reorder[i])] = rows[i];
        rows = reordered;
    }
    // Insertion runs are positions in the final list, in ascending order, so inserting next[i] at
    // i lands it after every earlier row is in place. For old {1,2,3} and next {0,1,9,2,3,7}, runs
    // {0,0},{2,2},{5,5} give {0,1,2,3}, then {0,1,9,2,3}, then {0,1,9,2,3,7}.
    for (const auto& [first, last] : plan.insertions)
        for (int i = first; i <= last; ++i)
            rows.insert(rows.begin() + i, next[static_cast<std::size_t>(i)]);
    return rows;
}

struct Item {
    int id = 0;
    std::string text;
    friend bool operator==(const Item&, const Item&) = default;
};

// Keyed by id, so two items with one id count as the same row whatever their text. set() hands the
// whole new list to replaceRows, which works out the changes.
class ItemModel : public KeyedTableModel<Item, int> {
public:
    ItemModel() : KeyedTableModel([](const Item& item) { return item.id; }) {}
    void set(std::vector<Item> items) { replaceRows(std::move(items)); }
    // A flat table: only the invalid root has children, and each row has two columns, id and then
    // text.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        const Item& item = rowAt(index.row());
        return index.column() == 0 ? QVariant(item.id) : QVariant(QString::fromStdString(item.text));
    }
};

// All items get the same text, so contents differ only where a test edits them afterwards.
std::vector<Item> items(std::initializer_list<int> ids, const std::string& text = "a")
{
    std::vector<Item> result;
    for (int id : ids)
        result.push_back({.id = id, .text = text});
    return result;
}

std::vector<int> idsOf(const ItemModel& model)
{
    std::vector<int> ids;
    for (const Item& item : model.rows())
        ids.push_back(item.id);
    return ids;
}

} // namespace

TEST(KeyedRowPlan, TurnsTheOldKeysIntoTheNewOnes)
{
    struct Case {
        std::vector<int> old, next;
        KeyedRowPlan plan;
    };
    // Trace of the last case: removing rows 1..2 (keys 2 and 3) leaves {1,4}, reorder {1,0} swaps
    // them to {4,1}, and inserting next[1] = 5 at 1 gives {4,5,1}.
    const std::vector<Case> cases = {
        {.old = {}, .next = {}, .plan = {}},
        {.old = {1, 2, 3}, .next = {1, 2, 3}, .plan = {}},
        {.old = {}, .next = {1, 2}, .plan = {.removals = {}, .reorder = {}, .insertions = {{0, 1}}}},
        {.old = {1, 2}, .next = {}, .plan = {.removals = {{0, 1}}, .reorder = {}, .insertions = {}}},
        // Removal runs come highest first so earlier rows keep their places.
        {.old = {1, 2, 3, 4, 5},
         .next = {1, 4},
         .plan = {.removals = {{4, 4}, {1, 2}}, .reorder = {}, .insertions = {}}},
        {.old = {1, 2, 3},
         .next = {0, 1, 9, 2, 3, 7},
         .plan = {.removals = {}, .reorder = {}, .insertions = {{0, 0}, {2, 2}, {5, 5}}}},
        // A sort turned round: one layout change, nothing removed or inserted.
        {.old = {1, 2, 3}, .next = {3, 2, 1}, .plan = {.removals = {}, .reorder = {2, 1, 0}, .insertions = {}}},
        {.old = {1, 2, 3, 4},
         .next = {4, 5, 1},
         .plan = {.removals = {{1, 2}}, .reorder = {1, 0}, .insertions = {{1, 1}}}},
    };
    for (const Case& c : cases) {
        const KeyedRowPlan plan = planKeyedRows(c.old, c.next);
        EXPECT_EQ(plan, c.plan);
        EXPECT_EQ(applied(c.old, plan, c.next), c.next);
    }

    // The fixed seed keeps these rounds repeatable. Each key 0..29 lands in old, next, both or
    // neither with equal odds, and both lists are shuffled, so plans mix all three kinds of
    // change. Only the replay result is checked here, not the exact plan.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        std::vector<int> old, next;
        for (int key = 0; key < 30; ++key) {
            if (random() % 2) old.push_back(key);
            if (random() % 2) next.push_back(key);
        }
        std::shuffle(old.begin(), old.end(), random);
        std::shuffle(next.begin(), next.end(), random);
        ASSERT_EQ(applied(old, planKeyedRows(old, next), next), next);
    }
}

TEST(KeyedTableModel, KeptRowsKeepTheirSelectionAndCurrentRowThroughEveryChange)
{
    ensureApplication();
    ItemModel model;
    // Fatal mode stops the test at the first inconsistent signal or index the model produces
    // during the changes below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel selection(&model);

    model.set(items({1, 2, 3, 4, 5}));
    // Key 2 (row 1) becomes current and selected, and key 4 (row 3) is added to the selection.
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selection.select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QPersistentModelIndex textOfFour = model.index(3, 1);

    // Resets are counted from here on, and none may occur, since a reset would drop the selection
    // and the persistent index.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Re-sorted, one row gone, one new: the same items stay selected.
    model.set(items({6, 5, 4, 2, 1}));
    EXPECT_EQ(idsOf(model), (std::vector<int>{6, 5, 4, 2, 1}));
    EXPECT_EQ(selection.currentIndex().row(), model.rowOfKey(2));
    EXPECT_TRUE(selection.isRowSelected(model.rowOfKey(2), {}));
    EXPECT_TRUE(selection.isRowSelected(model.rowOfKey(4), {}));
    EXPECT_EQ(selection.selectedRows().size(), 2);
    EXPECT_EQ(textOfFour.row(), model.rowOfKey(4));
    EXPECT_EQ(textOfFour.column(), 1);

    // The current row's item leaves: nothing else becomes selected.
    model.set(items({6, 5, 4, 1}));
    EXPECT_EQ(selection.selectedRows().size(), 1);
    EXPECT_TRUE(selection.isRowSelected(model.rowOfKey(4), {}));
    EXPECT_EQ(resets.count(), 0);
    // rowOfKey answers -1 for a key that is not in the model.
    EXPECT_EQ(model.rowOfKey(2), -1);
}

TEST(KeyedTableModel, RedrawsOnlyRowsWhoseContentsChanged)
{
    ensureApplication();
    ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set(items({1, 2, 3, 4}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // The same list again: neither contents nor order differ, so neither signal may fire.
    model.set(items({1, 2, 3, 4}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(layouts.count(), 0);

    std::vector<Item> next = items({1, 2, 3, 4});
    next[1].text = "b";
    next[2].text = "b";
    model.set(next);
    // Rows 1 and 2 changed and are adjacent, so they arrive as one dataChanged from (row 1, column
    // 0) to (row 2, column 1), covering both columns.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model.index(1, 0));
    EXPECT_EQ(changed[0][1].value<QModelIndex>(), model.index(2, 1));
    EXPECT_EQ(model.rowAt(2).text, "b");
}

TEST(KeyedTableModel, ShowsARepeatedKeyOnceAndSurvivesRandomChanges)
{
    ensureApplication();
    ItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Key 1 appears twice; the model keeps the first occurrence, so the rows are {1, 2} and row 0
    // shows "a", not "c".
    model.set({{.id = 1, .text = "a"}, {.id = 2, .text = "b"}, {.id = 1, .text = "c"}});
    EXPECT_EQ(idsOf(model), (std::vector<int>{1, 2}));
    EXPECT_EQ(model.rowAt(0).text, "a");

    // Persistent indexes of kept rows always point at the same item.
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<QPersistentModelIndex> held;
        std::vector<int> heldIDs;
        // An index is held on every third row, in column 0 or 1 at random, along with the id of
        // the item it points at.
        for (int row = 0; row < model.rowCount(); row += 3) {
            held.emplace_back(model.index(row, static_cast<int>(random() % 2)));
            heldIDs.push_back(model.rowAt(row).id);
        }
        std::vector<Item> next;
        // About two of every three ids 0..24 are kept each round, each with text 'a', 'b' or 'c',
        // so an id often changes text between rounds. Ids here are unique, so the row count must
        // equal next.size().
        for (int id = 0; id < 25; ++id)
            if (random() % 3)
                next.push_back({.id = id, .text = std::string(1, static_cast<char>('a' + random() % 3))});
        std::shuffle(next.begin(), next.end(), random);
        model.set(next);
        ASSERT_EQ(model.rowCount(), static_cast<int>(next.size()));
        for (std::size_t i = 0; i < held.size(); ++i) {
            const int row = model.rowOfKey(heldIDs[i]);
            // A held index whose item left must have turned invalid; otherwise it must now sit on
            // that item's new row.
            if (row < 0)
                ASSERT_FALSE(held[i].isValid());
            else
                ASSERT_EQ(held[i].row(), row);
        }
        for (std::size_t i = 0; i < next.size(); ++i)
            ASSERT_EQ(model.rowAt(static_cast<int>(i)), next[i]);
    }
}
