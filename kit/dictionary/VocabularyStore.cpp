#include "kit/dictionary/VocabularyStore.h"

#include "kit/storage/AtomicFile.h"

#include <QFile>

#include <algorithm>

namespace lark {

VocabularyStore::VocabularyStore(const QString& directory, CloudStore* cloud, const Clock& clock,
                                 QObject* parent)
    : QObject(parent)
    , clock_(clock)
    , fileURL_(directory + "/vocabulary.json")
    , localChangesURL_(directory + "/" + localChangesFileName)
    , kvs_(cloud) {
    AtomicFile::sweepTemporaries(fileURL_);
    AtomicFile::sweepTemporaries(localChangesURL_);
    const bool fileExists = QFile::exists(fileURL_);
    if (std::optional<QList<VocabularyEntry>> decoded = AtomicFile::readDecoded(fileURL_, decodeVocabulary))
        entries_ = std::move(*decoded);
    else
        startedFromUnreadableFile_ = fileExists;
    if (!kvs_) return;

    if (std::optional<VocabularyChanges> stored =
            AtomicFile::readDecoded(localChangesURL_, VocabularyChanges::decode))
        localChanges_ = std::move(*stored);
    connect(kvs_, &CloudStore::didChangeExternally, this, [this](CloudStore::ChangeReason reason) {
        // A refused write brings nothing new; pulling then would only retry the refused write.
        if (reason != CloudStore::ChangeReason::quotaViolationChange) pullFromCloud();
    });
    connect(kvs_, &CloudStore::didStore, this, [this](const QString& key, const QVariant& value) {
        if (key == cloudKey) takeStored(value.toByteArray());
    });
    kvs_->synchronize();
    if (kvs_->data(cloudKey))
        pullFromCloud();
    else if (!entries_.isEmpty())
        save();
}

void VocabularyStore::setEntries(QList<VocabularyEntry> entries) {
    entries_ = std::move(entries);
    emit entriesChanged();
}

void VocabularyStore::pullFromCloud() {
    if (!kvs_) return;
    const std::optional<QByteArray> bytes = kvs_->data(cloudKey);
    // This computer's own upload, not stored yet: nothing to merge, and its changes are not taken.
    if (!bytes || bytes == unconfirmed_) return;
    std::optional<QList<VocabularyEntry>> decoded = decodeVocabulary(*bytes);
    if (!decoded) return;
    startedFromUnreadableFile_ = false;
    const VocabularyChanges changesBefore = localChanges_;
    localChanges_.forgetTakenBefore(clock_.now().addSecs(-localChangeLifetime));
    QList<VocabularyEntry> merged = localChanges_.replay(entries_, *decoded);
    const bool cloudLacksChanges = merged != *decoded;
    if (merged != entries_) {
        setEntries(std::move(merged));
        // Creates the product folder on a computer that has none yet, so the pulled list is kept.
        writeFiles([path = fileURL_, bytes = encodeVocabulary(entries_)] { AtomicFile::write(path, bytes); });
    }
    if (cloudLacksChanges)
        upload(encodeVocabulary(entries_));
    else if (localChanges_ != changesBefore)
        writeLocalChanges();
}

// A dictionary that started empty because its file could not be read must not replace the cloud's
// list with its own shorter one: it takes the cloud's list first and applies the change to that.
void VocabularyStore::adoptCloudListIfStartedFromUnreadableFile() {
    if (!startedFromUnreadableFile_ || !kvs_) return;
    pullFromCloud();
    startedFromUnreadableFile_ = false;
}

void VocabularyStore::save() {
    const QByteArray bytes = encodeVocabulary(entries_);
    writeFiles([path = fileURL_, bytes] { AtomicFile::write(path, bytes); });
    if (kvs_) upload(bytes);
}

void VocabularyStore::writeFiles(std::function<void()> step) {
    if (writer_)
        writer_(std::move(step));
    else
        step();
}

// The changes go to the disk ahead of the upload, so a change the cloud never got survives a crash or a
// refusal (a full store or disk) until a later pull or launch sends it again. The upload merges first:
// the cloud reports a list it did not replace, and the pull sends the merge.
void VocabularyStore::upload(const QByteArray& bytes) {
    localChanges_.forgetTakenBefore(clock_.now().addSecs(-localChangeLifetime));
    writeLocalChanges();
    // Before the call: a cloud that stores at once says so within it.
    unconfirmed_ = bytes;
    if (!kvs_->setValueInBackground(cloudKey, bytes)) unconfirmed_.reset();
}

// The cloud stored a list of this computer's: the changes it holds are taken.
void VocabularyStore::takeStored(const QByteArray& bytes) {
    if (bytes == unconfirmed_) unconfirmed_.reset();
    const std::optional<QList<VocabularyEntry>> stored = decodeVocabulary(bytes);
    if (!stored) return;
    const VocabularyChanges changesBefore = localChanges_;
    localChanges_.uploaded(*stored, clock_.now());
    if (localChanges_ != changesBefore) writeLocalChanges();
}

void VocabularyStore::writeLocalChanges() {
    if (!localChanges_.isEmpty()) {
        writeFiles(
            [path = localChangesURL_, bytes = localChanges_.encoded()] { AtomicFile::write(path, bytes); });
        return;
    }
    // Looked at when the step runs: a write handed over before it may not have made the file yet.
    writeFiles([path = localChangesURL_] {
        if (QFile::exists(path)) QFile::remove(path);
    });
}

void VocabularyStore::recordChange(const QUuid& id, const VocabularyChanges::Value& before,
                                   const VocabularyChanges::Value& after) {
    if (kvs_) localChanges_.record(id, before, after);
}

void VocabularyStore::add(const VocabularyEntry& entry) {
    adoptCloudListIfStartedFromUnreadableFile();
    QList<VocabularyEntry> changed = entries_;
    changed.append(entry);
    setEntries(std::move(changed));
    recordChange(entry.id, std::nullopt, entry);
    save();
}

void VocabularyStore::update(const VocabularyEntry& entry) {
    adoptCloudListIfStartedFromUnreadableFile();
    const auto found = std::find_if(entries_.cbegin(), entries_.cend(),
                                    [&](const VocabularyEntry& e) { return e.id == entry.id; });
    if (found == entries_.cend()) return;
    QList<VocabularyEntry> changed = entries_;
    changed[found - entries_.cbegin()] = entry;
    recordChange(entry.id, *found, entry);
    setEntries(std::move(changed));
    save();
}

void VocabularyStore::remove(const QSet<QUuid>& ids) {
    adoptCloudListIfStartedFromUnreadableFile();
    QList<VocabularyEntry> kept;
    for (const VocabularyEntry& entry : entries_) {
        if (!ids.contains(entry.id))
            kept << entry;
        else
            recordChange(entry.id, entry, std::nullopt);
    }
    if (kept.size() != entries_.size()) setEntries(std::move(kept));
    save();
}

QStringList VocabularyStore::glossary() const {
    QStringList terms;
    for (const VocabularyEntry& entry : entries_)
        if (!entry.correct.isEmpty()) terms << entry.correct;
    return terms;
}

} // namespace lark
