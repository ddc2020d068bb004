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

    // Replaces the file at `path` (an atomic write) with `entries`: each entry's JSON from `encoded`
    // where it is given there (not null, within the list), else the entry's bytes in the file where
    // this layout places them, copied from file to file by the system, else the entry encoded now.
    // Once written, the layout is the new file's. False when nothing was written.
    bool write(const QString& path, const QList<HistoryEntry>& entries, const QList<QByteArray>& encoded);

    bool isEmpty() const { return keys_.isEmpty(); }

private:
    // Each entry's bytes as 12 bytes, in two lists: a 64-bit hash of its id (that two ids of a
    // 50,000-entry history share one is as likely as 10^-10), and one word for their length and the
    // bytes between them and the entry before (where they lie follows from those). An entry past 16 MiB
    // or more than 255 bytes after the one before leaves the layout empty: every entry is encoded once.
    static quint64 keyOf(const QUuid& id);
    static constexpr int gapBits = 8;
    static qint64 gapOf(quint32 span) { return qint64(span & ((1u << gapBits) - 1)); }
    static qint64 lengthOf(quint32 span) { return qint64(span >> gapBits); }
    // False when it does not fit.
    bool append(quint64 key, qint64 gap, qint64 length);
    void clear();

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
    class Output;
    // Writes the new content to `to`, copying from `from` (the file described here; -1: none) and
    // building its layout in `next`. False when writing failed; `fromFailed` then says whether the old
    // file was at fault (it changed, or could not be read), so that encoding every entry may succeed.
    bool writeTo(int to, int from, const QList<HistoryEntry>& entries, const QList<QByteArray>& encoded,
                 HistoryFileLayout& next, bool& fromFailed) const;

    QList<quint64> keys_;
    QList<quint32> spans_;
    std::optional<Identity> identity_;
};

} // namespace lark
