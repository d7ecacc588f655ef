// App start to first frame in local mode on an account of 200 lists × 50 items, and the resident memory then.
// Prints `<name> <value> <unit>` lines. Runs offscreen, over stand-ins for the platform.
// Timed by hand rather than with Google Benchmark: each round is a whole start of the app, a one-off with a check of
// what it opened and a teardown between rounds, not an operation to repeat in a loop.
#include "core/sync/list_repository.h"
#include "local_shell.h"
#include "sample_lists.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace pw;

constexpr int rounds = 5;

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::LocalShell shell; // one data folder and secure store for every start
    if (!shell.start()) {
        std::fputs("app_start: no first frame\n", stderr);
        return 1;
    }
    fillSampleLists(*shell.state().repository());
    shell.stop();

    std::vector<double> times;
    double memory = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const bool started = shell.start();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        const ListRepository* repository = started ? shell.state().repository() : nullptr;
        if (!repository || repository->lists().size() != static_cast<std::size_t>(sampleListCount)) {
            std::fputs("app_start: the app did not open the account\n", stderr);
            return 1;
        }
        memory = std::max(memory, residentMegabytes());
        shell.stop();
    }
    std::sort(times.begin(), times.end());
    std::printf("app_start_first_frame_10000_items %.1f ms\n", times[times.size() / 2]);
    std::printf("app_resident_memory_10000_items %.1f MB\n", memory);
    return 0;
}
