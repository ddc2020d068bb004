#pragma once

#include "kit/platform/CloudStore.h"
#include "kit/storage/StoreThread.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace lark {

// The shared key-value store as a folder: one file per key, each replaced atomically, so a file-sync
// tool can carry the folder between computers. Changes that another writer makes (another process,
// or the sync tool bringing another computer's writes) are reported on the main thread; this
// store's own writes never are. Main thread only.
class FileCloudStore final : public CloudStore {
    Q_OBJECT

public:
    explicit FileCloudStore(const QString& folder = defaultFolder(), QObject* parent = nullptr);

    // WORDLARK_SYNC_DIR when set, else $XDG_DATA_HOME/Wordlark/cloud.
    static QString defaultFolder();

    // The file that holds `key` in `folder`: the key percent-encoded, so no key can name a path
    // outside the folder, and ".json".
    static QString fileName(const QString& key);
    // The key a file name stands for; nothing for files that are not key files (temporaries,
    // hidden files, names that are not in the canonical encoding).
    static std::optional<QString> keyOfFile(const QString& fileName);

    // The size a value counts towards the limits: data and texts by their bytes, other values by
    // their JSON text.
    static qsizetype valueSize(const QVariant& value);

    QString folder() const { return folder_; }

    // Waits until the writes asked for so far are on disk; false when some still were not by `deadline`.
    bool waitForWrites(QDeadlineTimer deadline) { return writer_.waitForIdle(deadline); }

    QVariant object(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    bool setValueInBackground(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Reads the folder now; changes found are reported like those the watch finds.
    bool synchronize() override;
    // True for a folder other than the default one under the product folder: a sync folder someone set
    // up (WORDLARK_SYNC_DIR); the default one stays on this computer.
    bool reachesOtherDevices() const override;

private:
    struct Stored {
        QByteArray fileBytes;
        QVariant value;
        qsizetype size = 0; // key and value, as the limits count them
    };

    QString pathOf(const QString& key) const;
    void rescan();
    // `atStart`: a key file that does not decode is set aside at once, since no writer is expected then.
    QStringList scan(bool atStart = false);
    void watchKeyFiles();
    void watchKeyFile(const QString& key);
    void report(ChangeReason reason, const QStringList& keys);
    std::optional<QString> limitBroken(const QString& key, const QVariant& value) const;
    // The file's bytes for `value`, once it is within the limits; nothing when it cannot be stored.
    std::optional<QByteArray> accepted(const QString& key, const QVariant& value);

    QString folder_;
    QMap<QString, Stored> stored_;
    // Key files that did not decode when the watch last looked but were modified moments ago: a writer
    // that rewrites in place may be halfway. Set aside once they rest, or before this store writes or
    // removes the key.
    QSet<QString> unsettled_;
    // Another writer's values over the per-value limit, by key, as their files last read: ignored and
    // not counted, logged when first seen, and not decoded again while the file stays the same.
    QMap<QString, QByteArray> oversized_;
    QFileSystemWatcher watcher_;
    // Key files being written in the background, with how many writes each still waits for: a scan
    // leaves them alone, as their file does not hold what this store holds yet.
    QHash<QString, int> writing_;
    StoreThread writer_;
};

} // namespace lark
