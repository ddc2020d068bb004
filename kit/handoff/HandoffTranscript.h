#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lark {

// One transcript handed to another process of the app group.
struct HandoffTranscript {
    QUuid id;
    QString text;
    QDateTime date;

    bool operator==(const HandoffTranscript&) const = default;

    // {"id": upper-case UUID, "text": ..., "date": seconds since 2001}
    QJsonObject toJson() const;
    // Nothing unless every key is present with the right type.
    static std::optional<HandoffTranscript> fromJson(const QJsonValue& value);
};

QByteArray encodeHandoffTranscripts(const QList<HandoffTranscript>& transcripts);
// Nothing when the data is not an array or any item fails to decode.
std::optional<QList<HandoffTranscript>> decodeHandoffTranscripts(const QByteArray& json);

} // namespace lark
