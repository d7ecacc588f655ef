#include "core/model/row_diff.h"

#include <algorithm>
#include <unordered_map>

namespace pw {

namespace {

// Which entries of `values` (distinct) form a longest increasing subsequence: those rows keep their place.
std::vector<bool> longestIncreasing(const std::vector<std::size_t>& values)
{
    std::vector<std::size_t> tails; // per length, the index of the smallest last value
    std::vector<std::size_t> previous(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
            [&](std::size_t index, std::size_t value) { return values[index] < value; });
        previous[i] = at == tails.begin() ? values.size() : *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(values.size(), false);
    for (std::size_t i = tails.empty() ? values.size() : tails.back(); i < values.size(); i = previous[i])
        kept[i] = true;
    return kept;
}

// Runs of consecutive indices.
std::vector<RowDiff::Range> runs(const std::vector<std::size_t>& indices)
{
    std::vector<RowDiff::Range> ranges;
    for (const std::size_t index : indices) {
        if (!ranges.empty() && ranges.back().first + ranges.back().count == index)
            ++ranges.back().count;
        else
            ranges.push_back({ index, 1 });
    }
    return ranges;
}

} // namespace

bool RowDiff::empty() const
{
    return removals.empty() && moves.empty() && !reordered && insertions.empty() && changed.empty();
}

RowDiff rowDiff(const std::vector<std::string_view>& before, const std::vector<std::string_view>& after,
    const std::function<bool(std::size_t before, std::size_t after)>& same, std::size_t moveLimit)
{
    RowDiff diff;
    // Most changes touch few rows: the rows before and after them keep their places and are only compared.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head
        && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    for (std::size_t i = 0; i < head; ++i) {
        if (!same(i, i))
            diff.changed.push_back(i);
    }
    for (std::size_t k = 1; k <= tail; ++k) {
        if (!same(before.size() - k, after.size() - k))
            diff.changed.push_back(after.size() - k);
    }
    const std::size_t beforeEnd = before.size() - tail;
    const std::size_t afterEnd = after.size() - tail;

    std::unordered_map<std::string_view, std::size_t> afterAt;
    afterAt.reserve(afterEnd - head);
    for (std::size_t i = head; i < afterEnd; ++i)
        afterAt.emplace(after[i], i);

    std::vector<std::size_t> removed;
    std::vector<std::size_t> kept; // per kept row of the middle in the old order, its index in the new sequence
    std::vector<bool> isKept(after.size(), false);
    for (std::size_t i = head; i < beforeEnd; ++i) {
        const auto found = afterAt.find(before[i]);
        if (found == afterAt.end()) {
            removed.push_back(i);
            continue;
        }
        kept.push_back(found->second);
        isKept[found->second] = true;
        if (!same(i, found->second))
            diff.changed.push_back(found->second);
    }
    std::sort(diff.changed.begin(), diff.changed.end());
    diff.removals = runs(removed);
    std::reverse(diff.removals.begin(), diff.removals.end());

    const std::vector<bool> staying = longestIncreasing(kept);
    const auto moving = static_cast<std::size_t>(std::count(staying.begin(), staying.end(), false));
    if (moving > moveLimit) {
        diff.reordered = true;
    } else if (moving > 0) {
        // Each moving row, in the new order, goes right after the kept row that precedes it there: that one is
        // in place already, staying or moved before.
        std::vector<std::size_t> current = kept;
        std::vector<std::size_t> toMove;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!staying[i])
                toMove.push_back(kept[i]);
        }
        std::sort(toMove.begin(), toMove.end());
        for (const std::size_t row : toMove) {
            const auto from
                = static_cast<std::size_t>(std::find(current.begin(), current.end(), row) - current.begin());
            current.erase(current.begin() + static_cast<std::ptrdiff_t>(from));
            std::size_t to = 0;
            for (std::size_t p = row; p-- > head;) {
                if (isKept[p]) {
                    to = static_cast<std::size_t>(std::find(current.begin(), current.end(), p) - current.begin()) + 1;
                    break;
                }
            }
            current.insert(current.begin() + static_cast<std::ptrdiff_t>(to), row);
            diff.moves.push_back({ head + from, head + to });
        }
    }

    std::vector<std::size_t> added;
    for (std::size_t i = head; i < afterEnd; ++i) {
        if (!isKept[i])
            added.push_back(i);
    }
    diff.insertions = runs(added);
    return diff;
}

} // namespace pw
