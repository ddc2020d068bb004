#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lark::test {

// Runs the main thread's event loop until `done` holds or `timeout` has passed; answers `done`.
inline bool runEventLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done()) return true;
    const QDeadlineTimer deadline(timeout);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) loop.quit();
    });
    check.start(5);
    loop.exec();
    return done();
}

} // namespace lark::test
