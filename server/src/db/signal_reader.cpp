#include "db/signal_reader.h"

#include "auth/sessions.h"
#include "db/pg_connection.h"
#include "log/log_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace pws {

namespace {

// Reads also this long after the last one without a wake-up: a safety net, not the way signals arrive.
constexpr int idleReadMs = 1000;

enum class Wake { none, notified, changed };

Wake await(PgConnection& db, int wakeFd)
{
    pollfd sources[2] = {{PQsocket(db.raw()), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(sources, 2, idleReadMs) <= 0)
        return Wake::none;
    Wake wake = Wake::none;
    if (sources[1].revents & POLLIN) {
        std::uint64_t count = 0;
        if (::read(wakeFd, &count, sizeof count) < 0) { /* nothing pending after all */ }
        wake = Wake::changed;
    }
    if (sources[0].revents != 0) {
        if (PQconsumeInput(db.raw()) == 0)
            throw PgConnectionLost("", PQerrorMessage(db.raw()));
        while (PGnotify* notification = PQnotifies(db.raw())) {
            PQfreemem(notification);
            if (wake == Wake::none)
                wake = Wake::notified;
        }
    }
    return wake;
}

} // namespace

SignalReader::SignalReader(std::string connectionString, std::function<void(const pw::Json&)> onSignal)
    : connectionString_(std::move(connectionString)), onSignal_(std::move(onSignal)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (wakeFd_ < 0)
        throw std::runtime_error("cannot create the signal reader's wake-up");
    thread_ = std::thread([this] { run(); });
}

SignalReader::~SignalReader()
{
    stopping_ = true;
    changed();
    thread_.join();
    ::close(wakeFd_);
}

void SignalReader::changed()
{
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) { /* the counter is full: a wake-up is pending anyway */ }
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
            // Read at once after every (re)connect: signals may have come meanwhile.
            for (Wake wake = Wake::notified; !stopping_; wake = await(db, wakeFd_)) {
                if (wake == Wake::changed)
                    db.exec("notify pw_signals"); // the other servers on this database; this one reads now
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
