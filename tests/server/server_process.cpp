/*
 * Runs a server binary as a child process on a loopback port picked once in the constructor, so
 * kill and start bring it back at the same base address. start waits until the merged output shows
 * "listening on" and throws with that output otherwise; the destructor asks the process to stop
 * before forcing it.
 */
#include "server_process.h"

#include "client_e2e_support.h"

#include <QHostAddress>
#include <QTcpServer>

#include <stdexcept>

namespace pw::e2e {

ServerProcess::ServerProcess(QString program, QStringList arguments, QProcessEnvironment environment)
    : program_(std::move(program)), arguments_(std::move(arguments)), environment_(std::move(environment))
{
    // Binding port 0 lets the system pick a free port; the probe is closed before the child binds
    // it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port");
    port_ = probe.serverPort();
    probe.close();
    start();
}

ServerProcess::~ServerProcess()
{
    if (!running())
        return;
    // terminate gets ten seconds before kill.
    process_->terminate();
    if (!process_->waitForFinished(10000))
        process_->kill();
    process_->waitForFinished(5000);
}

void ServerProcess::start()
{
    if (running())
        return;
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(environment_);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = arguments_;
    arguments << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(port_);
    process_->start(program_, arguments);
    QByteArray log;
    // Output is collected across polls, since the line may arrive in pieces; the wait also ends if
    // the process exits.
    const bool listening = waitUntil([&] {
        log += process_->readAll();
        return log.contains("listening on") || process_->state() == QProcess::NotRunning;
    });
    if (!listening || !log.contains("listening on"))
        throw std::runtime_error("a server of its own did not start: " + log.toStdString());
    // Its log is not needed; reading it keeps the pipe from filling.
    QObject::connect(process_.get(), &QProcess::readyRead, process_.get(), [p = process_.get()] { p->readAll(); });
}

void ServerProcess::kill()
{
    if (!running())
        return;
    process_->kill();
    if (!process_->waitForFinished(10000))
        stuck("killing a server of its own");
}

bool ServerProcess::running() const { return process_ && process_->state() != QProcess::NotRunning; }

std::string ServerProcess::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

} // namespace pw::e2e
