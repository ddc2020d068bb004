/*
 * Converts dictionary entries to and from JSON, singly and as a list, with the list functions
 * built on the entry ones. Decoding is all or nothing, so a damaged list is not mistaken for a
 * shorter one.
 */
#include "kit/dictionary/VocabularyEntry.h"

#include "kit/storage/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lark {

QJsonObject VocabularyEntry::toJson() const {
    return {{"id", JsonCoding::encodeUuid(id)},
            {"correct", correct},
            {"misspellings", QJsonArray::fromStringList(misspellings)}};
}

std::optional<VocabularyEntry> VocabularyEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = JsonCoding::decodeUuid(object.value("id"));
    const QJsonValue correct = object.value("correct");
    const QJsonValue misspellings = object.value("misspellings");
    // Only presence and type are checked: an empty "correct" passes, and an empty "misspellings"
    // array makes a plain word.
    if (!id || !correct.isString() || !misspellings.isArray()) return std::nullopt;
    VocabularyEntry entry{*id, correct.toString(), {}};
    for (const QJsonValue& misspelling : misspellings.toArray()) {
        if (!misspelling.isString()) return std::nullopt;
        entry.misspellings << misspelling.toString();
    }
    return entry;
}

QByteArray encodeVocabulary(const QList<VocabularyEntry>& entries) {
    QJsonArray array;
    for (const VocabularyEntry& entry : entries)
        array.append(entry.toJson());
    // The same entries in the same order give the same bytes, which VocabularyStore needs when it
    // compares the cloud's data with its own unconfirmed upload.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<VocabularyEntry>> decodeVocabulary(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error and gives nothing, whereas "[]" gives an empty list.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<VocabularyEntry> entries;
    for (const QJsonValue& value : document.array()) {
        const std::optional<VocabularyEntry> entry = VocabularyEntry::fromJson(value);
        if (!entry) return std::nullopt;
        // Order is kept and ids are not compared, so entries sharing an id all stay.
        entries << *entry;
    }
    return entries;
}

} // namespace lark
