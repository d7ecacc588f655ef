// The overview's rows report what changed by id: a list changed elsewhere repaints its own row alone, and lists
// and deleted items that come, go or move are reported as such, so the view keeps its place and current row.
#include "shell/workspace_fixture.h"

#include <QAbstractItemModel>

#include <ostream>

using namespace pw;

namespace {

struct Case {
    const char* name;
    const char* route;
    // The change, given the fixture after it made the lists "A", "B" and "C" (positions 10, 20, 30; two items
    // each, B's first item and the list "X" in the trash).
    std::function<void(test::RepositoryFixture&)> change;
    // What the model reports, in order; rows count the group titles.
    std::vector<std::string> reported;
    // The titles of the rows afterwards.
    std::vector<std::string> titles;
};

void PrintTo(const Case& change, std::ostream* out)
{
    *out << change.name;
}

class OverviewRowsTest : public test::WorkspaceFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        test::WorkspaceFixture::SetUp();
        for (const auto& [name, position] : { std::pair { "A", 10 }, { "B", 20 }, { "C", 30 } })
            create(name, { { "position", position } }, { { { "name", "eins" } }, { { "name", "zwei" } } });
        create("X");
        test::runTask(f.repository->listAction("list_delete", f.list("X").id()));
        test::runTask(f.repository->itemAction("item_delete", f.list("B").id(), f.list("B").items[0].id()));
    }

    // Every report of the model from now on, as "changed 2-2", "inserted 4-4", "removed 1-1", "moved 3 to 1",
    // "layout" or "reset".
    void record(QAbstractItemModel* model)
    {
        const auto span = [](int first, int last) { return std::to_string(first) + "-" + std::to_string(last); };
        QObject::connect(model, &QAbstractItemModel::dataChanged, &window,
            [=, this](const QModelIndex& from, const QModelIndex& to) {
                reports.push_back("changed " + span(from.row(), to.row()));
            });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &window,
            [=, this](const QModelIndex&, int first, int last) { reports.push_back("inserted " + span(first, last)); });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &window,
            [=, this](const QModelIndex&, int first, int last) { reports.push_back("removed " + span(first, last)); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &window,
            [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                reports.push_back("moved " + std::to_string(first) + " to " + std::to_string(to));
            });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &window, [this] { reports.push_back("layout"); });
        QObject::connect(model, &QAbstractItemModel::modelReset, &window, [this] { reports.push_back("reset"); });
    }

    std::vector<std::string> reports;
};

void rename(test::RepositoryFixture& f, const char* list, const char* name)
{
    Json content = *f.list(list).list;
    content["name"] = name;
    test::runTask(f.repository->updateList(f.list(list).id(), content));
}

void place(test::RepositoryFixture& f, const char* list, int position)
{
    Json content = *f.list(list).list;
    content["position"] = position;
    test::runTask(f.repository->updateList(f.list(list).id(), content));
}

void itemAction(test::RepositoryFixture& f, const char* action, const char* list, std::size_t item)
{
    const ListViewData& data = f.list(list);
    test::runTask(f.repository->itemAction(action, data.id(), data.items[item].id()));
}

} // namespace

// Rows of "/": the title "Owned lists", A, B, C. Of "/trash": X, the title "Deleted items", B's first item.
INSTANTIATE_TEST_SUITE_P(Changes, OverviewRowsTest,
    ::testing::Values(Case { "ARenamedListRepaintsItsRowAlone", "/", [](auto& f) { rename(f, "B", "Bee"); },
                          { "changed 2-2" }, { "Owned lists", "A", "Bee", "C" } },
        Case { "ACheckedItemRepaintsItsListsRowAlone", "/",
            [](auto& f) {
                test::runTask(f.repository->setItemDone(f.list("C").id(), f.list("C").items[0].id(), true));
            },
            { "changed 3-3" }, { "Owned lists", "A", "B", "C" } },
        Case { "ANewListIsInsertedAtItsPlace", "/",
            [](auto& f) {
                test::runTask(f.repository->create({ { "name", "D" }, { "position", 15 } }));
            },
            { "inserted 2-2" }, { "Owned lists", "A", "D", "B", "C" } },
        Case { "AListMovedToTheTrashIsRemoved", "/",
            [](auto& f) { test::runTask(f.repository->listAction("list_delete", f.list("B").id())); },
            { "removed 2-2" }, { "Owned lists", "A", "C" } },
        Case { "AListPlacedFirstIsMoved", "/", [](auto& f) { place(f, "C", 5); }, { "moved 3 to 1" },
            { "Owned lists", "C", "A", "B" } },
        Case { "AnItemMovedToTheTrashIsInserted", "/trash", [](auto& f) { itemAction(f, "item_delete", "C", 1); },
            { "inserted 3-3" }, { "X", "Deleted items", "eins", "zwei" } },
        Case { "ARestoredItemIsRemovedWithItsGroupsTitle", "/trash",
            [](auto& f) { itemAction(f, "item_restore", "B", 0); }, { "removed 1-2" }, { "X" } },
        Case { "ARenamedListRepaintsTheRowsOfItsDeletedItemsAlone", "/trash", [](auto& f) { rename(f, "B", "Bee"); },
            { "changed 2-2" }, { "X", "Deleted items", "eins" } }),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST_P(OverviewRowsTest, ReportsOnlyWhatChanged)
{
    router.go(QString::fromLatin1(GetParam().route));
    OverviewRowsModel* model = workspace->overview()->tiles()->rows();
    record(model);
    GetParam().change(f);
    EXPECT_EQ(reports, GetParam().reported);
    std::vector<std::string> titles;
    for (const OverviewRow& row : model->rows())
        titles.push_back(row.title.toStdString());
    EXPECT_EQ(titles, GetParam().titles);

    reports.clear();
    workspace->overview()->refresh();
    EXPECT_TRUE(reports.empty()) << "nothing changed since";
}
