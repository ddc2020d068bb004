#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace lark {

// One word of the user's dictionary: its correct spelling (sent to the speech service as a hint)
// and the misspellings that are replaced by it.
struct VocabularyEntry {
    QUuid id;
    QString correct;
    QStringList misspellings;

    bool operator==(const VocabularyEntry&) const = default;

    bool isPlainWord() const { return misspellings.isEmpty(); }

    // {"id": upper-case UUID, "correct": ..., "misspellings": [...]}; other keys are ignored.
    QJsonObject toJson() const;
    // Nothing when a key is missing or of the wrong type.
    static std::optional<VocabularyEntry> fromJson(const QJsonValue& value);
};

// A JSON array of entries; nothing when any entry fails to decode.
QByteArray encodeVocabulary(const QList<VocabularyEntry>& entries);
std::optional<QList<VocabularyEntry>> decodeVocabulary(const QByteArray& json);

} // namespace lark
