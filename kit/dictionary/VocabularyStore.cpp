#include "kit/dictionary/VocabularyStore.h"

#include "kit/storage/AtomicFile.h"

#include <QFile>

#include <algorithm>

namespace lark {

VocabularyStore::VocabularyStore(const QString& directory, CloudStore* cloud, QObject* parent)
    : QObject(parent)
    , fileURL_(directory + "/vocabulary.json")
    , kvs_(cloud) {
    AtomicFile::sweepTemporaries(fileURL_);
    const bool fileExists = QFile::exists(fileURL_);
    if (std::optional<QList<VocabularyEntry>> decoded = AtomicFile::readDecoded(fileURL_, decodeVocabulary))
        entries_ = std::move(*decoded);
    else
        startedFromUnreadableFile_ = fileExists;
    if (!kvs_) return;

    connect(kvs_, &CloudStore::didChangeExternally, this, [this](CloudStore::ChangeReason reason) {
        // A refused write brings nothing new; pulling then would only retry the refused write.
        if (reason != CloudStore::ChangeReason::quotaViolationChange) pullFromCloud();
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
    if (!bytes) return;
    std::optional<QList<VocabularyEntry>> decoded = decodeVocabulary(*bytes);
    if (!decoded) return;
    startedFromUnreadableFile_ = false;
    if (*decoded == entries_) return;
    setEntries(std::move(*decoded));
    // Creates the product folder on a computer that has none yet, so the pulled list is kept.
    AtomicFile::write(fileURL_, encodeVocabulary(entries_));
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
    AtomicFile::write(fileURL_, bytes);
    if (kvs_) kvs_->setData(cloudKey, bytes);
}

void VocabularyStore::add(const VocabularyEntry& entry) {
    adoptCloudListIfStartedFromUnreadableFile();
    QList<VocabularyEntry> changed = entries_;
    changed.append(entry);
    setEntries(std::move(changed));
    save();
}

void VocabularyStore::update(const VocabularyEntry& entry) {
    adoptCloudListIfStartedFromUnreadableFile();
    const auto found = std::find_if(entries_.cbegin(), entries_.cend(),
                                    [&](const VocabularyEntry& e) { return e.id == entry.id; });
    if (found == entries_.cend()) return;
    QList<VocabularyEntry> changed = entries_;
    changed[found - entries_.cbegin()] = entry;
    setEntries(std::move(changed));
    save();
}

void VocabularyStore::remove(const QSet<QUuid>& ids) {
    adoptCloudListIfStartedFromUnreadableFile();
    QList<VocabularyEntry> kept;
    for (const VocabularyEntry& entry : entries_)
        if (!ids.contains(entry.id)) kept << entry;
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
