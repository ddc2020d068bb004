#include "kit/keys/Keychain.h"

#include "kit/storage/BuildSettings.h"
#include "kit/text/CharacterProperties.h"
#include "kit/text/Trimming.h"
#include "kit/text/Utf8.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace lark {

namespace {

// A key pasted with a blank around it is the same key. Left in place, the blank would travel in the
// request header, and a server that trims header values would echo the key without it, past the
// redaction of error texts. Tabs and line breaks are control characters: refused, not trimmed.
QString withoutBlanks(const QString& key) {
    return text::trimCodePoints(key, [](char32_t c) { return c != U'\t' && text::isSpace(c); });
}

// Enough threads for a read of every account at once beside a write, so keys that the keyring does
// answer are not queued behind ones it holds back.
constexpr int laneThreads = 8;

} // namespace

Keychain::Keychain(SecretStore& store)
    : Keychain(store, defaultService()) {}

Keychain::Keychain(SecretStore& store, QString service)
    : store_(store)
    , service_(std::move(service)) {
    lane_.setObjectName(QStringLiteral("wl-keyring"));
    lane_.setMaxThreadCount(laneThreads);
}

Keychain::Read Keychain::readWithin(const QString& account, std::chrono::milliseconds wait) const {
    struct Answer {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<Read> read;
    };
    const auto answer = std::make_shared<Answer>();
    lane_.start([this, answer, account] {
        Read read = get(account);
        const std::lock_guard lock(answer->mutex);
        answer->read = std::move(read);
        answer->arrived.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    if (!answer->arrived.wait_for(lock, wait, [&] { return answer->read.has_value(); }))
        return {Status::unavailable, {}};
    return *answer->read;
}

bool Keychain::waitForLane(QDeadlineTimer deadline) const {
    return lane_.waitForDone(int(deadline.remainingTime()));
}

QString Keychain::defaultService() {
    return defaultService(BuildSettings::bundlePrefix());
}

QString Keychain::defaultService(const QString& configuredPrefix) {
    return configuredPrefix.isEmpty() ? QStringLiteral("lark") : configuredPrefix;
}

Keychain::Read Keychain::get(const QString& account) const {
    const SecretStore::Read read = store_.read(service_, account);
    if (read.status != Status::found) return {read.status, {}};
    const std::optional<QString> text = text::strictUtf8(read.data);
    if (!text) return {Status::notFound, {}};
    return {Status::found, withoutBlanks(*text)};
}

bool Keychain::hasControlCharacter(const QString& key) {
    return std::any_of(key.begin(), key.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

Keychain::WriteResult Keychain::set(const QString& key, const QString& account) {
    if (hasControlCharacter(key)) return WriteResult::invalidKey;
    return store_.write(service_, account, withoutBlanks(key).toUtf8()) ? WriteResult::stored
                                                                        : WriteResult::unavailable;
}

bool Keychain::remove(const QString& account) {
    return store_.remove(service_, account);
}

int Keychain::migrateLegacyItems(const QStringList& accounts, const QString& legacyService) {
    int count = 0;
    for (const QString& account : accounts) {
        if (get(account).status != Status::notFound) continue;
        const SecretStore::Read legacy = store_.read(legacyService, account);
        if (legacy.status != Status::found) continue;
        const std::optional<QString> text = text::strictUtf8(legacy.data);
        if (!text) continue;
        const QString key = withoutBlanks(*text);
        if (key.isEmpty()) continue;
        if (set(key, account) != WriteResult::stored) continue;
        const Read back = get(account);
        if (back.status == Status::found && back.key == key) ++count;
    }
    return count;
}

QString Keychain::describe(WriteResult result) {
    switch (result) {
    case WriteResult::stored:
        return {};
    case WriteResult::invalidKey:
        return QStringLiteral("The key contains a line break or another control character. Paste it again.");
    case WriteResult::unavailable:
        return QStringLiteral("The key could not be saved: the keyring is unavailable or locked.");
    }
    return {};
}

} // namespace lark
