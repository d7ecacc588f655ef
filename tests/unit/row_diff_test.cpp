/*
 * Tests rowDiff, which turns an old and a new sequence of row ids into the steps a list view
 * applies: removals, moves or a full reorder, insertions and changed rows. apply() performs those
 * steps in that order on the old rows, and the tests take a result equal to the new rows as a
 * correct diff. A seeded random test checks this over thousands of sequence pairs and two move
 * limits. A table test checks that the fewest moves are chosen and that a plain removal is
 * reported alone.
 */
#include "core/model/row_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

using namespace pw;

namespace {

// id names a row across both sequences; content is what the change check compares.
struct Row {
    std::string id;
    int content = 0;
    bool operator==(const Row&) const = default;
};

// The views point into rows, which must outlive the returned vector.
std::vector<std::string_view> ids(const std::vector<Row>& rows)
{
    std::vector<std::string_view> out;
    for (const Row& row : rows)
        out.push_back(row.id);
    return out;
}

// A row kept under the same id is unchanged only if its content is equal; the callback gets the
// row's index in before and in after.
RowDiff diffOf(const std::vector<Row>& before, const std::vector<Row>& after, std::size_t moveLimit = 32)
{
    return rowDiff(
        ids(before), ids(after), [&](std::size_t b, std::size_t a) { return before[b].content == after[a].content; },
        moveLimit);
}

// The steps as a view applies them: the old rows become the new ones.
std::vector<Row> apply(std::vector<Row> rows, const RowDiff& diff, const std::vector<Row>& after)
{
    // Removals index the current rows, each range applied after the earlier ones have already
    // shortened the list.
    for (const auto& range : diff.removals) {
        EXPECT_LE(range.first + range.count, rows.size());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(range.first),
            rows.begin() + static_cast<std::ptrdiff_t>(range.first + range.count));
    }
    // With reordered set, the surviving rows are put into the new order by id instead of through
    // moves.
    if (diff.reordered) {
        std::map<std::string, Row> byId;
        for (const Row& row : rows)
            byId[row.id] = row;
        rows.clear();
        for (const Row& row : after) {
            if (byId.contains(row.id))
                rows.push_back(byId[row.id]);
        }
    }
    // Each move takes the row out at from and puts it back at to, both indexes into the rows as
    // they stand at that move.
    for (const auto& move : diff.moves) {
        EXPECT_LT(move.from, rows.size());
        EXPECT_LT(move.to, rows.size());
        const Row row = rows[move.from];
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(move.from));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(move.to), row);
    }
    // Insertion indexes refer to the new rows: the rows inserted at first are copied from after at
    // the same positions.
    for (const auto& range : diff.insertions) {
        EXPECT_LE(range.first, rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(range.first),
            after.begin() + static_cast<std::ptrdiff_t>(range.first),
            after.begin() + static_cast<std::ptrdiff_t>(range.first + range.count));
    }
    // Changed indexes also refer to the new rows and must name a row with the same id there.
    for (const std::size_t index : diff.changed) {
        EXPECT_LT(index, rows.size());
        EXPECT_EQ(rows[index].id, after[index].id);
        rows[index] = after[index];
    }
    return rows;
}

// One row per letter, e.g. "abc" gives rows a, b and c, all with the same content.
std::vector<Row> rowsOf(const std::string& letters, int content = 0)
{
    std::vector<Row> rows;
    for (const char letter : letters)
        rows.push_back({ std::string(1, letter), content });
    return rows;
}

} // namespace

// Random old and new sequences, from unrelated ones to ones a few edits apart: applying the steps to the old rows
// gives the new rows, and a row whose content is the same is not reported changed.
TEST(RowDiff, ApplyingTheStepsToTheOldRowsGivesTheNewRows)
{
    // A fixed seed makes every run produce the same rounds.
    std::mt19937 random(28);
    for (int round = 0; round < 3000; ++round) {
        const int pool = 1 + static_cast<int>(random() % 40);
        std::vector<Row> before;
        for (int i = 0; i < pool; ++i) {
            // About two thirds of the pool become rows, so the ids have gaps.
            if (random() % 3 != 0)
                before.push_back({ "r" + std::to_string(i), static_cast<int>(random() % 3) });
        }
        std::shuffle(before.begin(), before.end(), random);
        std::vector<Row> after = before;
        const int edits = static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            // Kind 0 removes a row, 1 inserts a new id, 2 moves a row, and anything else bumps one
            // row's content.
            const auto kind = random() % 4;
            if (kind == 0 && !after.empty()) {
                after.erase(after.begin() + static_cast<std::ptrdiff_t>(random() % after.size()));
            } else if (kind == 1) {
                const std::string id = "n" + std::to_string(round) + "_" + std::to_string(e);
                after.insert(after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1)), { id, 0 });
            } else if (kind == 2 && !after.empty()) {
                const auto from = random() % after.size();
                const Row row = after[from];
                after.erase(after.begin() + static_cast<std::ptrdiff_t>(from));
                after.insert(after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1)), row);
            } else if (!after.empty()) {
                after[random() % after.size()].content += 1;
            }
        }
        // Every fifth round is also shuffled outright, unrelated to the edits.
        if (round % 5 == 0)
            std::shuffle(after.begin(), after.end(), random);
        // Even rounds allow many moves and odd ones only two, so a larger rearrangement has to
        // come through reordered, which apply() follows.
        const std::size_t limit = round % 2 == 0 ? 1000 : 2;
        const RowDiff diff = diffOf(before, after, limit);
        ASSERT_EQ(apply(before, diff, after), after) << "round " << round;
        EXPECT_LE(diff.moves.size(), limit);
        std::map<std::string, int> old;
        for (const Row& row : before)
            old[row.id] = row.content;
        // old.at throws for an inserted id, so changed may list only rows that existed before, and
        // each of them must really differ in content.
        for (const std::size_t index : diff.changed)
            EXPECT_NE(old.at(after[index].id), after[index].content);
        // With less_equal, is_sorted holds only when each index is greater than the one before it,
        // so a duplicate such as {2, 2} also fails.
        EXPECT_TRUE(std::is_sorted(diff.changed.begin(), diff.changed.end(), std::less_equal<>()))
            << "each changed row once, top to bottom";
        // A diff is empty exactly when both ids and contents match.
        EXPECT_EQ(diff.empty(), before == after);
    }
}

TEST(RowDiff, ReportsAsFewMovesAsKeepTheMostRowsInPlace)
{
    const struct {
        const char* before;
        const char* after;
        std::vector<RowDiff::Move> moves;
    } cases[] = {
        { "abcd", "bcda", { { 0, 3 } } }, // the first row to the end, not three rows up
        { "abcd", "dabc", { { 3, 0 } } },
        { "abcde", "adbce", { { 3, 1 } } },
        { "abcd", "abcd", {} },
    };
    for (const auto& c : cases) {
        const RowDiff diff = diffOf(rowsOf(c.before), rowsOf(c.after));
        EXPECT_EQ(diff.moves, c.moves) << c.before << " → " << c.after;
        // A few moves are enough here, so reordered stays unset.
        EXPECT_FALSE(diff.reordered);
    }
    // Dropping b from abc is a single removal range at index 1 of length 1, with no moves or
    // insertions.
    const RowDiff checked = diffOf(rowsOf("abc"), rowsOf("ac"));
    EXPECT_EQ(checked.removals, (std::vector<RowDiff::Range> { { 1, 1 } }));
    EXPECT_TRUE(checked.moves.empty() && checked.insertions.empty());
}
