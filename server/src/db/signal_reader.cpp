#include "db/signal_reader.h"

#include "auth/sessions.h"
#include "db/pg_connection.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace pws {

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(40);
// Identity values are taken at insert, not at commit, so a lower id can appear after a higher one. A gap is
// waited for this long before it is taken for a rolled-back insert.
constexpr auto gapPatience = std::chrono::seconds(15);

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
    long long cursor = -1;                                         // every id up to here has been handled
    std::map<long long, std::chrono::steady_clock::time_point> seen; // handled ids above the cursor
    std::chrono::steady_clock::time_point gapSince{};
    while (!stopping_) {
        try {
            PgConnection db(connectionString_);
            if (cursor < 0)
                cursor = db.exec("select coalesce(max(id), 0) from public.pw_signals").integer(0, 0);
            while (!stopping_) {
                const PgResult rows = db.exec(
                    "select id, user_id::text, revision, " PW_SQL_TIME("created_at")
                    " from public.pw_signals where id > $1 order by id limit 10000",
                    {std::to_string(cursor)});
                const auto now = std::chrono::steady_clock::now();
                for (int row = 0; row < rows.rows(); ++row) {
                    const long long id = rows.integer(row, 0);
                    if (!seen.emplace(id, now).second)
                        continue;
                    onSignal_({{"id", id},
                               {"user_id", rows.text(row, 1)},
                               {"revision", rows.integer(row, 2)},
                               {"created_at", rows.text(row, 3)}});
                }
                // Move the cursor over every id without a gap before it; give up on a gap after a while.
                while (!seen.empty()) {
                    if (seen.begin()->first == cursor + 1) {
                        cursor = seen.begin()->first;
                        seen.erase(seen.begin());
                        gapSince = {};
                    } else if (gapSince == std::chrono::steady_clock::time_point{}) {
                        gapSince = now;
                        break;
                    } else if (now - gapSince > gapPatience) {
                        cursor = seen.begin()->first - 1;
                        gapSince = {};
                    } else {
                        break;
                    }
                }
                std::this_thread::sleep_for(pollInterval);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pemberwick-server: signal reader: %s\n", e.what());
        }
        for (int i = 0; i < 8 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

} // namespace pws
