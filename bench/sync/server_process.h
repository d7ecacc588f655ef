#pragma once

#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>

namespace pw::bench {

// A pemberwick-server of one device's own on a free loopback port, over the shared database, so that the device
// can be cut off (the process killed, as a lost network would) and come back while the others stay online.
class ServerProcess {
public:
    // `options`: everything but --listen, e.g. the database, key and secret of the shared server.
    ServerProcess(QString binary, QStringList options);
    ~ServerProcess();

    void start();
    void kill();
    bool running() const;
    std::string base() const;

private:
    QString binary_;
    QStringList options_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

} // namespace pw::bench
