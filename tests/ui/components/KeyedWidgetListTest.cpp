/*
 * Tests KeyedWidgetList, which keeps one row of widgets per key in a layout, after a number of
 * leading layout items it leaves alone. replace() takes the new keys and a factory. The first test
 * checks that the factory runs only for new keys, that kept keys keep their widgets in the new
 * order, and that rows whose keys left are hidden at once and deleted later. A row type of several
 * widgets needs a function listing them; the second test shows that a row that is a single widget
 * pointer needs none.
 */
#include "ui/components/KeyedWidgetList.h"

#include "ui/support/UiTestSupport.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A row of two widgets, as a finding and the divider above it.
struct Pair {
    QLabel* divider = nullptr;
    QLabel* text = nullptr;
};

TEST(KeyedWidgetList, KeptKeysKeepTheirWidgetsInTheNewOrderAfterTheFixedOnes)
{
    ensureApplication();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* heading = new QLabel(QStringLiteral("heading"));
    column->addWidget(heading);
    // The 1 keeps the layout's first item, the heading, fixed. The lambda lists a row's widgets in
    // layout order, divider above text.
    KeyedWidgetList<Pair, std::string> list(column, 1, [](const Pair& row) {
        return std::vector<QWidget*>{row.divider, row.text};
    });
    // Counts factory calls per key; at the end each key must have been made once, even a and c,
    // which stay through several steps.
    std::map<std::string, int> made;
    const auto make = [&](const std::string& key) {
        ++made[key];
        return Pair{.divider = new QLabel(QStringLiteral("-")), .text = new QLabel(QString::fromStdString(key))};
    };
    // Every layout item here is a QLabel, so the cast always finds one.
    const auto shown = [&] {
        std::vector<std::string> texts;
        for (int i = 0; i < column->count(); ++i)
            texts.push_back(qobject_cast<QLabel*>(column->itemAt(i)->widget())->text().toStdString());
        return texts;
    };
    page.show();

    const struct {
        std::vector<std::string> keys;
        std::vector<std::string> layout;
    } steps[] = {
        {.keys = {"a", "b", "c"}, .layout = {"heading", "-", "a", "-", "b", "-", "c"}},
        {.keys = {"c", "a"}, .layout = {"heading", "-", "c", "-", "a"}},           // b goes, the others swap
        {.keys = {"d", "c", "e", "a"}, .layout = {"heading", "-", "d", "-", "c", "-", "e", "-", "a"}},
        {.keys = {}, .layout = {"heading"}},
    };
    QPointer<QLabel> a;
    QPointer<QLabel> b;
    for (const auto& step : steps) {
        list.replace(step.keys, make);
        EXPECT_EQ(shown(), step.layout);
        EXPECT_EQ(list.keys(), step.keys);
        ASSERT_EQ(list.rows().size(), step.keys.size());
        for (std::size_t i = 0; i < step.keys.size(); ++i) {
            EXPECT_EQ(list.rows()[i].text->text().toStdString(), step.keys[i]);
            // The row of a kept key is the same widget, however it moves.
            QPointer<QLabel>& first = step.keys[i] == "a" ? a : b;
            if (step.keys[i] == "a" || step.keys[i] == "b") {
                if (!first)
                    first = list.rows()[i].text;
                EXPECT_EQ(list.rows()[i].text, first.data());
            }
        }
    }
    for (const auto& [key, count] : made)
        EXPECT_EQ(count, 1) << key;
    // A row that went is hidden at once and deleted once the event that led here is over.
    ASSERT_FALSE(b.isNull());
    EXPECT_FALSE(b->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(a.isNull());
}

TEST(KeyedWidgetList, RowsOfOneWidgetNeedNoListOfTheirWidgets)
{
    ensureApplication();
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // No widget-list function: each row is one QLabel*, and the layout has no fixed items.
    KeyedWidgetList<QLabel*, int> list(column);
    const auto make = [](int key) { return new QLabel(QString::number(key)); };
    list.replace({1, 2}, make);
    QLabel* two = list.rows()[1];
    // From {1,2} to {2,3}: 1 leaves, 2 keeps its label and moves to the top, and 3 is made. The
    // count is 2 because the label for 1 is already out of the layout before it is deleted.
    list.replace({2, 3}, make);
    EXPECT_EQ(list.rows()[0], two);
    EXPECT_EQ(column->indexOf(two), 0);
    EXPECT_EQ(column->count(), 2);
}

} // namespace
