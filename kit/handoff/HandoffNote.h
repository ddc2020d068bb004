#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace lark {

// A short-lived message for the other process of the app group, such as a failure.
struct HandoffNote {
    QString text;
    QDateTime date;
    bool isFailure = false;

    bool operator==(const HandoffNote&) const = default;

    // {"text": ..., "date": seconds since 2001, "isFailure": Boolean}
    QJsonObject toJson() const;
    // Nothing unless every key is present with the right type.
    static std::optional<HandoffNote> fromJson(const QJsonValue& value);
};

} // namespace lark
