#pragma once

#include "app/platform/Pasteboard.h"

namespace lark::test {

// The clipboard in memory. `copyElsewhere` plays another application that copies.
class FakePasteboard final : public Pasteboard {
public:
    static inline const QString plainText = QStringLiteral("text/plain;charset=utf-8");

    void snapshot(QObject*, std::function<void(PasteboardSnapshot)> done) override {
        ++snapshots;
        done(content);
    }
    Offer setText(const QString& text, bool secret) override {
        content = {{{plainText, text.toUtf8()}}};
        lastSecret = secret;
        owned = true;
        ++writes;
        return ++offers;
    }
    Offer restore(const PasteboardSnapshot& snapshot) override {
        content = snapshot;
        owned = true;
        restores.append(snapshot);
        return ++offers;
    }
    bool holdsOwnContent() const override { return owned; }
    bool holds(Offer offer) const override { return owned && offer == offers; }

    void copyElsewhere(PasteboardSnapshot snapshot) {
        content = std::move(snapshot);
        owned = false;
    }
    QString text() const {
        for (const auto& [format, data] : content.formats)
            if (format == plainText) return QString::fromUtf8(data);
        return {};
    }

    PasteboardSnapshot content;
    bool owned = false;
    bool lastSecret = false;
    int writes = 0;
    int snapshots = 0;
    Offer offers = 0;
    QList<PasteboardSnapshot> restores;
};

} // namespace lark::test
