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

// `count` typical dictations a minute apart, the newest at `newest`, encoded: a sentence or two with
// its raw transcript and labels (about 450 bytes as JSON).
inline QList<QByteArray> typicalHistory(int count, const QDateTime& newest) {
    QList<QByteArray> history;
    history.reserve(count);
    for (int i = 0; i < count; ++i) {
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
    return history;
}

// A library of a year's use in `folder`: 1,000 dictations and a dictionary of 200 words.
inline void writeLivedInLibrary(const QString& folder) {
    AtomicFile::write(folder + "/history.json",
                      joinJsonArray(typicalHistory(1000, QDateTime::currentDateTimeUtc())));

    QList<VocabularyEntry> words;
    for (int i = 0; i < 200; ++i)
        words << VocabularyEntry{QUuid::createUuid(), QString("Wordlark%1").arg(i),
                                 i % 3 == 0 ? QStringList{QString("word lark %1").arg(i)} : QStringList{}};
    AtomicFile::write(folder + "/vocabulary.json", encodeVocabulary(words));
}

} // namespace lark::bench
