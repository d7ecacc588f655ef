/*
 * Tests the session storage over an in-memory secure store. It keeps a single entry under the key
 * it was given, a second persist overwrites the first, removal empties the store, and a failing
 * store surfaces to the caller as StateError.
 */
#include "core/common/errors.h"
#include "core/config/secure_session_storage.h"
#include "support/in_memory_secure_store.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace pw;
using pw::test::runTask;

TEST(SecureSessionStorage, KeepsExactlyOneSessionUnderItsKey)
{
    test::InMemorySecureStore store;
    SecureSessionStorage storage(store, QStringLiteral("pemberwick.session.abc="));
    // The storage is initialised before any read or write.
    runTask(storage.initialize());
    EXPECT_FALSE(runTask(storage.hasAccessToken()));
    // Before any persist, both the presence check and the token read test false.
    EXPECT_FALSE(runTask(storage.accessToken()));

    runTask(storage.persistSession(SecretBytes::copyOf(std::string_view(R"({"access_token":"a"})"))));
    runTask(storage.persistSession(SecretBytes::copyOf(std::string_view(R"({"access_token":"b"})"))));
    EXPECT_TRUE(runTask(storage.hasAccessToken()));
    EXPECT_EQ(runTask(storage.accessToken())->text(), R"({"access_token":"b"})");
    // Two persists leave one entry, so the second one replaced the first instead of adding to it.
    ASSERT_EQ(store.values().size(), 1u);
    EXPECT_EQ(store.values().begin()->first, QStringLiteral("pemberwick.session.abc="));

    runTask(storage.removePersistedSession());
    EXPECT_FALSE(runTask(storage.hasAccessToken()));
    EXPECT_TRUE(store.values().empty());
}

TEST(SecureSessionStorage, StoreFailuresReachTheCaller)
{
    test::InMemorySecureStore store;
    SecureSessionStorage storage(store, QStringLiteral("k"));
    // The failing flag makes both a read and a write throw, even though initialize was never
    // called here.
    store.failing = true;
    EXPECT_THROW(runTask(storage.hasAccessToken()), StateError);
    EXPECT_THROW(runTask(storage.persistSession(SecretBytes::copyOf(std::string_view("x")))), StateError);
}
