/*
 * Tests the overview's pure rules. These cover which lists each section shows, how the lists
 * section groups them, text search, sorting, remaining trash days, counts of trashed and completed
 * items, and how a manual move renumbers positions. The Lists helper builds ListViewData from two
 * JSON parts: a record row carrying flags and times, and a content object carrying the name,
 * description and position. Items are given as content objects, with an optional deleted flag.
 * Each test builds its own Lists, so repository order is the order of add calls.
 */
#include "core/model/overview_rules.h"
#include "core/model/text_search.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pw;

namespace {

// Wraps a value in a shared const Json, the form ListViewData holds.
JsonRef ref(Json value) { return std::make_shared<const Json>(std::move(value)); }

// A list with a name, the record's flags and times, and items {name, note, done, deleted}.
struct Lists {
    // Lists in repository order; each id is built from the index at which the list was added.
    std::vector<ListViewData> all;

    ListViewData& add(const std::string& name, Json row = Json::object(), Json content = Json::object(),
                      std::vector<Json> items = {})
    {
        // Ids are "list-0", "list-1" and so on, taken from the count before this add.
        row["id"] = "list-" + std::to_string(all.size());
        row["version"] = 1;
        if (!row.contains("created_at"))
            row["created_at"] = "2026-01-01T00:00:00.000Z";
        if (!row.contains("updated_at"))
            row["updated_at"] = row["created_at"];
        content["name"] = name;
        // The favorite flag is read from the row and defaults to false.
        ListViewData list{ref(row), ref(content), {}, row.value("favorite", false)};
        for (std::size_t i = 0; i < items.size(); ++i) {
            Json itemRow = {{"id", name + "-item-" + std::to_string(i)}, {"version", 1}};
            // A deleted flag puts deleted_at on the item's row, while the content object keeps the
            // flag too.
            if (items[i].value("deleted", false))
                itemRow["deleted_at"] = "2026-01-01T00:00:00.000Z";
            list.items.push_back({ref(itemRow), ref(items[i])});
        }
        all.push_back(std::move(list));
        // The reference points into the vector, so it stays valid only until the next add.
        return all.back();
    }

    std::vector<std::string> names(Section section, const QString& search = {}, ListSort sort = ListSort::manual) const
    {
        std::vector<std::string> out;
        // Names come out in the order selectedLists returns, which reflects both the section
        // filter and the sort.
        for (const ListViewData* list : selectedLists(all, section, search, sort))
            out.push_back((*list->list)["name"]);
        return out;
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST(OverviewRules, SectionsAndGroupsPlaceEachListOnce)
{
    Lists lists;
    lists.add("archived favourite", {{"archived", true}, {"favorite", true}});
    lists.add("deleted and archived", {{"archived", true}, {"deleted_at", "2026-01-02T00:00:00.000Z"}});
    lists.add("shared favourite", {{"role", "editor"}, {"favorite", true}});
    lists.add("own");
    lists.add("shared", {{"role", "viewer"}});
    // Archived and deleted lists leave the lists section. A list that is both deleted and archived
    // shows only in the trash, and settings shows no lists.
    EXPECT_EQ(lists.names(Section::lists), (Names{"shared favourite", "own", "shared"}));
    EXPECT_EQ(lists.names(Section::archive), (Names{"archived favourite"}));
    EXPECT_EQ(lists.names(Section::trash), (Names{"deleted and archived"}));
    EXPECT_TRUE(lists.names(Section::settings).empty());

    // Groups come out as favorites, owned, then shared; the shared favourite lands in favorites,
    // not in shared, and empty input gives no groups.
    const auto groups = groupsOf(selectedLists(lists.all, Section::lists, {}, ListSort::manual));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].group, ListGroup::favorites);
    EXPECT_EQ((*groups[0].lists[0]->list)["name"], "shared favourite");
    EXPECT_EQ(groups[1].group, ListGroup::owned);
    EXPECT_EQ(groups[2].group, ListGroup::shared);
    EXPECT_EQ(groupsOf({}).size(), 0u);
}

TEST(OverviewRules, SearchLooksInNamesDescriptionsAndItemsOutsideTheTrash)
{
    Lists lists;
    lists.add("Einkauf", {}, {{"description", "Für Samstag"}});
    lists.add("Garten", {}, {}, {{{"name", "Rosen schneiden"}, {"note", "Mit der GROSSEN Schere"}}});
    lists.add("Keller", {}, {}, {{{"name", "Schere"}, {"deleted", true}}});
    lists.add("Büro", {}, {}, {{{"name", "Rechnung"}, {"done", true}}});
    // The query is trimmed and case is ignored. It matches Garten through an item note, but not
    // Keller, whose only match is an item in the trash.
    EXPECT_EQ(lists.names(Section::lists, QStringLiteral("  schere ")), (Names{"Garten"}));
    EXPECT_EQ(lists.names(Section::lists, QStringLiteral("SAMSTAG")), (Names{"Einkauf"}));
    EXPECT_EQ(lists.names(Section::lists, QStringLiteral("büro")), (Names{"Büro"}));
    EXPECT_EQ(lists.names(Section::lists, QStringLiteral("rechnung")), (Names{"Büro"})) << "completed items count";
    EXPECT_TRUE(lists.names(Section::lists, QStringLiteral("nichts")).empty());
    // A blank query filters nothing, so all four lists show.
    EXPECT_EQ(lists.names(Section::lists, QStringLiteral("   ")).size(), 4u);
}

TEST(OverviewRules, ASearchIgnoresCaseInAsciiAndOtherTextsAlike)
{
    struct Case {
        const char* query;
        const char* text;
        bool found;
    };
    // The cases cover ASCII and non-ASCII case folding, substrings inside words, an empty query
    // (which matches anything), empty text (which matches nothing), and folds that lowering does
    // not make, such as ß to ss.
    const Case cases[] = {
        {"milch", "Frische MILCH", true},    {" Milch ", "milchreis", true},     {"ch", "Milch", true},
        {"müsli", "MÜSLI mit Nüssen", true}, {"üss", "Nüsse", true},            {"sli", "Müsli", true},
        {"Ä", "Äpfel", true},                {"ü", "Musli", false},             {"milch", "Milc", false},
        {"straße", "STRASSE", false},        {"", "anything", true},            {"x", "", false},
        {"a-b", "A-B-C", true},              {"İ", "i", false},                 {"ﬀ", "ff", false},
    };
    for (const Case& c : cases) {
        const QString query = QString::fromUtf8(c.query);
        const std::string text = c.text;
        EXPECT_EQ(TextSearch(query).foundIn(text), c.found) << c.query << " in " << c.text;
        // Whatever the path, the answer is that of lowering both and looking for one in the other.
        const QString lowered = QString::fromStdString(text).toLower();
        EXPECT_EQ(TextSearch(query).foundIn(text), lowered.contains(query.trimmed().toLower())) << c.query;
    }
}

TEST(OverviewRules, SortsByNameDateOrPosition)
{
    Lists lists;
    lists.add("Zebra", {{"created_at", "2026-01-03T00:00:00.000Z"}, {"updated_at", "2026-01-03T00:00:00.000Z"}}, {{"position", 2}});
    lists.add("äpfel", {{"created_at", "2026-01-01T00:00:00.000Z"}, {"updated_at", "2026-01-05T00:00:00.000Z"}}, {{"position", 1}});
    lists.add("apfel", {{"created_at", "2026-01-02T00:00:00.000Z"}, {"updated_at", "2026-01-02T00:00:00.000Z"}});
    lists.add("Birne", {{"created_at", "2026-01-04T00:00:00.000Z"}, {"updated_at", "2026-01-01T00:00:00.000Z"}}, {{"position", 0}});
    // Case is ignored for ASCII letters, so apfel comes before Birne, yet äpfel ends up after
    // Zebra.
    EXPECT_EQ(lists.names(Section::lists, {}, ListSort::name), (Names{"apfel", "Birne", "Zebra", "äpfel"}));
    // Creation and modification sorts put the newest first. Birne was created latest, while äpfel
    // was modified latest.
    EXPECT_EQ(lists.names(Section::lists, {}, ListSort::created), (Names{"Birne", "Zebra", "apfel", "äpfel"}));
    EXPECT_EQ(lists.names(Section::lists, {}, ListSort::modified), (Names{"äpfel", "Zebra", "apfel", "Birne"}));
    // Without a position a list counts as 0; equal positions keep the repository's order.
    EXPECT_EQ(lists.names(Section::lists, {}, ListSort::manual), (Names{"apfel", "Birne", "äpfel", "Zebra"}));

    // Only a known string under "sort" selects a sort; an unknown string, a number or null falls
    // back to manual.
    EXPECT_EQ(sortFrom(Json{{"sort", "created"}}), ListSort::created);
    EXPECT_EQ(sortFrom(Json{{"sort", "sideways"}}), ListSort::manual);
    EXPECT_EQ(sortFrom(Json{{"sort", 3}}), ListSort::manual);
    EXPECT_EQ(sortFrom(Json()), ListSort::manual);
}

TEST(OverviewRules, DaysLeftCountStartedDaysUpToThirty)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T12:00:00Z"), Qt::ISODate);
    // Each pair is seconds from now and the expected days. 23h59m and 24h30m both give 1, while
    // 25h and 36h give 2. Half an hour and a past time give 0, and 40 days is capped at 30.
    const std::pair<qint64, int> cases[] = {
        {23 * 3600 + 59 * 60, 1}, {24 * 3600 + 30 * 60, 1}, {25 * 3600, 2}, {36 * 3600, 2},
        {30 * 60, 0}, {-3600, 0}, {40 * 24 * 3600, 30},
    };
    for (const auto& [seconds, days] : cases)
        EXPECT_EQ(daysLeft(now.addSecs(seconds), now), days) << seconds;
    // A missing or invalid end time gives no value at all, not zero.
    EXPECT_FALSE(daysLeft(std::nullopt, now));
    EXPECT_FALSE(daysLeft(QDateTime(), now));
}

TEST(OverviewRules, TrashedItemsAndCompletionLeaveOutWhatTheyShould)
{
    Lists lists;
    const std::vector<Json> items = {{{"name", "a"}, {"done", true}}, {{"name", "b"}}, {{"name", "c"}, {"done", true}, {"deleted", true}}};
    lists.add("own", {}, {}, items);
    lists.add("viewer", {{"role", "viewer"}}, {}, items);
    lists.add("deleted", {{"deleted_at", "2026-01-02T00:00:00.000Z"}}, {}, items);
    lists.add("waiting for a new key", {{"rotate_required", true}}, {}, items);
    // Only the owned list, which is neither deleted nor waiting for a new key, contributes trashed
    // items. Its one deleted item is c.
    const auto trashed = trashedItems(lists.all);
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ((*trashed[0].list->list)["name"], "own");
    EXPECT_EQ((*trashed[0].item->entry)["name"], "c");
    // Completion skips deleted items: a is done and b is not, so the count is 1 of 2 while c is
    // left out.
    const ItemCount count = completionOf(lists.all[0]);
    EXPECT_EQ(count.done, 1);
    EXPECT_EQ(count.all, 2);
}

TEST(OverviewRules, MovingRenumbersTheShownPeersWithTheSameFavouriteFlag)
{
    Lists lists;
    lists.add("A", {}, {{"position", 0}});
    lists.add("fav 1", {{"favorite", true}}, {{"position", 5}});
    lists.add("B", {}, {{"position", 3}});
    lists.add("shared", {{"role", "editor"}}, {{"position", 4}});
    lists.add("fav 2", {{"favorite", true}}, {{"position", 7}});
    lists.add("C", {}, {{"position", 9}});
    // Manual order by position: A 0, B 3, shared 4, fav 1 at 5, fav 2 at 7, C 9.
    const auto shown = selectedLists(lists.all, Section::lists, {}, ListSort::manual);
    // Finds the list by name and turns each returned (peer, position) pair into (name, position),
    // keeping the returned order.
    const auto plan = [&](const std::string& name, bool up, const std::vector<const ListViewData*>& among) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        const auto& list = *std::find_if(lists.all.begin(), lists.all.end(), [&](const ListViewData& l) { return (*l.list)["name"] == name; });
        for (const auto& [peer, position] : positionsAfterMove(among, list.id(), up))
            out.emplace_back((*peer->list)["name"], position);
        return out;
    };
    using Plan = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(plan("C", true, shown), (Plan{{"C", 1}, {"B", 2}})) << "owned peers A, C, B renumbered 0, 1, 2";
    // Favourites move only among favourites: fav 1 and fav 2 become 0 and 1, and both are returned
    // because both change.
    EXPECT_EQ(plan("fav 2", true, shown), (Plan{{"fav 2", 0}, {"fav 1", 1}}));
    EXPECT_TRUE(plan("A", true, shown).empty()) << "the first cannot move up";
    EXPECT_TRUE(plan("C", false, shown).empty()) << "the last cannot move down";
    EXPECT_TRUE(plan("shared", true, shown).empty()) << "not the user's";
    // Only what the search shows moves; the others keep their positions.
    const auto searched = selectedLists(lists.all, Section::lists, QStringLiteral("c"), ListSort::manual);
    // The search "c" shows only C, so C has no shown peer to swap with.
    EXPECT_TRUE(plan("C", true, searched).empty());
    // Moves are allowed only under the manual sort.
    EXPECT_FALSE(canMove(lists.all[0], ListSort::name));
    EXPECT_TRUE(canMove(lists.all[0], ListSort::manual));
}
