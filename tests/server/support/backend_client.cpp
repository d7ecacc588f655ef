/*
 * Sends each test request through a QNetworkAccessManager and waits on a local event loop until
 * the reply finishes, so calls run one after another. request fills in the apikey, API version and
 * content type unless the caller set them, and post adds the JSON body and bearer token. signedIn
 * chains sign-up, the confirmation link found in the mail files the fixture writes, and a password
 * sign-in.
 */
#include "support/backend_client.h"

#include "support/server_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

#include <regex>
#include <stdexcept>

namespace pws::test {

// An empty body parses as null, so json() works on bodiless answers such as a 204.
pw::Json Answer::json() const { return pw::parseJson(body.empty() ? std::string("null") : body); }

std::string BackendClient::base() { return "http://127.0.0.1:" + std::to_string(pw::e2e::serverSettings().port); }
std::string BackendClient::fixtureDir() { return pw::e2e::serverSettings().fixtureDir; }

std::string BackendClient::fixtureFile(const char* name)
{
    QFile file(QString::fromStdString(fixtureDir() + "/" + name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("the fixture has no ") + name);
    return file.readAll().trimmed().toStdString();
}
std::string BackendClient::publishableKey()
{
    QFile file(QString::fromStdString(pw::e2e::serverSettings().sourceDir + "/server/development-publishable-key"));
    file.open(QIODevice::ReadOnly);
    return file.readAll().trimmed().toStdString();
}

std::string BackendClient::uniqueEmail()
{
    return "user-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toStdString() + "@example.org";
}

Answer BackendClient::request(const std::string& method, const std::string& path, const std::string& body,
                              std::map<std::string, std::string> headers) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromStdString(base() + path)));
    // try_emplace keeps a caller's value, so an apikey passed as "" survives here and is then
    // skipped by the empty check below, leaving the header out.
    headers.try_emplace("apikey", publishableKey());
    headers.try_emplace("X-Supabase-Api-Version", "2024-01-01");
    headers.try_emplace("Content-Type", "application/json");
    for (const auto& [name, value] : headers) {
        if (!value.empty())
            request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    // Redirects are not followed, so the status is the one this server sent.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(20000);
    QNetworkReply* reply =
        manager.sendCustomRequest(request, QByteArray::fromStdString(method), QByteArray::fromStdString(body));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    // With no HTTP status, for example when the connection was closed, toInt gives 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll().toStdString();
    // Header names are lower-cased for lookup; a repeated header keeps its last value.
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.headers[name.toLower().toStdString()] = value.toStdString();
    delete reply;
    return answer;
}

std::string BackendClient::raw(const std::string& bytes, int ms)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(pw::e2e::serverSettings().port));
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    QElapsedTimer clock;
    clock.start();
    std::string received;
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
        // Each wait is bounded by the time left, at least 1 ms: with ms 5000 and 4,200 elapsed it
        // waits 800.
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, ms - clock.elapsed())));
        received += socket.readAll().toStdString();
    }
    // One more read picks up bytes that arrived as the server closed the connection.
    received += socket.readAll().toStdString();
    return received;
}

Answer BackendClient::post(const std::string& path, const pw::Json& body, const std::string& token) const
{
    std::map<std::string, std::string> headers;
    if (!token.empty())
        headers["Authorization"] = "Bearer " + token;
    return request("POST", path, pw::compactJson(body), headers);
}

std::string BackendClient::lastMailTo(const std::string& email)
{
    QDir mail(QString::fromStdString(fixtureDir() + "/mail"));
    std::string newest;
    // Files are visited in name order and every match overwrites newest, so the last matching file
    // by name is returned; a match needs the exact header line To: followed by the address.
    for (const auto& name : mail.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile file(mail.filePath(name));
        file.open(QIODevice::ReadOnly);
        const std::string text = file.readAll().toStdString();
        if (text.find("To: " + email + "\r\n") != std::string::npos)
            newest = text;
    }
    return newest;
}

pw::Json BackendClient::signedIn(const std::string& password)
{
    const std::string email = uniqueEmail();
    const Answer signup = post("/auth/v1/signup", {{"email", email}, {"password", password}});
    if (signup.status != 200)
        throw std::runtime_error("sign-up failed: " + signup.body);
    std::smatch link;
    const std::string mail = lastMailTo(email);
    // Only the path from /verify on is kept, and it is sent to this client's base whatever host
    // the link names.
    if (!std::regex_search(mail, link, std::regex(R"(http://\S+/auth/v1(/verify\?\S+))")))
        throw std::runtime_error("no confirmation link");
    if (request("GET", "/auth/v1" + link[1].str(), {}, {{"apikey", ""}}).status != 200)
        throw std::runtime_error("confirmation failed");
    const Answer session = post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
    if (session.status != 200)
        throw std::runtime_error("sign-in failed: " + session.body);
    pw::Json out = session.json();
    // Adds the e-mail and password to the session fields.
    out["email"] = email;
    out["password"] = password;
    return out;
}

} // namespace pws::test
