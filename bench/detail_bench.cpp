// The list detail in local mode. Over 1,000 items: opening it up to the first drawn frame, checking one item up to
// the repaint, and moving one item up by one place (the reorder's saves, the refresh and the repaint). Over 10,000
// items: opening, checking one, adding one at the end and one scroll step, each up to the repaint, and the same
// check and add while another list is shown (what the repository and the rest of the window take).
// Google Benchmark, one operation a repetition; scripts/bench prints the medians as `detail_<name> <value> ms`
// lines, the row count in the name. Runs offscreen, over stand-ins for the platform.
#include "core/model/item_order.h"
#include "core/sync/list_repository.h"
#include "local_shell.h"
#include "main/router.h"
#include "rounds.h"
#include "support/run_task.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace pw;

constexpr int itemCount = 1000;
constexpr int longCount = 10000;
constexpr int rounds = 21;

std::vector<Json> items(int count)
{
    std::vector<Json> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({{"name", "Item " + std::to_string(i)}, {"position", i}, {"done", i % 5 == 0}});
    return entries;
}

QString routeOf(const std::string& listId)
{
    return QStringLiteral("/list/") + QString::fromStdString(listId);
}

// The scroll bar of the shown list's items.
QScrollBar* itemsScrollBar(QWidget& window)
{
    for (auto* bar : window.findChild<QWidget*>(QStringLiteral("detailPane"))->findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->maximum() > 0)
            return bar;
    }
    return nullptr;
}

// Runs `show` once, before the first of the steps that share it, whichever runs first.
std::function<void(int)> once(std::function<void()> show)
{
    return [done = std::make_shared<bool>(false), show = std::move(show)](int) {
        if (!std::exchange(*done, true))
            show();
    };
}

void settle(int turns)
{
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
}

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
    test::runTask(repository.create({{"name", "Big"}}, items(itemCount)));
    test::runTask(repository.create({{"name", "Small"}}));
    const auto idOf = [&](const std::string& name) {
        const auto& lists = repository.lists();
        return std::find_if(lists.begin(), lists.end(), [&](const ListViewData& l) {
                   return l.list->value("name", "") == name;
               })->id();
    };
    const std::string big = idOf("Big");
    const QString bigRoute = routeOf(big);
    const QString smallRoute = routeOf(idOf("Small"));
    Router& router = shell.state().router();
    QWidget& window = shell.window();
    QApplication::processEvents();

    const auto showOther = [&](int) {
        router.go(smallRoute); // the other list's view goes first
        settle(20);
    };
    bench::addRounds(
        "open_1000_items_first_frame", rounds,
        [&](int) {
            router.go(bigRoute);
            window.repaint();
        },
        showOther);
    const auto showBig = once([&] {
        router.go(bigRoute);
        settle(50);
        window.repaint();
    });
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

    // The long list joins only now, so that the figures above are those of an account without it.
    std::string longList;
    QString longRoute;
    const auto addLong = once([&] {
        test::runTask(repository.create({{"name", "Long"}}, items(longCount)));
        longList = idOf("Long");
        longRoute = routeOf(longList);
    });
    const auto checkOne = [&](int round) {
        const EntryData& item = repository.getList(longList).items[static_cast<std::size_t>(1 + round * 7)];
        test::runTask(repository.setItemDone(longList, item.id(), !isDone(item)));
        window.repaint();
    };
    int added = 0;
    const auto addOne = [&](int) {
        ++added;
        test::runTask(repository.saveItem(
            longList, {{"name", "Added " + std::to_string(added)}, {"position", longCount + added}}));
        window.repaint();
    };
    const auto showSmallOnce = once([&] {
        addLong(0);
        showOther(0);
    });
    bench::addRounds("check_one_of_10000_with_another_shown", rounds, checkOne, showSmallOnce);
    bench::addRounds("add_one_to_10000_with_another_shown", rounds, addOne, showSmallOnce);
    // The route, one turn of the event loop and the paint.
    bench::addRounds(
        "open_10000_items_first_frame", rounds,
        [&](int) {
            router.go(longRoute);
            QApplication::processEvents();
            window.repaint();
        },
        [&](int round) {
            addLong(round);
            showOther(round);
        });
    const auto showLong = once([&] {
        addLong(0);
        router.go(longRoute);
        settle(200); // whatever is built over later turns is built
        window.repaint();
    });
    bench::addRounds("check_one_of_10000_repainted", rounds, checkOne, showLong);
    bench::addRounds("add_one_to_10000_repainted", rounds, addOne, showLong);
    bench::addRounds(
        "scroll_step_10000_painted", rounds,
        [&](int) {
            QScrollBar* bar = itemsScrollBar(window);
            bar->setValue(bar->value() + 3 * bar->singleStep()); // one step of a mouse wheel
            window.repaint();
        },
        showLong);
    return bench::runRounds(argc, argv);
}
