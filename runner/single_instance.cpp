/*
 * Keeps one running program per profile through a local socket in the user's runtime folder. The
 * constructor only fixes the socket path. A start calls handOver first; when no instance answers,
 * it calls listen, which takes over the path. Each later start sends its arguments as
 * newline-separated UTF-8, and the listener reads them once that client disconnects and emits
 * arrived.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

// Used both for connecting and for waiting until the disconnect completes.
constexpr int waitMs = 2000;
// A message larger than 64 KiB is dropped whole and no arrived signal is emitted for it.
constexpr qint64 maxMessageBytes = 64 * 1024;

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    // The user's runtime folder (mode 0700): nobody else can connect.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Where the platform has no runtime folder, the temp folder is used instead.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // For example, name "default" gives "<folder>/default.instance".
    path_ = QDir(folder).filePath(name + QStringLiteral(".instance"));
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    // No answer within the wait means no instance is running, and the caller goes on to listen.
    if (!socket.waitForConnected(waitMs))
        return false;
    QByteArray message;
    // Each argument is followed by a newline; for example {"a", "b"} becomes "a\nb\n".
    for (const QString& argument : arguments)
        message += argument.toUtf8() + '\n';
    socket.write(message);
    socket.flush();
    socket.disconnectFromServer();
    // Waits until the data has gone out and the link is closed before this process ends.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(waitMs);
    return true;
}

bool SingleInstance::listen()
{
    // Must come after handOver has failed; removing the socket path while another instance still
    // serves it would cut that instance off.
    QLocalServer::removeServer(path_); // left behind by a program that ended without cleaning up
    // UserAccessOption limits the socket to the user who created it.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            // Each socket deletes itself after disconnecting, once the read below has used it.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto read = [this, socket] {
                const QByteArray message = socket->readAll();
                if (message.size() > maxMessageBytes)
                    return;
                QStringList arguments;
                // Empty lines are skipped, so the trailing newline adds no argument and an empty
                // argument never arrives.
                for (const QByteArray& line : message.split('\n')) {
                    if (!line.isEmpty())
                        arguments << QString::fromUtf8(line);
                }
                emit arrived(arguments);
            };
            // The whole message is there once the other start has hung up.
            connect(socket, &QLocalSocket::disconnected, this, read);
        }
    });
    return server_.listen(path_);
}
