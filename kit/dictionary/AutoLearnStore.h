#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>

namespace lark {

// Corrections seen once and waiting for a second sighting, and corrections already added to the
// dictionary automatically (so each is added at most once, even after the user removed it), kept
// across launches in "autolearn.json". Local to this computer; main thread only.
class AutoLearnStore {
public:
    static inline const QString fileName = QStringLiteral("autolearn.json");

    // Reads folder/autolearn.json; a missing file gives an empty store. A file that exists but cannot
    // be read or decoded is moved aside, so the next save cannot overwrite it.
    explicit AutoLearnStore(const QString& folder);

    // The misspelling and the correction lower-cased, joined by "→".
    static QString pairKey(const QString& misspelling, const QString& correct);

    // True on the second sighting of the pair: it should be learned now. Saves in every case.
    bool noteSighting(const QString& misspelling, const QString& correct);
    void recordAutoAdd(const QString& misspelling, const QString& correct);
    bool wasAutoAdded(const QString& misspelling, const QString& correct) const;
    // Writes the file; a failure is logged and the store keeps working from memory.
    void save() const;

    // Where the file is written: by default at once, on the calling thread. With a writer, each save
    // is handed to it as one self-contained step, which it runs elsewhere in the order handed over.
    using Writer = std::function<void(std::function<void()> write)>;
    void setWriter(Writer writer) { writer_ = std::move(writer); }

    const QSet<QString>& autoAdded() const { return autoAdded_; }
    const QHash<QString, qint64>& pending() const { return pending_; }
    QString filePath() const { return filePath_; }

private:
    void load();

    QSet<QString> autoAdded_;
    QHash<QString, qint64> pending_;
    QString filePath_;
    Writer writer_;
};

} // namespace lark
