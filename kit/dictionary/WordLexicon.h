#pragma once

#include <QString>
#include <QStringList>

namespace lark {

// The word list that tells a correction from a rewording or a new misspelling.
class WordLexicon {
public:
    virtual ~WordLexicon() = default;
    // Called when lookups may come soon: a word list that takes long to load starts loading.
    virtual void prepare() const {}
    virtual bool isWord(const QString& word) const = 0;
    virtual QStringList guesses(const QString& word) const = 0;
};

} // namespace lark
