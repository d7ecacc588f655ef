/*
 * Backs the in-memory secure store. Each call first throws StateError when failing is set, so a
 * failing store neither reads nor changes its map.
 */
#include "support/in_memory_secure_store.h"

#include "core/common/errors.h"

namespace pw::test {

namespace {
void check(bool failing)
{
    if (failing)
        throw StateError("secure_store", "the keyring is not available");
}
} // namespace

QCoro::Task<std::optional<SecretBytes>> InMemorySecureStore::read(QString key)
{
    check(failing);
    const auto found = values_.find(key);
    if (found == values_.end())
        co_return std::nullopt;
    // Hands out a clone, so the caller's copy and the stored one stay separate.
    co_return found->second.clone();
}

QCoro::Task<> InMemorySecureStore::write(QString key, SecretBytes value)
{
    check(failing);
    values_[key] = std::move(value);
    co_return;
}

QCoro::Task<> InMemorySecureStore::remove(QString key)
{
    check(failing);
    // Removing a key that is not stored does nothing.
    values_.erase(key);
    co_return;
}

} // namespace pw::test
