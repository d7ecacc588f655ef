/*
 * Starts the server. It handles --help and --version, initialises libsodium and libcurl and
 * applies pending migrations, then builds the pool, token and mail services, the realtime hub, the
 * signal reader and the gateway, and runs the network server until SIGTERM or SIGINT. Objects are
 * declared in dependency order and destroyed in reverse. The network server goes first, and the
 * signal reader, whose callback uses the hub, is joined before the hub is destroyed.
 */
#include "auth/auth_service.h"
#include "auth/jwt.h"
#include "auth/mailer.h"
#include "auth/password_hasher.h"
#include "auth/sessions.h"
#include "config.h"
#include "db/migrations.h"
#include "db/pg_pool.h"
#include "db/signal_reader.h"
#include "gateway/gateway.h"
#include "log/log_line.h"
#include "net/network_server.h"
#include "realtime/realtime_hub.h"
#include "realtime/realtime_session.h"
#include "rest/rpc_service.h"

#include <curl/curl.h>
#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <thread>

int main(int argc, char** argv)
{
    // These two are answered before any library initialisation or configuration loading, so they
    // work without a database.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--help") {
            std::fputs(pws::Config::usage(), stdout);
            return 0;
        }
        if (argument == "--version") {
            std::printf("pemberwick-server %s\n", PEMBERWICK_VERSION_TEXT);
            return 0;
        }
    }
    if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return 1;
    // Blocked before any thread starts, so every thread inherits it and only the waiter below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        const pws::Config config = pws::Config::load(argc, argv);
        {
            pws::PgConnection migrator(config.databaseUrl);
            for (const auto& name : pws::applyMigrations(migrator, config.migrations)) {
                // With --migrate-only the applied names go to stdout as plain output; otherwise
                // they go to the log.
                if (config.migrateOnly)
                    std::printf("applied %s\n", name.c_str());
                else
                    pws::logLine("applied " + name);
            }
        }
        if (config.migrateOnly)
            return 0;
        pws::PgPool pool(config.databaseUrl, config.poolSize);
        const pws::Jwt jwt(pws::loadOrCreateSecret(config.jwtSecretFile.string()));
        const pws::Sessions sessions(jwt, config.publicUrl + "/auth/v1", config.accessTokenSeconds);
        const auto mailer = config.smtpUrl.empty() ? pws::Mailer::toDirectory(config.mailDirectory, config.mailFrom)
                                                   : pws::Mailer::toSmtp(config.smtpUrl, config.mailFrom);
        pws::PasswordHasher hasher;
        pws::AuthService auth(config, pool, sessions, *mailer, hasher);
        pws::RealtimeHub hub;
        // Rows read on the reader's own thread go straight to the hub's dispatch.
        pws::SignalReader signalReader(config.databaseUrl, [&hub](const pw::Json& row) { hub.dispatch(row); });
        // After a write the RPC service calls this to wake the reader.
        pws::RpcService rpc(pool, sessions, [&signalReader] { signalReader.changed(); });
        pws::Gateway gateway(config.publishableKey, auth, rpc);

        pws::NetworkHandlers handlers;
        handlers.http = [&gateway](pws::HttpRequest request) { return gateway.handle(std::move(request)); };
        handlers.acceptsWebSocket = [&gateway](const pws::HttpRequest& request) {
            return gateway.acceptsRealtime(request);
        };
        // The query parameter vsn=2.0.0 selects the array message format; any other or missing
        // value gives false.
        handlers.openWebSocket = [&](std::shared_ptr<pws::WebSocketPeer> peer, const pws::HttpRequest& request) {
            const auto version = request.query.find("vsn");
            const bool arrays = version != request.query.end() && version->second == "2.0.0";
            return std::make_shared<pws::RealtimeSession>(std::move(peer), hub, sessions, pool, arrays);
        };
        pws::NetworkLimits limits;
        limits.maxBodyBytes = config.maxBodyBytes;
        limits.trustedProxies = config.trustedProxies;
        // The pool size also sets the number of worker threads.
        pws::NetworkServer server(config.listenAddress, config.listenPort, config.poolSize, handlers, limits);
        // Runs each second on a worker thread with the current Unix time.
        server.every(1, [&hub] { hub.expire(static_cast<long long>(std::time(nullptr))); });
        // Housekeeping errors are logged and the next run comes a minute later; they never end the
        // server.
        server.every(60, [&pool] {
            try {
                pool.with([](pws::PgConnection& db) {
                    db.exec("select pw_internal.housekeeping()");
                    db.exec("select auth.housekeeping()");
                });
            } catch (const std::exception& e) {
                pws::logLine(std::string("housekeeping: ") + e.what());
            }
        });

        // SIGTERM and SIGINT end the server cleanly.
        std::thread waiter([&server, signals] {
            int received = 0;
            sigwait(&signals, &received);
            server.stop();
        });
        waiter.detach();

        pws::logLine("listening on http://" + config.listenAddress + ":" + std::to_string(server.port()));
        // Blocks until stop ends the io loop and the worker pool has drained.
        server.run();
        pws::logLine("stopped");
        curl_global_cleanup();
        return 0;
    } catch (const std::exception& e) {
        pws::logLine(e.what());
        return 1;
    }
}
