#pragma once

#include "kit/dictionary/VocabularyEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUuid>

#include <optional>

namespace lark {

// The dictionary changes made on this computer, kept so that a list from the cloud that lacks them
// does not undo them. The synced list carries no dates and no deletions, so a pulled list cannot tell
// a word another computer never saw from one it deleted: each change is applied again to every pulled
// list that lacks it, for as long as it is kept.
class VocabularyChanges {
public:
    // An entry's value in a list; nothing when the list has no entry with that id.
    using Value = std::optional<VocabularyEntry>;

    struct Change {
        QUuid id;
        // What this computer made of the entry.
        Value after;
        // The entry in the last list this computer knows the cloud to hold: what it pulled last, or
        // what it uploaded since.
        Value cloud;
        // The values the entry had here, or in the cloud where this change overrode it, before `after`.
        QList<Value> earlier;
        // When the cloud took `after`; invalid until it did.
        QDateTime takenAt;
        // A list that changed nothing else took this change back once since another computer last
        // showed it.
        bool takenBack = false;

        // The cloud holds this computer's value.
        bool taken() const { return cloud == after; }
        bool operator==(const Change&) const = default;
    };

    bool isEmpty() const { return changes_.isEmpty(); }
    const QList<Change>& changes() const { return changes_; }

    // A change made here: the entry `id` went from `before` to `after`.
    void record(const QUuid& id, const Value& before, const Value& after);

    // The cloud holds `list`, an upload of the local list as it was then: the changes it holds are
    // taken; those made since wait for a later upload.
    void uploaded(const QList<VocabularyEntry>& list, const QDateTime& now);

    // Forgets the changes the cloud took before `cutoff`: the other computers have had the time to see
    // them. A computer can never know that all others have seen a change, since any of them may have
    // been away; without this it would keep every change for ever.
    void forgetTakenBefore(const QDateTime& cutoff);

    // Merges a list pulled from the cloud into `local` (the list here, which holds every change): the
    // pulled list with the changes it lacks applied again. A change is forgotten when another
    // computer put its own value in the entry after the cloud took this change (the last writer
    // wins), or when lists that changed nothing else took it back twice (the first may come from a
    // computer that had not seen it). A deletion is never taken back: an entry is never made again
    // under its id, so a list that holds it comes from a writer that had not seen the deletion. The
    // answer differs from `pulled` when changes must go up again.
    QList<VocabularyEntry> replay(const QList<VocabularyEntry>& local, const QList<VocabularyEntry>& pulled);

    // A JSON array of {"id", "after", "cloud", "earlier", "takenAt", "takenBack"}; an absent value or
    // date is left out (null in "earlier").
    QByteArray encoded() const;
    // Nothing when anything fails to decode.
    static std::optional<VocabularyChanges> decode(const QByteArray& json);

    bool operator==(const VocabularyChanges&) const = default;

private:
    QList<Change> changes_;
};

} // namespace lark
