#pragma once

#include "kit/platform/MainThread.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lark {

// One long-lived thread for the stores' disk work (pending takes, kept audio, history writes), which
// runs every job in the order it was asked for, so that a later step never overtakes an earlier one.
// Jobs must not reach objects that can go before the thread: they work on copies and paths. Going
// away finishes every job asked for.
class StoreThread {
public:
    // `name` is the thread's name as the system shows it (at most 15 bytes).
    explicit StoreThread(const char* name = "wl-store");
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
        // The answer is posted before the job counts as done, so that waitForIdle covers it.
        run([guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done),
             awaited = answersAwaited_]() mutable {
            auto result = std::make_shared<Result>(work());
            postToMainThread(QCoreApplication::instance(), [guard, done = std::move(done), result, awaited] {
                --*awaited;
                if (guard) done(std::move(*result));
            });
        });
    }

    // Waits until every job asked for so far has run; false when some still had not by `deadline`.
    // The thread itself stays. Quitting calls this with its own deadline and leaves what is unfinished.
    bool waitForIdle(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // How many results of run(receiver, ...) the main thread has not handed to their `done` yet: the
    // thread can be idle while its answers still wait in the main thread's queue. Main thread only.
    int answersAwaited() const { return *answersAwaited_; }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable idle;
        qint64 waiting = 0;
    };

    // `work` wrapped so that it runs under the thread's name and counts for waitForIdle.
    std::function<void()> counted(std::function<void()> work);
    void enqueued();
    static void finished(Queue& queue);
    static void nameThisThread(const char* name);

    const char* name_;
    // Shared with the answers, which may outlive the thread.
    std::shared_ptr<int> answersAwaited_ = std::make_shared<int>(0);
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    QThreadPool pool_;
};

} // namespace lark
