/*
 * Tests two list-detail rules: how typed quantity text is read into a stored JSON number, and how
 * open items are renumbered when one is dragged. The quantity table pairs each input with its
 * expected result, or with none when parseQuantity refuses it. The order test builds four items,
 * splits them with itemOrder into open and done, then checks the (entry, position) pairs that
 * positionsAfterReorder returns.
 */
#include "core/model/item_order.h"
#include "core/model/quantity.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pw;

TEST(Quantity, ReadsWholeAndFractionalNumbersGreaterThanZero)
{
    struct Case {
        const char* typed;
        std::optional<Json> stored; // none: "Enter a positive number."
    };
    // Blank or space-only text stores null. A comma reads as a decimal point, so "1,000" is 1.0
    // and not a thousand. Hex, exponents and a leading plus are read. Zero in any form, negatives,
    // values beyond a double, text and inner spaces are refused.
    const Case cases[] = {
        {"", Json(nullptr)},        {"   ", Json(nullptr)},    {"2", Json(2)},           {" 2 ", Json(2)},
        {"1,5", Json(1.5)},         {"2.0", Json(2.0)},        {"1,000", Json(1.0)},     {"0x1F", Json(31)},
        {".5", Json(0.5)},          {"5.", Json(5.0)},         {"1e2", Json(100.0)},     {"+3", Json(3)},
        {"0", std::nullopt},        {"-2", std::nullopt},      {"0.0", std::nullopt},    {"zwei", std::nullopt},
        {"1.000,5", std::nullopt},  {"Infinity", std::nullopt}, {"1e400", std::nullopt}, {"0x0", std::nullopt},
        {"-0x5", std::nullopt},     {".", std::nullopt},       {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Json> read = parseQuantity(QString::fromUtf8(c.typed));
        ASSERT_EQ(read.has_value(), c.stored.has_value()) << c.typed;
        if (read) {
            EXPECT_EQ(*read, *c.stored) << c.typed;
            // Equality alone would let 2 stand for 2.0, because JSON integers and floats compare
            // by value, so the type is checked as well.
            EXPECT_EQ(read->type(), c.stored->type()) << c.typed << ": whole numbers stay whole, fractions fractional";
        }
    }
    // The float read from "2.0" prints with its fraction, not as "2".
    EXPECT_EQ(parseQuantity(QStringLiteral("2.0"))->dump(), "2.0") << "shown again as typed";
}

TEST(ItemOrder, ReorderingKeepsTheSetOfPositionsAndLeavesDoneItemsAlone)
{
    // Each item's name equals its id, so the id can be read in failure output. Its content carries
    // the position and done flag that the ordering uses.
    const auto item = [](const std::string& id, int position, bool done) {
        return EntryData{std::make_shared<const Json>(Json{{"id", id}}),
                         std::make_shared<const Json>(Json{{"name", id}, {"position", position}, {"done", done}})};
    };
    // The items are given out of order, with positions 5, 0, 3 and 1, and d is the only done item.
    ListViewData list{std::make_shared<const Json>(Json{{"id", "l"}}), std::make_shared<const Json>(Json::object()),
                      {item("c", 5, false), item("a", 0, false), item("d", 3, true), item("b", 1, false)}, false};
    // Open items come back sorted by position, a(0), b(1), c(5), and done items are kept apart.
    const ItemOrder order = itemOrder(list);
    ASSERT_EQ(order.open.size(), 3u);
    EXPECT_EQ(order.open[0]->id(), "a");
    EXPECT_EQ(order.open[2]->id(), "c");
    ASSERT_EQ(order.done.size(), 1u);

    // The last open item to the top: c, a, b take 0, 1, 5; d stays at 3.
    std::vector<std::pair<std::string, std::int64_t>> changes;
    // Moving index 2 (c) to index 0 gives the order c, a, b. The positions the open items already
    // held, 0, 1 and 5, are dealt out again in that order, so every one of the three moves.
    for (const auto& [entry, position] : positionsAfterReorder(order.open, 2, 0))
        changes.emplace_back(entry->id(), position);
    EXPECT_EQ(changes, (std::vector<std::pair<std::string, std::int64_t>>{{"c", 0}, {"a", 1}, {"b", 5}}));
    // Dropping an item where it already is yields no changes.
    EXPECT_TRUE(positionsAfterReorder(order.open, 1, 1).empty());
    // Index 3 is past the three open items, so nothing changes.
    EXPECT_TRUE(positionsAfterReorder(order.open, 3, 0).empty());
}
