#include "kit/dictionary/VocabularyChanges.h"

#include "kit/storage/JsonCoding.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace lark {

namespace {
using Value = VocabularyChanges::Value;
using ById = QHash<QUuid, VocabularyEntry>;

// The first entry of each id, as the store's update finds it.
ById byId(const QList<VocabularyEntry>& entries) {
    ById found;
    for (const VocabularyEntry& entry : entries)
        if (!found.contains(entry.id)) found.insert(entry.id, entry);
    return found;
}

Value valueIn(const ById& entries, const QUuid& id) {
    const auto found = entries.constFind(id);
    if (found == entries.cend()) return std::nullopt;
    return *found;
}

void setValue(QList<VocabularyEntry>& entries, const QUuid& id, const Value& value) {
    if (!value) {
        entries.removeIf([&](const VocabularyEntry& entry) { return entry.id == id; });
        return;
    }
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const VocabularyEntry& entry) { return entry.id == id; });
    if (found == entries.end())
        entries.append(*value);
    else
        *found = *value;
}

void remember(QList<Value>& values, const Value& value) {
    if (!values.contains(value)) values.append(value);
}

QJsonValue encodeValue(const Value& value) {
    return value ? QJsonValue(value->toJson()) : QJsonValue(QJsonValue::Null);
}

// Nothing when the JSON is no entry of `id`; an absent value for null.
std::optional<Value> decodeValue(const QJsonValue& json, const QUuid& id) {
    if (json.isNull()) return Value();
    std::optional<VocabularyEntry> entry = VocabularyEntry::fromJson(json);
    if (!entry || entry->id != id) return std::nullopt;
    return Value(std::move(*entry));
}
} // namespace

void VocabularyChanges::record(const QUuid& id, const Value& before, const Value& after) {
    const auto found =
        std::find_if(changes_.begin(), changes_.end(), [&](const Change& change) { return change.id == id; });
    if (found == changes_.end()) {
        // Until now the entry was as the cloud has it: only changes differ from the cloud's list.
        changes_.append({id, after, before, {before}, {}, false});
        return;
    }
    remember(found->earlier, found->after);
    found->after = after;
    found->takenAt = {};
    found->takenBack = false;
}

void VocabularyChanges::uploaded(const QList<VocabularyEntry>& list, const QDateTime& now) {
    const ById stored = byId(list);
    for (Change& change : changes_) {
        const Value value = valueIn(stored, change.id);
        if (value == change.after && (!change.taken() || !change.takenAt.isValid())) change.takenAt = now;
        change.cloud = value;
    }
}

void VocabularyChanges::forgetTakenBefore(const QDateTime& cutoff) {
    changes_.removeIf([&](const Change& change) {
        return change.taken() && change.takenAt.isValid() && change.takenAt < cutoff;
    });
}

QList<VocabularyEntry> VocabularyChanges::replay(const QList<VocabularyEntry>& local,
                                                 const QList<VocabularyEntry>& pulled) {
    ById known = byId(local);
    for (const Change& change : changes_) {
        if (change.cloud)
            known.insert(change.id, *change.cloud);
        else
            known.remove(change.id);
    }
    const ById arrived = byId(pulled);
    const bool fromElsewhere = arrived != known;

    // Whether the pulled list's writer changed anything besides taking back this computer's changes.
    // If it did, a change of ours that it holds an older value for is one it had not seen yet.
    QSet<QUuid> ids(known.keyBegin(), known.keyEnd());
    ids.unite(QSet<QUuid>(arrived.keyBegin(), arrived.keyEnd()));
    const bool writerDidOwnWork = std::any_of(ids.cbegin(), ids.cend(), [&](const QUuid& id) {
        const Value now = valueIn(arrived, id);
        if (now == valueIn(known, id)) return false;
        const auto change =
            std::find_if(changes_.cbegin(), changes_.cend(), [&](const Change& c) { return c.id == id; });
        return change == changes_.cend() || (now != change->after && !change->earlier.contains(now));
    });

    QList<VocabularyEntry> merged = pulled;
    QList<Change> kept;
    for (Change change : changes_) {
        const Value now = valueIn(arrived, change.id);
        if (now == change.after) {
            // Kept even when another computer shows it: a third one may not have seen it yet.
            if (change.taken()) {
                if (fromElsewhere) change.takenBack = false;
                kept << change;
            }
            continue;
        }
        if (change.taken()) {
            // A later writer put its own value into the entry: the last writer wins.
            if (!change.earlier.contains(now)) continue;
            // A list that changed nothing else took the change back: a writer that saw it and undid
            // it, or one that had not seen it and undid a change of its own. The first gets the
            // change again, the second time it is meant. A deletion always goes again: no writer
            // makes an entry again under its id.
            if (!writerDidOwnWork && change.after) {
                if (change.takenBack) continue;
                change.takenBack = true;
            }
        }
        remember(change.earlier, now);
        change.cloud = now;
        change.takenAt = {};
        setValue(merged, change.id, change.after);
        kept << change;
    }
    changes_ = std::move(kept);
    return merged;
}

QByteArray VocabularyChanges::encoded() const {
    QJsonArray array;
    for (const Change& change : changes_) {
        QJsonObject object{{"id", JsonCoding::encodeUuid(change.id)}};
        if (change.after) object.insert("after", change.after->toJson());
        if (change.cloud) object.insert("cloud", change.cloud->toJson());
        QJsonArray earlier;
        for (const Value& value : change.earlier)
            earlier.append(encodeValue(value));
        object.insert("earlier", earlier);
        if (change.takenAt.isValid()) object.insert("takenAt", JsonCoding::encodeDate(change.takenAt));
        object.insert("takenBack", change.takenBack);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<VocabularyChanges> VocabularyChanges::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    VocabularyChanges decoded;
    for (const QJsonValue& item : document.array()) {
        if (!item.isObject()) return std::nullopt;
        const QJsonObject object = item.toObject();
        const std::optional<QUuid> id = JsonCoding::decodeUuid(object.value("id"));
        if (!id || !object.value("earlier").isArray() || !object.value("takenBack").isBool())
            return std::nullopt;
        Change change{*id, {}, {}, {}, {}, object.value("takenBack").toBool()};
        for (auto [key, value] : {std::pair{"after", &change.after}, std::pair{"cloud", &change.cloud}}) {
            if (!object.contains(key)) continue;
            std::optional<Value> read = decodeValue(object.value(key), *id);
            if (!read || !*read) return std::nullopt;
            *value = std::move(*read);
        }
        for (const QJsonValue& earlier : object.value("earlier").toArray()) {
            std::optional<Value> read = decodeValue(earlier, *id);
            if (!read) return std::nullopt;
            change.earlier << std::move(*read);
        }
        if (object.contains("takenAt")) {
            const std::optional<QDateTime> takenAt = JsonCoding::decodeDate(object.value("takenAt"));
            if (!takenAt) return std::nullopt;
            change.takenAt = *takenAt;
        }
        decoded.changes_ << std::move(change);
    }
    return decoded;
}

} // namespace lark
