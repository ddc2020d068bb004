#pragma once

#include "kit/storage/RawValues.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lark {

// An automatic change of the selected model, with the sentence that tells the user.
struct ModelSwitch {
    enum class Kind { transcription, cleanup };

    Kind kind = Kind::transcription;
    QString fromID;
    QString toID;
    QString message;
    QDateTime date;

    // A switch whose message is composed with describe().
    static ModelSwitch make(Kind kind, const QString& fromID, const QString& toID, const QDateTime& date);

    // "Groq retired Old; switched to New." (cleanup: "...; AI cleanup switched to New."), naming the
    // models as the current catalog does.
    static QString describe(Kind kind, const QString& fromID, const QString& toID);

    QJsonValue toJson() const;
    // Nothing unless all five fields are present and of the right type.
    static std::optional<ModelSwitch> fromJson(const QJsonValue& value);

    bool operator==(const ModelSwitch&) const = default;
};

template <> struct RawValues<ModelSwitch::Kind> {
    static constexpr std::pair<ModelSwitch::Kind, std::string_view> table[] = {
        {ModelSwitch::Kind::transcription, "transcription"},
        {ModelSwitch::Kind::cleanup, "cleanup"},
    };
};

} // namespace lark
