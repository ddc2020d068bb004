/*
 * Holds both selections as format lists and numbers the program's own clipboard writes, so that
 * holds() can tell whether a given write is still the current content. setText() and a non-empty
 * restore() take ownership and issue a new number; copyElsewhere() and selectElsewhere() give up
 * ownership of their selection without issuing one.
 */
#pragma once

#include "app/platform/Pasteboard.h"

namespace lark::test {

// The clipboard and the primary selection in memory. `copyElsewhere` plays another application that
// copies, `selectElsewhere` one where the user selects text.
class FakePasteboard final : public Pasteboard {
public:
    static inline const QString plainText = QStringLiteral("text/plain;charset=utf-8");
    using Formats = QList<std::pair<QString, QByteArray>>;

    void snapshot(PasteSelections selections, QObject*,
                  std::function<void(PasteboardSnapshot)> done) override {
        ++snapshots;
        PasteboardSnapshot taken = content;
        if (selections == PasteSelections::clipboardAndPrimary) taken.primary = primary;
        // Answers before snapshot() returns, so callers can't count on a delay.
        done(taken);
    }
    Offer setText(const QString& text, bool secret, PasteSelections selections) override {
        content = {{{plainText, text.toUtf8()}}};
        if (selections == PasteSelections::clipboardAndPrimary) {
            primary = content.formats;
            ownsPrimary = true;
        }
        lastSecret = secret;
        owned = true;
        ++writes;
        return ++offers;
    }
    Offer restore(const PasteboardSnapshot& snapshot) override {
        // Puts the primary selection back only while setText()'s text is still there; after
        // selectElsewhere() the user's newer selection stays.
        if (snapshot.primary && ownsPrimary) {
            primary = *snapshot.primary;
            ownsPrimary = false;
        }
        restores.append(snapshot);
        // An empty snapshot leaves the clipboard and its ownership alone and returns the current
        // number, though the call is still recorded in restores.
        if (snapshot.formats.isEmpty()) return offers;
        content = {snapshot.formats};
        owned = true;
        return ++offers;
    }
    bool holdsOwnContent() const override { return owned; }
    // If two setText() calls return 1 and 2, holds(1) is false and holds(2) stays true until
    // another write or copyElsewhere().
    bool holds(Offer offer) const override { return owned && offer == offers; }

    void copyElsewhere(PasteboardSnapshot snapshot) {
        content = std::move(snapshot);
        owned = false;
    }
    void selectElsewhere(Formats formats) {
        primary = std::move(formats);
        ownsPrimary = false;
    }
    QString text() const { return textOf(content.formats); }
    QString primaryText() const { return textOf(primary); }
    static QString textOf(const Formats& formats) {
        for (const auto& [format, data] : formats)
            if (format == plainText) return QString::fromUtf8(data);
        return {};
    }

    PasteboardSnapshot content;
    Formats primary;
    bool ownsPrimary = false;
    bool owned = false;
    bool lastSecret = false;
    int writes = 0;
    int snapshots = 0;
    Offer offers = 0;
    QList<PasteboardSnapshot> restores;
};

} // namespace lark::test
