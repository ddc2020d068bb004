#pragma once

#include "kit/dictionary/VocabularyEntry.h"
#include "kit/history/HistoryEntry.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/storage/AtomicFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace lark::bench {

// A library of a year's use in `folder`: 1,000 dictations and a dictionary of 200 words.
inline void writeLivedInLibrary(const QString& folder) {
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    QList<QByteArray> history;
    for (int i = 0; i < 1000; ++i) {
        HistoryEntry entry{
            QUuid::createUuid(),
            "Let's move the planning meeting to Thursday afternoon and invite the design team too.",
            newest.addSecs(-60 * i)};
        entry.raw =
            "Um, let's move the planning meeting to Thursday afternoon and, uh, invite the design team too.";
        entry.targetApp = "Text Editor";
        entry.device = HistoryEntry::currentDevice;
        entry.model = "groq/whisper-large-v3-turbo";
        entry.cleanup = "basic";
        entry.tone = "casual";
        history << entry.encoded();
    }
    AtomicFile::write(folder + "/history.json", joinJsonArray(history));

    QList<VocabularyEntry> words;
    for (int i = 0; i < 200; ++i)
        words << VocabularyEntry{QUuid::createUuid(), QString("Wordlark%1").arg(i),
                                 i % 3 == 0 ? QStringList{QString("word lark %1").arg(i)} : QStringList{}};
    AtomicFile::write(folder + "/vocabulary.json", encodeVocabulary(words));
}

} // namespace lark::bench
