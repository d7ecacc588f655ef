/*
 * Runs the keychain-backed store against the system keyring through runTask, which waits for each
 * task in turn. One test walks one key through write, overwrite, read and remove. The other checks
 * that two service names keep the same key apart.
 */
#include "plugins/keychain_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using pw::SecretBytes;
using pw::test::runTask;

TEST(KeychainSecureStore, WritesReadsReplacesAndRemovesValues)
{
    KeychainSecureStore store(QStringLiteral("Pemberwick-test"));
    const QString key = QStringLiteral("master.7c9e6679-7425-40de-944b-e07fc1f90ae7");
    // Cleared first, so a value left by an earlier run cannot make the first read succeed.
    runTask(store.remove(key));
    EXPECT_FALSE(runTask(store.read(key)));

    runTask(store.write(key, SecretBytes::copyOf(std::string_view("first"))));
    // Writing the same key again replaces the first value rather than failing or keeping it.
    runTask(store.write(key, SecretBytes::copyOf(std::string_view("AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1="))));
    const auto value = runTask(store.read(key));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=");

    runTask(store.remove(key));
    EXPECT_FALSE(runTask(store.read(key)));
    runTask(store.remove(key)); // removing a missing key is not a failure
}

TEST(KeychainSecureStore, ServicesDoNotSeeEachOthersValues)
{
    KeychainSecureStore first(QStringLiteral("Pemberwick-a"));
    KeychainSecureStore second(QStringLiteral("Pemberwick-b"));
    const QString key = QStringLiteral("device.user");
    runTask(first.write(key, SecretBytes::copyOf(std::string_view("device-a"))));
    EXPECT_FALSE(runTask(second.read(key)));
    EXPECT_EQ(runTask(first.read(key))->text(), "device-a");
}
