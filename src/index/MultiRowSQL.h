#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The texts of one INSERT for 1 to `maxRows` rows, for writing many rows a statement: its
// cursors stay where the last row went, so a row costs no descent from the roots of the table
// and its indexes, and the statement's own start and end are paid once. Each row has `perRow`
// parameters of its own, numbered after `shared` ones that every row may name (as ?1, ?2, ...).
class MultiRowSQL {
public:
    // `head` runs up to "VALUES"; `row(first)` writes one row's parenthesized values, its
    // own parameters from ?first on.
    template <class Row>
    MultiRowSQL(std::string_view head, std::size_t maxRows, std::size_t shared, std::size_t perRow, Row&& row)
        : shared_(shared), perRow_(perRow)
    {
        texts_.reserve(maxRows + 1);
        texts_.emplace_back();
        std::string text(head);
        for (std::size_t rows = 1; rows <= maxRows; ++rows) {
            text += rows > 1 ? ", " : " ";
            text += row(firstOf(rows - 1));
            texts_.push_back(text);
        }
    }

    std::size_t maxRows() const { return texts_.size() - 1; }
    // The statement for `rows` rows, 1 to maxRows().
    const std::string& text(std::size_t rows) const { return texts_.at(rows); }
    // The number of the first own parameter of row `row`, from 0.
    int firstOf(std::size_t row) const { return static_cast<int>(shared_ + 1 + row * perRow_); }

    // "?first, ?first+1, ..." for `count` parameters.
    static std::string parameterList(int first, std::size_t count);

private:
    std::size_t shared_;
    std::size_t perRow_;
    std::vector<std::string> texts_;
};
