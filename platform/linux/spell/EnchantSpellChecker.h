#pragma once

#include "kit/platform/SpellChecker.h"

#include <memory>

struct str_enchant_broker;
struct str_enchant_dict;

namespace lark {

// Enchant 2 with the dictionary of the user's language (from the locale, falling back to en_US).
// Without any dictionary installed it is unavailable, which is said once in the log.
class EnchantSpellChecker final : public SpellChecker {
public:
    // `language` such as "de_DE"; empty means the user's locale.
    explicit EnchantSpellChecker(const QString& language = {});
    ~EnchantSpellChecker() override;

    // The dictionary's language tag, empty when none was found.
    QString language() const { return language_; }

    bool isAvailable() const override { return dict_ != nullptr; }
    bool isKnown(const QString& word) const override;
    QStringList suggestions(const QString& word) const override;

private:
    struct BrokerDeleter {
        void operator()(str_enchant_broker* broker) const;
    };

    std::unique_ptr<str_enchant_broker, BrokerDeleter> broker_;
    str_enchant_dict* dict_ = nullptr; // owned by the broker, freed before it
    QString language_;
};

} // namespace lark
