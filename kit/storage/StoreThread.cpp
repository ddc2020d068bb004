#include "kit/storage/StoreThread.h"

namespace lark {

StoreThread::StoreThread() {
    // One thread that never expires: the order of the jobs is the order of the pool's queue.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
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
