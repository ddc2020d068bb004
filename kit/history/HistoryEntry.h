#pragma once

#include "kit/history/OptionalText.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lark {

// One dictation that yielded text.
struct HistoryEntry {
    QUuid id;
    QString text;
    QDateTime date;
    OptionalText targetApp = std::nullopt;
    OptionalText raw = std::nullopt;
    OptionalText device = std::nullopt;
    OptionalText model = std::nullopt;
    OptionalText cleanup = std::nullopt;
    OptionalText tone = std::nullopt;
    // Pasted into `targetApp` without being seen there (a terminal, an application without
    // accessibility). Stored only when true, so files stay as they were for every other entry.
    bool unconfirmed = false;

    bool operator==(const HistoryEntry&) const = default;

    // The kind of device this program runs on.
    static inline const QString currentDevice = QStringLiteral("Linux");

    // A cleanup label and whether the dictation fell back to rule-based ("Basic") cleanup.
    struct CleanupLabel {
        QString label;
        bool fellBack = false;
        bool operator==(const CleanupLabel&) const = default;
    };

    // The speech model's display name, else the tail of its id; nothing without a model.
    std::optional<QString> modelLabel() const;
    std::optional<CleanupLabel> cleanupLabel() const;
    // "Formal", "Casual" or "Illiterate" for the lower-case raw tones; nothing otherwise.
    std::optional<QString> toneLabel() const;

    // The JSON object: the field names as keys, absent optionals left out.
    QJsonObject toJson() const;
    // Nothing when "id", "text" or "date" is missing or any key holds a value of the wrong type.
    static std::optional<HistoryEntry> fromJson(const QJsonValue& value);
    // toJson as compact JSON text.
    QByteArray encoded() const;
};

} // namespace lark
