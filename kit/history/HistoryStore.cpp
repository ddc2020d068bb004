#include "kit/history/HistoryStore.h"

#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"

#include <QLoggingCategory>

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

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

// Now in UTC, as stored dates are: comparing a date with a local time looks up the time zone (a
// stat() of /etc/localtime) on every comparison.
QDateTime utcNow(const Clock& clock) {
    return clock.now().toUTC();
}
} // namespace

HistoryStore::HistoryStore(const QString& folder, Defaults& defaults, CloudStore* cloud, const Clock& clock,
                           QObject* parent, Reading reading)
    : QObject(parent)
    , defaults_(defaults)
    , clock_(clock)
    , fileURL_(folder + "/history.json")
    , tombstoneURL_(folder + "/history-tombstones.json")
    , kvs_(cloud) {
    retentionDays_ = defaults_.integer(retentionDaysKey).value_or(defaultRetentionDays);
    // Read here, the entries are encoded when first needed, which is often never in a short-lived store.
    if (reading == Reading::now) take(readFiles(fileURL_, tombstoneURL_, false));
}

HistoryStore::Files HistoryStore::readFiles(const QString& fileURL, const QString& tombstoneURL,
                                            bool encode) {
    Files files;
    AtomicFile::sweepTemporaries(fileURL);
    AtomicFile::sweepTemporaries(tombstoneURL);
    if (auto stored = AtomicFile::readDecoded(fileURL, [&](const QByteArray& bytes) {
            std::optional<QList<HistoryEntry>> entries = decodeHistory(bytes);
            if (entries) files.layout = HistoryFileLayout::read(fileURL, bytes, *entries);
            return entries;
        }))
        files.entries = std::move(*stored);
    if (encode) encodeNewest(files.entries, files.encoded);
    files.tombstones = AtomicFile::readDecoded(tombstoneURL, tombstonesFromJson);
    // A deletion cut short after its tombstone was written took the entry but not yet its kept audio.
    if (files.tombstones)
        KeptAudio::removeIf([&](const QUuid& id) { return files.tombstones->contains(id); });
    return files;
}

void HistoryStore::load(const Reader& reader) {
    if (loaded_ || loading_) return;
    loading_ = true;
    QPointer<HistoryStore> store(this);
    reader(
        [fileURL = fileURL_, tombstoneURL = tombstoneURL_] { return readFiles(fileURL, tombstoneURL, true); },
        [store](Files files) {
            if (store) store->take(std::move(files));
        });
}

void HistoryStore::take(Files files) {
    entries_ = std::move(files.entries);
    encoded_ = std::move(files.encoded);
    // A new one, never a change of the one that earlier writes may still use.
    fileLayout_ = std::make_shared<HistoryFileLayout>(std::move(files.layout));
    if (encoded_.size() > entries_.size()) encoded_.resize(entries_.size());
    reindex();
    if (files.tombstones) {
        savedTombstones_ = *files.tombstones;
        tombstones_ = datedNoLaterThan(std::move(*files.tombstones), utcNow(clock_));
    }
    loaded_ = true;
    loading_ = false;
    // A deletion cut short after its tombstone was written: the tombstone decides.
    const bool undeleted =
        !dropEntries([this](const HistoryEntry& entry) { return tombstones_.contains(entry.id); }).isEmpty();
    const bool pruned = !dropExpired().isEmpty() || undeleted;
    if (!entries_.isEmpty() || pruned) {
        Change change;
        change.reset = true;
        announce(change);
    }
    if (pruned) save();
    if (kvs_) startSync();
    for (const std::function<void()>& change : std::exchange(afterLoad_, {}))
        change();
    emit loaded();
}

bool HistoryStore::whenLoaded(std::function<void()> change) {
    if (loaded_) return false;
    afterLoad_ << std::move(change);
    return true;
}

std::optional<HistoryEntry> HistoryStore::latest() const {
    if (entries_.isEmpty()) return std::nullopt;
    return entries_.first();
}

void HistoryStore::setRetentionDays(qint64 days) {
    if (whenLoaded([this, days] { setRetentionDays(days); })) return;
    defaults_.setInteger(retentionDaysKey, days);
    if (days != retentionDays_) {
        retentionDays_ = days;
        emit retentionDaysChanged();
    }
    if (prune()) saveAndPush();
}

void HistoryStore::reindex() {
    ids_.clear();
    ids_.reserve(entries_.size());
    oldest_ = QDateTime();
    dateOrdered_ = true;
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const HistoryEntry& entry = entries_.at(i);
        ids_.insert(entry.id);
        if (!oldest_.isValid() || entry.date < oldest_) oldest_ = entry.date;
        if (i > 0 && entries_.at(i - 1).date < entry.date) dateOrdered_ = false;
    }
}

void HistoryStore::announce(const Change& change) {
    emit rowsChanged(change);
    emit entriesChanged();
}

QList<qsizetype> HistoryStore::dropEntries(const std::function<bool(const HistoryEntry&)>& drop) {
    QList<qsizetype> dropped;
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (drop(entries_.at(i))) dropped << i;
    if (dropped.isEmpty()) return dropped;
    QList<HistoryEntry> keptEntries;
    QList<QByteArray> keptEncoded;
    keptEntries.reserve(entries_.size() - dropped.size());
    keptEncoded.reserve(encoded_.size());
    for (qsizetype i = 0, next = 0; i < entries_.size(); ++i) {
        if (next < dropped.size() && dropped.at(next) == i) {
            ++next;
            continue;
        }
        keptEntries << entries_.at(i);
        // In step with the entries for as long as it runs.
        if (i < encoded_.size()) keptEncoded << encoded_.at(i);
    }
    entries_ = std::move(keptEntries);
    encoded_ = std::move(keptEncoded);
    reindex();
    return dropped;
}

std::optional<QDateTime> HistoryStore::cutoff() const {
    if (retentionDays_ < 1) return std::nullopt;
    return utcNow(clock_).addSecs(std::min(retentionDays_, longestRetentionDays) * -86'400);
}

QList<qsizetype> HistoryStore::dropExpired() {
    const std::optional<QDateTime> before = cutoff();
    if (!before || !oldest_.isValid() || oldest_ >= *before) return {};
    if (!dateOrdered_) return dropEntries([&](const HistoryEntry& entry) { return entry.date < *before; });
    // In date order the expired entries are the list's end.
    qsizetype kept = entries_.size();
    while (kept > 0 && entries_.at(kept - 1).date < *before)
        --kept;
    QList<qsizetype> dropped;
    for (qsizetype i = kept; i < entries_.size(); ++i) {
        dropped << i;
        ids_.remove(entries_.at(i).id);
    }
    entries_.resize(kept);
    if (encoded_.size() > kept) encoded_.resize(kept);
    oldest_ = entries_.isEmpty() ? QDateTime() : entries_.last().date;
    return dropped;
}

bool HistoryStore::prune() {
    Change change;
    change.removed = dropExpired();
    if (change.removed.isEmpty()) return false;
    announce(change);
    return true;
}

bool HistoryStore::add(const HistoryEntry& added) {
    // Written with the rest once they are read; until then a write would replace them.
    if (whenLoaded([this, added] { add(added); })) return true;
    // A copy: the caller's entry may be the one in the list that is about to be replaced.
    const HistoryEntry entry = added;
    Change change;
    // One id is one dictation: added again, it replaces what the list held under that id.
    if (ids_.contains(entry.id))
        change.removed = dropEntries([&entry](const HistoryEntry& listed) { return listed.id == entry.id; });
    const QList<qsizetype> replaced = change.removed;
    for (qsizetype row : dropExpired()) {
        // The rows after the replaced entry's stood one further down before it came out.
        if (!replaced.isEmpty() && row >= replaced.first()) ++row;
        change.removed << row;
    }
    std::sort(change.removed.begin(), change.removed.end());
    // An entry older than the retention period is written and dropped at once.
    const std::optional<QDateTime> before = cutoff();
    if (!before || entry.date >= *before) {
        if (!entries_.isEmpty() && entry.date < entries_.first().date) dateOrdered_ = false;
        if (!oldest_.isValid() || entry.date < oldest_) oldest_ = entry.date;
        entries_.prepend(entry);
        encoded_.prepend(entry.encoded());
        ids_.insert(entry.id);
        change.inserted << 0;
    }
    announce(change);
    return saveAndPush();
}

void HistoryStore::remove(const QSet<QUuid>& ids) {
    if (whenLoaded([this, ids] { remove(ids); })) return;
    const QDateTime now = utcNow(clock_);
    for (const QUuid& id : ids)
        tombstones_.insert(id, now);
    Change change;
    change.removed = dropEntries([&](const HistoryEntry& entry) { return ids.contains(entry.id); });
    if (!change.removed.isEmpty()) announce(change);
    FileWrite step;
    step.removeAudio = ids;
    saveAndPush(std::move(step));
}

void HistoryStore::clear() {
    if (whenLoaded([this] { clear(); })) return;
    const QDateTime now = utcNow(clock_);
    for (const HistoryEntry& entry : entries_)
        tombstones_.insert(entry.id, now);
    if (!entries_.isEmpty()) {
        Change change;
        change.removed.resize(entries_.size());
        std::iota(change.removed.begin(), change.removed.end(), qsizetype(0));
        entries_.clear();
        encoded_.clear();
        reindex();
        announce(change);
    }
    FileWrite step;
    step.removeAllAudio = true;
    saveAndPush(std::move(step));
}

void HistoryStore::encodeNewest(const QList<HistoryEntry>& entries, QList<QByteArray>& encoded) {
    // Until the entries are longer than the cap: whatever else the payload holds, no older one fits.
    qsizetype end = 0;
    for (qsizetype bytes = 0; end < entries.size() && bytes <= HistorySyncPayload::cap; ++end) {
        if (end == encoded.size())
            encoded << entries.at(end).encoded();
        else if (encoded.at(end).isNull())
            encoded[end] = entries.at(end).encoded();
        bytes += encoded.at(end).size() + 1;
    }
    encoded.resize(end);
    // A list that held every entry (a merge lists them all) gives its room back.
    if (encoded.capacity() > 2 * end + 64) encoded.squeeze();
}

const QList<QByteArray>& HistoryStore::newestEncoded() const {
    encodeNewest(entries_, encoded_);
    return encoded_;
}

void HistoryStore::save() {
    newestEncoded();
    write({});
}

HistoryStore::FileWrite::Result HistoryStore::FileWrite::run() const {
    Result result;
    if (tombstones) {
        result.tombstonesWritten = AtomicFile::write(tombstoneURL, *tombstones);
        if (!result.tombstonesWritten)
            qCWarning(historyLog) << "could not write the deletions to" << tombstoneURL;
    }
    HistoryFileLayout none;
    result.entriesWritten = (layout ? *layout : none).write(fileURL, entries, encoded);
    if (!result.entriesWritten)
        qCWarning(historyLog) << "could not write the history to" << fileURL
                              << "- its latest changes are only in memory";
    if (removeAllAudio)
        KeptAudio::removeAll();
    else if (!removeAudio.isEmpty())
        KeptAudio::remove(removeAudio);
    return result;
}

// True when the entries reached the disk, or were handed to the writer. The step works on copies only,
// so a writer can run it on another thread, in order with the kept audio's writes.
bool HistoryStore::write(FileWrite step) {
    step.fileURL = fileURL_;
    step.entries = entries_;
    step.encoded = encoded_;
    step.layout = fileLayout_;
    step.tombstoneURL = tombstoneURL_;
    step.tombstones = std::nullopt;
    if (!writer_) {
        if (savedTombstones_ != tombstones_) step.tombstones = tombstonesJson(tombstones_);
        const FileWrite::Result result = step.run();
        if (result.tombstonesWritten) savedTombstones_ = tombstones_;
        return result.entriesWritten;
    }
    // A handed-off write answers only on the writer's thread, too late to remember what reached the disk:
    // it writes the tombstones every time (encoded there), so a failed write is mended by the next one.
    writer_([step, tombstones = tombstones_]() mutable {
        step.tombstones = tombstonesJson(tombstones);
        const bool written = step.run().entriesWritten;
        // The step shares the store's lists: let go of them at once, however long the writer keeps this
        // job, so that the next change does not copy the whole list on the main thread.
        step = FileWrite();
        return written;
    });
    return true;
}

// Each entry is encoded once for both the file and the upload.
bool HistoryStore::saveAndPush() {
    return saveAndPush(FileWrite{});
}

// The upload goes first: it lets go of the JSON it no longer needs before the write shares the lists.
bool HistoryStore::saveAndPush(FileWrite step) {
    const QList<QByteArray>& encoded = newestEncoded();
    if (kvs_) upload(encoded);
    return write(std::move(step));
}

void HistoryStore::push() {
    if (kvs_) upload(newestEncoded());
}

void HistoryStore::upload(const QList<QByteArray>& encoded) {
    pruneTombstones();
    const QByteArray payload = HistorySyncPayload::encodeWithinCap(encoded, tombstonesJson(tombstones_));
    // A change beyond the part that fits the cap (an old entry pruned) leaves the payload as it is.
    if (kvs_->data(cloudKey) == payload) return;
    // The dictation road must not wait for the disk: the history file, not this copy, is what a
    // crash keeps, and a copy the cloud lacks is pushed again at the next start.
    kvs_->setValueInBackground(cloudKey, payload);
    kvs_->synchronize();
}

void HistoryStore::pruneTombstones() {
    const QDateTime cutoff = utcNow(clock_).addSecs(-tombstoneLifetime);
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
    const QDateTime now = utcNow(clock_);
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

    // Each entry with its JSON, where that is known already, and its row before the merge (-1: new).
    struct Merged {
        const HistoryEntry* entry;
        QByteArray encoded;
        qsizetype from = -1;
    };
    // Entries beyond the retention period are left out as they come.
    const std::optional<QDateTime> expiredBefore = cutoff();
    QSet<QUuid> seen;
    std::vector<Merged> merged;
    merged.reserve(entries_.size() + payload->entries.size());
    const auto take = [&](const HistoryEntry& entry, const QByteArray& encoded, qsizetype from) {
        if (tombstones_.contains(entry.id) || seen.contains(entry.id)) return;
        if (expiredBefore && entry.date < *expiredBefore) return;
        seen.insert(entry.id);
        merged.push_back({&entry, encoded, from});
    };
    for (qsizetype i = 0; i < entries_.size(); ++i)
        take(entries_.at(i), encoded_.value(i), i);
    for (const HistoryEntry& entry : payload->entries)
        take(entry, QByteArray(), -1);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const Merged& a, const Merged& b) { return a.entry->date > b.entry->date; });
    // Every change of any synced key arrives here: a pull that learned nothing writes nothing. An entry
    // kept is the one listed before, so only the rows' places tell a change.
    bool entriesDiffer = qsizetype(merged.size()) != entries_.size();
    for (qsizetype i = 0; i < qsizetype(merged.size()) && !entriesDiffer; ++i)
        entriesDiffer = merged[size_t(i)].from != i;
    if (entriesDiffer) {
        Change change;
        QList<HistoryEntry> mergedEntries;
        QList<QByteArray> mergedEncoded;
        mergedEntries.reserve(qsizetype(merged.size()));
        mergedEncoded.reserve(qsizetype(merged.size()));
        QList<bool> keptRows(entries_.size(), false);
        qsizetype lastKept = -1;
        for (const Merged& item : merged) {
            if (item.from < 0) {
                change.inserted << mergedEntries.size();
            } else {
                keptRows[item.from] = true;
                // The rows kept changed their order (the list was not in date order): read it again.
                if (item.from < lastKept) change.reset = true;
                lastKept = item.from;
            }
            mergedEntries << *item.entry;
            mergedEncoded << item.encoded;
        }
        for (qsizetype i = 0; i < keptRows.size(); ++i)
            if (!keptRows[i]) change.removed << i;
        entries_ = std::move(mergedEntries);
        encoded_ = std::move(mergedEncoded);
        reindex();
        announce(change);
    }
    if (entriesDiffer || tombstones_ != tombstonesBefore) {
        FileWrite step;
        // Another computer's deletion takes this computer's kept audio of the dictation too.
        for (auto it = tombstones_.keyBegin(); it != tombstones_.keyEnd(); ++it)
            if (!tombstonesBefore.contains(*it)) step.removeAudio.insert(*it);
        newestEncoded();
        write(std::move(step));
    }

    // Entries older than the cloud's oldest may be missing there only because its copy was shortened.
    QDateTime oldest;
    QSet<QUuid> cloudIDs;
    for (const HistoryEntry& entry : payload->entries) {
        cloudIDs.insert(entry.id);
        if (!oldest.isValid() || entry.date < oldest) oldest = entry.date;
    }
    const bool cloudLacksEntry =
        std::any_of(entries_.cbegin(), entries_.cend(), [&](const HistoryEntry& entry) {
            return (!oldest.isValid() || entry.date >= oldest) && !cloudIDs.contains(entry.id);
        });
    const bool cloudLacksTombstone =
        std::any_of(tombstones_.keyBegin(), tombstones_.keyEnd(),
                    [&](const QUuid& id) { return !payload->deleted.contains(id); });
    if (cloudLacksEntry || cloudLacksTombstone) push();
}

} // namespace lark
