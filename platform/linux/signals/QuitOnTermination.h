#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <memory>

namespace lark {

// Ends the event loop normally when the process is asked to terminate (SIGTERM, or SIGINT from a
// terminal), so the application leaves as it does from its Quit menu item. The signal handler only
// writes a byte to a socket pair; the quit happens on the main thread. Asked again while quitting, the
// process ends at once by the signal's default action. One instance per process.
class QuitOnTermination : public QObject {
    Q_OBJECT

public:
    explicit QuitOnTermination(QObject* parent = nullptr);
    ~QuitOnTermination() override;

    QuitOnTermination(const QuitOnTermination&) = delete;
    QuitOnTermination& operator=(const QuitOnTermination&) = delete;

    // False when the socket pair or the handlers could not be set up; the default actions stay then.
    bool isInstalled() const { return notifier_ != nullptr; }

    // The quit is under way (from a signal or the Quit menu item): a signal from now on ends the process
    // at once, and the process ends with `status` when `budget` has passed since the first signal (or
    // since this call, when no signal asked), whatever the quit still waits for.
    void quitting(int status, std::chrono::milliseconds budget);

private:
    void onSignal();

    int sockets_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lark
