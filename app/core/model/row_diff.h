#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace pw {

// How one sequence of rows becomes another, in the steps an item view wants reported so that it keeps its
// selection and focus: rows that went, rows that moved, rows that came, and rows that stayed but show something
// else. Rows are told apart by id (unique within each sequence), never by address.
struct RowDiff {
    struct Range {
        std::size_t first = 0;
        std::size_t count = 0;
        bool operator==(const Range&) const = default;
    };
    struct Move {
        std::size_t from = 0; // the row's index before this move
        std::size_t to = 0; // and after it
        bool operator==(const Move&) const = default;
    };

    std::vector<Range> removals; // applied first, in order (the last rows first, so indices hold)
    std::vector<Move> moves; // then these, one row each, in order; as few as keep the most rows in place
    bool reordered = false; // instead of `moves`, too many to report one by one: the kept rows take the
                            // new order at once
    std::vector<Range> insertions; // then these, in order: rows of the new sequence at their index there
    std::vector<std::size_t> changed; // indices in the new sequence of kept rows whose content differs, ascending

    bool empty() const;
};

// `same(before, after)`: whether the kept row at index `before` of the old sequence shows the same as at index
// `after` of the new one. More than `moveLimit` moves are reported as `reordered`.
RowDiff rowDiff(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
    const std::function<bool(std::size_t before, std::size_t after)>& same, std::size_t moveLimit = 32);

} // namespace pw
