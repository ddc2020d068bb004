/*
 * Keeps the handoff state in the group's defaults under separate keys, looked up afresh by each
 * operation. A published transcript is offered by pending until its id is passed to markConsumed;
 * a note is offered by unseenNote until markNoteShown records its date. Reading marks nothing, so
 * the reader has to make the second call itself. The recent list is stored as one value and
 * rewritten whole on each addition.
 */
#include "kit/handoff/TranscriptHandoff.h"

#include "kit/storage/JsonCoding.h"

#include <QJsonDocument>

#include <cmath>

namespace lark {

namespace {

// Negative when `to` is the earlier one, which the callers' comparisons have to allow for.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

double secondsSince1970(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

// A record kept in the group's defaults as the compact JSON of its object.
template <typename Record> void store(Defaults& defaults, const QString& key, const Record& record) {
    defaults.setData(key, QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
}

template <typename Record> std::optional<Record> stored(const Defaults& defaults, const QString& key) {
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data) return std::nullopt;
    return Record::fromJson(QJsonDocument::fromJson(*data).object());
}

} // namespace

TranscriptHandoff::TranscriptHandoff(AppGroup& group, const Clock& clock)
    : group_(group)
    , clock_(clock) {}

HandoffTranscript TranscriptHandoff::make(const QString& text) const {
    return HandoffTranscript{QUuid::createUuid(), text, clock_.now()};
}

void TranscriptHandoff::publish(const QString& text) {
    const HandoffTranscript transcript = make(text);
    if (const auto defaults = group_.defaults()) store(*defaults, latestKey, transcript);
    // The same transcript, id and date included, goes to both places. It stays the latest even
    // where the recent list drops it as a duplicate.
    appendRecent(transcript);
}

void TranscriptHandoff::addToRecent(const QString& text) {
    appendRecent(make(text));
}

void TranscriptHandoff::appendRecent(const HandoffTranscript& transcript) {
    const auto defaults = group_.defaults();
    if (!defaults) return;
    QList<HandoffTranscript> list = recent();
    // A dropped repeat does not renew the date of the entry it repeats: the same text at 0, 10 and
    // 20 s is added, dropped, then added again.
    if (!list.isEmpty() && list.first().text == transcript.text &&
        secondsBetween(list.first().date, transcript.date) < duplicateWindow)
        return;
    list.prepend(transcript);
    if (list.size() > recentLength) list.resize(recentLength);
    defaults->setData(recentKey, encodeHandoffTranscripts(list));
}

std::optional<HandoffTranscript> TranscriptHandoff::pending(const QDateTime& after) const {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<HandoffTranscript> latest = stored<HandoffTranscript>(*defaults, latestKey);
    // Strictly newer: a transcript dated exactly `after` is not offered.
    if (!latest || !(latest->date > after)) return std::nullopt;
    if (defaults->string(consumedKey) == JsonCoding::uuidText(latest->id)) return std::nullopt;
    return latest;
}

void TranscriptHandoff::markConsumed(const QUuid& id) {
    if (const auto defaults = group_.defaults()) defaults->setString(consumedKey, JsonCoding::uuidText(id));
}

void TranscriptHandoff::postNote(const QString& text, bool isFailure) {
    const HandoffNote note{text, clock_.now(), isFailure};
    if (const auto defaults = group_.defaults()) store(*defaults, noteKey, note);
}

std::optional<HandoffNote> TranscriptHandoff::unseenNote() const {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<HandoffNote> note = stored<HandoffNote>(*defaults, noteKey);
    if (!note || !(secondsBetween(note->date, clock_.now()) < noteLifetime)) return std::nullopt;
    // Both sides come from secondsSince1970, so the same date gives equal numbers, and a later
    // note with the same text still counts as unseen.
    if (defaults->number(noteShownKey).value_or(0) == secondsSince1970(note->date)) return std::nullopt;
    return note;
}

void TranscriptHandoff::markNoteShown(const HandoffNote& note) {
    if (const auto defaults = group_.defaults())
        defaults->setNumber(noteShownKey, secondsSince1970(note.date));
}

QList<HandoffTranscript> TranscriptHandoff::recent() const {
    const auto defaults = group_.defaults();
    if (!defaults) return {};
    const std::optional<QByteArray> data = defaults->data(recentKey);
    if (!data) return {};
    const std::optional<QList<HandoffTranscript>> stored = decodeHandoffTranscripts(*data);
    if (!stored) return {};
    QList<HandoffTranscript> kept;
    for (const HandoffTranscript& item : *stored) {
        // Compared with the last item kept, not the last one read: equal texts at 30, 20 and 10 s
        // leave 30 and 10. Dates normally fall along the list, which makes the difference
        // negative, hence the absolute value.
        if (!kept.isEmpty() && kept.last().text == item.text &&
            std::abs(secondsBetween(kept.last().date, item.date)) < duplicateWindow)
            continue;
        kept.append(item);
    }
    return kept;
}

} // namespace lark
