#pragma once

#include "kit/platform/SpellChecker.h"

#include <QHash>
#include <QSet>

namespace lark::test {

// A spell checker over a fixed word list (compared exactly, as written) and scripted suggestions.
class FakeSpellChecker final : public SpellChecker {
public:
    FakeSpellChecker(std::initializer_list<QString> words = {}, QHash<QString, QStringList> guesses = {})
        : words_(words)
        , guesses_(std::move(guesses)) {}

    bool available = true;
    // How often the checker was asked to get ready.
    mutable int preparations = 0;

    void prepare() const override { ++preparations; }

    bool isAvailable() const override { return available; }
    bool isKnown(const QString& word) const override { return available && words_.contains(word); }
    QStringList suggestions(const QString& word) const override {
        return available ? guesses_.value(word) : QStringList();
    }

private:
    QSet<QString> words_;
    QHash<QString, QStringList> guesses_;
};

} // namespace lark::test
