// 8 simulated devices over 2 accounts make random changes for a while against a local server, some going offline
// now and then; at the end every device must show exactly the server's state and every change must be on the
// server once or a conflict on its device. Prints a summary; exits 1 on any failure.
//   sync_soak SECONDS BASE_URL DATABASE_URL SERVER_BINARY [SERVER OPTION...]
// The devices with a server of their own reach the shared database through it; SERVER OPTIONs are the shared
// server's, without --listen and --database.
#include "soak_check.h"

#include "db/pg_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>

namespace {

using namespace pw;
using namespace pw::bench;
using namespace std::chrono_literals;

constexpr int accounts = 2;
constexpr int devicesPerAccount = 4;

struct Settings {
    int seconds = 0;
    std::string base;
    std::string database;
    QString server;
    QStringList serverOptions;
};

struct SoakAccount {
    Json login;
    std::vector<std::unique_ptr<SoakDevice>> devices;
};

// The first device sets up the vault and stays online; the second restarts now and then; the last two reach the
// database through servers of their own that go away now and then.
SoakAccount makeAccount(const Settings& settings, int number)
{
    SoakAccount account{newAccount(settings.database), {}};
    for (int d = 0; d < devicesPerAccount; ++d) {
        std::string name("a"); // built piece by piece: GCC 12 warns wrongly about "a" + std::string
        name += std::to_string(number);
        name += 'd';
        name += std::to_string(d);
        const auto offline = d == 0   ? SoakDevice::Offline::never
                             : d == 1 ? SoakDevice::Offline::restarts
                                      : SoakDevice::Offline::ownServer;
        std::unique_ptr<e2e::ServerProcess> server;
        if (offline == SoakDevice::Offline::ownServer)
            server = std::make_unique<e2e::ServerProcess>(settings.server, settings.serverOptions);
        auto device = std::make_unique<SoakDevice>(name, settings.base, offline, std::move(server));
        if (d == 0)
            device->node().firstDevice(account.login);
        else
            device->node().laterDevice(account.login, account.devices.front()->node().words);
        device->node().openLists();
        account.devices.push_back(std::move(device));
    }
    return account;
}

std::set<std::string> appliedOperations(const std::string& database, const std::string& email)
{
    pws::PgConnection db(database);
    const pws::PgResult result = db.exec("select o.operation_id::text from public.pw_operations o "
                                         "join auth.users u on u.id = o.user_id where u.email = $1",
                                         {email});
    std::set<std::string> ids;
    for (int row = 0; row < result.rows(); ++row)
        ids.insert(result.text(row, 0));
    return ids;
}

int run(const Settings& settings)
{
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    std::mt19937 random(seed);
    std::vector<SoakAccount> all;
    std::vector<SoakDevice*> devices;
    for (int a = 1; a <= accounts; ++a) {
        all.push_back(makeAccount(settings, a));
        for (auto& device : all.back().devices)
            devices.push_back(device.get());
    }

    int refusedLocally = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < settings.seconds * 1000LL) {
        for (SoakDevice* device : devices)
            device->churn(random);
        SoakDevice* device = devices[std::uniform_int_distribution<std::size_t>(0, devices.size() - 1)(random)];
        if (device->node().isOpen() && !device->act(random))
            ++refusedLocally;
        const auto pause = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 15)(random));
        e2e::waitUntil([] { return false; }, pause);
    }

    std::vector<std::string> failures;
    for (SoakDevice* device : devices) {
        if (!device->finish())
            failures.push_back(device->name() + " never got online with nothing pending");
    }
    // The server's state no longer moves: one more cycle brings every device to it.
    for (SoakDevice* device : devices) {
        e2e::finish(device->node().lists().sync());
        if (!device->node().lists().online())
            failures.push_back(device->name() + " went offline at the end");
    }

    std::printf("soak: %d s, %zu devices over %d accounts, seed %u, %d actions the repository refused to make\n",
                settings.seconds, devices.size(), accounts, seed, refusedLocally);
    for (std::size_t a = 0; a < all.size(); ++a) {
        Node reader(settings.base, QStringLiteral("reader"));
        reader.laterDevice(all[a].login, all[a].devices.front()->node().words);
        reader.openLists(false);
        e2e::finish(reader.lists().sync());
        std::vector<SoakDevice*> members;
        int offline = 0;
        for (auto& device : all[a].devices) {
            members.push_back(device.get());
            offline += device->offlinePeriods();
        }
        const AccountCheck check = checkAccount(
            members, reader, appliedOperations(settings.database, all[a].login["email"].get<std::string>()));
        std::string conflicts;
        for (const auto& [code, count] : check.conflicts)
            conflicts += " " + code + " " + std::to_string(count);
        std::printf("soak: account %zu: %d changes made, %d applied, conflicts:%s, %d retried, %d discarded; "
                    "%d offline periods; the server holds %zu lists, %zu items\n",
                    a + 1, check.made, check.accepted, conflicts.empty() ? " none" : conflicts.c_str(),
                    check.retried, check.discarded, offline, check.lists, check.items);
        failures.insert(failures.end(), check.failures.begin(), check.failures.end());
    }
    for (std::size_t i = 0; i < failures.size() && i < 20; ++i)
        std::printf("soak: FAILURE %s\n", failures[i].c_str());
    std::printf(failures.empty() ? "soak: passed\n" : "soak: failed (%zu problems)\n", failures.size());
    return failures.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    useScriptServer();
    if (argc < 5) {
        std::fprintf(stderr, "usage: sync_soak SECONDS BASE_URL DATABASE_URL SERVER_BINARY [SERVER OPTION...]\n");
        return 2;
    }
    Settings settings;
    settings.seconds = std::atoi(argv[1]);
    settings.base = argv[2];
    settings.database = argv[3];
    settings.server = QString::fromLocal8Bit(argv[4]);
    // A device's own server needs few connections.
    settings.serverOptions << QStringLiteral("--database") << QString::fromStdString(settings.database)
                           << QStringLiteral("--pool-size") << QStringLiteral("2");
    for (int i = 5; i < argc; ++i)
        settings.serverOptions << QString::fromLocal8Bit(argv[i]);
    try {
        return run(settings);
    } catch (const std::exception&) {
        std::fprintf(stderr, "soak: %s\n", e2e::describe(std::current_exception()).c_str());
        return 1;
    }
}
