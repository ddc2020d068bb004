#pragma once

#include "kit/platform/SettingsStore.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace lark {

// The key-value store that the user's devices share. Values are Booleans, numbers, texts, data,
// lists and maps. Another device's changes arrive with didChangeExternally on the main thread; a
// store never reports its own writes that way.
class CloudStore : public QObject, public SettingsStore {
    Q_OBJECT

public:
    enum class ChangeReason { serverChange, initialSyncChange, quotaViolationChange, accountChange };
    Q_ENUM(ChangeReason)
    // Why the place the other devices read from takes no writes.
    enum class Refusal { readOnly, full, failing };
    Q_ENUM(Refusal)

    // The shared store's limits: a key of at most 64 UTF-8 bytes, at most 1,024 keys, one key with
    // its value within 1 MiB, and keys and values together within 1 MiB. A write that would break one
    // is refused and reported as a quotaViolationChange naming the key.
    static constexpr qsizetype maxKeyBytes = 64;
    static constexpr qsizetype maxKeys = 1024;
    static constexpr qsizetype maxValueBytes = 1024 * 1024;
    static constexpr qsizetype maxTotalBytes = 1024 * 1024;

    using QObject::QObject;

    // False when the value was refused (a limit) or could not be stored. True is no promise that it
    // reached the other devices: didStore says when it did.
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    // As setValue, for a caller on the main thread that needs no answer about the disk: a backend
    // that writes files may finish the write in the background, and keeps trying while the disk
    // refuses it. False only when the value was refused.
    virtual bool setValueInBackground(const QString& key, const QVariant& value) {
        return setValue(key, value);
    }
    virtual void remove(const QString& key) = 0;
    // Exchanges values with the other devices now where the backend can; false when it cannot.
    virtual bool synchronize() = 0;
    // Whether other devices can see what is stored here at all; the windows say "synced" only then. A
    // store that is only ever shared says so by not overriding this.
    virtual bool reachesOtherDevices() const { return true; }

    void set(const QVariant& value, const QString& key) override {
        if (value.isValid())
            setValue(key, value);
        else
            remove(key);
    }

    // The value under `key` when it is data; nothing for a missing key or another type.
    std::optional<QByteArray> data(const QString& key) const {
        const QVariant value = object(key);
        if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
        return value.toByteArray();
    }
    bool setData(const QString& key, const QByteArray& bytes) { return setValue(key, bytes); }

signals:
    void didChangeExternally(lark::CloudStore::ChangeReason reason, const QStringList& keys);
    // A value given to setValue or setValueInBackground is where the other devices read it: for a
    // backend that writes later, once the write succeeded, and never for a write that failed.
    void didStore(const QString& key, const QVariant& value);
    // The other devices' place stopped taking writes, or refuses them for another reason now; sent
    // once per change, while the backend keeps trying.
    void writesRefused(lark::CloudStore::Refusal reason);
};

} // namespace lark
