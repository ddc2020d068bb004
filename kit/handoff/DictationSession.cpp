/*
 * Records a dictation's progress as separate keys in the group's defaults and derives from them
 * whether it is still alive. Methods that start, end or stop something write their keys first and
 * then announce the change, so a woken reader finds the new state. heartbeat() writes without
 * announcing, since readers judge its age against their own clock. The defaults are fetched anew
 * on each call, so a refreshed group is picked up.
 */
#include "kit/handoff/DictationSession.h"

#include "kit/storage/JsonCoding.h"

#include <QTimeZone>

#include <cmath>

namespace lark {

namespace {

// Session times are seconds since 1970; a missing one reads as 0.
double seconds(const Defaults& defaults, const QString& key) {
    return defaults.number(key).value_or(0);
}

} // namespace

DictationSession::DictationSession(Notifier& notifier, AppGroup& group, const Clock& clock)
    : notifier_(notifier)
    , group_(group)
    , clock_(clock) {}

void DictationSession::announce(const QString& name) {
    if (const auto defaults = group_.defaults()) defaults->flush();
    notifier_.post(name);
}

double DictationSession::now() const {
    return double(clock_.now().toMSecsSinceEpoch()) / 1000.0;
}

QUuid DictationSession::begin() {
    const QUuid id = QUuid::createUuid();
    if (const auto defaults = group_.defaults()) {
        const double started = now();
        defaults->setString(idKey, JsonCoding::uuidText(id));
        defaults->setNumber(dateKey, started);
        // A stop request left from an earlier session is cleared before the new one is announced.
        defaults->remove(stopKey);
        // The first heartbeat equals the start time, so activeID() accepts the session before
        // heartbeat() has run.
        defaults->setNumber(heartbeatKey, started);
    }
    announce(changedDarwinName);
    return id;
}

void DictationSession::heartbeat() {
    if (const auto defaults = group_.defaults()) defaults->setNumber(heartbeatKey, now());
}

void DictationSession::end(const QUuid& id) {
    const auto defaults = group_.defaults();
    // A late end for an older session must not wipe a newer one that has since replaced its id.
    // The stop key is left alone: it names one id, so it does not match a different session.
    if (!defaults || defaults->string(idKey) != JsonCoding::uuidText(id)) return;
    defaults->remove(idKey);
    defaults->remove(dateKey);
    defaults->remove(heartbeatKey);
    announce(changedDarwinName);
}

void DictationSession::beginTranscribing() {
    if (const auto defaults = group_.defaults()) {
        const double started = now();
        defaults->setNumber(transcribingKey, started);
        defaults->setNumber(heartbeatKey, started);
    }
    announce(changedDarwinName);
}

void DictationSession::endTranscribing() {
    if (const auto defaults = group_.defaults()) {
        defaults->remove(transcribingKey);
        // The session and the transcription share this one heartbeat, so removing it also makes
        // activeID() answer nothing until a heartbeat is written again.
        defaults->remove(heartbeatKey);
    }
    announce(changedDarwinName);
}

bool DictationSession::isTranscribing() const {
    const auto defaults = group_.defaults();
    if (!defaults) return false;
    const double heartbeat = seconds(*defaults, heartbeatKey);
    // With a heartbeat at 100, this holds at 109.9 and no longer at 110. The transcription's own
    // start time has no age limit; only the heartbeat expires it.
    return seconds(*defaults, transcribingKey) > 0 && heartbeat > 0 && now() - heartbeat < heartbeatFreshness;
}

std::optional<QUuid> DictationSession::registeredID() const {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<QString> text = defaults->string(idKey);
    if (!text) return std::nullopt;
    return JsonCoding::decodeUuid(*text);
}

std::optional<QUuid> DictationSession::activeID() const {
    const auto defaults = group_.defaults();
    if (!defaults) return std::nullopt;
    const std::optional<QUuid> id = registeredID();
    const double started = seconds(*defaults, dateKey);
    const double heartbeat = seconds(*defaults, heartbeatKey);
    const double current = now();
    // The comparisons are negated so that a value that is not a number fails them too. For a start
    // at 1000 and a heartbeat at 1325, the session is alive at 1329 but not at 1330, when its age
    // reaches the 330-second lifetime.
    if (!id || !(started > 0) || !(current - started < sessionLifetime) || !(heartbeat > 0) ||
        !(current - heartbeat < heartbeatFreshness))
        return std::nullopt;
    return id;
}

std::optional<QDateTime> DictationSession::activeStart() const {
    const auto defaults = group_.defaults();
    if (!defaults || !activeID()) return std::nullopt;
    // The start is read again after activeID() approved it, and another process may have removed
    // or changed it in between, so it is checked once more.
    const double started = seconds(*defaults, dateKey);
    // A stored time far outside any date would not convert to milliseconds.
    if (!(started > 0) || started > 1e13) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(std::llround(started * 1000.0), QTimeZone::utc());
}

void DictationSession::requestStop(const QUuid& id) {
    if (const auto defaults = group_.defaults()) defaults->setString(stopKey, JsonCoding::uuidText(id));
    announce(stopDarwinName);
}

bool DictationSession::stopRequested(const QUuid& id) const {
    const auto defaults = group_.defaults();
    // A missing stop key compares unequal to any text, so no request reads as false.
    return defaults && defaults->string(stopKey) == JsonCoding::uuidText(id);
}

} // namespace lark
