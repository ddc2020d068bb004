/*
 * Answers spelling questions with one Enchant dictionary that is found and loaded on first use.
 * Each public call goes through withLoaded, which takes the mutex, loads if nobody has yet, and
 * runs the lookup under the same lock, so calls from several threads take turns. prepare() sends
 * an empty lookup down that path on the thread pool, so that a later question finds the dictionary
 * ready. Without a dictionary every word is unknown and has no suggestions.
 */
#include "platform/linux/spell/EnchantSpellChecker.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QMutex>
#include <QThreadPool>

#include <enchant.h>

namespace lark {

namespace {

Q_LOGGING_CATEGORY(spellLog, "lark.spell")

// "de_DE" first, then "de", then the fallback.
QStringList languagesToTry(const QString& requested) {
    // "de_DE" gives de_DE, de, en_US; "en_US" gives en_US, en and no second en_US; the locale "C"
    // names no language and gives en_US alone.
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

struct BrokerDeleter {
    void operator()(EnchantBroker* broker) const { enchant_broker_free(broker); }
};

// `use` with the dictionary loaded (its `dict` null when none could be), holding it for the call.
template <typename Dictionary, typename Use> auto withLoaded(Dictionary& dictionary, Use use) {
    // The lock lasts until `use` has returned, so `use` must return a copy, not a reference into
    // the dictionary.
    const QMutexLocker lock(&dictionary.mutex);
    dictionary.load();
    return use(dictionary);
}

} // namespace

struct EnchantSpellChecker::Dictionary {
    explicit Dictionary(QString requested)
        : requested(std::move(requested)) {}
    // This body runs before the members are destroyed, so the broker still exists to take its
    // dictionary back.
    ~Dictionary() {
        if (dict) enchant_broker_free_dict(broker.get(), dict);
    }

    // Loads once; the caller holds `mutex`.
    void load() {
        if (loaded) return;
        // Set before the attempt, so a failure is final for this object: a dictionary installed
        // later is not looked for, and the log line below comes once.
        loaded = true;
        broker.reset(enchant_broker_init());
        if (broker) {
            for (const QString& tag : languagesToTry(requested)) {
                const QByteArray utf8 = tag.toUtf8();
                if (!enchant_broker_dict_exists(broker.get(), utf8.constData())) continue;
                dict = enchant_broker_request_dict(broker.get(), utf8.constData());
                if (dict) {
                    language = tag;
                    break;
                }
            }
        }
        if (!dict)
            qCInfo(spellLog) << "no spell-checking dictionary installed: learned corrections are not checked";
    }

    const QString requested;
    QMutex mutex;
    bool loaded = false;
    std::unique_ptr<EnchantBroker, BrokerDeleter> broker;
    EnchantDict* dict = nullptr; // owned by the broker, freed before it
    QString language;
};

EnchantSpellChecker::EnchantSpellChecker(const QString& language)
    : dictionary_(std::make_shared<Dictionary>(language)) {}

EnchantSpellChecker::~EnchantSpellChecker() = default;

void EnchantSpellChecker::prepare() const {
    QThreadPool::globalInstance()->start(
        [dictionary = dictionary_] { withLoaded(*dictionary, [](auto&) {}); });
}

QString EnchantSpellChecker::language() const {
    return withLoaded(*dictionary_, [](const Dictionary& loaded) { return loaded.language; });
}

bool EnchantSpellChecker::isAvailable() const {
    return withLoaded(*dictionary_, [](const Dictionary& loaded) { return loaded.dict != nullptr; });
}

bool EnchantSpellChecker::isKnown(const QString& word) const {
    return withLoaded(*dictionary_, [&word](const Dictionary& loaded) {
        // False also means that nothing could be checked; isAvailable() tells the two apart.
        if (!loaded.dict || word.isEmpty()) return false;
        const QByteArray utf8 = word.toUtf8();
        // The length is in UTF-8 bytes: "für" has 3 letters but 4 bytes. Zero means found; an
        // error is negative and so counts as unknown.
        return enchant_dict_check(loaded.dict, utf8.constData(), utf8.size()) == 0;
    });
}

QStringList EnchantSpellChecker::suggestions(const QString& word) const {
    return withLoaded(*dictionary_, [&word](const Dictionary& loaded) {
        QStringList result;
        if (!loaded.dict || word.isEmpty()) return result;
        const QByteArray utf8 = word.toUtf8();
        size_t count = 0;
        char** list = enchant_dict_suggest(loaded.dict, utf8.constData(), utf8.size(), &count);
        // The list may be null when there are no suggestions. Its strings are copied here because
        // the list is freed below.
        for (size_t i = 0; list && i < count; ++i)
            result << QString::fromUtf8(list[i]);
        if (list) enchant_dict_free_string_list(loaded.dict, list);
        return result;
    });
}

} // namespace lark
