// Cost of each vault operation, per call.
#include "core/security/vault_crypto.h"

#include <nlohmann/json.hpp>

#include <benchmark/benchmark.h>

namespace {

using namespace pw;

// Fixed ids used as context by every call below. open and open_share pass the same values that
// sealed or shared the data they open.
const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
const std::string other = "16fd2706-8baf-433b-82eb-8c7fada847da";
const std::string list = "886313e1-3b8a-4372-9b90-0c9aee199e5d";
const std::string record = "a8098c1a-f86e-41d3-9a0c-0305e82c3301";

// Keys and the sample item are built once, when fixture() first runs, so key generation stays
// outside every timed loop.
struct Fixture {
    VaultCrypto crypto;
    // master belongs to `user` and otherMaster to `other`: share is given master with user, and
    // openShare is given otherMaster with other.
    SecretBytes master = crypto.randomKey();
    SecretBytes otherMaster = crypto.randomKey();
    SecretBytes listKey = crypto.randomKey();
    // A five-field item built by an immediately called lambda, so the member can be initialised in
    // place.
    Json item = [] {
        Json value = Json::object();
        value["name"] = "Oat milk, 2 cartons";
        value["note"] = "the one with the blue lid";
        value["quantity"] = 2;
        value["checked"] = false;
        value["priority"] = "normal";
        return value;
    }();
};

Fixture& fixture()
{
    // A function-local static: it is built on the first call, and every benchmark in the process
    // then shares it.
    static Fixture f;
    return f;
}

void seal(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.sealJson(f.item, f.listKey.view(), "item", {record, list, 1}));
}
BENCHMARK(seal);

void open(benchmark::State& state)
{
    auto& f = fixture();
    // Sealed once before the loop, so only openJson is timed.
    const Json envelope = f.crypto.sealJson(f.item, f.listKey.view(), "item", {record, list, 1});
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.openJson(envelope, f.listKey.view(), "item", {record, list, 1}));
}
BENCHMARK(open);

void derive(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.derive(f.listKey.view(), "record-key", {"item", record, 1}));
}
BENCHMARK(derive);

void public_keys(benchmark::State& state)
{
    auto& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.publicKeys(f.master.view(), user));
}
BENCHMARK(public_keys);

void share(benchmark::State& state)
{
    auto& f = fixture();
    // The recipient's public keys come from its own master key. They are computed once, so the
    // loop times only share.
    const Json keys = f.crypto.publicKeys(f.otherMaster.view(), other);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.share(f.listKey.view(), f.master.view(), user, other, list, "editor", 1, keys));
}
BENCHMARK(share);

void open_share(benchmark::State& state)
{
    auto& f = fixture();
    const Json share =
        f.crypto.share(f.listKey.view(), f.master.view(), user, other, list, "editor", 1,
                       f.crypto.publicKeys(f.otherMaster.view(), other));
    // The sender's public keys, from the same master and user that made the share.
    const Json senderKeys = f.crypto.publicKeys(f.master.view(), user);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.crypto.openShare(share, f.otherMaster.view(), user, other, list, "editor", 1, senderKeys));
}
BENCHMARK(open_share);

void recover(benchmark::State& state)
{
    auto& f = fixture();
    // The words and the envelope sealed with them are made once; the loop times only recover.
    const SecretBytes words = f.crypto.recoveryWords();
    const Json envelope = f.crypto.recoveryEnvelope(words.text(), f.master.view(), user);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.crypto.recover(words.text(), envelope, user));
}
BENCHMARK(recover);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
