#pragma once

#include "kit/history/HistoryEntry.h"
#include "kit/history/HistoryFileLayout.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/platform/Clock.h"
#include "kit/platform/CloudStore.h"
#include "kit/storage/Defaults.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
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

    // When the files are read: at once, or by load().
    enum class Reading { now, later };

    // `cloud` null: a store without sync. `defaults` holds the retention period.
    HistoryStore(const QString& folder, Defaults& defaults, CloudStore* cloud,
                 const Clock& clock = Clock::system(), QObject* parent = nullptr,
                 Reading reading = Reading::now);

    // What the files hold. Reading touches nothing of the store, so it can run on another thread; it
    // sweeps leftovers of interrupted writes, sets aside a file that cannot be read and removes the kept
    // audio of deleted entries.
    struct Files {
        QList<HistoryEntry> entries;
        // The JSON of the newest entries, as many as the cloud's copy can hold, when it was asked for.
        QList<QByteArray> encoded;
        std::optional<HistoryTombstones> tombstones;
        // Where the file holds each entry.
        HistoryFileLayout layout;
    };
    static Files readFiles(const QString& fileURL, const QString& tombstoneURL, bool encode);

    // A store made with Reading::later reads its files with `read`, run by `reader` away from the main
    // thread, whose answer `done` takes on the main thread. The entries then arrive as with any change,
    // followed by loaded(), and only then does the cloud sync start. Adds, deletions and retention
    // changes asked for meanwhile are carried out once the entries are there.
    using Reader = std::function<void(std::function<Files()> read, std::function<void(Files)> done)>;
    void load(const Reader& reader);
    bool isLoaded() const { return loaded_; }

    const QList<HistoryEntry>& entries() const { return entries_; }
    std::optional<HistoryEntry> latest() const;
    // Whether the list holds an entry of `id`, without a look through it.
    bool contains(const QUuid& id) const { return ids_.contains(id); }

    // What one change did to the list, so that a view can follow it row by row instead of comparing
    // every row.
    struct Change {
        // Rows of the list before the change that are gone, ascending.
        QList<qsizetype> removed;
        // Rows of the list after the change that are new, ascending; the rows kept keep their order
        // and their content.
        QList<qsizetype> inserted;
        // Anything may have changed: the list is to be read again.
        bool reset = false;
    };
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

    // One save of the files, complete in itself so that it can run away from the store: the entries
    // (each with its JSON where given, else copied from the file where the file holds it, else encoded
    // there), the tombstones' JSON when they changed since the last save, and the kept audio of the
    // deleted entries, removed after the files so that a take kept before the deletion goes too.
    struct FileWrite {
        QString fileURL;
        QList<HistoryEntry> entries;
        // At an entry's index, its JSON where it is known, else null; it ends before the entries do
        // when the older ones have none.
        QList<QByteArray> encoded;
        // The file's layout, shared by the store's writes, which run one after another; none: every
        // entry without JSON is encoded.
        std::shared_ptr<HistoryFileLayout> layout;
        QString tombstoneURL;
        std::optional<QByteArray> tombstones;
        QSet<QUuid> removeAudio;
        bool removeAllAudio = false;

        struct Result {
            bool entriesWritten = false;
            bool tombstonesWritten = false;
        };
        // The tombstones go first: once an entry is gone from the history file its deletion is on disk,
        // so a cut at any moment never brings it back. Each is written even when the other was not.
        Result run() const;
    };

    void push();
    void pull();
    void pruneTombstones();

    // The kept audio of `id` is on disk now: it is written away from the main thread, after its entry
    // was added, so the lists that show a play button learn of it here.
    void noteAudioKept(const QUuid& id) { emit audioKept(id); }

signals:
    // Right before entriesChanged(), what changed.
    void rowsChanged(const lark::HistoryStore::Change& change);
    void entriesChanged();
    void audioKept(const QUuid& id);
    void retentionDaysChanged();
    // The files' entries are in (once).
    void loaded();

private:
    void take(Files files);
    // Runs `change` now, or once the files are read.
    bool whenLoaded(std::function<void()> change);
    // Removes the entries `drop` accepts, with their JSON; their rows, ascending. Emits nothing.
    QList<qsizetype> dropEntries(const std::function<bool(const HistoryEntry&)>& drop);
    // The same for the entries older than the retention period: without a look through the list while
    // none is, and from its end while the list is in date order.
    QList<qsizetype> dropExpired();
    std::optional<QDateTime> cutoff() const;
    // The id set, the oldest date and the order worked out again from the list.
    void reindex();
    void announce(const Change& change);
    void startSync();
    // The JSON of the newest entries, as many as the cloud's copy can hold, encoded where missing; the
    // list ends there, so the older entries' JSON is let go.
    static void encodeNewest(const QList<HistoryEntry>& entries, QList<QByteArray>& encoded);
    const QList<QByteArray>& newestEncoded() const;
    bool write(FileWrite step);
    void upload(const QList<QByteArray>& encoded);
    bool saveAndPush();
    bool saveAndPush(FileWrite step);

    Defaults& defaults_;
    const Clock& clock_;
    QList<HistoryEntry> entries_;
    // The ids of `entries_`, the oldest of their dates (invalid while there is none), and whether each
    // entry is at least as new as the one after it, as dictations come.
    QSet<QUuid> ids_;
    QDateTime oldest_;
    bool dateOrdered_ = true;
    // The JSON of the newest entries, at the entry's index, as many as the cloud's copy can hold: a
    // change encodes only what is new for the upload. The list ends there (the file's write copies the
    // older entries from the file, away from the main thread), so the history's text is held once and
    // an older entry costs no room here. Within it, an entry's JSON may be null until needed.
    mutable QList<QByteArray> encoded_;
    qint64 retentionDays_ = defaultRetentionDays;
    QString fileURL_;
    QString tombstoneURL_;
    QPointer<CloudStore> kvs_;
    HistoryTombstones tombstones_;
    // What the tombstone file holds; nothing when that is not known (no file, or one set aside).
    std::optional<HistoryTombstones> savedTombstones_;
    // Where the history file holds each entry, as the writes left it: touched only by them, in turn.
    std::shared_ptr<HistoryFileLayout> fileLayout_ = std::make_shared<HistoryFileLayout>();
    Writer writer_;
    bool loaded_ = false;
    bool loading_ = false;
    QList<std::function<void()>> afterLoad_;
};

} // namespace lark
