/*
 * Exercises Account over an in-memory secure store and a fake backend client, checking what load,
 * _save, forget and lock leave in memory and in the store. Each call to account() builds a fresh
 * Account over the same store, so a second one stands for the next start of the app. Entries are
 * read back by slot name: "device." or "master." followed by the user id.
 */
#include "core/account/account.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "core/common/uuid.h"
#include "core/security/vault_crypto.h"
#include "support/error_code.h"
#include "support/fake_backend_client.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::errorOf;
using pw::test::runTask;

namespace {

class AccountTest : public ::testing::Test {
protected:
    VaultCrypto crypto;
    test::InMemorySecureStore store;
    test::FakeBackendClient client;
    const std::string user = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

    // Passing nullptr as the backend gives the local mode that the later tests use.
    std::unique_ptr<Account> account(BackendClient* backend, const std::string& id, const QString& host = "desk")
    {
        return std::make_unique<Account>(crypto, store, backend, id, host);
    }
    std::string slot(const QString& key) const
    {
        // Gives an empty string for an absent slot, so a test can assert that a slot was never
        // written.
        const auto found = store.values().find(key);
        return found == store.values().end() ? "" : std::string(found->second.text());
    }
};

} // namespace

TEST_F(AccountTest, DeviceIdIsMadeOnceAndKeptUntilForgotten)
{
    auto first = account(&client, user);
    runTask(first->load());
    EXPECT_TRUE(isValidUuid(first->device()));
    EXPECT_EQ(slot(QString::fromStdString("device." + user)), first->device());
    EXPECT_FALSE(first->hasMasterKey()); // with a backend the vault screen provides the key

    auto second = account(&client, user);
    runTask(second->load());
    EXPECT_EQ(second->device(), first->device());

    runTask(second->_save(crypto.randomKey()));
    // 32 key bytes in padded Base64 take ceil(32 / 3) = 11 groups of 4 characters, so 44.
    EXPECT_EQ(slot(QString::fromStdString("master." + user)).size(), 44u);
    runTask(second->forget());
    EXPECT_FALSE(second->hasMasterKey());
    // forget clears the device id as well as the key, which is why the third account gets a new
    // id.
    EXPECT_TRUE(store.values().empty());

    auto third = account(&client, user);
    runTask(third->load());
    EXPECT_NE(third->device(), first->device());
    EXPECT_FALSE(third->hasMasterKey());
}

TEST_F(AccountTest, LocalModeMakesAMasterKeyOnFirstLoadAndReadsItLater)
{
    auto first = account(nullptr, "local");
    runTask(first->load());
    ASSERT_TRUE(first->hasMasterKey());
    const Bytes key(first->masterKey().begin(), first->masterKey().end());

    auto second = account(nullptr, "local");
    runTask(second->load());
    EXPECT_EQ(Bytes(second->masterKey().begin(), second->masterKey().end()), key);
    second->lock();
    EXPECT_FALSE(second->hasMasterKey());
    EXPECT_EQ(errorOf([&] { second->masterKey(); }), "locked") << "a locked account handed out its key";
}

TEST_F(AccountTest, OnlyA32ByteKeyIsStored)
{
    auto a = account(&client, user);
    runTask(a->load());
    // 31 bytes is one short of 32, and the save fails before anything is written.
    EXPECT_EQ(errorOf([&] { runTask(a->_save(SecretBytes(31))); }), "Master key") << "a short key was stored";
    EXPECT_EQ(slot(QString::fromStdString("master." + user)), "");
    EXPECT_FALSE(a->hasMasterKey());
}

TEST_F(AccountTest, AStoredKeyOfAnotherLengthIsACorruptStore)
{
    // Plants a 16-byte key directly, bypassing Account, as a damaged store would hold it.
    runTask(store.write(QString::fromStdString("master." + user), base64EncodeSecret(SecretBytes(16).view())));
    auto a = account(&client, user);
    EXPECT_EQ(errorOf([&] { runTask(a->load()); }), "corrupt_store") << "a 16-byte master key was taken";
    EXPECT_FALSE(a->hasMasterKey());
}

TEST_F(AccountTest, DetailsNameTheComputerOrThePlatformWithinTheServersLimit)
{
    EXPECT_EQ(compactJson(account(nullptr, "local", "desk")->details()), R"({"name":"desk","platform":"linux"})");
    // An empty host name falls back to the platform name.
    EXPECT_EQ(compactJson(account(nullptr, "local", "")->details()), R"({"name":"linux","platform":"linux"})");
    // Surrounding spaces are trimmed.
    EXPECT_EQ(compactJson(account(nullptr, "local", "  desk  ")->details()), R"({"name":"desk","platform":"linux"})");
    // 99 letters, then a letter with two combining marks: the whole cluster would pass the 100 code points.
    const QString accented = QString(99, QLatin1Char('a')) + QStringLiteral("e\u0301\u0302") + QString(20, QLatin1Char('b'));
    // 99 + 3 = 102 code points, so the cut falls before the e rather than between it and its
    // marks, and the b's go too.
    EXPECT_EQ(QString::fromStdString(account(nullptr, "local", accented)->details()["name"]), QString(99, QLatin1Char('a')));
    // Three people joined by two zero-width joiners make five code points; 98 + 5 = 103 exceeds
    // 100, so the whole sequence is dropped.
    const QString emoji = QString(98, QLatin1Char('x')) + QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(QString::fromStdString(account(nullptr, "local", emoji)->details()["name"]), QString(98, QLatin1Char('x')))
        << "a family emoji is never cut in half";
    // Plain letters are cut to exactly 100, one UTF-16 unit each.
    EXPECT_EQ(QString::fromStdString(account(nullptr, "local", QString(300, QLatin1Char('z')))->details()["name"]).size(), 100);
}

TEST_F(AccountTest, SecureStoreFailuresFailTheLoad)
{
    // When the store fails, load throws instead of continuing without its slots.
    store.failing = true;
    EXPECT_THROW(runTask(account(nullptr, "local")->load()), StateError);
}
