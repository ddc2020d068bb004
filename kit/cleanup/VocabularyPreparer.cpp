#include "kit/cleanup/VocabularyPreparer.h"

#include "kit/cleanup/VocabularyCorrector.h"

#include <chrono>
#include <utility>

namespace lark {

VocabularyPreparer::VocabularyPreparer(QThreadPool* pool)
    : pool_(pool) {}

void VocabularyPreparer::prepare(const QList<VocabularyEntry>& entries) {
    std::lock_guard lock(queue_->mutex);
    queue_->wanted = entries;
    if (std::exchange(queue_->running, true)) return;
    pool_->start([queue = queue_] { work(*queue); });
}

void VocabularyPreparer::work(Queue& queue) {
    for (;;) {
        QList<VocabularyEntry> entries;
        {
            std::lock_guard lock(queue.mutex);
            if (!queue.wanted) {
                queue.running = false;
                queue.idle.notify_all();
                return;
            }
            entries = *std::exchange(queue.wanted, std::nullopt);
        }
        // Kept by the corrector for the dictations to come; what matters here is only that it is made.
        VocabularyCorrector::prepared(entries);
    }
}

bool VocabularyPreparer::waitForIdle(QDeadlineTimer deadline) const {
    std::unique_lock lock(queue_->mutex);
    const auto isIdle = [this] { return !queue_->running; };
    if (deadline.isForever()) {
        queue_->idle.wait(lock, isIdle);
        return true;
    }
    return queue_->idle.wait_for(lock, std::chrono::milliseconds(deadline.remainingTime()), isIdle);
}

} // namespace lark
