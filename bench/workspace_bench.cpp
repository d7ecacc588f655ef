// The workspace over an account of 200 lists × 50 items in local mode: from one item edit in the repository to the
// overview rebuilt (filter, sort, group, tiles), the overview's own share of that, and one search keystroke over
// all 10,000 items. Prints `<name> <value> <unit>` lines (medians). Runs offscreen, over the shell tests' fakes.
#include "core/sync/list_repository.h"
#include "features/lists/overview.h"
#include "main/workspace.h"
#include "sample_lists.h"
#include "shell/shell_fixture.h"
#include "support/run_task.h"

#include <QApplication>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace pw;

constexpr int rounds = 41;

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
    fillSampleLists(repository);
    auto* workspace = shell.page<Workspace>();
    if (!workspace || repository.lists().size() != static_cast<std::size_t>(sampleListCount)) {
        std::fputs("workspace_bench: the workspace did not open the account\n", stderr);
        return 1;
    }
    QApplication::processEvents();

    const double edit = medianMs(rounds, [&](int round) {
        const ListViewData& list = repository.lists()[static_cast<std::size_t>(round * 7 % sampleListCount)];
        const EntryData& item = list.items[static_cast<std::size_t>(round % sampleItemsPerList)];
        const bool done = !item.entry->value("done", false);
        test::runTask(repository.setItemDone(list.id(), item.id(), done));
    });
    const double refresh = medianMs(rounds, [&](int) { workspace->overview()->refresh(); });
    QLineEdit* search = workspace->overview()->search();
    // A text that no item holds: every list and item is looked at.
    const QString keystrokes[] = {QStringLiteral("q"), QStringLiteral("qx")};
    const double keystroke = medianMs(rounds, [&](int round) { search->setText(keystrokes[round % 2]); });

    std::printf("workspace_item_edit_to_overview %.2f ms\n", edit);
    std::printf("workspace_overview_refresh_200_lists %.2f ms\n", refresh);
    std::printf("workspace_search_keystroke_10000_items %.2f ms\n", keystroke);
    shell.stop();
    return 0;
}
