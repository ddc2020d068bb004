#pragma once

#include "kit/handoff/AppGroup.h"
#include "kit/handoff/HandoffNote.h"
#include "kit/handoff/HandoffTranscript.h"
#include "kit/platform/Clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace lark {

// The latest transcript, a short list of recent ones and a short-lived note, shared with another
// process of the app group through the group's defaults. Without an app group every write is skipped
// and every read answers nothing. Callable from any thread.
class TranscriptHandoff {
public:
    static inline const QString latestKey = QStringLiteral("lark.handoff.latest");
    static inline const QString consumedKey = QStringLiteral("lark.handoff.consumed");
    static inline const QString noteKey = QStringLiteral("lark.handoff.note");
    static inline const QString noteShownKey = QStringLiteral("lark.handoff.noteShown");
    static inline const QString recentKey = QStringLiteral("lark.handoff.recent");

    static constexpr double noteLifetime = 60;
    static constexpr double duplicateWindow = 15;
    static constexpr qsizetype recentLength = 10;

    explicit TranscriptHandoff(AppGroup& group = AppGroup::shared(), const Clock& clock = Clock::system());

    // Stores a new transcript as the latest and adds it to the recent list.
    void publish(const QString& text);
    // Adds a new transcript to the recent list only.
    void addToRecent(const QString& text);
    // The latest transcript when it is newer than `after` and not yet consumed.
    std::optional<HandoffTranscript> pending(const QDateTime& after) const;
    void markConsumed(const QUuid& id);

    void postNote(const QString& text, bool isFailure);
    // The note when it is younger than a minute (or dated ahead) and not yet shown.
    std::optional<HandoffNote> unseenNote() const;
    void markNoteShown(const HandoffNote& note);

    // Newest first, near-duplicates (same text within 15 s of the item before) left out.
    QList<HandoffTranscript> recent() const;

private:
    HandoffTranscript make(const QString& text) const;
    void appendRecent(const HandoffTranscript& transcript);

    AppGroup& group_;
    const Clock& clock_;
};

} // namespace lark
