/*
 * Takes reported corrections one at a time through the dictionary, the record of earlier automatic
 * additions and the count of sightings, and adds those that pass. The vocabulary store holds the
 * words, while the auto-learn store remembers sightings and additions.
 */
#include "app/controller/LearnedCorrections.h"

#include <QStringList>
#include <QUuid>

namespace lark {

namespace {
bool sameIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

LearnedCorrections::LearnedCorrections(VocabularyStore& vocabulary, AutoLearnStore& autoLearn,
                                       std::function<void(const QString&)> debugLog)
    : vocabulary_(vocabulary)
    , autoLearn_(autoLearn)
    , debugLog_(std::move(debugLog)) {}

std::optional<QString> LearnedCorrections::handle(const QList<AutoLearnDiff::Candidate>& candidates) {
    QStringList added;
    for (const AutoLearnDiff::Candidate& candidate : candidates) {
        if (isInDictionary(candidate)) continue;
        // This record is separate from the dictionary, so a learned pair that has since left the
        // dictionary is not added again.
        if (autoLearn_.wasAutoAdded(candidate.misspelling, candidate.correct)) continue;
        const QString pair = "“" + candidate.misspelling + "” → “" + candidate.correct + "”";
        if (!autoLearn_.noteSighting(candidate.misspelling, candidate.correct)) {
            if (debugLog_) debugLog_("autolearn: first sighting of " + pair + ", not added yet");
            continue;
        }
        addToDictionary(candidate);
        autoLearn_.recordAutoAdd(candidate.misspelling, candidate.correct);
        added.append(pair);
    }
    if (added.isEmpty()) return std::nullopt;
    return "Added to dictionary: " + added.join(", ");
}

bool LearnedCorrections::isInDictionary(const AutoLearnDiff::Candidate& candidate) const {
    for (const VocabularyEntry& entry : vocabulary_.entries()) {
        // Both halves must match within one entry; the misspelling under a different correct word
        // does not count.
        if (!sameIgnoringCase(entry.correct, candidate.correct)) continue;
        for (const QString& misspelling : entry.misspellings)
            if (sameIgnoringCase(misspelling, candidate.misspelling)) return true;
    }
    return false;
}

void LearnedCorrections::addToDictionary(const AutoLearnDiff::Candidate& candidate) {
    for (const VocabularyEntry& entry : vocabulary_.entries()) {
        if (!sameIgnoringCase(entry.correct, candidate.correct)) continue;
        // The entry is changed as a copy and handed back through update. The return right after it
        // means the loop does not walk on through entries that may have changed.
        VocabularyEntry updated = entry;
        updated.misspellings.append(candidate.misspelling);
        vocabulary_.update(updated);
        return;
    }
    // Reached only when no entry has this correct word, so a word differing only in case gets no
    // second entry.
    vocabulary_.add({QUuid::createUuid(), candidate.correct, {candidate.misspelling}});
}

} // namespace lark
