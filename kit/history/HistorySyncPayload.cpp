/*
 * Turns the history's entries and deletions into JSON and back, for the local files and for the
 * one size-capped value shared through the cloud. Decoding is all or nothing: a malformed part
 * makes the whole result nullopt, so a caller never merges half a list. Encoding works on entries
 * that are JSON already and joins their bytes, so a save and an upload can share one encoding of
 * each entry. The cloud payload carries every deletion it is given and gives up entries from the
 * end of the list to fit, which is why callers pass them newest first.
 */
#include "kit/history/HistorySyncPayload.h"

#include "kit/storage/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace lark {

namespace {
// The compact encoding of {"deleted": D, "entries": [E...]}, keys in the encoder's sorted order.
const QByteArray payloadHead = R"({"deleted":)";
// The middle piece opens the entries array and the tail closes it, so a payload without entries
// still ends in a valid empty array.
const QByteArray payloadMiddle = R"(,"entries":[)";
const QByteArray payloadTail = "]}";
} // namespace

// One flat array, id, date, id, date, rather than an object or pairs: two deletions give four
// elements.
QJsonArray encodeTombstones(const HistoryTombstones& tombstones) {
    QJsonArray flat;
    for (auto it = tombstones.begin(); it != tombstones.end(); ++it)
        flat << JsonCoding::encodeUuid(it.key()) << JsonCoding::encodeDate(it.value());
    return flat;
}

std::optional<HistoryTombstones> decodeTombstones(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    const QJsonArray flat = value.toArray();
    // An odd length means an id without its date; the whole value is refused rather than read out
    // of step.
    if (flat.size() % 2 != 0) return std::nullopt;
    HistoryTombstones tombstones;
    for (qsizetype i = 0; i < flat.size(); i += 2) {
        const std::optional<QUuid> id = JsonCoding::decodeUuid(flat.at(i));
        const std::optional<QDateTime> date = JsonCoding::decodeDate(flat.at(i + 1));
        if (!id || !date) return std::nullopt;
        tombstones.insert(*id, *date);
    }
    return tombstones;
}

QByteArray tombstonesJson(const HistoryTombstones& tombstones) {
    return QJsonDocument(encodeTombstones(tombstones)).toJson(QJsonDocument::Compact);
}

std::optional<HistoryTombstones> tombstonesFromJson(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return decodeTombstones(document.array());
}

namespace {
// The labels repeat from entry to entry (the application, the device, the models, the tone): each one
// is held once, shared by every entry that carries it, instead of once per entry.
class SharedLabels {
public:
    void share(HistoryEntry& entry) {
        for (OptionalText* label :
             {&entry.targetApp, &entry.device, &entry.model, &entry.cleanup, &entry.tone}) {
            if (!*label) continue;
            // Assigning the known string makes the entry share its buffer and frees the equal copy
            // just parsed. The set can go after decoding, as the entries keep the shared text
            // alive.
            if (const auto known = labels_.constFind(**label); known != labels_.cend())
                *label = *known;
            else
                labels_.insert(**label);
        }
    }

private:
    QSet<QString> labels_;
};

std::optional<QList<HistoryEntry>> decodeEntries(const QJsonValue& value) {
    if (!value.isArray()) return std::nullopt;
    QList<HistoryEntry> entries;
    const QJsonArray array = value.toArray();
    entries.reserve(array.size());
    SharedLabels labels;
    for (const QJsonValue& item : array) {
        std::optional<HistoryEntry> entry = HistoryEntry::fromJson(item);
        if (!entry) return std::nullopt;
        labels.share(*entry);
        // A transcript the cleanup left as it was is held once.
        if (entry->raw && *entry->raw == entry->text) entry->raw = entry->text;
        entries << std::move(*entry);
    }
    return entries;
}
} // namespace

// An empty array gives an empty list, which is distinct from the nullopt of unreadable bytes.
std::optional<QList<HistoryEntry>> decodeHistory(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    return decodeEntries(document.array());
}

QByteArray joinJsonArray(const QList<QByteArray>& encodedValues) {
    // Two brackets plus a comma between neighbours: values of 3 and 4 bytes need 2 + 1 + 7 = 10.
    // The max keeps an empty list at 2 instead of 1.
    qsizetype size = 2 + std::max<qsizetype>(0, encodedValues.size() - 1);
    for (const QByteArray& value : encodedValues)
        size += value.size();
    QByteArray array;
    array.reserve(size);
    array += '[';
    for (qsizetype i = 0; i < encodedValues.size(); ++i) {
        if (i > 0) array += ',';
        array += encodedValues[i];
    }
    array += ']';
    return array;
}

std::optional<HistorySyncPayload> HistorySyncPayload::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    // Both keys are required, even when their arrays are empty; other keys are ignored.
    if (!object.contains("entries") || !object.contains("deleted")) return std::nullopt;
    std::optional<QList<HistoryEntry>> entries = decodeEntries(object.value("entries"));
    std::optional<HistoryTombstones> deleted = decodeTombstones(object.value("deleted"));
    if (!entries || !deleted) return std::nullopt;
    return HistorySyncPayload{std::move(*entries), std::move(*deleted)};
}

// How many entries from the front go into the payload. With at least one entry the answer is never
// 0: a first entry too large for the cap is still kept, so the result can exceed it.
qsizetype HistorySyncPayload::keptWithinCap(const QList<QByteArray>& encodedEntries,
                                            qsizetype encodedDeletedSize, qsizetype cap) {
    const qsizetype fixed =
        payloadHead.size() + encodedDeletedSize + payloadMiddle.size() + payloadTail.size();
    // prefix[n]: the bytes of the first n entries with the commas between them, worked out only until
    // they pass the cap: every longer prefix passes it too, so the entries after are never read.
    QList<qsizetype> prefix{0};
    // Sizes 10 and 20 give prefixes 0, 10 and 31. The last one measured may be the first beyond
    // the cap.
    for (qsizetype i = 0; i < encodedEntries.size() && fixed + prefix.last() <= cap; ++i)
        prefix << prefix.last() + encodedEntries[i].size() + (i > 0 ? 1 : 0);
    qsizetype n = encodedEntries.size();
    // A count with no measured prefix is beyond the cap. Steps of an eighth can stop below the
    // largest count that fits: from 100 the tries are 88, 77, 68, 60, 53, so where 55 would fit,
    // 53 are kept.
    while (n >= 2 && (n >= prefix.size() || fixed + prefix[n] > cap))
        n -= std::max<qsizetype>(1, n / 8);
    return n;
}

QByteArray HistorySyncPayload::encodeWithinCap(const QList<QByteArray>& encodedEntries,
                                               const QByteArray& encodedDeleted, qsizetype cap) {
    const qsizetype kept = keptWithinCap(encodedEntries, encodedDeleted.size(), cap);
    QByteArray payload = payloadHead + encodedDeleted + payloadMiddle;
    for (qsizetype i = 0; i < kept; ++i) {
        if (i > 0) payload += ',';
        payload += encodedEntries[i];
    }
    payload += payloadTail;
    return payload;
}

} // namespace lark
