#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Decides whether a language model's reply to a paragraph only deleted words of it, and puts back the
// capitals a model lowered. Pure functions of their texts; safe on any thread. Lengths and character
// classes are those of user-perceived characters.
namespace lark::CleanupLLM {

// How many characters longer than its paragraph a reply may be (punctuation a restart leaves behind).
constexpr qsizetype growthAllowance = 8;
// A sentence needs this many words before losing it counts as dropping a whole sentence.
constexpr qsizetype minimumSentenceWords = 3;

// Spoken retractions: trailing words or a sentence deleted around one of these were meant to go.
const QStringList& retractionPhrases();
// Marks that end an abandoned fragment.
const QStringList& cutOffMarks();
// A word that begins with one of these is a swear word.
const QStringList& swearStems();

bool deleteOnlyGuard(const QString& input, const QString& output);

// The lower-cased runs of letters, numbers and the straight apostrophe.
QStringList guardWords(const QString& text);

// The text cut after sentence ends followed by white space and after cut-off marks, each piece trimmed
// of spaces and tabs; empty pieces are dropped.
QStringList sentences(const QString& text);

// Whether a complete sentence of `input` lost every word (no position in `keptPositions`, which are
// indexes into guardWords(input)) without a retraction in it or in the sentence after it.
bool dropsWholeSentence(const QString& input, const QSet<qsizetype>& keptPositions);

qsizetype swearCount(const QStringList& words);

// `output` with its first letter and the first letters of its sentences upper-cased where the model
// lowered them; a word the input itself writes in lower case after a sentence end stays as it is.
QString restoreCapitals(const QString& input, const QString& output);

} // namespace lark::CleanupLLM
