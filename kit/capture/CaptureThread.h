#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <functional>

namespace lark {

// The long-lived thread that talks to the sound server for the recorder ("wl-capture" in the
// process's thread list): it makes the connection and the engines and starts and stops them, one
// request after the other in the order they were asked for, so the main thread never waits on the
// server. Going away runs every request asked for, then ends the thread.
class CaptureThread {
public:
    static constexpr const char* threadName = "wl-capture";

    CaptureThread();
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // Runs `request` after every request asked for before it.
    void run(std::function<void()> request);
    // For tests and benchmarks: waits until every request asked for so far has run; false when some
    // still had not by `deadline`.
    bool waitForIdle(QDeadlineTimer deadline = QDeadlineTimer::Forever);

private:
    QThread thread_;
    // Lives on the thread: requests are queued calls to it.
    QObject* context_;
};

} // namespace lark
