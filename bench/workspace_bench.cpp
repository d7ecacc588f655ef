// The workspace over an account of 200 lists × 50 items in local mode: from one item edit in the repository to the
// overview rebuilt (filter, sort, group, tiles), the overview's own share of that, and one search keystroke over
// all 10,000 items. Then over 1,000 lists × 50 items: what one list edited on another device costs the screens
// (from the repository's notification to the window repainted; the repository's own work is done beforehand), the
// overview's own share of a notification, and one search keystroke over all 50,000 items. Google Benchmark, one operation a repetition; scripts/bench prints the
// medians as `workspace_<name> <value> ms` lines. Runs offscreen, over stand-ins for the platform.
#include "core/sync/list_repository.h"
#include "features/lists/overview.h"
#include "local_shell.h"
#include "main/workspace.h"
#include "rounds.h"
#include "sample_lists.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace pw;

constexpr int rounds = 41;
constexpr int manyLists = 1000;

// Runs `step` once, before the first of the figures that share it, whichever runs first.
std::function<void(int)> once(std::function<void()> step)
{
    return [done = std::make_shared<bool>(false), step = std::move(step)](int) {
        if (!std::exchange(*done, true))
            step();
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::LocalShell shell;
    if (!shell.start()) {
        std::fputs("workspace_bench: no first frame\n", stderr);
        return 1;
    }
    shell.window().resize(1280, 800);
    ListRepository& repository = *shell.state().repository();
    fillSampleLists(repository);
    auto* workspace = shell.page<Workspace>();
    if (!workspace || repository.lists().size() != static_cast<std::size_t>(sampleListCount)) {
        std::fputs("workspace_bench: the workspace did not open the account\n", stderr);
        return 1;
    }
    QApplication::processEvents();

    bench::addRounds("item_edit_to_overview", rounds, [&](int round) {
        const ListViewData& list = repository.lists()[static_cast<std::size_t>(round * 7 % sampleListCount)];
        const EntryData& item = list.items[static_cast<std::size_t>(round % sampleItemsPerList)];
        const bool done = !item.entry->value("done", false);
        test::runTask(repository.setItemDone(list.id(), item.id(), done));
    });
    bench::addRounds("overview_refresh_200_lists", rounds, [&](int) { workspace->overview()->refresh(); });
    QLineEdit* search = workspace->overview()->search();
    // A text that no item holds: every list and item is looked at.
    const QString keystrokes[] = {QStringLiteral("q"), QStringLiteral("qx")};
    bench::addRounds("search_keystroke_10000_items", rounds,
                     [&](int round) { search->setText(keystrokes[round % 2]); });

    // The thousand lists join only now, so that the figures above are those of 200; the screens see them at once.
    const auto addLists = once([&] {
        search->clear();
        {
            const QSignalBlocker quiet(&repository);
            fillSampleLists(repository, manyLists);
        }
        emit repository.changed();
        shell.window().repaint();
    });
    // Another device renamed one list: the repository has taken the change in, and the screens hear of it.
    bench::addRounds(
        "remote_list_edit_1000_lists_repainted", rounds,
        [&](int) {
            emit repository.changed();
            shell.window().repaint();
        },
        [&](int round) {
            addLists(round);
            const ListViewData& list = repository.lists()[static_cast<std::size_t>(round * 37 % manyLists)];
            Json content = *list.list;
            content["name"] = "Renamed " + std::to_string(round);
            const QSignalBlocker quiet(&repository);
            test::runTask(repository.updateList(list.id(), std::move(content)));
        });
    bench::addRounds("overview_refresh_1000_lists", rounds, [&](int) { workspace->overview()->refresh(); }, addLists);
    bench::addRounds(
        "search_keystroke_50000_items", rounds,
        [&](int round) {
            search->setText(keystrokes[round % 2]);
            shell.window().repaint();
        },
        addLists);
    return bench::runRounds(argc, argv);
}
