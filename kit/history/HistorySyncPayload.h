#pragma once

#include "kit/history/HistoryEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QUuid>

#include <optional>

namespace lark {

// Deletion date by entry id.
using HistoryTombstones = QHash<QUuid, QDateTime>;

// The flat form of the tombstones: id, date, id, date, ...
QJsonArray encodeTombstones(const HistoryTombstones& tombstones);
std::optional<HistoryTombstones> decodeTombstones(const QJsonValue& value);
// The flat form as compact JSON text, as "history-tombstones.json" and the payload's "deleted" hold it.
QByteArray tombstonesJson(const HistoryTombstones& tombstones);
// "history-tombstones.json"; nothing when it is not JSON or does not decode.
std::optional<HistoryTombstones> tombstonesFromJson(const QByteArray& json);

// "history.json": the entries as a JSON array; nothing when any entry does not decode.
std::optional<QList<HistoryEntry>> decodeHistory(const QByteArray& json);
// A JSON array of already encoded values.
QByteArray joinJsonArray(const QList<QByteArray>& encodedValues);

// The history as it travels through the cloud store: all entries (newest first) and the tombstones.
struct HistorySyncPayload {
    static constexpr qsizetype cap = 400'000;

    QList<HistoryEntry> entries;
    HistoryTombstones deleted;

    // Nothing unless both "entries" and "deleted" are present and decode.
    static std::optional<HistorySyncPayload> decode(const QByteArray& json);

    // The payload of the entries (each encoded once, newest first) and the encoded tombstones, with
    // the oldest entries dropped in passes of max(1, n / 8) while it is longer than `cap` and holds at
    // least two entries. The cut is worked out from the entries' sizes, so nothing is encoded twice.
    static QByteArray encodeWithinCap(const QList<QByteArray>& encodedEntries,
                                      const QByteArray& encodedDeleted,
                                      qsizetype cap = HistorySyncPayload::cap);
    // The number of entries that encodeWithinCap keeps. Only the entries up to the first that passes
    // the cap are read: the JSON of those after may be left out (null).
    static qsizetype keptWithinCap(const QList<QByteArray>& encodedEntries, qsizetype encodedDeletedSize,
                                   qsizetype cap);
};

} // namespace lark
