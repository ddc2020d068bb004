#pragma once

#include "kit/dictionary/WordLexicon.h"
#include "kit/platform/SpellChecker.h"

namespace lark {

// The word list of the desktop's spell checker. An unavailable spell checker knows no word and
// guesses nothing, which lets every candidate through: no dictionary means no veto.
class SystemLexicon final : public WordLexicon {
public:
    explicit SystemLexicon(const SpellChecker& checker)
        : checker_(checker) {}

    void prepare() const override { checker_.prepare(); }
    bool isWord(const QString& word) const override {
        return checker_.isAvailable() && checker_.isKnown(word);
    }
    QStringList guesses(const QString& word) const override {
        return checker_.isAvailable() ? checker_.suggestions(word) : QStringList();
    }

private:
    const SpellChecker& checker_;
};

} // namespace lark
