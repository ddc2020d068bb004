/*
 * Keeps two collections in memory, pairs seen once and pairs already added, and mirrors both in
 * one JSON file. The constructor loads them, and each change afterwards updates memory first and
 * then has save() rewrite the whole file. Both are keyed by the string from pairKey(), so
 * spellings that differ only in case count as one pair. The two do not consult each other: the
 * caller has to check wasAutoAdded() and report an add through recordAutoAdd().
 */
#include "kit/dictionary/AutoLearnStore.h"

#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"
#include "kit/text/CaseMapping.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

namespace lark {

namespace {

Q_LOGGING_CATEGORY(autoLearnLog, "lark.autolearn")

struct FileModel {
    QSet<QString> autoAdded;
    QHash<QString, qint64> pending;
};

// "autoAdded" is required; "pending" may be missing. Nothing when anything else is off.
std::optional<FileModel> decode(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    if (!object.value("autoAdded").isArray()) return std::nullopt;
    FileModel model;
    for (const QJsonValue& key : object.value("autoAdded").toArray()) {
        // One bad element rejects the whole file, so load() sees either a complete model or none.
        if (!key.isString()) return std::nullopt;
        model.autoAdded.insert(key.toString());
    }
    if (object.contains("pending")) {
        if (!object.value("pending").isObject()) return std::nullopt;
        const QJsonObject pending = object.value("pending").toObject();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const std::optional<qint64> count = JsonCoding::decodeInteger(it.value());
            if (!count) return std::nullopt;
            model.pending.insert(it.key(), *count);
        }
    }
    return model;
}

} // namespace

AutoLearnStore::AutoLearnStore(const QString& folder)
    : filePath_(folder + "/" + fileName) {
    load();
}

void AutoLearnStore::load() {
    AtomicFile::sweepTemporaries(filePath_);
    const std::optional<FileModel> model = AtomicFile::readDecoded(filePath_, decode);
    if (!model) return;
    autoAdded_ = model->autoAdded;
    pending_ = model->pending;
}

QString AutoLearnStore::pairKey(const QString& misspelling, const QString& correct) {
    // Direction matters: ("Teh", "The") gives "teh→the", while the swapped pair gives "the→teh", a
    // separate entry.
    return text::lowercased(misspelling) + QChar(0x2192) + text::lowercased(correct);
}

bool AutoLearnStore::noteSighting(const QString& misspelling, const QString& correct) {
    const QString key = pairKey(misspelling, correct);
    const qint64 count = pending_.value(key, 0);
    // The first sighting finds 0, stores 1 and returns false; the second finds 1, drops the pair
    // and returns true. A third would start again from 0.
    if (count >= 1) {
        pending_.remove(key);
        save();
        return true;
    }
    pending_.insert(key, count + 1);
    save();
    return false;
}

void AutoLearnStore::recordAutoAdd(const QString& misspelling, const QString& correct) {
    autoAdded_.insert(pairKey(misspelling, correct));
    save();
}

bool AutoLearnStore::wasAutoAdded(const QString& misspelling, const QString& correct) const {
    return autoAdded_.contains(pairKey(misspelling, correct));
}

void AutoLearnStore::save() const {
    // A QSet has no fixed iteration order; sorting makes equal sets give the same array.
    QStringList sorted(autoAdded_.begin(), autoAdded_.end());
    std::sort(sorted.begin(), sorted.end());
    QJsonObject pending;
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
        pending.insert(it.key(), it.value());
    const QJsonObject object{{"autoAdded", QJsonArray::fromStringList(sorted)}, {"pending", pending}};
    // Path and bytes are captured by value because a writer may run this step after save() has
    // returned and the collections have changed.
    auto write = [path = filePath_, bytes = QJsonDocument(object).toJson(QJsonDocument::Compact)] {
        if (!AtomicFile::write(path, bytes)) qCWarning(autoLearnLog) << "could not write" << path;
    };
    if (writer_)
        writer_(std::move(write));
    else
        write();
}

} // namespace lark
