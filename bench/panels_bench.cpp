// The desktop panels over a local account's list of 1,000 items: an item checked in the checklist panel up to the
// republished panel drawn, and an item checked in the main window up to the panel drawn with it. Google Benchmark,
// one operation a repetition; scripts/bench prints the medians as `panels_<name> <value> ms` lines. Runs offscreen,
// over stand-ins for the platform and the runner's panels.
#include "core/home_widgets/home_widgets.h"
#include "core/sync/list_repository.h"
#include "local_shell.h"
#include "rounds.h"
#include "support/run_task.h"
#include "widgets/panel.h"
#include "widgets/widget_host.h"

#include <QApplication>
#include <QCheckBox>

#include <cstdio>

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
    channel::Messenger appSide, runnerSide;
    channel::Messenger::pair(appSide, runnerSide);
    DesktopWidgets::WidgetHost host(runnerSide);
    bench::LocalShell shell;
    if (!shell.start(&appSide)) {
        std::fputs("panels_bench: no first frame\n", stderr);
        return 1;
    }
    ListRepository& repository = *shell.state().repository();
    std::vector<Json> entries;
    for (int i = 0; i < itemCount; ++i)
        entries.push_back({ { "name", "Item " + std::to_string(i) }, { "position", i } });
    test::runTask(repository.create({ { "name", "Big" } }, entries));
    const std::string list = repository.lists().front().id();
    const QVariantMap texts { { QStringLiteral("title"), QStringLiteral("Checklist") },
        { QStringLiteral("unavailable"), QStringLiteral("List unavailable") },
        { QStringLiteral("empty"), QStringLiteral("No items") },
        { QStringLiteral("error"), QStringLiteral("Could not save change") } };
    test::runTask(shell.state().homeWidgets().configure(HomeWidget::check, list, texts));
    DesktopWidgets::Panel* panel = host.panel(QStringLiteral("check"));
    auto* first = panel->findChild<QCheckBox*>(QStringLiteral("panelRow0"));
    const auto firstTitle = [&] { return first->text(); };

    // Checked in the panel: the write, the repository, the publication, the panel drawn anew.
    bench::addRounds("check_in_panel_ms", rounds, [&](int) {
        const QString before = firstTitle();
        panel->toggleRow(0);
        while (panel->busy() || firstTitle() == before)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        panel->repaint();
    });
    // Checked in the main window: the repository's change, the coalesced publication, the panel drawn anew.
    bench::addRounds("change_in_window_ms", rounds, [&](int) {
        const QString before = firstTitle();
        const std::string shown = panel->content()
                                      .value(QStringLiteral("rows"))
                                      .toList()
                                      .front()
                                      .toMap()
                                      .value(QStringLiteral("id"))
                                      .toString()
                                      .toStdString();
        test::runTask(repository.setItemDone(list, shown, true));
        while (firstTitle() == before)
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        panel->repaint();
    });
    return bench::runRounds(argc, argv);
}
