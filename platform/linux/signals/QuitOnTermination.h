#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace lark {

// Ends the event loop normally when the process is asked to terminate (SIGTERM, or SIGINT from a
// terminal), so the application leaves as it does from its Quit menu item. The signal handler only
// writes a byte to a socket pair; the quit happens on the main thread. One instance per process.
class QuitOnTermination : public QObject {
    Q_OBJECT

public:
    explicit QuitOnTermination(QObject* parent = nullptr);
    ~QuitOnTermination() override;

    QuitOnTermination(const QuitOnTermination&) = delete;
    QuitOnTermination& operator=(const QuitOnTermination&) = delete;

    // False when the socket pair or the handlers could not be set up; the default actions stay then.
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    void onSignal();

    int sockets_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace lark
