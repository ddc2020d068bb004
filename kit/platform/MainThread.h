#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace lark {

// Runs `task` on the main thread unless the receiver held weakly by `guard` is gone by then. Callable
// from any thread.
inline void postToMainThread(const QPointer<QObject>& guard, std::function<void()> task) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, task = std::move(task)] {
            if (guard) task();
        },
        Qt::QueuedConnection);
}

// Runs `task` on the main thread unless `receiver` has been destroyed by then: posted work holds its
// receiver weakly. Callable from any thread; the receiver must be alive when this is called.
inline void postToMainThread(QObject* receiver, std::function<void()> task) {
    postToMainThread(QPointer<QObject>(receiver), std::move(task));
}

// Runs `work` on the shared thread pool (or on `pool`) and hands its result to `done` on the main
// thread, unless `receiver` is gone by then. Call it from the main thread.
template <typename Result>
void runInBackground(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done,
                     QThreadPool* pool = QThreadPool::globalInstance()) {
    QPointer<QObject> guard(receiver);
    pool->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done), result] {
                if (guard) done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace lark
