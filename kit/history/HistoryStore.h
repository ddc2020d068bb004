#pragma once

#include "kit/history/HistoryEntry.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/platform/Clock.h"
#include "kit/platform/CloudStore.h"
#include "kit/storage/Defaults.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace lark {

// The dictation history, newest first: kept in "history.json", trimmed to the retention period, with
// every deletion remembered as a tombstone ("history-tombstones.json") so that the cloud copy under
// "lark.history.v1" can tell a deleted entry from one a computer has not seen yet. Every change is
// written at once and, with a cloud store, uploaded; other computers' uploads are merged in.
// Main thread only.
class HistoryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lark::HistoryEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(qint64 retentionDays READ retentionDays WRITE setRetentionDays NOTIFY retentionDaysChanged)

public:
    using SyncPayload = HistorySyncPayload;

    static inline const QString retentionDaysKey = QStringLiteral("lark.history.retentionDays");
    static inline const QString cloudKey = QStringLiteral("lark.history.v1");
    static constexpr qint64 defaultRetentionDays = 30;
    static constexpr qint64 tombstoneLifetime = 7'776'000; // 90 days, in seconds

    // `cloud` null: a store without sync. `defaults` holds the retention period.
    HistoryStore(const QString& folder, Defaults& defaults, CloudStore* cloud,
                 const Clock& clock = Clock::system(), QObject* parent = nullptr);

    const QList<HistoryEntry>& entries() const { return entries_; }
    std::optional<HistoryEntry> latest() const;
    const HistoryTombstones& tombstones() const { return tombstones_; }
    QString fileURL() const { return fileURL_; }
    QString tombstoneURL() const { return tombstoneURL_; }

    qint64 retentionDays() const { return retentionDays_; }
    // Stores the period; writes and uploads only when it removed entries.
    void setRetentionDays(qint64 days);

    // Where the files are written: by default at once, on the calling thread. With a writer, every
    // write is handed to it as one self-contained step (true when the entries reached the disk), which
    // it runs elsewhere, in the order handed over.
    using Writer = std::function<void(std::function<bool()> write)>;
    void setWriter(Writer writer) { writer_ = std::move(writer); }

    // True when the history file now holds the entry (or retention dropped it at once); false when the
    // write failed and the entry lives only in memory, so the caller keeps its take until it is stored.
    // With a writer, true once the write is handed over.
    bool add(const HistoryEntry& entry);
    // Tombstones every id (also ids not in the list), removes their entries and kept audio.
    void remove(const QSet<QUuid>& ids);
    void clear();

    // Drops entries older than the retention period; true when it removed any.
    bool prune();
    void save();

    void push();
    void pull();
    void pruneTombstones();

signals:
    void entriesChanged();
    void retentionDaysChanged();

private:
    void setEntries(QList<HistoryEntry> entries);
    void startSync();
    QList<QByteArray> encodedEntries() const;
    bool write(const QList<QByteArray>& encoded);
    void upload(const QList<QByteArray>& encoded);
    bool saveAndPush();

    Defaults& defaults_;
    const Clock& clock_;
    QList<HistoryEntry> entries_;
    qint64 retentionDays_ = defaultRetentionDays;
    QString fileURL_;
    QString tombstoneURL_;
    QPointer<CloudStore> kvs_;
    HistoryTombstones tombstones_;
    Writer writer_;
    // Each entry's JSON from the last save, reused while the entry is unchanged: a change then encodes
    // only what is new instead of the whole history.
    mutable QHash<QUuid, std::pair<HistoryEntry, QByteArray>> encodedCache_;
};

} // namespace lark
