#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>

namespace lark {

// What the clipboard held, as far as it is put back after a paste: its text and the hint for clipboard
// managers, format by format. Empty when the clipboard was empty, held no text, or its owner did not
// hand them over in time.
struct PasteboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

// The desktop's clipboard. Main thread only.
class Pasteboard {
public:
    // The longest a snapshot waits for the clipboard's owner, all its requests together.
    static constexpr std::chrono::milliseconds snapshotTimeout{200};

    virtual ~Pasteboard() = default;

    // Takes a snapshot without blocking, and hands it to `done` on the main thread within
    // `snapshotTimeout`, unless `receiver` is gone by then.
    virtual void snapshot(QObject* receiver, std::function<void(PasteboardSnapshot)> done) = 0;
    // Each content this process puts on the clipboard, numbered from 1 in the order offered.
    using Offer = quint64;

    // Offers `text` as plain text in place of everything else. A secret text carries the hint that
    // tells clipboard managers not to keep it in their history.
    virtual Offer setText(const QString& text, bool secret) = 0;
    // Puts the snapshot's formats back in place of everything else.
    virtual Offer restore(const PasteboardSnapshot& snapshot) = 0;
    // True while the clipboard still holds what this process last put there: nobody has copied since.
    virtual bool holdsOwnContent() const = 0;
    // True while the clipboard still holds `offer`: neither another application nor this process has
    // put anything else there since.
    virtual bool holds(Offer offer) const = 0;
};

} // namespace lark
