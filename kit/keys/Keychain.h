#pragma once

#include "kit/platform/SecretStore.h"

#include <QString>
#include <QStringList>

namespace lark {

// The user's API keys in the desktop keyring, one UTF-8 text per account name under one service.
// Holds no state besides its store; callable from any thread the store allows.
class Keychain {
public:
    using Status = SecretStore::Status;

    struct Read {
        Status status = Status::notFound;
        QString key; // when found; may be empty
    };

    enum class WriteResult { stored, invalidKey, unavailable };

    // Uses the service of the build settings ("lark" unless configured).
    explicit Keychain(SecretStore& store);
    Keychain(SecretStore& store, QString service);

    // The build settings' service, "lark" when none is configured.
    static QString defaultService();
    // The service for a configured keyring prefix: the prefix itself, or "lark" when it is empty.
    static QString defaultService(const QString& configuredPrefix);
    const QString& service() const { return service_; }

    // An item that holds bytes that are not UTF-8 reads as not found. Blanks around a stored key
    // (written by an older version or another tool) are not part of the key read.
    Read get(const QString& account) const;
    // A key with a control character (a pasted line break) is refused: it could never travel in a
    // request header. Blanks around the key are dropped.
    WriteResult set(const QString& key, const QString& account);
    // What set refuses as invalidKey; callers check it before a key goes anywhere.
    static bool hasControlCharacter(const QString& key);
    bool remove(const QString& account);

    // Copies keys of `legacyService` into accounts that have none yet; the count of copies that read
    // back equal. Legacy items stay where they are.
    int migrateLegacyItems(const QStringList& accounts, const QString& legacyService);

    // The sentence for a refused write.
    static QString describe(WriteResult result);

private:
    SecretStore& store_;
    QString service_;
};

} // namespace lark
