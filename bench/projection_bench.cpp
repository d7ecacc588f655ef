// Cold projection and one item edit on an account of 200 lists × 50 items, beside the floor: decrypting the same
// 10,000 envelopes and deriving their keys on one core, and that shared by the cores. Prints `<name> <value> <unit>`
// lines.
#include "core/account/account.h"
#include "core/backend/backend_client.h"
#include "core/common/clock.h"
#include "core/common/errors.h"
#include "core/common/utc_time.h"
#include "core/common/uuid.h"
#include "core/database/local_store.h"
#include "core/security/vault_crypto.h"
#include "core/sync/list_keys.h"
#include "core/sync/list_repository.h"
#include "platform/secure_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using namespace pw;

// 200 lists × 50 items gives 10,000 item envelopes. rounds is how many timings each median is
// taken over.
constexpr int listCount = 200;
constexpr int itemsPerList = 50;
constexpr int rounds = 5;

// A secure store kept in a map. read returns a clone, so the stored value stays in the map and can
// be read again.
class MemoryStore : public SecureStore {
public:
    QCoro::Task<std::optional<SecretBytes>> read(QString key) override
    {
        const auto found = values_.find(key);
        if (found == values_.end())
            co_return std::nullopt;
        co_return found->second.clone();
    }
    QCoro::Task<> write(QString key, SecretBytes value) override
    {
        values_[key] = std::move(value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values_.erase(key);
        co_return;
    }

private:
    std::map<QString, SecretBytes> values_;
};

// Every rpc throws NetworkError. An account built with this client has a server it can never
// reach, and editMs over it gives the item_edit_queued figure.
class OfflineClient : public BackendClient {
public:
    QCoro::Task<Json> rpc(QString, Json, std::chrono::milliseconds) override { throw NetworkError("offline"); }
};

// Sorts its own copy and returns the element at size/2: index 2 of 5 floors, index 4 of 9 edits.
// It needs at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds the account's encrypted snapshot in memory. Each list gets a random key, which is sealed
// under master as key_box, and that key encrypts the list's name and its items. listKeys keeps the
// plain keys for floorMs.
struct Account200x50 {
    VaultCrypto crypto;
    SystemClock clock;
    MemoryStore secureStore;
    QTemporaryDir dir;
    std::string userId;
    SecretBytes master = crypto.randomKey();
    Json snapshot = Json{{"lists", Json::array()}, {"items", Json::array()}, {"personal", Json::array()}};
    std::vector<std::pair<std::string, SecretBytes>> listKeys;

    explicit Account200x50(std::string user) : userId(std::move(user))
    {
        // One timestamp serves as both created_at and updated_at on every row.
        const std::string now = utcText(clock.now());
        for (int l = 0; l < listCount; ++l) {
            const std::string listId = newUuid();
            SecretBytes key = crypto.randomKey();
            snapshot["lists"].push_back(
                {{"id", listId}, {"role", "owner"}, {"owner_id", userId}, {"key_version", 1},
                 {"key_box", crypto.seal(key.view(), master.view(), "owner-key", {userId, listId, 1})},
                 {"version", 1},
                 {"envelope", encryptContent(crypto, {{"name", "List " + std::to_string(l)}}, key.view(), "list",
                                             listId, listId, 1)},
                 {"created_at", now}, {"updated_at", now}, {"deleted_at", nullptr}, {"purge_at", nullptr}});
            for (int i = 0; i < itemsPerList; ++i) {
                const std::string itemId = newUuid();
                // The content varies by i. Quantity is null on multiples of 3 (0, 3, 6, …) and i
                // otherwise. Multiples of 5 get a note. Even i are done.
                const Json content = {{"name", "Item " + std::to_string(i) + " with a name of usual length"},
                                      {"quantity", i % 3 ? Json(i) : Json()},
                                      {"note", i % 5 ? "" : "a short note about it"},
                                      {"priority", "normal"},
                                      {"done", i % 2 == 0},
                                      {"position", i}};
                snapshot["items"].push_back({{"id", itemId}, {"list_id", listId}, {"key_version", 1}, {"version", 1},
                                             {"envelope", encryptContent(crypto, content, key.view(), "item", itemId,
                                                                         listId, 1)},
                                             {"created_at", now}, {"updated_at", now}, {"deleted_at", nullptr},
                                             {"purge_at", nullptr}});
            }
            // Moved in only after every item of the list has been encrypted with it.
            listKeys.emplace_back(listId, std::move(key));
        }
    }

    // What cannot be avoided: deriving each item's key and opening its envelope.
    double floorMs() const
    {
        // Maps each list id to its key, so each item finds its key with one map lookup; the
        // pointers point into listKeys, which this const method never changes.
        std::map<std::string, const SecretBytes*> keys;
        for (const auto& [id, key] : listKeys)
            keys[id] = &key;
        QElapsedTimer timer;
        timer.start();
        std::size_t opened = 0;
        for (const auto& item : snapshot["items"]) {
            const std::string& id = item["id"].get_ref<const std::string&>();
            const std::string& listId = item["list_id"].get_ref<const std::string&>();
            // The sizes of the decrypted objects are summed, so every result is used.
            opened += decryptContent(crypto, item, keys.at(listId)->view(), "item", id, listId, 1).size();
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // The time depends on `opened`. It is 0 only when every decrypted object had no fields.
        return opened ? ms : 0;
    }
};

// Blocks until the coroutine finishes, running an event loop meanwhile, and returns its value.
template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Members are destroyed in reverse order, so the repository goes before the account it was built
// from.
struct Opened {
    std::unique_ptr<Account> account;
    std::unique_ptr<ListRepository> repository;
};

// The order is: store the master key through the account, load the account, open the local store
// for the fixture's folder and user, then build and start the repository. client is nullptr for
// the local account.
Opened open(Account200x50& fixture, BackendClient* client)
{
    Opened o;
    o.account = std::make_unique<Account>(fixture.crypto, fixture.secureStore, client, fixture.userId,
                                          QStringLiteral("bench"));
    // A clone, so the fixture keeps its master key for the next open.
    wait(o.account->_save(fixture.master.clone()));
    wait(o.account->load());
    o.repository = std::make_unique<ListRepository>(
        *o.account, wait(LocalStore::forAccount(fixture.dir.path(), fixture.userId)), fixture.clock);
    wait(o.repository->start());
    return o;
}

// Time from the call to the change notification of one item edit, median of several edits.
double editMs(ListRepository& repository)
{
    // Nine edits spread over the account: lists 0, 17, …, 136 (round × 17 mod 200) and items 0, 7,
    // …, 6 (round × 7 mod 50, 56 mod 50 = 6 in the last round).
    std::vector<double> samples;
    for (int round = 0; round < 9; ++round) {
        const ListViewData& list = repository.lists()[static_cast<std::size_t>(round * 17 % listCount)];
        const EntryData& item = list.items[static_cast<std::size_t>(round * 7 % itemsPerList)];
        Json entry = *item.entry;
        entry["name"] = "Edited " + std::to_string(round);
        const std::string listId = list.id();
        const std::string itemId = item.id();
        QElapsedTimer timer;
        double ms = 0;
        // Records the time when `changed` is emitted, not when saveItem returns. If it fires more
        // than once, the last one counts; if it never fires, the sample is 0.
        const auto connection = QObject::connect(&repository, &ListRepository::changed, &repository,
                                                 [&] { ms = static_cast<double>(timer.nsecsElapsed()) / 1e6; });
        timer.start();
        wait(repository.saveItem(listId, std::move(entry), itemId));
        // Disconnected before timer and ms go out of scope, because the lambda holds references to
        // them.
        QObject::disconnect(connection);
        samples.push_back(ms);
    }
    return median(samples);
}

// Prints `name value unit` with two decimals.
void report(const char* name, double value, const char* unit) { std::printf("%s %.2f %s\n", name, value, unit); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);

    Account200x50 local("local");
    std::vector<double> floors;
    for (int r = 0; r < rounds; ++r)
        floors.push_back(local.floorMs());
    // The median of five floor timings.
    const double floor = median(floors);

    {
        // Stored the way the local-only account keeps it: one row per item.
        auto store = wait(LocalStore::forAccount(local.dir.path(), "local"));
        // Writes each item as a row of its own, through the same path the local-only account uses.
        auto snapshot = Snapshot::fromJson(local.snapshot);
        LocalStore::ItemChanges items;
        for (const auto& item : snapshot->items)
            items.emplace_back((*item)["id"].get<std::string>(), item);
        wait(store->writeLocal(snapshot, std::move(items), {}, true));
        store->close();
    }
    std::vector<double> colds;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        // The cold time covers all of open: loading the account, opening the store and starting
        // the repository.
        Opened o = open(local, nullptr);
        colds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Exits with 1 rather than report a time when the projection did not bring back all 200
        // lists.
        if (o.repository->lists().size() != listCount)
            return 1;
        // Each round's repository is closed before the next round opens the same folder again.
        wait(o.repository->close());
    }
    const double cold = median(colds);
    report("projection_floor", floor, "ms");
    report("projection_cold", cold, "ms");
    report("projection_cold_over_floor", cold / floor, "x");
    // Items open on every core: the floor shared by the cores is what the cold projection can come down to.
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    report("projection_cores", cores, "");
    report("projection_cold_over_floor_per_core", cold / (floor / cores), "x");

    Opened localOpen = open(local, nullptr);
    report("item_edit_local", editMs(*localOpen.repository), "ms");
    wait(localOpen.repository->close());

    OfflineClient offline;
    // A second account with its own folder and a UUID user id, opened with the client that is
    // always offline.
    Account200x50 signedIn("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    {
        auto store = wait(LocalStore::forAccount(signedIn.dir.path(), signedIn.userId));
        // Stored as one whole snapshot through replace, unlike the local account's per-item rows.
        wait(store->replace(Snapshot::fromJson(signedIn.snapshot)));
        store->close();
    }
    // Edits here cannot reach the backend, because every rpc throws.
    Opened queued = open(signedIn, &offline);
    report("item_edit_queued", editMs(*queued.repository), "ms");
    wait(queued.repository->close());
    return 0;
}
