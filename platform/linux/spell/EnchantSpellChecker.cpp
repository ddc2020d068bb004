#include "platform/linux/spell/EnchantSpellChecker.h"

#include <QLocale>
#include <QLoggingCategory>

#include <enchant.h>

namespace lark {

namespace {

Q_LOGGING_CATEGORY(spellLog, "lark.spell")

// "de_DE" first, then "de", then the fallback.
QStringList languagesToTry(const QString& requested) {
    const QString wanted = requested.isEmpty() ? QLocale::system().name() : requested;
    QStringList tags;
    if (!wanted.isEmpty() && wanted != "C") {
        tags << wanted;
        const QString base = wanted.section('_', 0, 0);
        if (base != wanted) tags << base;
    }
    if (!tags.contains("en_US")) tags << "en_US";
    return tags;
}

} // namespace

void EnchantSpellChecker::BrokerDeleter::operator()(str_enchant_broker* broker) const {
    enchant_broker_free(broker);
}

EnchantSpellChecker::EnchantSpellChecker(const QString& language)
    : broker_(enchant_broker_init()) {
    if (broker_) {
        for (const QString& tag : languagesToTry(language)) {
            const QByteArray utf8 = tag.toUtf8();
            if (!enchant_broker_dict_exists(broker_.get(), utf8.constData())) continue;
            dict_ = enchant_broker_request_dict(broker_.get(), utf8.constData());
            if (dict_) {
                language_ = tag;
                break;
            }
        }
    }
    if (!dict_)
        qCInfo(spellLog) << "no spell-checking dictionary installed: learned corrections are not checked";
}

EnchantSpellChecker::~EnchantSpellChecker() {
    if (dict_) enchant_broker_free_dict(broker_.get(), dict_);
}

bool EnchantSpellChecker::isKnown(const QString& word) const {
    if (!dict_ || word.isEmpty()) return false;
    const QByteArray utf8 = word.toUtf8();
    return enchant_dict_check(dict_, utf8.constData(), utf8.size()) == 0;
}

QStringList EnchantSpellChecker::suggestions(const QString& word) const {
    if (!dict_ || word.isEmpty()) return {};
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    char** list = enchant_dict_suggest(dict_, utf8.constData(), utf8.size(), &count);
    QStringList result;
    for (size_t i = 0; list && i < count; ++i)
        result << QString::fromUtf8(list[i]);
    if (list) enchant_dict_free_string_list(dict_, list);
    return result;
}

} // namespace lark
