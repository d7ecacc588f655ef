#pragma once

#include <QCoroFuture>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace SQLite {
class Database;
}

namespace pw {

// One SQLite connection that runs every statement on a background thread of its own, one call at a time.
class StoreConnection {
public:
    // Creates the directory with its parents and opens (or creates) the file there, in WAL mode with full sync.
    static QCoro::Task<std::unique_ptr<StoreConnection>> open(QString filePath);
    ~StoreConnection();

    // Runs `work(database)` on the connection's thread; its result or exception comes back to the awaiting caller.
    template <typename Work>
    auto run(Work work) -> QCoro::Task<std::invoke_result_t<Work, SQLite::Database&>>
    {
        SQLite::Database* database = database_.get();
        // GCC 12 destroys lambda and braced-list temporaries twice when they stand inside a co_await expression;
        // such values are always named locals first (here and everywhere else).
        auto bound = [database, work = std::move(work)]() mutable { return work(*database); };
        co_return co_await onThread(std::move(bound));
    }

    // Waits for running work and closes the file.
    void close();

private:
    StoreConnection();

    template <typename Work>
    auto onThread(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
    {
        using Result = std::invoke_result_t<Work>;
        struct Outcome {
            std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
            std::exception_ptr error;
        };
        // QFuture copies its result, so the outcome travels behind a pointer (results may be move-only).
        auto job = [work = std::move(work)]() mutable {
            auto o = std::make_shared<Outcome>();
            try {
                if constexpr (std::is_void_v<Result>)
                    work();
                else
                    o->value.emplace(work());
            } catch (...) {
                o->error = std::current_exception();
            }
            return o;
        };
        auto future = QtConcurrent::run(&thread_, std::move(job));
        const auto outcome = co_await future;
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        if constexpr (!std::is_void_v<Result>)
            co_return std::move(*outcome->value);
    }

    QThreadPool thread_;
    std::unique_ptr<SQLite::Database> database_;
};

} // namespace pw
