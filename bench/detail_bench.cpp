// The list detail over a list of 1,000 items in local mode: opening it up to the first drawn frame, checking one
// item up to the repaint, and moving one item up by one place (the reorder's saves, the refresh and the repaint).
// Google Benchmark, one operation a repetition; scripts/bench prints the medians as `detail_<name> <value> ms`
// lines. Runs offscreen, over stand-ins for the platform.
#include "core/model/item_order.h"
#include "core/sync/list_repository.h"
#include "local_shell.h"
#include "main/router.h"
#include "rounds.h"
#include "support/run_task.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace pw;

constexpr int itemCount = 1000;
constexpr int rounds = 21;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::LocalShell shell;
    if (!shell.start()) {
        std::fputs("detail_bench: no first frame\n", stderr);
        return 1;
    }
    shell.window().resize(1280, 800);
    ListRepository& repository = *shell.state().repository();
    std::vector<Json> entries;
    for (int i = 0; i < itemCount; ++i)
        entries.push_back({{"name", "Item " + std::to_string(i)}, {"position", i}, {"done", i % 5 == 0}});
    test::runTask(repository.create({{"name", "Big"}}, entries));
    test::runTask(repository.create({{"name", "Small"}}));
    const std::string big = repository.lists()[0].id();
    const QString bigRoute = QStringLiteral("/list/") + QString::fromStdString(big);
    const QString smallRoute = QStringLiteral("/list/") + QString::fromStdString(repository.lists()[1].id());
    Router& router = shell.state().router();
    QWidget& window = shell.window();
    QApplication::processEvents();

    bench::addRounds(
        "open_1000_items_first_frame", rounds,
        [&](int) {
            router.go(bigRoute);
            window.repaint();
        },
        [&](int) {
            router.go(smallRoute); // the other list's view goes first
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
        });
    // Once, before the first check or reorder, whichever runs first.
    bool bigShown = false;
    const auto showBig = [&](int) {
        if (std::exchange(bigShown, true))
            return;
        router.go(bigRoute);
        for (int i = 0; i < 50; ++i)
            QApplication::processEvents(); // every card built
        window.repaint();
    };
    bench::addRounds(
        "check_one_item_repainted", rounds,
        [&](int round) {
            const ListViewData& list = repository.getList(big);
            const EntryData& item = list.items[static_cast<std::size_t>(1 + round * 7)];
            test::runTask(repository.setItemDone(big, item.id(), !isDone(item)));
            window.repaint();
        },
        showBig);
    bench::addRounds(
        "reorder_one_item", rounds,
        [&](int round) {
            const ItemOrder order = itemOrder(repository.getList(big));
            const std::size_t from = static_cast<std::size_t>(10 + round);
            std::vector<std::pair<std::string, Json>> changes;
            for (const auto& [item, position] : positionsAfterReorder(order.open, from, from - 1)) {
                Json content = *item->entry;
                content["position"] = position;
                changes.emplace_back(item->id(), std::move(content));
            }
            for (auto& [id, content] : changes)
                test::runTask(repository.saveItem(big, std::move(content), id));
            window.repaint();
        },
        showBig);
    return bench::runRounds(argc, argv);
}
