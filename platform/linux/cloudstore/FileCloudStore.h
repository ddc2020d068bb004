#pragma once

#include "kit/platform/CloudStore.h"
#include "kit/platform/Timers.h"
#include "kit/storage/StoreThread.h"

#include <QDeadlineTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace lark {

// The shared key-value store as a folder: one file per key, each replaced atomically, so a file-sync
// tool can carry the folder between computers. Changes that another writer makes (another process,
// or the sync tool bringing another computer's writes) are reported on the main thread; this
// store's own writes never are. Values live in memory on the main thread; every read and write of
// the folder runs on the store's own writer thread ("wl-sync"), in the order asked for, and its
// findings come back to the main thread. A folder that refuses writes (read-only, a full disk) is
// tried again after a pause that grows from 1 s to 5 minutes, with the values waiting in memory; the
// log and writesRefused tell it once.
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

    QVariant object(const QString& key) const override;
    // Takes the value at once and writes it on the writer thread after the writes asked for before it;
    // false only when it was refused. didStore tells when the file holds it.
    bool setValue(const QString& key, const QVariant& value) override;
    // As setValue, but never replaces a file that another writer put there after this store last saw
    // the key: that value is reported as a change instead, for the caller to merge and write again.
    bool setValueInBackground(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Asks for the folder to be read on the writer thread; changes found are reported like those the
    // watch finds. False when the folder was missing at the last look.
    bool synchronize() override;
    // True for a folder other than the default one under the product folder: a sync folder someone set
    // up (WORDLARK_SYNC_DIR); the default one stays on this computer.
    bool reachesOtherDevices() const override;

    // Waits until the writes and reads asked for so far are done on the disk; false when some were not
    // by `deadline`. What they found still reaches the main thread through its event loop.
    bool waitForIdle(QDeadlineTimer deadline = QDeadlineTimer::Forever);

    // Seam for tests: runs on the writer thread just before a background write's exchange, which puts
    // back a file that does not hold what this store last saw.
    void setBeforeSwap(std::function<void(const QString& key)> hook);
    // Seam for tests: the pauses before another try at a folder that refused writes run on `timers`
    // instead of the event loop's.
    void setRetryTimers(Timers& timers) { retryTimers_ = &timers; }

    // Why the folder refuses writes; nothing while it takes them (as far as the last try showed).
    std::optional<Refusal> refusal() const { return refusal_; }
    // The writes the folder refused since the start, each try counted.
    int refusedWrites() const { return refusedWrites_; }

    static constexpr double firstRetrySeconds = 1;
    static constexpr double longestRetrySeconds = 300;

private:
    struct Stored {
        QByteArray fileBytes;
        QVariant value;
        qsizetype size = 0; // key and value, as the limits count them
    };
    // What the writer thread keeps between its jobs; touched only there.
    struct Disk;
    // What a read of the folder found, for the main thread.
    struct Scan {
        QMap<QString, Stored> found;
        QStringList changed;
        QStringList unreadable; // key files watched until they settle or are set aside
        QStringList oversized;  // keys whose files are ignored but watched
        bool folderPresent = true;
    };
    // One write (or, with no bytes, removal) of a key's file.
    struct Job {
        QString key;
        QString path;
        std::optional<QByteArray> wanted;
        QVariant value;
        // What the file holds once the writes asked for before this one are done.
        std::optional<QByteArray> base;
        bool mergeFirst = false;
        // A try at a folder that refused writes; other writes wait while it refuses.
        bool probe = false;
    };
    // What a write found.
    struct WriteResult {
        bool written = false;
        // Another writer's file that the write did not replace, or replaced and handed back.
        std::optional<std::optional<QByteArray>> foreign;
        // The folder took no write: why, and whether this write tried.
        std::optional<Refusal> refused;
        bool tried = false;
    };
    // A key whose value (or removal) waits for the folder to take writes, with what its file holds.
    struct Waiting {
        std::optional<QByteArray> base;
        bool mergeFirst = false;
    };

    QString pathOf(const QString& key) const;
    void rescan();
    static Scan scan(const QString& folder, Disk& disk, const QHash<QString, std::optional<QByteArray>>& base,
                     bool atStart);
    void apply(Scan scan);
    void takeForeign(const QString& key, const std::optional<QByteArray>& bytes);
    static std::optional<Stored> decodeStored(const QString& key, const QByteArray& bytes);
    void watchKeyFiles();
    void watchKeyFile(const QString& key);
    // One more write or removal of `key` done on the writer thread.
    void settle(const QString& key);
    void report(ChangeReason reason, const QStringList& keys);
    std::optional<QString> limitBroken(const QString& key, const QVariant& value) const;
    // The file's bytes for `value`, once it is within the limits; nothing when it cannot be stored.
    std::optional<QByteArray> accepted(const QString& key, const QVariant& value);
    bool store(const QString& key, const QVariant& value, bool mergeFirst);
    // What the key's file holds once the writes asked for so far are done.
    std::optional<QByteArray> expectedFile(const QString& key) const;
    void write(Job job);
    void dispatch(Job job);
    static WriteResult writeOnDisk(Disk& disk, const QString& folder, const Job& job);
    void finish(const Job& job, const WriteResult& result);
    void refuse(Refusal reason);
    void scheduleRetry();
    void retry();
    Job waitingJob(const QString& key, bool probe);

    QString folder_;
    QMap<QString, Stored> stored_;
    // Key files the watch follows beside those of stored_: files caught half-written, and another
    // writer's values over the per-value limit.
    QStringList unreadable_;
    QStringList oversized_;
    QFileSystemWatcher watcher_;
    // Keys with writes still on the writer thread, with how many each waits for: a scan leaves them
    // alone, as their file does not hold what this store holds yet.
    QHash<QString, int> writing_;
    // Another writer's file found by a key's writes, taken once the last of them is done.
    QHash<QString, std::optional<QByteArray>> foreign_;
    // Keys whose writes wait for the folder to take writes again; a scan compares their files with
    // the base, so another writer's file still counts as a change.
    QHash<QString, Waiting> waiting_;
    std::optional<Refusal> refusal_;
    double retrySeconds_ = firstRetrySeconds;
    bool retryPending_ = false;
    int refusedWrites_ = 0;
    QTimer retryTimer_;
    Timers* retryTimers_ = nullptr;
    std::unique_ptr<ScheduledTask> retryTask_;
    bool folderPresent_ = true;
    std::shared_ptr<std::atomic<bool>> scanQueued_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Disk> disk_;
    StoreThread writer_{"wl-sync"};
};

} // namespace lark
