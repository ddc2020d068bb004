#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QDeadlineTimer>
#include <QList>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace lark {

// Makes the user's dictionary ready for correcting on the thread pool, so that no dictation pays for
// it: a large dictionary takes a noticeable part of a second. The first time, the text rules are run
// once too, for what they build on first use. Dictionaries asked for while one is being
// made are folded into one more run with the latest. A dictation that arrives meanwhile waits for the
// dictionary being made (see VocabularyCorrector::prepared). Main thread only; the work it started
// finishes on its own if the preparer goes first.
class VocabularyPreparer {
public:
    explicit VocabularyPreparer(QThreadPool* pool = QThreadPool::globalInstance());

    // Makes `entries` ready in the background, after the one being made now.
    void prepare(const QList<VocabularyEntry>& entries);
    // For tests and benchmarks: waits until every dictionary asked for is ready; false when one still
    // was not by `deadline`.
    bool waitForIdle(QDeadlineTimer deadline = QDeadlineTimer::Forever) const;

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable idle;
        std::optional<QList<VocabularyEntry>> wanted;
        bool running = false;
    };

    static void work(Queue& queue);

    QThreadPool* pool_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

} // namespace lark
