#pragma once

#include "kit/platform/MainThread.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace lark {

// One thread for the stores' disk work (pending takes, kept audio, history writes), which runs every
// job in the order it was asked for, so that a later step never overtakes an earlier one. Jobs must
// not reach objects that can go before the thread: they work on copies and paths. Going away finishes
// every job asked for.
class StoreThread {
public:
    // `name` is the thread's name in the system's thread lists (at most 15 bytes are shown).
    explicit StoreThread(const QString& name = QStringLiteral("wl-store"));
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Runs `work` after every job asked for before it.
    void run(std::function<void()> work);
    // Runs `work` after every job asked for before it and hands its result to `done` on the main
    // thread, unless `receiver` is gone by then. Call it from the main thread.
    template <typename Result>
    void run(QObject* receiver, std::function<Result()> work, std::function<void(Result)> done) {
        ++*answersAwaited_;
        runInBackground<Result>(
            receiver, std::move(work),
            [done = std::move(done), awaited = answersAwaited_](Result result) {
                --*awaited;
                done(std::move(result));
            },
            &pool_);
    }

    // Waits until every job asked for so far has run; false when some still had not by `deadline`.
    bool waitForIdle(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // How many results of run(receiver, ...) the main thread has not handed to their `done` yet: the
    // thread can be idle while its answers still wait in the main thread's queue. Main thread only.
    int answersAwaited() const { return *answersAwaited_; }

private:
    // Shared with the answers, which may outlive the thread when their receiver is gone.
    std::shared_ptr<int> answersAwaited_ = std::make_shared<int>(0);
    QThreadPool pool_;
};

} // namespace lark
