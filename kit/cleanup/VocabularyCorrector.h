#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QHash>
#include <QList>
#include <QString>

// Applies the user's dictionary to a cleaned paragraph. Pure functions; safe on any thread.
namespace lark::VocabularyCorrector {

struct CoreToken {
    // The word's range in the text, without leading and trailing characters that are neither letters
    // nor numbers.
    qsizetype start = 0;
    qsizetype end = 0;
    QString key;
};

QString applyPhrases(const QList<VocabularyEntry>& entries, const QString& text);
QString applyTokens(const QList<VocabularyEntry>& entries, const QString& text);
// Phrases, then tokens.
QString apply(const QString& text, const QList<VocabularyEntry>& to);

QString normalizedKey(const QString& text);
QList<CoreToken> tokenize(const QString& text);
QString matchCase(const QString& found, const QString& correct);

const QHash<QString, QString>& numberWords();

} // namespace lark::VocabularyCorrector
