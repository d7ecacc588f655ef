#include "plugins/keychain_secure_store.h"

#include "core/common/errors.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <sodium.h>

namespace {

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

template <typename Job>
QCoro::Task<> run(Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job& job)
{
    throw pw::StateError("secure_store", job.errorString().toStdString());
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<pw::SecretBytes>> KeychainSecureStore::read(QString key)
{
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(key);
    co_await run(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        fail(job);
    QByteArray data = job.binaryData();
    auto value = pw::SecretBytes::copyOf(pw::ByteView(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                                      static_cast<std::size_t>(data.size())));
    wipe(data);
    co_return value;
}

QCoro::Task<> KeychainSecureStore::write(QString key, pw::SecretBytes value)
{
    QKeychain::WritePasswordJob job(service_);
    job.setKey(key);
    QByteArray data(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(value.size()));
    job.setBinaryData(data);
    wipe(data);
    co_await run(job);
    if (job.error() != QKeychain::NoError)
        fail(job);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(key);
    co_await run(job);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        fail(job);
}
