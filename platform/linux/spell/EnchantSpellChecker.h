#pragma once

#include "kit/platform/SpellChecker.h"

#include <memory>

namespace lark {

// Enchant 2 with the dictionary of the user's language (from the locale, falling back to en_US).
// Without any dictionary installed it is unavailable, which is said once in the log.
// The dictionary (some 10 MB and a tenth of a second to load) is loaded when first needed, not when
// the checker is made: prepare() loads it on the shared thread pool, and a lookup before that loads it
// itself or waits for the load under way.
class EnchantSpellChecker final : public SpellChecker {
public:
    // `language` such as "de_DE"; empty means the user's locale.
    explicit EnchantSpellChecker(const QString& language = {});
    ~EnchantSpellChecker() override;

    // The dictionary's language tag, empty when none was found.
    QString language() const;

    void prepare() const override;
    bool isAvailable() const override;
    bool isKnown(const QString& word) const override;
    QStringList suggestions(const QString& word) const override;

private:
    // Shared with a load in the background, which may outlive the checker.
    struct Dictionary;
    std::shared_ptr<Dictionary> dictionary_;
};

} // namespace lark
