#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace lark {

// Where a text is offered for a paste: the clipboard, or the clipboard and the primary selection (what
// terminals paste with Shift+Insert; a stock xterm binds no key to the clipboard at all).
enum class PasteSelections { clipboard, clipboardAndPrimary };

// What the clipboard held, as far as it is put back after a paste: its text and the hint for clipboard
// managers, format by format. Empty when the clipboard was empty, held no text, or its owner did not
// hand them over in time.
struct PasteboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;
    // The primary selection's text, the same way, when the paste went through it too.
    std::optional<QList<std::pair<QString, QByteArray>>> primary = std::nullopt;

    bool isEmpty() const { return formats.isEmpty() && (!primary || primary->isEmpty()); }
    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

// The desktop's clipboard. Main thread only.
class Pasteboard {
public:
    // The longest a snapshot waits for the clipboard's owner, all its requests together. Counted from
    // each request to its answer: the time this process itself takes on a busy machine is not the
    // owner's.
    static constexpr std::chrono::milliseconds snapshotTimeout{200};

    virtual ~Pasteboard() = default;

    // Takes a snapshot of `selections` without blocking, and hands it to `done` on the main thread
    // once the owner has answered or kept it waiting for `snapshotTimeout`, unless `receiver` is gone
    // by then.
    virtual void snapshot(PasteSelections selections, QObject* receiver,
                          std::function<void(PasteboardSnapshot)> done) = 0;
    // Each content this process puts on the clipboard, numbered from 1 in the order offered.
    using Offer = quint64;

    // Offers `text` as plain text in place of everything else, in `selections`. A secret text carries
    // the hint that tells clipboard managers not to keep it in their history.
    virtual Offer setText(const QString& text, bool secret, PasteSelections selections) = 0;
    // Puts the snapshot's formats back in place of everything else; its primary selection only while
    // that still holds what this process put there.
    virtual Offer restore(const PasteboardSnapshot& snapshot) = 0;
    // True while the clipboard still holds what this process last put there: nobody has copied since.
    virtual bool holdsOwnContent() const = 0;
    // True while the clipboard still holds `offer`: neither another application nor this process has
    // put anything else there since.
    virtual bool holds(Offer offer) const = 0;
};

} // namespace lark
