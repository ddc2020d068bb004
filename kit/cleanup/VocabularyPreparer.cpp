#include "kit/cleanup/VocabularyPreparer.h"

#include "kit/cleanup/RulePatterns.h"
#include "kit/cleanup/ToneFormatter.h"
#include "kit/cleanup/TranscriptCleaner.h"
#include "kit/cleanup/VocabularyCorrector.h"

#include <chrono>
#include <utility>

namespace lark {

namespace {

// The rules build what they need on first use: compiled patterns, the Unicode data of case mapping
// and word breaks, word lists. Run once over a dictation of every kind with the dictionary, so that
// the first real one is as quick as the rest.
void runRulesOnce(const QList<VocabularyEntry>& entries) {
    for (const RulePattern pattern : RulePatterns::all())
        RulePatterns::compiled(pattern);
    const QString sample = QStringLiteral(
        "So, um, I went — I went to the store [noise] and, uh, you know, bought e-mail 50-50 stuff. "
        "New paragraph. The weather is- we should, we should go inside (dog barking) because it's "
        "cold. I w- went home, can't we? It was done.");
    for (const bool stripFiller : {true, false}) {
        for (const QString& paragraph :
             TranscriptCleaner::splitParagraphs(TranscriptCleaner::clean(sample, stripFiller))) {
            const QString text =
                VocabularyCorrector::apply(TranscriptCleaner::tidyCutoffDashes(
                                               TranscriptCleaner::removeFalseStarts(paragraph), stripFiller),
                                           entries);
            for (const Tone tone : allTones)
                ToneFormatter::apply(text, tone);
        }
    }
}

} // namespace

VocabularyPreparer::VocabularyPreparer(QThreadPool* pool)
    : pool_(pool) {}

void VocabularyPreparer::prepare(const QList<VocabularyEntry>& entries) {
    std::lock_guard lock(queue_->mutex);
    queue_->wanted = entries;
    if (std::exchange(queue_->running, true)) return;
    pool_->start([queue = queue_] { work(*queue); });
}

void VocabularyPreparer::work(Queue& queue) {
    static std::once_flag rulesRun;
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
        std::call_once(rulesRun, [&] { runRulesOnce(entries); });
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
