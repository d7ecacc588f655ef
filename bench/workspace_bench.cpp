// The workspace over an account of 200 lists × 50 items in local mode: from one item edit in the repository to the
// overview rebuilt (filter, sort, group, tiles), the overview's own share of that, and one search keystroke over
// all 10,000 items. Google Benchmark, one operation a repetition; scripts/bench prints the medians as
// `workspace_<name> <value> ms` lines. Runs offscreen, over stand-ins for the platform.
#include "core/sync/list_repository.h"
#include "features/lists/overview.h"
#include "local_shell.h"
#include "main/workspace.h"
#include "rounds.h"
#include "sample_lists.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

namespace {

using namespace pw;

constexpr int rounds = 41;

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
    return bench::runRounds(argc, argv);
}
