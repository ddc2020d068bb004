#pragma once

#include "kit/dictionary/VocabularyEntry.h"
#include "kit/text/Regex.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

// Applies the user's dictionary to a cleaned paragraph. Pure functions; safe on any thread.
namespace lark::VocabularyCorrector {

struct CoreToken {
    // The word's range in the text, without leading and trailing characters that are neither letters
    // nor numbers.
    qsizetype start = 0;
    qsizetype end = 0;
    QString key;
};

// A dictionary made ready for correcting, so that a paragraph costs what its own words cost rather than
// what the whole dictionary does: the misspellings in order, each with a word the text must hold for it
// to match, and the spelling map. Each misspelling's pattern is compiled the first time a text holds
// its word, then kept. Safe to share across threads.
class Prepared {
public:
    explicit Prepared(const QList<VocabularyEntry>& entries);

    QString applyPhrases(const QString& text) const;
    QString applyTokens(const QString& text) const;

private:
    struct Phrase {
        QString pattern;
        QString correct;
        // Replaces a match that starts with a capital when `correct` is all lower case.
        std::optional<QString> capitalized;
    };

    std::optional<Regex> regex(qsizetype phrase) const;

    QList<Phrase> phrases_;
    // Phrases (as indices, ascending) by the case-folded word a text must hold for them to match.
    QHash<QString, QList<qsizetype>> phrasesByWord_;
    // Phrases without a word character, tried on every text.
    QList<qsizetype> phrasesOfAnyText_;
    // Normalized key to correct spelling.
    QHash<QString, QString> spellings_;

    mutable std::mutex compiledMutex_;
    mutable QHash<qsizetype, std::optional<Regex>> compiled_;
};

// The dictionary made ready; the last one made is reused for as long as the dictionary is the same.
// While another thread makes one ready, this waits for it rather than making a second.
std::shared_ptr<const Prepared> prepared(const QList<VocabularyEntry>& entries);
// The last dictionary made ready when it is `entries`, null when that one is not finished; never waits.
std::shared_ptr<const Prepared> readyFor(const QList<VocabularyEntry>& entries);

QString applyPhrases(const QList<VocabularyEntry>& entries, const QString& text);
QString applyTokens(const QList<VocabularyEntry>& entries, const QString& text);
// Phrases, then tokens.
QString apply(const QString& text, const QList<VocabularyEntry>& to);

QString normalizedKey(const QString& text);
QList<CoreToken> tokenize(const QString& text);
QString matchCase(const QString& found, const QString& correct);

const QHash<QString, QString>& numberWords();

} // namespace lark::VocabularyCorrector
