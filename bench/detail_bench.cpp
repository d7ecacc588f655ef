// The list detail over a list of 1,000 items in local mode: opening it up to the first drawn frame, checking one
// item up to the repaint, and moving one item up by one place (the reorder's saves, the refresh and the repaint).
// Over 10,000 items: opening, checking one, adding one at the end and one scroll step, each up to the repaint.
// Prints `<name> <value> <unit>` lines (medians). Runs offscreen, over the shell tests' fakes.
#include "core/model/item_order.h"
#include "core/sync/list_repository.h"
#include "main/workspace.h"
#include "sample_lists.h"
#include "shell/shell_fixture.h"
#include "support/run_task.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace pw;

constexpr int itemCount = 1000;
constexpr int longCount = 10000;
constexpr int rounds = 21;

// The scroll bar of the shown list's items.
QScrollBar* itemsScrollBar(QWidget& window)
{
    for (auto* bar : window.findChild<QWidget*>(QStringLiteral("detailPane"))->findChildren<QScrollBar*>()) {
        if (bar->orientation() == Qt::Vertical && bar->isVisible() && bar->maximum() > 0)
            return bar;
    }
    return nullptr;
}

void benchLongList(ListRepository& repository, Router& router, QWidget& window, const QString& otherRoute)
{
    std::vector<Json> entries;
    for (int i = 0; i < longCount; ++i)
        entries.push_back({{"name", "Item " + std::to_string(i)}, {"position", i}, {"done", i % 5 == 0}});
    test::runTask(repository.create({{"name", "Long"}}, entries));
    const auto& lists = repository.lists();
    const std::string id = std::find_if(lists.begin(), lists.end(), [](const ListViewData& l) {
                               return l.list->value("name", "") == "Long";
                           })->id();
    const QString route = QStringLiteral("/list/") + QString::fromStdString(id);

    const auto checkOne = [&](int round) {
        const EntryData& item = repository.getList(id).items[static_cast<std::size_t>(1 + round * 7)];
        test::runTask(repository.setItemDone(id, item.id(), !isDone(item)));
        window.repaint();
    };
    int added = 0;
    const auto addOne = [&](int) {
        ++added;
        test::runTask(repository.saveItem(id, {{"name", "Added " + std::to_string(added)}, {"position", longCount + added}}));
        window.repaint();
    };
    // The same changes while another list is shown: what the repository and the rest of the window take.
    router.go(otherRoute);
    const double checkElsewhere = medianMs(rounds, checkOne);
    const double addElsewhere = medianMs(rounds, addOne);

    // The route, one turn of the event loop and the paint.
    const double open = medianMs(
        rounds, [&](int) {
            router.go(route);
            QApplication::processEvents();
            window.repaint();
        },
        [&] {
            router.go(otherRoute);
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
        });
    router.go(route);
    for (int i = 0; i < 200; ++i)
        QApplication::processEvents(); // whatever is built over later turns is built
    window.repaint();
    const double check = medianMs(rounds, checkOne);
    const double add = medianMs(rounds, addOne);
    QScrollBar* bar = itemsScrollBar(window);
    const double scroll = bar == nullptr ? -1 : medianMs(rounds, [&](int) {
        bar->setValue(bar->value() + 3 * bar->singleStep()); // one step of a mouse wheel
        window.repaint();
    });
    std::printf("detail_long_list_rows %d rows\n", longCount);
    std::printf("detail_open_long_list_first_frame %.2f ms\n", open);
    std::printf("detail_check_one_of_long_list_repainted %.2f ms\n", check);
    std::printf("detail_add_one_to_long_list_repainted %.2f ms\n", add);
    std::printf("detail_scroll_step_long_list_painted %.2f ms\n", scroll);
    std::printf("detail_check_one_of_long_list_with_another_shown %.2f ms\n", checkElsewhere);
    std::printf("detail_add_one_to_long_list_with_another_shown %.2f ms\n", addElsewhere);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    test::Shell shell;
    shell.start();
    shell.window->resize(1280, 800);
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
    QWidget& window = *shell.window;
    QApplication::processEvents();

    const double open = medianMs(
        rounds, [&](int) {
            router.go(bigRoute);
            window.repaint();
        },
        [&] {
            router.go(smallRoute); // the other list's view goes first, outside the measurement
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
        });
    router.go(bigRoute);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents(); // every card built
    window.repaint();
    const double check = medianMs(rounds, [&](int round) {
        const ListViewData& list = repository.getList(big);
        const EntryData& item = list.items[static_cast<std::size_t>(1 + round * 7)];
        test::runTask(repository.setItemDone(big, item.id(), !isDone(item)));
        window.repaint();
    });
    const double reorder = medianMs(rounds, [&](int round) {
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
    });

    std::printf("detail_open_1000_items_first_frame %.2f ms\n", open);
    std::printf("detail_check_one_item_repainted %.2f ms\n", check);
    std::printf("detail_reorder_one_item %.2f ms\n", reorder);
    benchLongList(repository, router, window, smallRoute);
    shell.stop();
    return 0;
}
