#include "platform/linux/signals/QuitOnTermination.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace lark {

namespace {

// The write end, read by the handler; async-signal-safe use only.
volatile sig_atomic_t writeEnd = -1;
// Set by the first request to quit (a signal, or the quit beginning by other means).
volatile sig_atomic_t quitAsked = 0;
// When the first signal came, in nanoseconds of the monotonic clock; 0 for none.
std::atomic<long long> firstSignalAt{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void restoreDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

void handleSignal(int signal) {
    if (quitAsked) {
        // Asked again while quitting: the signal's own action ends the process at once, as soon as this
        // handler returns.
        restoreDefault(signal);
        ::raise(signal);
        return;
    }
    quitAsked = 1;
    firstSignalAt = monotonicNow();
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
    // One handler at a time, so a second request always finds the first one's mark.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

QuitOnTermination::QuitOnTermination(QObject* parent)
    : QObject(parent) {
    quitAsked = 0;
    firstSignalAt = 0;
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

void QuitOnTermination::quitting(int status, std::chrono::milliseconds budget) {
    quitAsked = 1;
    const long long signalAt = firstSignalAt;
    const long long startedAt = signalAt != 0 ? signalAt : monotonicNow();
    const long long endAt = startedAt + std::chrono::nanoseconds(budget).count();
    std::thread watchdog([status, endAt] {
        for (long long left = endAt - monotonicNow(); left > 0; left = endAt - monotonicNow())
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        // Whatever still runs (a destructor waiting on a disk or a peer) is left to the system; what
        // was not finished is on disk as pending work for the next start.
        std::_Exit(status);
    });
    ::pthread_setname_np(watchdog.native_handle(), "wl-quit");
    watchdog.detach();
}

void QuitOnTermination::onSignal() {
    char bytes[16];
    while (::read(sockets_[1], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}

} // namespace lark
