#pragma once

#include "kit/dictionary/VocabularyChanges.h"
#include "kit/dictionary/VocabularyEntry.h"
#include "kit/platform/Clock.h"
#include "kit/platform/CloudStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>

namespace lark {

// The user's dictionary: in memory for the views, in "vocabulary.json" in the product folder and,
// with a cloud store, under "lark.vocabulary.v1" so the user's other computers share it. A list that
// arrives from the cloud is taken with this computer's recent changes applied again where it lacks
// them (another computer wrote it without having seen them, or the cloud refused them), and the
// result goes up again; for one entry the last writer wins. An upload never replaces a list it has not
// merged, and a change counts as taken only once the cloud stored a list that holds it. The changes
// are kept for 90 days in "vocabulary-local-changes.json", so a relaunch keeps them too. Main thread
// only.
class VocabularyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lark::VocabularyEntry> entries READ entries NOTIFY entriesChanged)

public:
    static inline const QString cloudKey = QStringLiteral("lark.vocabulary.v1");
    static inline const QString localChangesFileName = QStringLiteral("vocabulary-local-changes.json");
    // How long a change the cloud took is kept for other computers that have not shown it yet.
    static constexpr qint64 localChangeLifetime = 7'776'000; // 90 days, in seconds

    // `cloud` may be null: the dictionary then stays on this computer.
    VocabularyStore(const QString& directory, CloudStore* cloud, const Clock& clock = Clock::system(),
                    QObject* parent = nullptr);

    const QList<VocabularyEntry>& entries() const { return entries_; }
    QString fileURL() const { return fileURL_; }

    void add(const VocabularyEntry& entry);
    // Replaces the entry with the same id; nothing happens when there is none.
    void update(const VocabularyEntry& entry);
    void remove(const QSet<QUuid>& ids);

    // The correct spellings in order, leaving out empty ones.
    QStringList glossary() const;

    // Where the files are written: by default at once, on the calling thread. With a writer, each
    // write is handed to it as one self-contained step, which it runs elsewhere in the order handed
    // over.
    using Writer = std::function<void(std::function<void()> write)>;
    void setWriter(Writer writer) { writer_ = std::move(writer); }

signals:
    void entriesChanged();

private:
    void save();
    void pullFromCloud();
    void adoptCloudListIfStartedFromUnreadableFile();
    void setEntries(QList<VocabularyEntry> entries);
    void recordChange(const QUuid& id, const VocabularyChanges::Value& before,
                      const VocabularyChanges::Value& after);
    void upload(const QByteArray& bytes);
    void takeStored(const QByteArray& bytes);
    void writeLocalChanges();
    // Hands `step` to the writer, or runs it when there is none.
    void writeFiles(std::function<void()> step);

    const Clock& clock_;
    QList<VocabularyEntry> entries_;
    QString fileURL_;
    QString localChangesURL_;
    QPointer<CloudStore> kvs_;
    bool startedFromUnreadableFile_ = false;
    VocabularyChanges localChanges_;
    // The last list handed to the cloud until it is stored: the cloud shows it before it is.
    std::optional<QByteArray> unconfirmed_;
    Writer writer_;
};

} // namespace lark
