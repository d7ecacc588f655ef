/*
 * Tests two things against one fixed snapshot. The first is the overlay, which replays pending
 * local changes onto record maps; each change is a JSON object with an action, data and a time.
 * The second is applyLocally, which turns one change into a new snapshot and reports which items
 * it changed or removed. Each helper builds fresh maps or snapshots from base(), so no test sees
 * another's writes. Changes apply in the order given, so a later change can target what an earlier
 * one created or versioned. A randomized test checks RecordMap lookups, order and size against a
 * plain vector model.
 */
#include "core/sync/local_write.h"
#include "core/sync/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace pw;

namespace {

// Every change is stamped with this time, so predicted created_at, updated_at and deleted_at equal
// it, and purge_at lands 30 days later.
const char* const time0 = "2026-12-01T12:00:00.000Z";

// List L (version 3) holds items a (version 5) and b; list M holds c; one favorite personal record
// points at L. The tests pass these versions as the base of their changes.
SnapshotRef base()
{
    return Snapshot::fromJson(parseJson(R"({
      "lists": [{"id": "L", "version": 3, "key_version": 1, "envelope": {"v": 1}, "created_at": "2026-01-01T00:00:00.000Z"},
                {"id": "M", "version": 1, "key_version": 1, "created_at": "2026-02-01T00:00:00.000Z"}],
      "items": [{"id": "a", "list_id": "L", "version": 5, "key_version": 1},
                {"id": "b", "list_id": "L", "version": 1, "key_version": 1},
                {"id": "c", "list_id": "M", "version": 1, "key_version": 1}],
      "personal": [{"kind": "favorite", "id": "L", "version": 2}]})"));
}

Json change(const std::string& action, Json data)
{
    // The time is always time0, so every expectation about predicted times can compare against
    // that one constant.
    return Json{{"action", action}, {"data", std::move(data)}, {"time", time0}};
}

RecordMaps overlaid(std::initializer_list<Json> changes)
{
    // Maps are rebuilt from a new base() on each call; "me" is the acting user, which appears as
    // owner_id on lists that a create change adds.
    RecordMaps maps = RecordMaps::of(*base());
    for (const auto& c : changes)
        applyOverlay(maps, c, "me");
    return maps;
}

Json at(const RecordMap& map, const std::string& key)
{
    const JsonRef* found = map.find(key);
    // A missing key gives a null Json, so a test can compare an absent record's fields with the
    // same call it uses for present ones.
    return found ? **found : Json();
}

} // namespace

TEST(Overlay, UpdatesPredictVersionTimeAndContent)
{
    // The first update has base 5 and predicts version 6; the second has base 6 and predicts 7.
    // The predicted version is base plus one, and the last envelope wins.
    const auto maps = overlaid({change("item_update", {{"id", "a"}, {"list_id", "L"}, {"base", 5}, {"envelope", "E1"}}),
                                change("item_update", {{"id", "a"}, {"list_id", "L"}, {"base", 6}, {"envelope", "E2"}})});
    const Json a = at(maps.items, "a");
    EXPECT_EQ(a["version"], 7);
    EXPECT_EQ(a["updated_at"], time0);
    EXPECT_EQ(a["envelope"], "E2");
    EXPECT_EQ(a["key_version"], 1); // untouched keys stay
}

TEST(Overlay, ABaseThatIsNoVersionCountsAsNone)
{
    // A tampered store: converting 1e300, or adding one to the largest integer, would be undefined.
    for (const char* stored : {"1e300", "-1e300", "9223372036854775807", "-3", "2.5", "\"5\""}) {
        // Each text is parsed as JSON, so "\"5\"" arrives as a string rather than a number; every
        // case must end at version 1, as if there were no base.
        const auto maps = overlaid({change("item_update", {{"id", "a"}, {"list_id", "L"}, {"base", parseJson(stored)}})});
        EXPECT_EQ(at(maps.items, "a")["version"], 1) << stored;
    }
}

TEST(Overlay, TrashRestoreArchiveAndPurge)
{
    // A list delete stamps deleted_at with the change time and sets purge_at exactly 30 days after
    // it.
    auto maps = overlaid({change("list_delete", {{"list_id", "L"}, {"base", 3}})});
    EXPECT_EQ(at(maps.lists, "L")["deleted_at"], time0);
    EXPECT_EQ(at(maps.lists, "L")["purge_at"], "2026-12-31T12:00:00.000Z");

    // Delete (base 3), restore (base 4) and archive (base 5) chain; restore clears both trash
    // times, and the archive predicts version 6.
    maps = overlaid({change("list_delete", {{"list_id", "L"}, {"base", 3}}),
                     change("list_restore", {{"list_id", "L"}, {"base", 4}}),
                     change("list_archive", {{"list_id", "L"}, {"base", 5}, {"archived", true}})});
    EXPECT_TRUE(at(maps.lists, "L")["deleted_at"].is_null());
    EXPECT_TRUE(at(maps.lists, "L")["purge_at"].is_null());
    EXPECT_EQ(at(maps.lists, "L")["archived"], true);
    EXPECT_EQ(at(maps.lists, "L")["version"], 6);

    // Purging L also drops its items a and b, while c survives because it belongs to M.
    maps = overlaid({change("list_purge", {{"list_id", "L"}, {"base", 3}})});
    EXPECT_FALSE(maps.lists.find("L"));
    EXPECT_FALSE(maps.items.find("a"));
    EXPECT_FALSE(maps.items.find("b"));
    EXPECT_TRUE(maps.items.find("c"));

    // An item purge removes that one item only.
    maps = overlaid({change("item_purge", {{"id", "b"}, {"list_id", "L"}, {"base", 1}})});
    EXPECT_FALSE(maps.items.find("b"));
}

TEST(Overlay, CreatesAndIgnoresWhatHasNoTarget)
{
    // The create adds list N together with its nested item n1, and the item_create for n2 succeeds
    // because N exists by then. Changes aimed at a missing list or item add nothing.
    const auto maps = overlaid({
        change("create", {{"list_id", "N"}, {"base", 0}, {"envelope", "LE"}, {"owner_key", "K"},
                          {"items", {{{"id", "n1"}, {"envelope", "IE"}}}}}),
        change("item_create", {{"id", "n2"}, {"list_id", "N"}, {"base", 0}, {"key_version", 1}, {"envelope", "IE2"}}),
        change("item_create", {{"id", "x"}, {"list_id", "nowhere"}, {"base", 0}}),
        change("item_update", {{"id", "ghost"}, {"list_id", "L"}, {"base", 1}}),
        change("list_update", {{"list_id", "ghost"}, {"base", 1}}),
        change("personal", {{"id", "L"}, {"kind", "favorite"}, {"base", 2}, {"list_id", "L"}, {"envelope", "P"}}),
    });
    // The exact text pins the key order. The data keys come first, then the derived fields: id,
    // role owner, owner_id from the acting user, key_box copied from owner_key, version 1,
    // key_version 1, and both times from the change.
    EXPECT_EQ(compactJson(at(maps.lists, "N")),
              R"({"list_id":"N","base":0,"envelope":"LE","owner_key":"K","id":"N","role":"owner","owner_id":"me",)"
              R"("key_box":"K","version":1,"key_version":1,"created_at":"2026-12-01T12:00:00.000Z",)"
              R"("updated_at":"2026-12-01T12:00:00.000Z"})");
    EXPECT_EQ(at(maps.items, "n1")["list_id"], "N");
    EXPECT_EQ(at(maps.items, "n1")["version"], 1);
    EXPECT_EQ(at(maps.items, "n2")["created_at"], time0);
    EXPECT_FALSE(maps.items.find("x"));
    EXPECT_FALSE(maps.items.find("ghost"));
    EXPECT_FALSE(maps.lists.find("ghost"));
    // Personal records are keyed "kind:id"; base 2 predicts version 3.
    EXPECT_EQ(at(maps.personal, "favorite:L")["version"], 3);
    // Five items means a, b and c plus n1 and n2; neither x nor ghost was added.
    EXPECT_EQ(maps.items.size(), 5u);
}

// Only a purge_at that parses and lies strictly before now counts as expired. One second either
// side flips the answer, and an empty, unreadable, null or missing purge_at never expires.
TEST(Overlay, ExpiryNeedsAReadablePurgeTimeInThePast)
{
    const QDateTime now = QDateTime::fromString(time0, Qt::ISODateWithMs);
    EXPECT_TRUE(isExpired(parseJson(R"({"purge_at":"2026-12-01T11:59:59.000Z"})"), now));
    EXPECT_FALSE(isExpired(parseJson(R"({"purge_at":"2026-12-01T12:00:01.000Z"})"), now));
    for (const char* never : {R"({"purge_at":""})", R"({"purge_at":"soon"})", R"({"purge_at":null})", "{}"})
        EXPECT_FALSE(isExpired(parseJson(never), now)) << never;
}

TEST(LocalWrite, AnItemChangeRewritesOneItemAndAListChangeTheDocument)
{
    const QDateTime now = QDateTime::fromString(time0, Qt::ISODateWithMs);
    const SnapshotRef snapshot = base();
    // An item change leaves rewrite false and reports only the new item; items grow from 3 to 4.
    LocalWrite write = applyLocally(
        *snapshot, change("item_create", {{"id", "d"}, {"list_id", "L"}, {"base", 0}, {"key_version", 1}}), "me", now);
    EXPECT_FALSE(write.rewrite);
    ASSERT_EQ(write.changedItems.size(), 1u);
    EXPECT_EQ(write.changedItems[0].first, "d");
    EXPECT_TRUE(write.removedItemIds.empty());
    EXPECT_EQ(write.snapshot->items.size(), 4u);
    // The comparison is between JsonRef pointers, so equality means the same shared record.
    EXPECT_EQ(write.snapshot->items[0], snapshot->items[0]); // untouched records are shared, not copied

    // A list purge sets rewrite and reports a and b as removed, in snapshot order. The serialized
    // snapshot loses L and its items but keeps the favorite personal record that names L.
    write = applyLocally(*snapshot, change("list_purge", {{"list_id", "L"}, {"base", 3}}), "me", now);
    EXPECT_TRUE(write.rewrite);
    EXPECT_TRUE(write.changedItems.empty());
    EXPECT_EQ(write.removedItemIds, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(write.snapshot->text(), R"({"lists":[{"id":"M","version":1,"key_version":1,"created_at":)"
                                      R"("2026-02-01T00:00:00.000Z"}],"items":[{"id":"c","list_id":"M","version":1,)"
                                      R"("key_version":1}],"personal":[{"kind":"favorite","id":"L","version":2}]})");
}

TEST(LocalWrite, DropsExpiredListsAndTheirItemsForGood)
{
    // L and item b carry a purge time before time0; M and c do not.
    const SnapshotRef snapshot = Snapshot::fromJson(parseJson(R"({
      "lists": [{"id": "L", "purge_at": "2026-11-01T00:00:00.000Z"}, {"id": "M"}],
      "items": [{"id": "a", "list_id": "L"}, {"id": "b", "list_id": "M", "purge_at": "2026-11-01T00:00:00.000Z"},
                {"id": "c", "list_id": "M"}]})"));
    const LocalWrite write = applyLocally(*snapshot, change("list_update", {{"list_id", "M"}, {"base", 1}}), "me",
                                          QDateTime::fromString(time0, Qt::ISODateWithMs));
    // Any write sweeps expired records, whatever its target. L goes, taking a along with it; b
    // goes on its own purge time; only c survives.
    EXPECT_EQ(write.snapshot->lists.size(), 1u);
    EXPECT_EQ(write.removedItemIds, (std::vector<std::string>{"a", "b"}));
}

TEST(LocalWrite, ATrashPeriodEndingAfterTheWriteThatStartedItIsStillSwept)
{
    // Item changes look for ended trash periods only once the earliest one ended: the bound must come along with
    // each new snapshot.
    const QDateTime now = QDateTime::fromString(time0, Qt::ISODateWithMs);
    // Deleting b at now gives it a purge time 30 days later.
    LocalWrite write = applyLocally(*base(), change("item_delete", {{"list_id", "L"}, {"id", "b"}, {"base", 1}}), "me", now);
    write = applyLocally(*write.snapshot, change("item_update", {{"list_id", "L"}, {"id", "a"}, {"base", 5}}), "me",
                         now.addDays(1));
    // One day on, nothing has ended yet, so all three items remain.
    EXPECT_EQ(write.snapshot->items.size(), 3u);
    EXPECT_TRUE(write.removedItemIds.empty());
    write = applyLocally(*write.snapshot, change("item_update", {{"list_id", "L"}, {"id", "a"}, {"base", 6}}), "me",
                         now.addDays(31));
    // After 31 days b's trash period has ended and it is swept. Only items changed, so rewrite
    // stays false.
    EXPECT_EQ(write.removedItemIds, (std::vector<std::string>{"b"}));
    EXPECT_EQ(write.snapshot->items.size(), 2u);
    EXPECT_FALSE(write.rewrite);
}

TEST(RecordMap, LookupsAnswerTheSameBeforeAndAfterTheMapIndexesItself)
{
    // Random sets and erases against a plain model, across the point where lookups stop scanning.
    std::mt19937 random(7);
    // Seed 7 makes the runs repeatable. Twenty rounds each start from 12 records and then take 40
    // random steps.
    for (int round = 0; round < 20; ++round) {
        std::vector<JsonRef> records;
        std::vector<std::pair<std::string, int>> model; // key and value in order; value -1 once erased
        for (int i = 0; i < 12; ++i) {
            records.push_back(std::make_shared<const Json>(Json{{"id", "k" + std::to_string(i)}, {"v", i}}));
            model.emplace_back("k" + std::to_string(i), i);
        }
        RecordMap map;
        map.assignById(records);
        for (int step = 0; step < 40; ++step) {
            // Keys run from k0 to k15 while only k0 to k11 start in the map, so sets also add new
            // keys and probes also miss.
            const std::string key = "k" + std::to_string(random() % 16);
            const int value = 100 + step;
            auto live = std::find_if(model.begin(), model.end(),
                                     [&](const auto& entry) { return entry.first == key && entry.second >= 0; });
            // About one step in three erases; the rest set a key.
            if (random() % 3 == 0) {
                map.erase(key);
                if (live != model.end())
                    live->second = -1;
            } else {
                map.setById(std::make_shared<const Json>(Json{{"id", key}, {"v", value}}));
                // A set on a live key keeps its place in the model. A key that is absent or was
                // erased is appended at the end, so re-adding after an erase moves the key last.
                if (live != model.end())
                    live->second = value;
                else
                    model.emplace_back(key, value);
            }
            { // one lookup a step, so that the first steps still scan
                const std::string probe = "k" + std::to_string(random() % 16);
                const auto expected = std::find_if(model.begin(), model.end(), [&](const auto& entry) {
                    return entry.first == probe && entry.second >= 0;
                });
                const JsonRef* found = map.find(probe);
                ASSERT_EQ(found != nullptr, expected != model.end()) << probe << " at step " << step;
                if (found) {
                    ASSERT_EQ((**found)["v"], expected->second);
                }
            }
        }
        // forEach must visit the live records in the model's order: insertion order, with replaced
        // values kept in place and re-added keys at the end.
        std::vector<int> order;
        map.forEach([&](std::string_view, const JsonRef& record) { order.push_back((*record)["v"].get<int>()); });
        std::vector<int> expected;
        for (const auto& [key, value] : model) {
            if (value >= 0)
                expected.push_back(value);
        }
        EXPECT_EQ(order, expected);
        EXPECT_EQ(map.size(), expected.size());
    }
}
