#pragma once

#include <QString>
#include <QStringList>

namespace lark {

// The desktop's spell checker for the user's language. Used on the main thread only.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // Gets the dictionary ready off the calling thread ahead of the first lookup, which otherwise
    // loads it itself.
    virtual void prepare() const {}

    // False when no dictionary could be loaded; then nothing is known and nothing is guessed.
    virtual bool isAvailable() const = 0;
    // True when the dictionary knows the word.
    virtual bool isKnown(const QString& word) const = 0;
    // The dictionary's suggestions for the word, best first; empty when it has none.
    virtual QStringList suggestions(const QString& word) const = 0;
};

} // namespace lark
