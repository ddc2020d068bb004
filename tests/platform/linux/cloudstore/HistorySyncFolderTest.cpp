// The history on a real sync folder: what a cut process leaves, and another computer's upload that
// lands while this one's is on its way.
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"
#include "platform/linux/cloudstore/FileCloudStore.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

// Runs the event loop until `done` holds or `budget` milliseconds pass.
bool runUntil(const std::function<bool()>& done, int budget) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > budget) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QString syncFile(const QString& syncFolder) {
    return syncFolder + "/" + FileCloudStore::fileName(HistoryStore::cloudKey);
}

// The payload in the sync folder's history file, as another computer would read it.
std::optional<HistorySyncPayload> payloadInFolder(const QString& syncFolder) {
    const std::optional<QByteArray> file = AtomicFile::read(syncFile(syncFolder));
    if (!file) return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*file).object();
    const auto data = QByteArray::fromBase64Encoding(object.value("value").toString().toLatin1());
    if (object.value("type").toString() != "data" || !data) return std::nullopt;
    return HistorySyncPayload::decode(*data);
}

// The file another computer's store writes for `payload`.
QByteArray fileOf(const HistorySyncPayload& payload) {
    QList<QByteArray> encoded;
    for (const HistoryEntry& entry : payload.entries)
        encoded << entry.encoded();
    const QByteArray data = HistorySyncPayload::encodeWithinCap(encoded, tombstonesJson(payload.deleted));
    return R"({"type":"data","value":")" + data.toBase64() + R"("})";
}

QSet<QUuid> idsOf(const QList<HistoryEntry>& entries) {
    QSet<QUuid> ids;
    for (const HistoryEntry& entry : entries)
        ids.insert(entry.id);
    return ids;
}

HistoryEntry dictation(const QString& text, qint64 secondsAgo) {
    return {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc().addSecs(-secondsAgo)};
}

// A deletion is decided by its first write: wherever the process is cut (a crash, a power loss, the
// quit's hard exit), the restart never shows the deleted dictations again, never uploads them and keeps
// none of their audio. The process holds its sync upload back until its own files are written, so each
// cut falls at the same one of them in every run.
TEST(HistorySyncFolder, ADeletionCutAtAnyWriteStaysDeletedAfterARestart) {
    enum class Action { removeOne, clearAll };
    struct Case {
        const char* name;
        Action action;
    };
    for (const Case& c : {Case{"remove", Action::removeOne}, Case{"clear all", Action::clearAll}}) {
        bool finished = false;
        for (int cutAt = 1; !finished; ++cutAt) {
            const std::string name = std::string(c.name) + ", cut at write " + std::to_string(cutAt);
            ASSERT_LT(cutAt, 20) << name << ": the deletion never finished";
            test::TempFolder folder;
            const QString library = folder.file("library");
            const QString sync = folder.file("sync");
            KeptAudio::setDirectoryOverride(library + "/recent-audio");
            const QList<HistoryEntry> seeded{dictation("first", 30), dictation("second", 20),
                                             dictation("third", 10)};
            {
                Defaults defaults(folder.file("defaults.json"));
                defaults.setBoolean(KeptAudio::enabledKey, true);
                FileCloudStore cloud(sync);
                HistoryStore history(library, defaults, &cloud);
                for (const HistoryEntry& entry : seeded) {
                    history.add(entry);
                    KeptAudio::keep(defaults, QByteArray("RIFF....WAVE"), entry.id);
                }
                ASSERT_TRUE(cloud.waitForIdle(QDeadlineTimer(10'000)));
            }
            ASSERT_TRUE(payloadInFolder(sync)) << name;
            ASSERT_EQ(payloadInFolder(sync)->entries.size(), 3) << name;

            const QSet<QUuid> deleted =
                c.action == Action::clearAll ? idsOf(seeded) : QSet<QUuid>{seeded[1].id};
            QStringList arguments{library, sync};
            if (c.action == Action::clearAll)
                arguments << "clear";
            else
                arguments << "remove" << seeded[1].id.toString();
            arguments << QString::number(cutAt);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(LARK_HISTORY_CUT, arguments);
            ASSERT_TRUE(child.waitForFinished(30'000)) << name;
            ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << name;
            ASSERT_TRUE(child.exitCode() == 0 || child.exitCode() == 3) << name << ": " << child.exitCode();
            if (child.exitCode() == 0) {
                finished = true;
                EXPECT_GE(cutAt, 4) << c.name
                                    << ": the tombstones, the history and the sync copy are written";
            }

            // The restart, in the same folders.
            Defaults defaults(folder.file("defaults.json"));
            FileCloudStore cloud(sync);
            HistoryStore history(library, defaults, &cloud);
            ASSERT_TRUE(runUntil(
                [&] {
                    const auto payload = payloadInFolder(sync);
                    return cloud.waitForIdle(QDeadlineTimer(0)) && payload &&
                           (idsOf(payload->entries) & deleted).isEmpty();
                },
                10'000))
                << name << ": the sync folder holds a deleted dictation again";
            EXPECT_TRUE((idsOf(history.entries()) & deleted).isEmpty()) << name << ": it is back in the list";
            EXPECT_EQ(idsOf(history.entries()), idsOf(seeded) - deleted) << name << ": the others stay";
            const auto onDisk = AtomicFile::readDecoded(history.fileURL(), decodeHistory);
            ASSERT_TRUE(onDisk) << name;
            EXPECT_TRUE((idsOf(*onDisk) & deleted).isEmpty()) << name << ": it is back in history.json";
            for (const QUuid& id : deleted)
                EXPECT_TRUE(payloadInFolder(sync)->deleted.contains(id))
                    << name << ": its tombstone is uploaded";
            for (const HistoryEntry& entry : seeded)
                EXPECT_EQ(KeptAudio::url(entry.id).has_value(), !deleted.contains(entry.id))
                    << name << ": the kept audio of \"" << entry.text.toStdString() << "\"";
        }
    }
    KeptAudio::setDirectoryOverride(std::nullopt);
}

// Another computer's upload renamed into the folder just as this computer uploads a new dictation is
// merged, never written over: both computers' dictations end up here and in the folder.
TEST(HistorySyncFolder, AnotherComputersUploadArrivingWithALocalDictationIsMerged) {
    struct Case {
        const char* name;
        int afterMilliseconds; // after the local dictation; negative: inside its write, before the swap
    };
    const Case cases[] = {{"between the write's check and its swap", -1},
                          {"0 ms after", 0},
                          {"10 ms after", 10},
                          {"50 ms after", 50}};
    for (const Case& c : cases) {
        test::TempFolder folder;
        const QString sync = folder.file("sync");
        KeptAudio::setDirectoryOverride(folder.file("library/recent-audio"));
        Defaults defaults(folder.file("defaults.json"));
        FileCloudStore cloud(sync);
        HistoryStore history(folder.file("library"), defaults, &cloud);
        const HistoryEntry earlier = dictation("on both computers", 60);
        history.add(earlier);
        ASSERT_TRUE(
            runUntil([&] { return cloud.waitForIdle(QDeadlineTimer(0)) && payloadInFolder(sync); }, 10'000))
            << c.name;

        // The other computer knew the earlier dictation and made one of its own.
        const HistoryEntry theirs = dictation("from the other computer", 5);
        const QByteArray theirFile = fileOf({{theirs, earlier}, {}});
        const auto arrive = [&] {
            const QString incoming = sync + "/.incoming";
            ASSERT_TRUE(AtomicFile::write(incoming, theirFile));
            ASSERT_EQ(std::rename(QFile::encodeName(incoming).constData(),
                                  QFile::encodeName(syncFile(sync)).constData()),
                      0);
        };
        if (c.afterMilliseconds < 0)
            cloud.setBeforeSwap([&](const QString& key) {
                if (key == HistoryStore::cloudKey) arrive();
                cloud.setBeforeSwap({});
            });
        const HistoryEntry mine = dictation("from this computer", 0);
        history.add(mine);
        if (c.afterMilliseconds == 0)
            arrive();
        else if (c.afterMilliseconds > 0)
            QTimer::singleShot(c.afterMilliseconds, arrive);

        const QSet<QUuid> all{earlier.id, theirs.id, mine.id};
        EXPECT_TRUE(runUntil(
            [&] {
                const auto payload = payloadInFolder(sync);
                return idsOf(history.entries()) == all && cloud.waitForIdle(QDeadlineTimer(0)) && payload &&
                       idsOf(payload->entries) == all;
            },
            10'000))
            << c.name << ": here " << idsOf(history.entries()).size() << " of 3, in the folder "
            << (payloadInFolder(sync) ? idsOf(payloadInFolder(sync)->entries).size() : 0) << " of 3";
    }
    KeptAudio::setDirectoryOverride(std::nullopt);
}

} // namespace
} // namespace lark
