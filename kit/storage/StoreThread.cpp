#include "kit/storage/StoreThread.h"

namespace lark {

StoreThread::StoreThread(const QString& name) {
    // One thread at a time: the order of the jobs is the order of the pool's queue. It does not expire
    // while idle, but waiting for idle ends it, and the next job starts a new one under the same name.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    pool_.setObjectName(name);
}

StoreThread::~StoreThread() {
    pool_.waitForDone();
}

void StoreThread::run(std::function<void()> work) {
    pool_.start(std::move(work));
}

bool StoreThread::waitForIdle(QDeadlineTimer deadline) {
    return pool_.waitForDone(int(deadline.remainingTime()));
}

} // namespace lark
