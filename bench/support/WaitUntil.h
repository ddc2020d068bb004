#pragma once

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace lark::bench {

// Runs the event loop until `done` holds, false when it did not within `milliseconds`. `done` is looked
// at whenever the loop has handled what it had and is about to sleep: the end is seen at once, and the
// wait takes no processor from the work being measured.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 5000) {
    if (done()) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&] {
                         if (done()) loop.quit();
                     });
    deadline.start(milliseconds);
    loop.exec();
    return done();
}

} // namespace lark::bench
