/*
 * Gives one SQLite file a private single-thread pool: opening, every statement and closing all run
 * on that worker, one job at a time.
 */
#include "core/database/store_native.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace pw {

StoreConnection::StoreConnection()
{
    // A single worker that never expires, so the connection stays on the same thread for its whole
    // life.
    thread_.setMaxThreadCount(1);
    thread_.setExpiryTimeout(-1);
}

StoreConnection::~StoreConnection() { close(); }

QCoro::Task<std::unique_ptr<StoreConnection>> StoreConnection::open(QString filePath)
{
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        throw std::runtime_error("cannot create the folder of " + filePath.toStdString());
    std::unique_ptr<StoreConnection> connection(new StoreConnection);
    const std::string path = filePath.toStdString();
    auto openFile = [path] {
        auto database = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // WAL mode with full sync: each commit is flushed to disk before it returns.
        database->exec("pragma journal_mode=wal");
        database->exec("pragma synchronous=full");
        return database;
    };
    // database_ is set only once the open has finished on the worker thread.
    connection->database_ = co_await connection->onThread(std::move(openFile));
    co_return connection;
}

void StoreConnection::close()
{
    // Waits for queued jobs first, so no job still uses the database when it is deleted.
    thread_.waitForDone();
    if (database_) {
        auto* database = database_.release();
        // Closing runs on the connection's own thread like every other statement.
        QtConcurrent::run(&thread_, [database] { delete database; }).waitForFinished();
    }
}

} // namespace pw
