#pragma once

#include "kit/dictionary/VocabularyEntry.h"
#include "kit/platform/CloudStore.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

namespace lark {

// The user's dictionary: in memory for the views, in "vocabulary.json" in the product folder and,
// with a cloud store, under "lark.vocabulary.v1" so the user's other computers share it. The last list
// written to the cloud wins; a computer adopts it whole when it arrives. Main thread only.
class VocabularyStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<lark::VocabularyEntry> entries READ entries NOTIFY entriesChanged)

public:
    static inline const QString cloudKey = QStringLiteral("lark.vocabulary.v1");

    // `cloud` may be null: the dictionary then stays on this computer.
    VocabularyStore(const QString& directory, CloudStore* cloud, QObject* parent = nullptr);

    const QList<VocabularyEntry>& entries() const { return entries_; }
    QString fileURL() const { return fileURL_; }

    void add(const VocabularyEntry& entry);
    // Replaces the entry with the same id; nothing happens when there is none.
    void update(const VocabularyEntry& entry);
    void remove(const QSet<QUuid>& ids);

    // The correct spellings in order, leaving out empty ones.
    QStringList glossary() const;

signals:
    void entriesChanged();

private:
    void save();
    void pullFromCloud();
    void adoptCloudListIfStartedFromUnreadableFile();
    void setEntries(QList<VocabularyEntry> entries);

    QList<VocabularyEntry> entries_;
    QString fileURL_;
    QPointer<CloudStore> kvs_;
    bool startedFromUnreadableFile_ = false;
};

} // namespace lark
