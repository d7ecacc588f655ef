/*
 * Keeps the auth client's serialized session as one entry of the secure store under the key given
 * at construction; each call reads, writes or removes that entry directly, and nothing is cached
 * here.
 */
#include "core/config/secure_session_storage.h"

#include "platform/secure_store.h"

namespace pw {

SecureSessionStorage::SecureSessionStorage(SecureStore& store, QString storageKey)
    : store_(store), storageKey_(std::move(storageKey))
{
}

QCoro::Task<> SecureSessionStorage::initialize() { co_return; }

QCoro::Task<bool> SecureSessionStorage::hasAccessToken()
{
    co_return (co_await store_.read(storageKey_)).has_value();
}

QCoro::Task<std::optional<SecretBytes>> SecureSessionStorage::accessToken()
{
    co_return co_await store_.read(storageKey_);
}

QCoro::Task<> SecureSessionStorage::persistSession(SecretBytes sessionText)
{
    co_await store_.write(storageKey_, std::move(sessionText));
}

QCoro::Task<> SecureSessionStorage::removePersistedSession() { co_await store_.remove(storageKey_); }

} // namespace pw
