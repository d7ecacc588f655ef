#pragma once

#include "core/common/json.h"
#include "core/config/app_config.h"

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>
#include <map>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace pw::test {

struct FakeRequest {
    QByteArray method;
    QByteArray target; // path and query
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const { return headers.count(name.toLower()) > 0; }
    QString path() const;
    Json json() const;
};

struct FakeAnswer {
    int status = 200;
    QByteArray body;
    bool hold = false; // never answer
    bool drop = false; // close the connection without an answer

    static FakeAnswer json(int status, const Json& body);
    static FakeAnswer held();
    static FakeAnswer dropped();
    // A remote procedure's error answer.
    static FakeAnswer rpcError(int status, const std::string& code, const std::string& message);
};

// The auth service's user, and its answer to a sign-in or a refresh: a bearer session of an hour for that user.
Json authUser(const std::string& userId, const std::string& email);
Json authSession(const std::string& access, const std::string& refresh, const std::string& userId,
                 const std::string& email);

// A loopback stand-in for the backend's wire: canned HTTP answers from `handler`, and a realtime WebSocket on the
// same port that answers joins, heartbeats and leaves the way the real one does unless told otherwise.
class FakeBackendServer : public QObject {
    Q_OBJECT
public:
    FakeBackendServer();
    ~FakeBackendServer() override;

    static QString publishableKey() { return QStringLiteral("sb_publishable_abcdefghijklmnopqrstuvwxyz01234"); }
    QString baseAddress() const;
    AppConfig config() const { return AppConfig(baseAddress(), publishableKey()); }

    // HTTP: every request is recorded, then answered by the handler (404 when none is set).
    std::function<FakeAnswer(const FakeRequest&)> handler;
    std::vector<FakeRequest> requests;
    std::vector<FakeRequest> requestsTo(const QString& path) const;

    // Realtime.
    struct Frame {
        int connection = 0;
        Json message;
    };
    std::vector<Frame> frames;
    std::vector<QUrl> socketUrls; // one per accepted connection
    enum class Joins { confirm, refuse, ignore };
    bool answerHeartbeats = true;
    Joins joins = Joins::confirm;
    std::vector<Json> framesWith(const std::string& event) const;
    int openSockets() const { return static_cast<int>(sockets_.size()); }
    void push(const Json& message);
    void dropSockets();

private:
    void _accept();
    void _read(QTcpSocket* socket);
    void _acceptSocket();
    void _onFrame(QWebSocket* socket, int connection, const QString& text);

    QTcpServer tcp_;
    QWebSocketServer webSockets_;
    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<QWebSocket*> sockets_;
};

} // namespace pw::test
