#pragma once

#include "kit/dictionary/AutoLearnDiff.h"
#include "kit/dictionary/AutoLearnStore.h"
#include "kit/dictionary/VocabularyStore.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace lark {

// Learns the corrections the edit watcher reports: the first sighting of a correction is only noted,
// the second adds the misheard form to the dictionary entry of the correct word (or makes that entry).
// A pair already in the dictionary, or learned once before, is left alone. Main thread only.
class LearnedCorrections {
public:
    // `debugLog` receives the first-sighting lines for "hotkey-debug.log".
    LearnedCorrections(VocabularyStore& vocabulary, AutoLearnStore& autoLearn,
                       std::function<void(const QString&)> debugLog);

    // Handles one report of the watcher; answers the status line ("Added to dictionary: …") when at
    // least one correction was added.
    std::optional<QString> handle(const QList<AutoLearnDiff::Candidate>& candidates);

private:
    bool isInDictionary(const AutoLearnDiff::Candidate& candidate) const;
    void addToDictionary(const AutoLearnDiff::Candidate& candidate);

    VocabularyStore& vocabulary_;
    AutoLearnStore& autoLearn_;
    std::function<void(const QString&)> debugLog_;
};

} // namespace lark
