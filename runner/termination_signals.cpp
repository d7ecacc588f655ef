/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on the Qt event loop through a socket pair. The
 * handler only writes one byte to one end; a QSocketNotifier on the other end reads it and calls
 * onSignal. The descriptor pair is file-wide, so only one TerminationSignals should exist at a
 * time. Destruction restores the default handlers before closing the sockets.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_WIN
// Written by the handler, read on the event loop: the only safe way out of a signal handler.
int wakeUp[2] = { -1, -1 };
// Each of these three signals is routed to the same handler and restored together.
constexpr int handled[] = { SIGTERM, SIGINT, SIGHUP };

void onTermination(int)
{
    // write() is async-signal-safe; the byte's value carries nothing, only its arrival counts.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeUp[0], &byte, 1);
}
#endif

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
#ifndef Q_OS_WIN
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
        return;
    notifier_ = new QSocketNotifier(wakeUp[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        // Each wake-up consumes one byte, so every signal delivered calls onSignal once.
        [[maybe_unused]] const auto read = ::read(wakeUp[1], &byte, 1);
        onSignal_();
    });
    struct sigaction action = {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : handled)
        ::sigaction(number, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifndef Q_OS_WIN
    // A null notifier means the constructor bailed out and installed nothing, so there is nothing
    // to undo.
    if (!notifier_)
        return;
    // The default handlers return before the sockets are closed, so a late signal never writes to
    // a closed descriptor.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (const int number : handled)
        ::sigaction(number, &standard, nullptr);
    // The notifier goes before the descriptor it watches is closed.
    delete notifier_;
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
    // Reset so that a handler that still ran would write to an invalid descriptor rather than to a
    // reused one.
    wakeUp[0] = wakeUp[1] = -1;
#endif
}
