#include "db/signal_reader.h"

#include "auth/sessions.h"
#include "db/pg_connection.h"
#include "log/log_line.h"

#include <poll.h>

#include <chrono>
#include <map>
#include <optional>

namespace pws {

namespace {

// How often a waiting reader looks at `stopping_`.
constexpr int wakeCheckMs = 200;

// Waits until the connection receives a notification or `ms` pass; true when one came.
bool awaitNotification(PgConnection& db, int ms)
{
    pollfd socket{PQsocket(db.raw()), POLLIN, 0};
    if (::poll(&socket, 1, ms) < 0)
        return false;
    if (PQconsumeInput(db.raw()) == 0)
        throw PgError("08006", PQerrorMessage(db.raw()), "", "");
    bool woken = false;
    while (PGnotify* notification = PQnotifies(db.raw())) {
        woken = true;
        PQfreemem(notification);
    }
    return woken;
}

} // namespace

SignalReader::SignalReader(std::string connectionString, std::function<void(const pw::Json&)> onSignal)
    : connectionString_(std::move(connectionString)), onSignal_(std::move(onSignal)), thread_([this] { run(); })
{
}

SignalReader::~SignalReader()
{
    stopping_ = true;
    thread_.join();
}

void SignalReader::run()
{
    // Every transaction older than the horizon has ended and all its rows have been handed on. Rows of younger
    // transactions that were handed on already are remembered until the horizon passes them.
    std::optional<unsigned long long> horizon; // a transaction id (xid8)
    std::map<long long, unsigned long long> handed; // id → its transaction
    while (!stopping_) {
        try {
            PgConnection db(connectionString_);
            db.exec("listen pw_signals");
            if (!horizon)
                horizon = std::stoull(db.exec("select pg_snapshot_xmin(pg_current_snapshot())::text").text(0, 0));
            bool woken = true; // read once after every (re)connect: notifications may have been missed meanwhile
            while (!stopping_) {
                if (!woken) {
                    woken = awaitNotification(db, wakeCheckMs);
                    continue;
                }
                woken = false;
                // One snapshot for the rows and the new horizon: every transaction older than it is visible here.
                const PgResult rows = db.exec(
                    "select s.id, s.user_id::text, s.revision, " PW_SQL_TIME("s.created_at")
                    ", s.xid::text, pg_snapshot_xmin(pg_current_snapshot())::text from (select) as one left join "
                    "public.pw_signals s on s.xid >= $1::xid8 order by s.id",
                    {std::to_string(*horizon)});
                for (int row = 0; row < rows.rows(); ++row) {
                    if (rows.isNull(row, 0))
                        continue;
                    const long long id = rows.integer(row, 0);
                    if (!handed.emplace(id, std::stoull(rows.text(row, 4))).second)
                        continue;
                    onSignal_({{"id", id},
                               {"user_id", rows.text(row, 1)},
                               {"revision", rows.integer(row, 2)},
                               {"created_at", rows.text(row, 3)}});
                }
                horizon = std::stoull(rows.text(0, 5));
                std::erase_if(handed, [&](const auto& entry) { return entry.second < *horizon; });
            }
        } catch (const std::exception& e) {
            logLine(std::string("signal reader: ") + e.what());
        }
        for (int i = 0; i < 8 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

} // namespace pws
