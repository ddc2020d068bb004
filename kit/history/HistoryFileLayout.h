#pragma once

#include "kit/history/HistoryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace lark {

// Where each entry's JSON lies in "history.json" as this process last read or wrote the file, so that a
// write copies the entries the file holds already instead of encoding every one again: in a long history
// that encoding was most of each dictation's cost. It is used only while the file is still the one it
// describes. Used by one thread at a time: the one that writes the file.
class HistoryFileLayout {
public:
    // The layout of `bytes`, the file at `path` just read and decoded to `entries`; empty when they do
    // not match.
    static HistoryFileLayout read(const QString& path, const QByteArray& bytes,
                                  const QList<HistoryEntry>& entries);

    struct Composed;
    // The file's new content: each entry's JSON from `encoded` where it is given there (not null, within
    // the list), else the entry's bytes in the file where this layout places them, else the entry
    // encoded now.
    Composed compose(const QString& path, const QList<HistoryEntry>& entries,
                     const QList<QByteArray>& encoded) const;
    // Takes `next` as the layout of the file at `path`, now that its bytes are there.
    void adopt(HistoryFileLayout next, const QString& path);

    bool isEmpty() const { return elements_.isEmpty(); }

private:
    // An entry's bytes: their offset in the file and their length, in one word; `unplaced` for bytes
    // beyond what it holds (a file past a terabyte, an entry past 16 MiB), which are encoded again.
    struct Element {
        QUuid id;
        quint64 place = 0;
    };
    static constexpr int lengthBits = 24;
    static constexpr quint64 unplaced = 0;
    static quint64 placeOf(qint64 offset, qint64 length);
    static qint64 offsetOf(quint64 place) { return qint64(place >> lengthBits); }
    static qint64 lengthOf(quint64 place) { return qint64(place & ((quint64(1) << lengthBits) - 1)); }

    // What tells one file from another that took its name: a write replaces the file, so its inode and
    // times change.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identityOf(const QString& path);
    static std::optional<Identity> identityOf(int descriptor);

    class Finder;
    Composed composeFrom(int file, const QList<HistoryEntry>& entries,
                         const QList<QByteArray>& encoded) const;

    QList<Element> elements_;
    std::optional<Identity> identity_;
};

struct HistoryFileLayout::Composed {
    QByteArray bytes;
    HistoryFileLayout layout;
};

} // namespace lark
