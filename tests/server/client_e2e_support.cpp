/*
 * Helps end-to-end tests run the app's own client against the test server. The helpers wait on Qt
 * work with a time limit, turn a caught failure into short text that tests compare, and write to
 * the fixture's database directly. Device models one app install: a Backend built from the
 * fixture's config over a store and clock that survive restarts, plus an Account opened on demand.
 * start tears down and rebuilds the Backend, so a test can restart the app with only what the
 * store holds. OwnServer launches a separate server process with the fixture's settings plus any
 * overrides.
 */
#include "client_e2e_support.h"

#include "auth/jwt.h"
#include "auth/passwords.h"
#include "core/common/base64.h"
#include "core/common/errors.h"
#include "db/pg_connection.h"
#include "support/backend_client.h"
#include "support/server_settings.h"

#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace pw::e2e {

// Checks done first, so an already met condition returns without an event loop. Otherwise it polls
// every 5 ms inside a local event loop that also delivers queued Qt signals, and quits at the
// limit. The final done() is the result, so a condition met right at the limit still counts.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return done();
}

// Aborts the whole test program rather than failing a single test.
void stuck(const char* what)
{
    std::fprintf(stderr, "%s did not end in time\n", what);
    std::abort();
}

// Rethrows the stored exception so it can be matched on its type; a null pointer yields no
// failure. For example, an AuthError with status 400 and code email_not_confirmed becomes
// AuthError 400 email_not_confirmed, the form tests compare with literal strings.
std::string describe(const std::exception_ptr& failure)
{
    if (!failure)
        return "no failure";
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError& error) {
        return "AuthError " + std::to_string(error.httpStatus()) + " " + error.code();
    } catch (const BackendError& error) {
        return "BackendError " + std::to_string(error.httpStatus()) + " " + error.sqlState() + " " + error.message();
    } catch (const NetworkError&) {
        return "NetworkError";
    } catch (const TimeoutError&) {
        return "TimeoutError";
    } catch (const StateError& error) {
        return "StateError " + error.code();
    } catch (const FormatError& error) {
        return "FormatError " + error.code();
    } catch (const CipherAuthError&) {
        return "CipherAuthError";
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
}

// The parameters for a read action with p_device null and empty data.
Json vaultReadParameters()
{
    Json parameters = Json::object();
    parameters["p_device"] = nullptr;
    parameters["p_action"] = "read";
    parameters["p_data"] = Json::object();
    return parameters;
}

std::string fixtureBase() { return pws::test::BackendClient::base(); }

std::string fixtureFile(const char* name) { return pws::test::BackendClient::fixtureFile(name); }

AppConfig configFor(const std::string& base)
{
    return AppConfig(QString::fromStdString(base), QString::fromStdString(pws::test::BackendClient::publishableKey()));
}

Json confirmedAccount()
{
    // Straight into the database: every e-mail counts against the server's hourly quota, which the fixture's
    // cluster keeps from one run to the next.
    const std::string email = pws::test::BackendClient::uniqueEmail();
    // The password is hashed with the server's own hashPassword, so the server's sign-in accepts
    // it.
    const std::string password = "correct horse battery";
    // returning id::text puts the new user's id in the first cell of the first row, which is what
    // execSql returns.
    const std::string id =
        execSql("insert into auth.users (email, password_hash, email_confirmed_at) values ($1, $2, now()) "
                "returning id::text",
                {email, pws::hashPassword(password)});
    // The account JSON holds the email and password keys that Device::signIn reads.
    Json user = Json::object();
    user["id"] = id;
    Json account = Json::object();
    account["email"] = email;
    account["password"] = password;
    account["user"] = user;
    return account;
}

// Deleting the quota row lets a test send mail even after earlier runs used up the hourly quota.
void roomForMail() { execSql("delete from auth.rate_limits where key = 'email:quota'", {}); }

// Opens a new connection for each statement and returns the first column of the first row, or an
// empty string when there are no rows.
std::string execSql(const std::string& sql, const std::vector<std::string>& params)
{
    pws::PgConnection db(fixtureFile("connection"));
    pws::PgParams values(params.begin(), params.end());
    const pws::PgResult result = db.exec(sql, values);
    return result.rows() > 0 ? result.text(0, 0) : std::string();
}

// Keeps the token's claims, changes or adds the given ones, and signs again with the fixture
// secret. The payload is the part between the first and last dot, so for h.p.s it is p, decoded
// with base64DecodeLenient because JWT parts are unpadded base64url.
std::string resignedToken(const std::string& token, const Json& changes)
{
    const pws::Jwt jwt(SecretBytes::copyOf(fixtureFile("jwt-secret")));
    const auto first = token.find('.');
    const auto last = token.rfind('.');
    Json claims = parseJson(asText(base64DecodeLenient(token.substr(first + 1, last - first - 1))));
    for (const auto& [name, value] : changes.items())
        claims[name] = value;
    return jwt.sign(claims);
}

// Writes the token into the stored session and restarts, so the rebuilt Backend starts from that
// token as a relaunched app would.
void restartWithToken(Device& device, const std::string& token)
{
    Json session = device.storedSession();
    session["access_token"] = token;
    device.storeSession(session);
    device.start();
}

Device::Device(std::string base, QString hostName)
    : config_(configFor(base)), hostName_(std::move(hostName))
{
    start();
}

Device::~Device() { stop(); }

// stop runs first so the old Account and Backend are gone before a new Backend is built over the
// same store and clock; initialize must finish before the device is used.
void Device::start()
{
    stop();
    backend_ = std::make_unique<Backend>(config_, store_, clock_);
    finish(backend_->auth().initialize());
}

void Device::stop()
{
    // The Account holds a pointer to the Backend's rpc, so it is dropped before the Backend.
    account_.reset();
    backend_.reset();
}

void Device::signIn(const Json& account)
{
    const QString email = QString::fromStdString(account["email"].get<std::string>());
    const QString password = QString::fromStdString(account["password"].get<std::string>());
    finish(auth().signIn(email, password));
}

// Each call builds and loads a new Account for the signed-in user, replacing the previous one. A
// reference from an earlier open is valid only until the next open, start or stop.
Account& Device::open()
{
    account_ = std::make_unique<Account>(crypto_, store_, &backend_->rpc(), auth().userId(), hostName_);
    finish(account_->load());
    return *account_;
}

// Parses what session storage holds as JSON; when nothing is stored the result is null Json, which
// tests use to detect a sign-out.
Json Device::storedSession()
{
    const std::optional<SecretBytes> text = finish(backend_->sessionStorage().accessToken());
    return text ? parseJson(text->text()) : Json();
}

void Device::storeSession(const Json& session)
{
    finish(backend_->sessionStorage().persistSession(SecretBytes::copyOf(compactJson(session))));
}

namespace {

// The fixture's database, key and secret, with limits no test reaches: every test signs in from the same address.
QProcessEnvironment fixtureEnvironment(const QString& mailDirectory, const std::map<QString, QString>& settings)
{
    // Starts from the system environment so the child still gets the usual variables; the fixed
    // entries follow, and the caller's settings go last so they override them.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PEMBERWICK_DATABASE_URL"), QString::fromStdString(fixtureFile("connection")));
    environment.insert(QStringLiteral("PEMBERWICK_PUBLISHABLE_KEY"),
                       QString::fromStdString(pws::test::BackendClient::publishableKey()));
    environment.insert(QStringLiteral("PEMBERWICK_JWT_SECRET_FILE"),
                       QString::fromStdString(pws::test::BackendClient::fixtureDir() + "/jwt-secret"));
    environment.insert(QStringLiteral("PEMBERWICK_MAIL_DIR"), mailDirectory);
    environment.insert(QStringLiteral("PEMBERWICK_MIGRATIONS"),
                       QString::fromStdString(serverSettings().sourceDir + "/server/sql"));
    environment.insert(QStringLiteral("PEMBERWICK_POOL_SIZE"), QStringLiteral("4"));
    environment.insert(QStringLiteral("PEMBERWICK_REQUESTS_PER_ADDRESS"), QStringLiteral("100000"));
    environment.insert(QStringLiteral("PEMBERWICK_EMAILS_PER_HOUR"), QStringLiteral("100000"));
    for (const auto& [name, value] : settings)
        environment.insert(name, value);
    return environment;
}

} // namespace

// dir_ is used in the initializer list, so this relies on dir_ being constructed before process_.
OwnServer::OwnServer(const std::map<QString, QString>& settings)
    : process_(QString::fromStdString(serverSettings().serverBinary), QStringList(),
               fixtureEnvironment(dir_.path(), settings))
{
}

} // namespace pw::e2e
