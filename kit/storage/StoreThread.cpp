#include "kit/storage/StoreThread.h"

#include <pthread.h>

namespace lark {

StoreThread::StoreThread(const char* name)
    : name_(name) {
    // One thread: the order of the jobs is the order of the pool's queue. It stays while the pool
    // lives; waitForIdle counts the jobs instead of ending the thread.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
}

StoreThread::~StoreThread() {
    pool_.waitForDone();
}

void StoreThread::run(std::function<void()> work) {
    pool_.start(counted(std::move(work)));
}

std::function<void()> StoreThread::counted(std::function<void()> work) {
    enqueued();
    return [queue = queue_, name = name_, work = std::move(work)] {
        struct Done {
            Queue& queue;
            ~Done() { finished(queue); }
        } done{*queue};
        nameThisThread(name);
        work();
    };
}

void StoreThread::enqueued() {
    std::lock_guard lock(queue_->mutex);
    ++queue_->waiting;
}

void StoreThread::finished(Queue& queue) {
    std::lock_guard lock(queue.mutex);
    if (--queue.waiting == 0) queue.idle.notify_all();
}

void StoreThread::nameThisThread(const char* name) {
    // Cheap enough per job, and right even when the pool has replaced its thread.
    thread_local const char* named = nullptr;
    if (named == name) return;
    pthread_setname_np(pthread_self(), name);
    named = name;
}

bool StoreThread::waitForIdle(QDeadlineTimer deadline) {
    std::unique_lock lock(queue_->mutex);
    const auto isIdle = [this] { return queue_->waiting == 0; };
    if (deadline.isForever()) {
        queue_->idle.wait(lock, isIdle);
        return true;
    }
    return queue_->idle.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), isIdle);
}

} // namespace lark
