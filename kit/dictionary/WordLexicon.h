#pragma once

#include <QString>
#include <QStringList>

namespace lark {

// The word list that tells a correction from a rewording or a new misspelling.
class WordLexicon {
public:
    virtual ~WordLexicon() = default;
    virtual bool isWord(const QString& word) const = 0;
    virtual QStringList guesses(const QString& word) const = 0;
};

} // namespace lark
