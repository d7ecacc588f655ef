#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <string>

namespace pw::e2e {

// A pemberwick-server of its own on a free loopback port, so it can be killed (as a lost network would cut a device
// off) and started again on the same port while other servers over the same database stay up.
class ServerProcess {
public:
    // `arguments` and `environment`: every setting but the listening address. Starts at once.
    ServerProcess(QString program, QStringList arguments,
                  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~ServerProcess();

    // Nothing when it runs already.
    void start();
    // SIGKILL: the server gets no chance to close anything politely.
    void kill();
    bool running() const;
    std::string base() const;

private:
    QString program_;
    QStringList arguments_;
    QProcessEnvironment environment_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

} // namespace pw::e2e
