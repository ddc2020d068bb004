/*
 * Converts transcripts to and from JSON, singly as objects and as a list in one compact array. The
 * list functions apply the single-item ones to each element in order, so both forms share the same
 * rules for what is valid.
 */
#include "kit/handoff/HandoffTranscript.h"

#include "kit/storage/JsonCoding.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lark {

QJsonObject HandoffTranscript::toJson() const {
    return QJsonObject{
        {"id", JsonCoding::encodeUuid(id)}, {"text", text}, {"date", JsonCoding::encodeDate(date)}};
}

std::optional<HandoffTranscript> HandoffTranscript::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = JsonCoding::decodeUuid(object.value("id"));
    const std::optional<QDateTime> date = JsonCoding::decodeDate(object.value("date"));
    if (!id || !date || !object.value("text").isString()) return std::nullopt;
    return HandoffTranscript{*id, object.value("text").toString(), *date};
}

QByteArray encodeHandoffTranscripts(const QList<HandoffTranscript>& transcripts) {
    QJsonArray array;
    for (const HandoffTranscript& transcript : transcripts)
        array.append(transcript.toJson());
    // An empty list becomes "[]", which decodes to an empty list again and so stays distinct from
    // data that cannot be decoded.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<HandoffTranscript>> decodeHandoffTranscripts(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed JSON gives a null document, which is not an array either, so this one test covers
    // both cases.
    if (!document.isArray()) return std::nullopt;
    QList<HandoffTranscript> transcripts;
    for (const QJsonValue& item : document.array()) {
        std::optional<HandoffTranscript> transcript = HandoffTranscript::fromJson(item);
        // One bad item rejects the whole list, so a caller never mistakes part of it for all.
        if (!transcript) return std::nullopt;
        transcripts.append(*transcript);
    }
    return transcripts;
}

} // namespace lark
