#include "platform/linux/signals/QuitOnTermination.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lark {

namespace {

// The write end, read by the handler; async-signal-safe use only.
volatile sig_atomic_t writeEnd = -1;

void handleSignal(int signal) {
    const int savedErrno = errno;
    const char byte = char(signal);
    if (writeEnd >= 0 && ::write(writeEnd, &byte, 1) < 0) {
        // A full pipe already carries a quit request.
    }
    errno = savedErrno;
}

bool installHandler(int signal) {
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

void restoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

} // namespace

QuitOnTermination::QuitOnTermination(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_) != 0) {
        sockets_[0] = sockets_[1] = -1;
        return;
    }
    writeEnd = sockets_[0];
    if (!installHandler(SIGTERM) || !installHandler(SIGINT)) {
        restoreDefault(SIGTERM);
        restoreDefault(SIGINT);
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitOnTermination::onSignal);
}

QuitOnTermination::~QuitOnTermination() {
    if (notifier_) {
        restoreDefault(SIGTERM);
        restoreDefault(SIGINT);
    }
    writeEnd = -1;
    notifier_.reset();
    for (int socket : sockets_)
        if (socket >= 0) ::close(socket);
}

void QuitOnTermination::onSignal() {
    char bytes[16];
    while (::read(sockets_[1], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace lark
