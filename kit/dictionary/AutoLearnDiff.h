#pragma once

#include "kit/dictionary/WordLexicon.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <utility>

// Finds the corrections a user made to inserted text: capitals added to a word, and short runs of
// words replaced by similar-looking ones, with rewordings and new misspellings filtered out through a
// word list. Characters are user-perceived characters; letters, numbers, whitespace and case are
// judged by a character's first code point. Pure functions, bounded for use on the main thread.
namespace lark::AutoLearnDiff {

struct Token {
    struct Range {
        qsizetype start = 0; // UTF-16 offsets into the source text
        qsizetype end = 0;
        bool operator==(const Range&) const = default;
    };

    QString display; // the word as written, without leading and trailing punctuation
    QString key;     // display lower-cased; tokens are compared by key
    Range core;      // where display stands in the source text

    bool operator==(const Token&) const = default;
};

struct Candidate {
    QString misspelling;
    QString correct;
    bool operator==(const Candidate&) const = default;
};

inline size_t qHash(const Candidate& candidate, size_t seed = 0) {
    return qHashMulti(seed, candidate.misspelling, candidate.correct);
}

// Token counts beyond which texts are not compared, and the longest run of words a correction spans.
constexpr qsizetype maxInsertedTokens = 400;
constexpr qsizetype maxEditedTokens = 4000;
constexpr qsizetype maxRunTokens = 3;
// No word is longer: a longer token (a pasted blob) is never a correction and never reaches the
// edit distance, whose table grows with the square of the length.
constexpr qsizetype maxTokenCharacters = 64;

// How much of the inserted text is still in the current text, from 0 to 1.
double matchRatio(const QString& inserted, const QString& current);
// The corrections between the baseline and the edited text, possibly with repeats.
QList<Candidate> candidates(const QString& baseline, const QString& edited,
                            const WordLexicon* lexicon = nullptr);
// True when a's token keys are not empty and occur as one contiguous run in b's.
bool wordRun(const QString& a, const QString& b);

// The steps, exposed for their own tests.
QList<Token> tokenize(const QString& text);
QString gapText(const QList<Token>& tokens, qsizetype index, const QString& text);
qsizetype lcsLength(const QList<Token>& a, const QList<Token>& b);
std::pair<qsizetype, qsizetype> trimCommonEnds(const QList<Token>& baseline, const QList<Token>& edited,
                                               const QString& baselineText, const QString& editedText);
QList<std::pair<qsizetype, qsizetype>> align(const QList<Token>& a, const QList<Token>& b);
qsizetype editDistance(const QString& a, const QString& b);
bool isPlausible(const QString& baselinePhrase, const QString& correctedPhrase);
bool isSentenceStart(qsizetype position, const QString& text);
bool lexiconRejects(const QList<Token>& baselineRun, const QList<Token>& correctedRun,
                    const QString& editedText, const WordLexicon* lexicon);

} // namespace lark::AutoLearnDiff
