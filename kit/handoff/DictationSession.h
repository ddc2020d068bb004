#pragma once

#include "kit/handoff/AppGroup.h"
#include "kit/platform/Clock.h"
#include "kit/platform/Notifier.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace lark {

// The state of a dictation running in another process of the app group: its id, start, heartbeat,
// transcription and a stop request, in the group's defaults, with notifications that tell the other
// side to look again. Readers trust a session only while its heartbeat is fresh. Without an app group
// every read answers nothing or false and every write is skipped; the notifications are still posted.
class DictationSession {
public:
    static inline const QString idKey = QStringLiteral("lark.session.id");
    static inline const QString dateKey = QStringLiteral("lark.session.date");
    static inline const QString heartbeatKey = QStringLiteral("lark.session.heartbeat");
    static inline const QString transcribingKey = QStringLiteral("lark.session.transcribing");
    static inline const QString stopKey = QStringLiteral("lark.session.stop");

    static inline const QString changedDarwinName = QStringLiteral("lark.dictation.changed");
    static inline const QString stopDarwinName = QStringLiteral("lark.dictation.stop");

    static constexpr double heartbeatFreshness = 10;
    static constexpr double sessionLifetime = 330;

    DictationSession(Notifier& notifier, AppGroup& group = AppGroup::shared(),
                     const Clock& clock = Clock::system());

    QUuid begin();
    void heartbeat();
    // Ends the stored session only when it is `id`.
    void end(const QUuid& id);
    void beginTranscribing();
    void endTranscribing();
    bool isTranscribing() const;
    // The stored session while it is alive (started under 330 s ago, heartbeat under 10 s old).
    std::optional<QUuid> activeID() const;
    // The stored session, alive or not.
    std::optional<QUuid> registeredID() const;
    std::optional<QDateTime> activeStart() const;
    void requestStop(const QUuid& id);
    bool stopRequested(const QUuid& id) const;

private:
    // Posts `name` once the group's shared state is on disk: the other process reads it when told.
    void announce(const QString& name);
    double now() const;

    Notifier& notifier_;
    AppGroup& group_;
    const Clock& clock_;
};

} // namespace lark
