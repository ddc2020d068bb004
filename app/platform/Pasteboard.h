#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace lark {

// What the clipboard held, format by format in the clipboard's order, as far as it can be put back.
// Empty when the clipboard was empty or held nothing that can be read.
struct PasteboardSnapshot {
    QList<std::pair<QString, QByteArray>> formats;

    bool isEmpty() const { return formats.isEmpty(); }
    friend bool operator==(const PasteboardSnapshot&, const PasteboardSnapshot&) = default;
};

// The desktop's clipboard. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual PasteboardSnapshot snapshot() const = 0;
    // Offers `text` as plain text in place of everything else. A secret text carries the hint that
    // tells clipboard managers not to keep it in their history.
    virtual void setText(const QString& text, bool secret) = 0;
    // Puts the snapshot's formats back in place of everything else.
    virtual void restore(const PasteboardSnapshot& snapshot) = 0;
    // True while the clipboard still holds what this process last put there: nobody has copied since.
    virtual bool holdsOwnContent() const = 0;
};

} // namespace lark
