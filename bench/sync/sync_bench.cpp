// Propagation of a change from one device to another of the same account through the local server and its
// realtime signal, for an account of 10 lists × 30 items and one of 200 × 50, and the client CPU time of a sync
// cycle with nothing to do. Prints `<name> <value> <unit>` lines.
//   sync_bench BASE_URL DATABASE_URL
#include "sync_node.h"

#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

namespace {

using namespace pw;
using namespace pw::bench;
using namespace std::chrono_literals;

constexpr int propagationRounds = 60;
constexpr int unchangedCycles = 200;

struct DevicePair {
    Json login;
    std::unique_ptr<Node> a;
    std::unique_ptr<Node> b;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "sync_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<Json> entries(int count, int list)
{
    std::vector<Json> made;
    for (int i = 0; i < count; ++i)
        made.push_back({{"name", "item " + std::to_string(list) + "." + std::to_string(i)}, {"done", false},
                        {"position", i}});
    return made;
}

std::size_t itemCount(const ListRepository& lists)
{
    std::size_t count = 0;
    for (const auto& list : lists.lists())
        count += list.items.size();
    return count;
}

// Device a fills the account with its realtime off (its own signals would only cost it cycles), then both
// devices open the account with realtime on and b has everything.
DevicePair build(const std::string& base, const std::string& database, int lists, int itemsPerList)
{
    DevicePair account{newAccount(database), std::make_unique<Node>(base, QStringLiteral("desk-a")),
                    std::make_unique<Node>(base, QStringLiteral("desk-b"))};
    account.a->firstDevice(account.login);
    account.b->laterDevice(account.login, account.a->words);
    account.a->openLists(false);
    for (int l = 0; l < lists; ++l)
        e2e::finish(account.a->lists().create({{"name", "list " + std::to_string(l)}}, entries(itemsPerList, l)));
    e2e::finish(account.a->lists().sync(), 5min);
    if (account.a->lists().pendingCount() != 0 || !account.a->lists().conflicts().empty())
        fail("building the account left changes unsent");
    account.a->openLists(true);
    account.b->openLists(true);
    const auto total = static_cast<std::size_t>(lists) * static_cast<std::size_t>(itemsPerList);
    if (!e2e::waitUntil([&] { return itemCount(account.b->lists()) == total && itemCount(account.a->lists()) == total; },
                        5min))
        fail("the second device never received the account");
    return account;
}

// Both devices idle, and a little longer, so that the tail of one round never lands in the next.
void quiet(DevicePair& account)
{
    if (!account.a->settle(30s) || !account.b->settle(30s))
        fail("the devices did not settle");
    e2e::waitUntil([] { return false; }, 30ms);
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// Where one propagation's time goes on the receiving device, in milliseconds: from the save on a to b's realtime
// signal, from the signal to b's sync cycle starting (the cycle may start within the signal's own delivery), and the
// cycle (fetch, parse, apply, store, project) up to the notification that shows the edit.
struct Breakdown {
    std::vector<double> signal;
    std::vector<double> queued;
    std::vector<double> cycle;
};

// Milliseconds from saveItem on a to b's repository showing the new name, one round per edit of a random item.
std::vector<double> propagation(DevicePair& account, std::mt19937& random, Breakdown& breakdown)
{
    std::vector<double> times;
    for (int round = 0; round < propagationRounds; ++round) {
        quiet(account);
        const auto& lists = account.a->lists().lists();
        const ListViewData& list = lists[std::uniform_int_distribution<std::size_t>(0, lists.size() - 1)(random)];
        const EntryData& item = list.items[std::uniform_int_distribution<std::size_t>(0, list.items.size() - 1)(random)];
        const std::string listId = list.id();
        const std::string itemId = item.id();
        Json entry = *item.entry;
        const std::string name = "edit " + std::to_string(round);
        entry["name"] = name;

        QElapsedTimer clock;
        const auto elapsed = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
        std::optional<double> seen;
        std::optional<double> signalled;
        std::optional<double> started;
        Node& b = *account.b;
        QMetaObject::Connection signalWatch;
        if (auto* channel = b.device.backend().realtime().findChild<RealtimeChannel*>()) {
            signalWatch = QObject::connect(channel, &RealtimeChannel::changed, [&](const Json&) {
                if (!signalled)
                    signalled = elapsed();
            });
        }
        const auto watch = QObject::connect(&b.lists(), &ListRepository::changed, [&] {
            if (!started && b.lists().syncing())
                started = elapsed();
            const EntryData* shown = b.item(listId, itemId);
            if (!seen && shown && (*shown->entry)["name"] == name)
                seen = elapsed();
        });
        clock.start();
        e2e::finish(account.a->lists().saveItem(listId, std::move(entry), itemId));
        const bool arrived = e2e::waitUntil([&] { return seen.has_value(); }, 20s);
        QObject::disconnect(watch);
        QObject::disconnect(signalWatch);
        if (!arrived)
            fail("an edit never reached the other device");
        times.push_back(*seen);
        if (signalled && started && *started <= *seen) {
            breakdown.signal.push_back(*signalled);
            breakdown.queued.push_back(std::max(0.0, *started - *signalled));
            breakdown.cycle.push_back(*seen - *started);
        }
    }
    return times;
}

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Client CPU per cycle of b's syncs while nothing changes anywhere.
double unchangedCycle(DevicePair& account)
{
    quiet(account);
    e2e::finish(account.b->lists().sync());
    const double before = cpuMilliseconds();
    for (int i = 0; i < unchangedCycles; ++i)
        e2e::finish(account.b->lists().sync());
    const double spent = cpuMilliseconds() - before;
    if (!account.b->lists().online())
        fail("the unchanged cycles did not reach the server");
    return spent / unchangedCycles;
}

void report(const std::string& name, double value, const char* unit)
{
    std::printf("%s %.2f %s\n", name.c_str(), value, unit);
    std::fflush(stdout);
}

void measure(const std::string& base, const std::string& database, const std::string& label, int lists,
             int itemsPerList, std::mt19937& random)
{
    DevicePair account = build(base, database, lists, itemsPerList);
    Breakdown breakdown;
    const std::vector<double> times = propagation(account, random, breakdown);
    report("sync_propagation_" + label + "_median", percentile(times, 0.5), "ms");
    report("sync_propagation_" + label + "_p95", percentile(times, 0.95), "ms");
    if (!breakdown.cycle.empty()) {
        report("sync_receive_" + label + "_signal_median", percentile(breakdown.signal, 0.5), "ms");
        report("sync_receive_" + label + "_queued_median", percentile(breakdown.queued, 0.5), "ms");
        report("sync_receive_" + label + "_cycle_median", percentile(breakdown.cycle, 0.5), "ms");
    }
    report("sync_unchanged_cycle_cpu_" + label, unchangedCycle(account), "ms");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    useScriptServer();
    if (argc != 3) {
        std::fprintf(stderr, "usage: sync_bench BASE_URL DATABASE_URL\n");
        return 2;
    }
    std::mt19937 random(7);
    try {
        measure(argv[1], argv[2], "10x30", 10, 30, random);
        measure(argv[1], argv[2], "200x50", 200, 50, random);
    } catch (const std::exception&) {
        fail(e2e::describe(std::current_exception()));
    }
    return 0;
}
