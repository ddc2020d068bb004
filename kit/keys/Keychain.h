#pragma once

#include "kit/platform/SecretStore.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>

namespace lark {

// The user's API keys in the desktop keyring, one UTF-8 text per account name under one service.
// Holds no state besides its store and its lane; callable from any thread the store allows.
//
// The lane: the keyring's own few threads ("wl-keyring"). A keyring read can wait for an unlock prompt
// that nobody answers, so background keyring work runs there and never on the shared pool, where it
// would hold back transcriptions, requests and the clipboard's snapshot. Going away waits for the
// lane's work.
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

    // The lane, for runInBackground: keyring work only.
    QThreadPool* lane() const { return &lane_; }
    // For work already off the main thread: reads `account` on the lane and waits for it until `wait`
    // has passed; a keyring that has not answered by then counts as unavailable (the read goes on
    // alone and its answer is dropped).
    Read readWithin(const QString& account, std::chrono::milliseconds wait) const;
    // Waits for the lane's work; false when some still ran at `deadline`.
    bool waitForLane(QDeadlineTimer deadline) const;

private:
    SecretStore& store_;
    QString service_;
    mutable QThreadPool lane_;
};

} // namespace lark
