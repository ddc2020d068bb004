#include "kit/history/HistoryStore.h"

#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"

#include <QLoggingCategory>

#include <algorithm>

namespace lark {

namespace {
Q_LOGGING_CATEGORY(historyLog, "lark.history")

// Retention periods beyond this keep everything; capping them keeps the cutoff a valid date.
constexpr qint64 longestRetentionDays = 36'500'000;

// A deletion dated after now (a computer whose clock runs ahead, a damaged file) would never expire
// and would win every merge: it counts as made now.
HistoryTombstones datedNoLaterThan(HistoryTombstones tombstones, const QDateTime& now) {
    for (auto it = tombstones.begin(); it != tombstones.end(); ++it)
        if (it.value() > now) it.value() = now;
    return tombstones;
}
} // namespace

HistoryStore::HistoryStore(const QString& folder, Defaults& defaults, CloudStore* cloud, const Clock& clock,
                           QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
    , clock_(clock)
    , fileURL_(folder + "/history.json")
    , tombstoneURL_(folder + "/history-tombstones.json")
    , kvs_(cloud) {
    retentionDays_ = defaults_.integer(retentionDaysKey).value_or(defaultRetentionDays);
    AtomicFile::sweepTemporaries(fileURL_);
    AtomicFile::sweepTemporaries(tombstoneURL_);
    if (auto stored = AtomicFile::readDecoded(fileURL_, decodeHistory)) entries_ = std::move(*stored);
    if (auto stored = AtomicFile::readDecoded(tombstoneURL_, tombstonesFromJson))
        tombstones_ = datedNoLaterThan(std::move(*stored), clock_.now());
    if (prune()) save();
    if (kvs_) startSync();
}

std::optional<HistoryEntry> HistoryStore::latest() const {
    if (entries_.isEmpty()) return std::nullopt;
    return entries_.first();
}

void HistoryStore::setEntries(QList<HistoryEntry> entries) {
    entries_ = std::move(entries);
    emit entriesChanged();
}

void HistoryStore::setRetentionDays(qint64 days) {
    defaults_.setInteger(retentionDaysKey, days);
    if (days != retentionDays_) {
        retentionDays_ = days;
        emit retentionDaysChanged();
    }
    if (prune()) saveAndPush();
}

bool HistoryStore::prune() {
    if (retentionDays_ < 1) return false;
    const QDateTime cutoff = clock_.now().addSecs(std::min(retentionDays_, longestRetentionDays) * -86'400);
    QList<HistoryEntry> kept;
    kept.reserve(entries_.size());
    for (const HistoryEntry& entry : entries_)
        if (entry.date >= cutoff) kept << entry;
    if (kept.size() == entries_.size()) return false;
    setEntries(std::move(kept));
    return true;
}

bool HistoryStore::add(const HistoryEntry& entry) {
    QList<HistoryEntry> changed;
    changed.reserve(entries_.size() + 1);
    changed << entry << entries_;
    setEntries(std::move(changed));
    prune();
    return saveAndPush();
}

void HistoryStore::remove(const QSet<QUuid>& ids) {
    const QDateTime now = clock_.now();
    for (const QUuid& id : ids)
        tombstones_.insert(id, now);
    QList<HistoryEntry> kept;
    for (const HistoryEntry& entry : entries_)
        if (!ids.contains(entry.id)) kept << entry;
    if (kept.size() != entries_.size()) setEntries(std::move(kept));
    KeptAudio::remove(ids);
    saveAndPush();
}

void HistoryStore::clear() {
    const QDateTime now = clock_.now();
    for (const HistoryEntry& entry : entries_)
        tombstones_.insert(entry.id, now);
    if (!entries_.isEmpty()) setEntries({});
    KeptAudio::removeAll();
    saveAndPush();
}

QList<QByteArray> HistoryStore::encodedEntries() const {
    QList<QByteArray> encoded;
    encoded.reserve(entries_.size());
    QHash<QUuid, std::pair<HistoryEntry, QByteArray>> cache;
    cache.reserve(entries_.size());
    for (const HistoryEntry& entry : entries_) {
        const auto cached = encodedCache_.constFind(entry.id);
        QByteArray bytes =
            cached != encodedCache_.cend() && cached->first == entry ? cached->second : entry.encoded();
        cache.insert(entry.id, {entry, bytes});
        encoded << std::move(bytes);
    }
    encodedCache_ = std::move(cache);
    return encoded;
}

void HistoryStore::save() {
    write(encodedEntries());
}

// True when the entries reached the disk; the tombstones are written even when they did not. The step
// works on copies only, so a writer can run it on another thread.
bool HistoryStore::write(const QList<QByteArray>& encoded) {
    std::function<bool()> step = [encoded, tombstones = tombstones_, fileURL = fileURL_,
                                  tombstoneURL = tombstoneURL_] {
        const bool entriesWritten = AtomicFile::write(fileURL, joinJsonArray(encoded));
        if (!entriesWritten)
            qCWarning(historyLog) << "could not write the history to" << fileURL
                                  << "- its latest changes are only in memory";
        if (!AtomicFile::write(tombstoneURL, tombstonesJson(tombstones)))
            qCWarning(historyLog) << "could not write the deletions to" << tombstoneURL;
        return entriesWritten;
    };
    if (!writer_) return step();
    writer_(std::move(step));
    return true;
}

// Each entry is encoded once for both the file and the upload.
bool HistoryStore::saveAndPush() {
    const QList<QByteArray> encoded = encodedEntries();
    const bool written = write(encoded);
    if (kvs_) upload(encoded);
    return written;
}

void HistoryStore::push() {
    if (kvs_) upload(encodedEntries());
}

void HistoryStore::upload(const QList<QByteArray>& encoded) {
    pruneTombstones();
    kvs_->setData(cloudKey, HistorySyncPayload::encodeWithinCap(encoded, tombstonesJson(tombstones_)));
    kvs_->synchronize();
}

void HistoryStore::pruneTombstones() {
    const QDateTime cutoff = clock_.now().addSecs(-tombstoneLifetime);
    tombstones_.removeIf([&](const auto& tombstone) { return tombstone.value() < cutoff; });
}

void HistoryStore::startSync() {
    connect(kvs_, &CloudStore::didChangeExternally, this, [this](CloudStore::ChangeReason reason) {
        // A refused upload brings nothing new; pulling then would only retry the refused upload.
        if (reason != CloudStore::ChangeReason::quotaViolationChange) pull();
    });
    kvs_->synchronize();
    if (!kvs_->data(cloudKey)) {
        push();
        return;
    }
    pull();
    if (const std::optional<QByteArray> stored = kvs_->data(cloudKey);
        stored && stored->size() > HistorySyncPayload::cap)
        push();
}

void HistoryStore::pull() {
    if (!kvs_) return;
    const std::optional<QByteArray> bytes = kvs_->data(cloudKey);
    if (!bytes) return;
    const std::optional<HistorySyncPayload> payload = HistorySyncPayload::decode(*bytes);
    if (!payload) return;

    const HistoryTombstones tombstonesBefore = tombstones_;
    const QDateTime now = clock_.now();
    for (auto it = payload->deleted.begin(); it != payload->deleted.end(); ++it) {
        const auto local = tombstones_.find(it.key());
        // A deletion dated after now counts as made now, and one known here keeps its date: otherwise
        // each pull would move it forward again and it would never expire.
        if (it.value() > now) {
            if (local == tombstones_.end()) tombstones_.insert(it.key(), now);
            continue;
        }
        if (local == tombstones_.end() || it.value() >= local.value())
            tombstones_.insert(it.key(), it.value());
    }
    pruneTombstones();

    QSet<QUuid> seen;
    QList<HistoryEntry> merged;
    merged.reserve(entries_.size() + payload->entries.size());
    for (const QList<HistoryEntry>* source : {&std::as_const(entries_), &payload->entries}) {
        for (const HistoryEntry& entry : *source) {
            if (tombstones_.contains(entry.id) || seen.contains(entry.id)) continue;
            seen.insert(entry.id);
            merged << entry;
        }
    }
    std::stable_sort(merged.begin(), merged.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.date > b.date; });
    // Every change of any synced key arrives here: a pull that learned nothing writes nothing.
    const bool entriesDiffer = merged != entries_;
    if (entriesDiffer) setEntries(std::move(merged));
    const bool pruned = prune();
    if (entriesDiffer || pruned || tombstones_ != tombstonesBefore) save();

    // Entries older than the cloud's oldest may be missing there only because its copy was shortened.
    QDateTime oldest;
    QSet<QUuid> cloudIDs;
    for (const HistoryEntry& entry : payload->entries) {
        cloudIDs.insert(entry.id);
        if (!oldest.isValid() || entry.date < oldest) oldest = entry.date;
    }
    const bool cloudLacksEntry =
        std::any_of(entries_.begin(), entries_.end(), [&](const HistoryEntry& entry) {
            return (!oldest.isValid() || entry.date >= oldest) && !cloudIDs.contains(entry.id);
        });
    const bool cloudLacksTombstone =
        std::any_of(tombstones_.keyBegin(), tombstones_.keyEnd(),
                    [&](const QUuid& id) { return !payload->deleted.contains(id); });
    if (cloudLacksEntry || cloudLacksTombstone) push();
}

} // namespace lark
