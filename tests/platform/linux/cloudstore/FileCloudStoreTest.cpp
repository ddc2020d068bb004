/*
 * Tests a store that keeps each key in a JSON file of its own, in a folder that several writers
 * share: other instances, plain file writes in the place of a sync tool, and separate processes. A
 * store's own values can be read back at once, while changes by others reach it as signals on the
 * main thread, so a test has to run the event loop or deliver posted events before it looks.
 * Reports collects those signals, and settle waits for the background writer first. The later
 * tests put history and vocabulary on top and check that simultaneous changes are merged without
 * losing or reviving an entry.
 */
#include "platform/linux/cloudstore/FileCloudStore.h"

#include "kit/dictionary/VocabularyStore.h"
#include "kit/history/HistorySyncPayload.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/JsonCoding.h"
#include "kit/storage/SyncedSettings.h"

#include "tests/support/LogLines.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

// One change signal as it arrived. Its keys are sorted on arrival, so a test can compare them
// whatever order the store listed them in.
struct Report {
    CloudStore::ChangeReason reason;
    QStringList keys;
};

// Collects a store's reports; waitForReport runs the event loop until one arrives or two seconds pass.
class Reports {
public:
    explicit Reports(CloudStore& store) {
        QObject::connect(&store, &CloudStore::didChangeExternally,
                         [this](CloudStore::ChangeReason reason, QStringList keys) {
                             keys.sort();
                             received.push_back({reason, keys});
                             loop_.quit();
                         });
    }
    bool waitForReport() {
        // A report that came before this call has quit a loop that was not running, which has no
        // effect. Without this check the wait would last its full two seconds although the report
        // is there.
        if (!received.empty()) return true;
        QTimer::singleShot(2000, &loop_, &QEventLoop::quit);
        loop_.exec();
        return !received.empty();
    }
    // Lets posted work run, so a report that would wrongly be made has its chance.
    void drain() {
        // A report ends this early too, because it quits the same loop.
        QTimer::singleShot(200, &loop_, &QEventLoop::quit);
        loop_.exec();
    }
    std::vector<Report> received;

private:
    QEventLoop loop_;
};

// Writes the file in place, as a sync tool may: no temporary file, no rename.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    // Truncating empties the file before the new bytes are in it, so a store watching the folder
    // may see it empty or incomplete. Readers of an atomically renamed file never meet that state.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lets the store's writer thread finish what it was asked and hands its findings to the main thread.
void settle(FileCloudStore& store) {
    // The order matters: the writer thread's findings are posted as events, so they can be
    // delivered completely only after it is idle. Only posted events are delivered here; the event
    // loop itself does not run.
    ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000)));
    QCoreApplication::sendPostedEvents();
}

TEST(FileCloudStore, ValuesKeepTheirTypeAcrossInstances) {
    test::TempFolder folder;
    // The data value is built with its length, because it begins with a zero byte and would
    // otherwise end there. It is also no valid UTF-8 text to rely on, so it has to survive the
    // trip through JSON as bytes.
    const QList<std::pair<QString, QVariant>> cases = {
        {"bool", QVariant(true)},
        {"text", QVariant(QString("groq/whisper-large-v3"))},
        {"data", QVariant(QByteArray("\x00\x01[]", 4))},
        {"integer", QVariant(qint64(42))},
        {"number", QVariant(2.5)},
        {"list", QVariant(QVariantList{"a", 1.0})},
    };
    {
        // The inner block destroys this store before the next one opens, so the values read below
        // can only come from the files.
        FileCloudStore store(folder.path());
        for (const auto& [key, value] : cases)
            EXPECT_TRUE(store.setValue(key, value)) << key.toStdString();
    }
    FileCloudStore reopened(folder.path());
    for (const auto& [key, value] : cases) {
        const QVariant read = reopened.object(key);
        // The type is compared separately because QVariant calls numbers of different types equal:
        // the integer 42 read back as the floating-point 42.0 would pass the comparison below.
        EXPECT_EQ(read.typeId(), value.typeId()) << key.toStdString();
        EXPECT_EQ(read, value) << key.toStdString();
    }
    EXPECT_EQ(reopened.data("data"), QByteArray("\x00\x01[]", 4));
    EXPECT_FALSE(reopened.data("text")) << "a text is no data";
    // Only the owner may read or write the file.
    EXPECT_EQ(test::unixMode(folder.file("bool.json")), 0600u);

    reopened.remove("bool");
    EXPECT_FALSE(reopened.object("bool").isValid());
    // The value is gone for readers of this instance right after the removal, but its file is
    // looked for only after the writer thread has finished.
    settle(reopened);
    EXPECT_FALSE(QFile::exists(folder.file("bool.json")));
}

TEST(FileCloudStore, ReportsOtherWritersChangesButNeverItsOwn) {
    test::TempFolder folder;
    // Two instances on one folder stand for two computers. They share nothing but the files.
    FileCloudStore mine(folder.path());
    FileCloudStore theirs(folder.path());
    Reports myReports(mine);
    Reports theirReports(theirs);

    ASSERT_TRUE(mine.setValue("lark.mine", "a"));
    ASSERT_TRUE(theirs.setValue("lark.theirs", "b"));
    ASSERT_TRUE(myReports.waitForReport());
    ASSERT_TRUE(theirReports.waitForReport());
    // Gives a report of the store's own key time to arrive. The loop below then accepts repeated
    // reports of the other's key but no other key in them.
    myReports.drain();
    for (const Report& report : myReports.received) {
        EXPECT_EQ(report.reason, CloudStore::ChangeReason::serverChange);
        EXPECT_EQ(report.keys, QStringList{"lark.theirs"});
    }
    for (const Report& report : theirReports.received)
        EXPECT_EQ(report.keys, QStringList{"lark.mine"});
    EXPECT_EQ(mine.object("lark.theirs"), QVariant("b"));
    EXPECT_EQ(theirs.object("lark.mine"), QVariant("a"));

    // Without clearing, waitForReport would return at once with a report of the first part of the
    // test.
    myReports.received.clear();
    theirs.remove("lark.mine");
    ASSERT_TRUE(myReports.waitForReport());
    EXPECT_EQ(myReports.received.front().keys, QStringList{"lark.mine"});
    EXPECT_FALSE(mine.object("lark.mine").isValid());
}

TEST(FileCloudStore, SeesAFileThatASyncToolRewritesInPlace) {
    test::TempFolder folder;
    FileCloudStore store(folder.path());
    ASSERT_TRUE(store.setValue("k", "one"));
    // The store's own write is finished and its findings delivered before reports are collected,
    // so what arrives afterwards comes from the rewrite.
    settle(store);
    Reports reports(store);
    writeInPlace(folder.file("k.json"), R"({"type":"string","value":"two"})");
    ASSERT_TRUE(reports.waitForReport());
    EXPECT_EQ(reports.received.front().keys, QStringList{"k"});
    EXPECT_EQ(store.object("k"), QVariant("two"));
}

// A writer that rewrites in place can be caught halfway; its file must not be moved away under it.
TEST(FileCloudStore, AFileCaughtHalfWrittenIsReadWhenComplete) {
    test::TempFolder folder;
    FileCloudStore store(folder.path());
    ASSERT_TRUE(store.setValue("k", "one"));
    settle(store);
    Reports reports(store);
    const QByteArray value = R"({"type":"string","value":"two"})";
    QFile file(folder.file("k.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first 12 bytes are {"type":"str, which breaks off inside a string and cannot be decoded.
    file.write(value.left(12));
    // Brings the bytes out of QFile's buffer to the disk. Without it the store would meet an empty
    // file instead of half a value.
    file.flush();
    reports.drain();
    EXPECT_TRUE(reports.received.empty()) << "half a file is no change yet";
    EXPECT_EQ(store.object("k"), QVariant("one"));

    file.write(value.mid(12));
    file.close();
    ASSERT_TRUE(reports.waitForReport());
    EXPECT_EQ(reports.received.front().keys, QStringList{"k"});
    EXPECT_EQ(store.object("k"), QVariant("two"));
    // The half file was not set aside in the meantime either. Moving it would have sent the second
    // half to the renamed file, since the writer still had it open.
    EXPECT_EQ(QDir(folder.path()).entryList({"k.json.unreadable-*"}, QDir::Files), QStringList());
}

// What does not decode once it rests is set aside; a write or removal never destroys it.
TEST(FileCloudStore, AFileThatStaysUnreadableIsSetAsideNotOverwritten) {
    // The three events that end the waiting for an unreadable file: it has rested long enough, or
    // this store itself writes or removes the key. value is what the key holds afterwards.
    struct Case {
        const char* name;
        std::function<void(FileCloudStore&)> nextStep;
        QVariant value;
    };
    const Case cases[] = {
        {"rest",
         [](FileCloudStore& store) {
             // Moves the modification time a minute back, so the file looks at rest without the
             // test having to wait. ReadWrite leaves the content as it is, where WriteOnly would
             // empty it.
             QFile file(store.folder() + "/k.json");
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                          QFileDevice::FileModificationTime));
             file.close();
             store.synchronize();
         },
         QVariant()},
        {"a write", [](FileCloudStore& store) { ASSERT_TRUE(store.setValue("k", "three")); },
         QVariant("three")},
        {"a removal", [](FileCloudStore& store) { store.remove("k"); }, QVariant()},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        FileCloudStore store(folder.path());
        ASSERT_TRUE(store.setValue("k", "one"));
        settle(store);
        Reports reports(store);
        writeInPlace(folder.file("k.json"), "{not json");
        // The file was written only a moment ago, so the store has to keep the old value and leave
        // the file where it is.
        reports.drain();
        EXPECT_EQ(store.object("k"), QVariant("one")) << c.name << ": it may be halfway through a rewrite";
        EXPECT_TRUE(QFile::exists(folder.file("k.json"))) << c.name;

        c.nextStep(store);
        settle(store);
        const QStringList aside = QDir(folder.path()).entryList({"k.json.unreadable-*"}, QDir::Files);
        // Exactly one file is set aside and its bytes are unchanged, so whatever the other writer
        // had put there can still be recovered by hand.
        ASSERT_EQ(aside.size(), 1) << c.name;
        QFile kept(folder.file(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "{not json") << c.name;
        EXPECT_EQ(store.object("k"), c.value) << c.name;
    }
}

TEST(FileCloudStore, RefusesWhatBreaksTheLimitsAndReportsIt) {
    test::TempFolder folder;
    FileCloudStore store(folder.path());
    Reports reports(store);

    EXPECT_FALSE(store.setValue(QString(65, 'k'), true)) << "a key over 64 bytes";
    EXPECT_TRUE(store.setValue(QString(64, 'k'), true));
    EXPECT_FALSE(store.setValue("big", QByteArray(CloudStore::maxTotalBytes, 'x')))
        << "over 1 MiB with its key";
    EXPECT_FALSE(QFile::exists(folder.file("big.json")));
    EXPECT_TRUE(store.setValue("half", QByteArray(CloudStore::maxTotalBytes / 2, 'x')));
    EXPECT_FALSE(store.setValue("other half", QByteArray(CloudStore::maxTotalBytes / 2, 'x')))
        << "the total counts";
    // The 200 bytes left over have to hold the 64-byte key, its value and the name of this key.
    // That works only when the old half is subtracted first; counted along with the new value it
    // would take the total to about one and a half times the limit.
    EXPECT_TRUE(store.setValue("half", QByteArray(CloudStore::maxTotalBytes - 200, 'x')))
        << "a replaced value no longer counts";

    ASSERT_TRUE(reports.waitForReport());
    reports.drain();
    // The refused keys are joined in the order of their reports. Keys within one report are
    // sorted, which would put "big" before the long key, so this order also shows that the long
    // key was reported on its own, first.
    QStringList refused;
    for (const Report& report : reports.received) {
        EXPECT_EQ(report.reason, CloudStore::ChangeReason::quotaViolationChange);
        refused << report.keys;
    }
    EXPECT_EQ(refused, (QStringList{QString(65, 'k'), "big", "other half"}));
}

// Another tool's value that this store could never hold must not fill the store and refuse every
// write of this computer: it is ignored, not counted, and logged once.
TEST(FileCloudStore, AnotherWritersValueOverThePerValueLimitIsIgnored) {
    // Builds a key file as another writer would, without passing through the store's checks. bytes
    // is the size of the decoded value; its base64 text in the file is about a third longer.
    const auto dataFile = [](qsizetype bytes) {
        return R"({"type":"data","value":")" + QByteArray(bytes, 'x').toBase64() + R"("})";
    };
    test::TempFolder folder;
    test::LogLines log({"lark.cloudstore"});
    // The value alone is exactly as large as allowed. The 15 bytes of its key take it over the
    // limit.
    ASSERT_TRUE(AtomicFile::write(folder.file("lark.history.v1.json"), dataFile(CloudStore::maxValueBytes)));

    FileCloudStore store(folder.path());
    EXPECT_FALSE(store.object("lark.history.v1").isValid()) << "found at start";
    EXPECT_TRUE(store.setValue("lark.model", "groq/whisper-large-v3"));
    // Gives the key a proper value first, so that its loss to the oversized file below is a change
    // to report.
    ASSERT_TRUE(store.setValue("lark.vocabulary.v1", QByteArray(CloudStore::maxTotalBytes / 2, 'v')));

    Reports reports(store);
    ASSERT_TRUE(
        AtomicFile::write(folder.file("lark.vocabulary.v1.json"), dataFile(CloudStore::maxValueBytes)));
    ASSERT_TRUE(reports.waitForReport());
    EXPECT_EQ(reports.received.front().keys, QStringList{"lark.vocabulary.v1"}) << "its old value is gone";
    EXPECT_FALSE(store.object("lark.vocabulary.v1").isValid()) << "arrived while running";
    // Fits only if the store counts neither the two oversized files nor the half it held for the
    // vocabulary before.
    EXPECT_TRUE(store.setValue("lark.tone", QByteArray(CloudStore::maxTotalBytes - 200, 't')))
        << "neither value counts";

    // Two more scans meet the same two files. The counts below would rise if the store did not
    // remember what it has already logged.
    store.synchronize();
    settle(store);
    store.synchronize();
    settle(store);
    EXPECT_EQ(log.linesNaming("lark.history.v1"), 1);
    EXPECT_EQ(log.linesNaming("lark.vocabulary.v1"), 1);
    EXPECT_TRUE(QFile::exists(folder.file("lark.history.v1.json"))) << "another writer's file stays";

    // This value nearly fills the store. It goes first, so that the next one is judged by its own
    // size and not by the total.
    store.remove("lark.tone");
    // The key "big" takes 3 bytes, so value and key together come to exactly the limit. One byte
    // more and the value would be ignored like the two above.
    ASSERT_TRUE(AtomicFile::write(folder.file("big.json"), dataFile(CloudStore::maxValueBytes - 3)));
    store.synchronize();
    settle(store);
    EXPECT_TRUE(store.object("big").isValid())
        << "a value just within the limit with its key counts as usual";
}

TEST(FileCloudStore, RefusesTheKeyAfterTheThousandAndTwentyFourth) {
    test::TempFolder folder;
    FileCloudStore store(folder.path());
    // Fills the store with the keys k0 up to one below maxKeys, all with tiny values, so the
    // number of keys is reached long before the total size.
    for (int i = 0; i < CloudStore::maxKeys; ++i)
        ASSERT_TRUE(store.setValue(QString("k%1").arg(i), i));
    EXPECT_FALSE(store.setValue("one more", 1));
    EXPECT_TRUE(store.setValue("k0", 2)) << "an existing key may change";
}

TEST(FileCloudStore, KeysNeverNameAPathOutsideTheFolder) {
    // A slash is escaped wherever it stands, a dot only at the start. In ../escape the first dot
    // becomes %2E, the second stays and the slash becomes %2F, which leaves one plain file name
    // that is not hidden.
    const QList<std::pair<QString, QString>> cases = {
        {"lark.history.v1", "lark.history.v1.json"},
        {"../escape", "%2E.%2Fescape.json"},
        {".hidden", "%2Ehidden.json"},
        {"a/b", "a%2Fb.json"},
    };
    for (const auto& [key, name] : cases) {
        EXPECT_EQ(FileCloudStore::fileName(key), name) << key.toStdString();
        EXPECT_EQ(FileCloudStore::keyOfFile(name), key) << key.toStdString();
    }
    // Names the store would not produce itself belong to no key. %6B.json would decode to k, but
    // the file of k is k.json; accepting both would give one key two files.
    for (const char* other : {"k.json.Ab12Cd", ".k.json", "k.txt", "%6B.json"})
        EXPECT_FALSE(FileCloudStore::keyOfFile(other)) << other;

    test::TempFolder folder;
    // The store gets a folder one level down, so a key that did escape would leave its file in the
    // outer folder, where the check below finds it.
    FileCloudStore store(folder.file("cloud"));
    ASSERT_TRUE(store.setValue("../escape", 1));
    settle(store);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList()) << "nothing beside the folder";
    EXPECT_EQ(QDir(folder.file("cloud")).entryList(QDir::Files), QStringList{"%2E.%2Fescape.json"});
}

TEST(FileCloudStore, AKeyFileThatCannotBeReadIsSetAside) {
    test::TempFolder folder;
    writeInPlace(folder.file("k.json"), "{not json");

    // Unlike a file that turns unreadable while a store runs, one found at the start is set aside
    // at once, however fresh it is. There is no earlier value the store could go on showing.
    FileCloudStore store(folder.path());
    EXPECT_FALSE(store.object("k").isValid());
    EXPECT_FALSE(QFile::exists(folder.file("k.json")));
    const QStringList aside = QDir(folder.path()).entryList({"k.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
}

TEST(FileCloudStore, StartRemovesTheTemporariesOfInterruptedWrites) {
    test::TempFolder folder;
    writeInPlace(folder.file("k.json"), R"({"type":"integer","value":1})");
    // Two of these go: a key file's name followed by a dot and six letters. The other two stay,
    // because notes.AbCdEf has no .json before its ending and k.json.AbC has only three letters
    // there.
    for (const char* name : {"k.json.AbCdEf", "lark.history.v1.json.XyZabc", "notes.AbCdEf", "k.json.AbC"})
        writeInPlace(folder.file(name), "partial");

    FileCloudStore store(folder.path());
    EXPECT_EQ(store.object("k"), QVariant(qint64(1)));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"k.json", "k.json.AbC", "notes.AbCdEf"}));
}

TEST(FileCloudStore, SeededSettingsKeepTheirTypes) {
    test::TempFolder folder;
    Defaults defaults(folder.file("defaults.json"));
    // A false is the value to watch: it has to be seeded like any other setting and come back as a
    // bool, not be taken for a setting that is missing.
    defaults.setBoolean(SyncedSettings::stripFillerKey, false);
    defaults.setString(SyncedSettings::modelKey, "groq/whisper-large-v3");
    {
        FileCloudStore store(folder.file("cloud"));
        SyncedSettings::seedMissing(defaults, store);
    }
    FileCloudStore reopened(folder.file("cloud"));
    EXPECT_EQ(reopened.object(SyncedSettings::stripFillerKey).typeId(), QMetaType::Bool);
    EXPECT_EQ(reopened.object(SyncedSettings::stripFillerKey), QVariant(false));
    EXPECT_EQ(reopened.object(SyncedSettings::modelKey), QVariant("groq/whisper-large-v3"));
    // This key was not set in the defaults, so seeding leaves it out instead of writing an empty
    // value for other computers to pick up.
    EXPECT_FALSE(reopened.object(SyncedSettings::cleanupModelKey).isValid());
}

// A history process on its own product folder; its output lines are the ids it holds after each change.
class Peer {
public:
    Peer(const QString& folder, const QString& syncFolder) {
        // Error output goes straight to the test's own, which leaves standard output to the lines
        // that are parsed below.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(LARK_HISTORY_PEER, {folder, syncFolder});
        EXPECT_TRUE(process_.waitForStarted(5000));
    }
    ~Peer() {
        // The end of its input tells the process to finish. It is killed only if it has not done
        // so after five seconds.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    void send(const QByteArray& command) {
        process_.write(command + "\n");
        EXPECT_TRUE(process_.waitForBytesWritten(5000));
    }
    // Reads lines until one satisfies `wanted` or `budget` milliseconds pass.
    std::optional<QStringList> waitForEntries(const std::function<bool(const QStringList&)>& wanted,
                                              int budget) {
        // Lines that do not satisfy the condition are consumed, so a later call sees only newer
        // states. Lines that have already arrived are examined before any waiting.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < budget) {
            while (process_.canReadLine()) {
                QStringList ids =
                    QString::fromUtf8(process_.readLine()).trimmed().split(' ', Qt::SkipEmptyParts);
                // value(0) gives an empty string for a blank line, where first() would require an
                // element.
                if (ids.value(0) != "entries") continue;
                ids.removeFirst();
                if (wanted(ids)) return ids;
            }
            // At least one millisecond, because the budget may have run out since the loop
            // condition was checked, and a negative time would make Qt wait without limit.
            process_.waitForReadyRead(int(std::max<qint64>(1, budget - timer.elapsed())));
        }
        return std::nullopt;
    }

private:
    QProcess process_;
};

QStringList idsInFile(const QString& path) {
    // A missing or undecodable file gives the same empty list as an empty history, so only a list
    // with ids in it proves that the file was written.
    QStringList ids;
    const auto bytes = AtomicFile::read(path);
    if (!bytes) return ids;
    for (const HistoryEntry& entry : decodeHistory(*bytes).value_or(QList<HistoryEntry>()))
        ids << JsonCoding::uuidText(entry.id);
    return ids;
}

TEST(FileCloudStore, TwoProcessesShareTheirHistoryThroughTheFolder) {
    test::TempFolder folder;
    Peer one(folder.file("one"), folder.file("sync"));
    Peer two(folder.file("two"), folder.file("sync"));
    // A sanitizer build's start on a loaded machine can take seconds; only the sync below is timed.
    ASSERT_TRUE(one.waitForEntries([](const QStringList&) { return true; }, 30000));
    ASSERT_TRUE(two.waitForEntries([](const QStringList&) { return true; }, 30000));

    one.send("add hello from the first computer");
    const auto added = one.waitForEntries([](const QStringList& ids) { return ids.size() == 1; }, 5000);
    ASSERT_TRUE(added);
    // The id is made in the other process, so the test has to learn it from the output line.
    const QString id = added->first();
    EXPECT_TRUE(two.waitForEntries([&](const QStringList& ids) { return ids.contains(id); }, 2000))
        << "the dictation reaches the other process within two seconds";
    // Read as soon as the line is there, so this also requires the process to save its history
    // before it prints the new state.
    EXPECT_EQ(idsInFile(folder.file("two/history.json")), QStringList{id});

    one.send("remove " + id.toLatin1());
    EXPECT_TRUE(two.waitForEntries([&](const QStringList& ids) { return !ids.contains(id); }, 2000))
        << "the deletion reaches the other process within two seconds";
    EXPECT_EQ(idsInFile(folder.file("two/history.json")), QStringList());
}

// Runs the event loop until `done` holds. Only a stall fails it: `quietLimit` milliseconds in which
// `progress` (a count of the steps taken) stays the same. On a loaded machine every step may take long,
// but a word lost for good leaves the stores quiet with it missing.
bool runWhileProgressing(const std::function<bool()>& done, const std::function<qint64()>& progress,
                         int quietLimit) {
    // The timer measures the time since the last step, not the whole wait. With a limit of 30
    // seconds, steps that come 20 seconds apart can go on for as long as they need.
    QElapsedTimer quiet;
    quiet.start();
    qint64 last = progress();
    while (!done()) {
        if (const qint64 now = progress(); now != last) {
            last = now;
            quiet.restart();
        }
        if (quiet.elapsed() > quietLimit) return false;
        // The time limit brings control back to the two checks above even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

std::optional<QList<VocabularyEntry>> decoded(const std::optional<QByteArray>& bytes) {
    // A missing value and one that does not decode both give nothing, which equals no list.
    // Comparing the result with a store's entries therefore fails in both cases, even when the
    // store is empty.
    return bytes ? decodeVocabulary(*bytes) : std::nullopt;
}

QSet<QString> spellings(const QList<VocabularyEntry>& entries) {
    // A set ignores order and repeated words. It tells which words are missing; whether two stores
    // hold the same entries is checked on the lists themselves.
    QSet<QString> words;
    for (const VocabularyEntry& entry : entries)
        words.insert(entry.correct);
    return words;
}

// Two computers adding words at the same time write over each other's uploads in the folder; neither
// may lose a word to the other's older list.
TEST(FileCloudStore, TwoDictionariesAddingWordsAtOnceKeepEveryWord) {
    qint64 steps = 0; // the stores' changes, counted below; outlives them
    test::TempFolder folder;
    FileCloudStore cloudA(folder.file("sync"));
    FileCloudStore cloudB(folder.file("sync"));
    // The vocabulary stores hold pointers to the cloud stores. Declared after them, they are
    // destroyed before them.
    VocabularyStore a(folder.file("a"), &cloudA);
    VocabularyStore b(folder.file("b"), &cloudB);

    QSet<QString> added;
    int ticks = 0;
    // The first computer adds 30 words. The second adds 30 on its own timer and 10 more together
    // with the first, at its ticks 3, 6 and so on up to 30, which makes 70 words in all.
    constexpr int wordsPerComputer = 30;
    auto addTo = [&](VocabularyStore& store, const QString& word) {
        store.add({QUuid::createUuid(), word, {}});
        added.insert(word);
    };
    QTimer timerA, timerB;
    // Every third word of the first computer goes with one of the second's in the same turn of the
    // event loop, before either has seen the other's upload.
    QObject::connect(&timerA, &QTimer::timeout, [&] {
        ++ticks;
        addTo(a, QString("a%1").arg(ticks));
        if (ticks % 3 == 0) addTo(b, QString("b-with-a%1").arg(ticks));
        if (ticks == wordsPerComputer) timerA.stop();
    });
    int ticksB = 0;
    QObject::connect(&timerB, &QTimer::timeout, [&] {
        addTo(b, QString("b%1").arg(++ticksB));
        if (ticksB == wordsPerComputer) timerB.stop();
    });
    // The two intervals have no common divisor, so the order in which the computers write keeps
    // shifting: nominally they meet only every 77 milliseconds.
    timerA.start(7);
    timerB.start(11);

    const QString cloudFile = folder.file("sync/" + FileCloudStore::fileName(VocabularyStore::cloudKey));
    const auto bothAgreeOnEveryWord = [&] {
        // The timers come first: while words are still to be added, both sides may agree for a
        // moment on an unfinished list. After that the two stores and the two cloud copies have to
        // hold the same entries, not just the same words.
        return !timerA.isActive() && !timerB.isActive() && spellings(a.entries()) == added &&
               a.entries() == b.entries() && decoded(cloudA.data(VocabularyStore::cloudKey)) == a.entries() &&
               decoded(cloudB.data(VocabularyStore::cloudKey)) == a.entries();
    };
    // Every add writes the dictionary, its changes and the upload to disk on this thread: with many
    // processes writing at once that takes seconds, so the wait is on the stores' own steps.
    for (VocabularyStore* store : {&a, &b})
        QObject::connect(store, &VocabularyStore::entriesChanged, [&steps] { ++steps; });
    for (FileCloudStore* cloud : {&cloudA, &cloudB})
        QObject::connect(cloud, &CloudStore::didChangeExternally, [&steps] { ++steps; });
    ASSERT_TRUE(runWhileProgressing(
        bothAgreeOnEveryWord, [&] { return steps; }, 30'000))
        << "a misses " << (added - spellings(a.entries())).size() << ", b misses "
        << (added - spellings(b.entries())).size() << " of " << added.size() << " words";
    // The dictionaries' own files have to match as well, so a restart would begin with the same
    // words.
    EXPECT_EQ(decoded(AtomicFile::read(a.fileURL())), a.entries());
    EXPECT_EQ(decoded(AtomicFile::read(b.fileURL())), b.entries());

    // Once they agree, neither writes again.
    const std::optional<QByteArray> settled = AtomicFile::read(cloudFile);
    Reports reportsA(cloudA);
    Reports reportsB(cloudB);
    // One call serves both collectors, because the reports of both stores are delivered by the
    // same thread's event loop.
    reportsA.drain();
    EXPECT_TRUE(reportsA.received.empty());
    EXPECT_TRUE(reportsB.received.empty());
    EXPECT_EQ(AtomicFile::read(cloudFile), settled);
}

// Two computers adding words and deleting each other's at the same time, each upload merged with what
// the folder holds: every deletion holds and every word added and not deleted is kept.
TEST(FileCloudStore, TwoDictionariesAddingAndDeletingEachOthersWordsAtOnceAgree) {
    qint64 steps = 0; // the stores' changes, counted below; outlives them
    test::TempFolder folder;
    FileCloudStore cloudA(folder.file("sync"));
    FileCloudStore cloudB(folder.file("sync"));
    VocabularyStore a(folder.file("a"), &cloudA);
    VocabularyStore b(folder.file("b"), &cloudB);

    QSet<QString> added, deleted;
    // Deletes the oldest word of `prefix` that `store` holds and nobody deleted yet.
    const auto deleteOldest = [&](VocabularyStore& store, const QString& prefix) {
        // The loop is left right after the removal, so a list that has just changed is not walked
        // any further. When the store has no matching word yet, nothing is deleted.
        for (const VocabularyEntry& entry : store.entries()) {
            if (!entry.correct.startsWith(prefix) || deleted.contains(entry.correct)) continue;
            deleted.insert(entry.correct);
            store.remove({entry.id});
            return;
        }
    };
    const auto agree = [&] {
        // Besides equal lists, both writers have to be idle. A deadline of zero asks that without
        // blocking, and it keeps a leftover write of one round from running into the next.
        return spellings(a.entries()) == added - deleted && a.entries() == b.entries() &&
               decoded(cloudA.data(VocabularyStore::cloudKey)) == a.entries() &&
               decoded(cloudB.data(VocabularyStore::cloudKey)) == a.entries() &&
               cloudA.waitForIdle(QDeadlineTimer(0)) && cloudB.waitForIdle(QDeadlineTimer(0));
    };
    for (VocabularyStore* store : {&a, &b})
        QObject::connect(store, &VocabularyStore::entriesChanged, [&steps] { ++steps; });
    for (FileCloudStore* cloud : {&cloudA, &cloudB})
        QObject::connect(cloud, &CloudStore::didChangeExternally, [&steps] { ++steps; });
    // Each round, in one turn of the event loop: a word on each computer, and each deletes one of the
    // other's, before either has seen what the other did; then they agree.
    for (int round = 1; round <= 50; ++round) {
        // In round 2, for example, a adds a2 and deletes b1 while b adds b2 and deletes a1. The
        // uploads that follow differ in both directions, and neither may bring back the word the
        // other has deleted.
        a.add({QUuid::createUuid(), QString("a%1").arg(round), {}});
        b.add({QUuid::createUuid(), QString("b%1").arg(round), {}});
        added << QString("a%1").arg(round) << QString("b%1").arg(round);
        deleteOldest(a, "b");
        deleteOldest(b, "a");
        ASSERT_TRUE(runWhileProgressing(
            agree, [&] { return steps; }, 30'000))
            << "round " << round << ", back after deletion: " << (spellings(a.entries()) & deleted).size()
            << " on a, " << (spellings(b.entries()) & deleted).size()
            << " on b; lost: " << ((added - deleted) - spellings(a.entries())).size() << " on a, "
            << ((added - deleted) - spellings(b.entries())).size() << " on b, of " << added.size()
            << " added and " << deleted.size() << " deleted";
    }
    // In the first round neither store has seen a word of the other, so nothing is deleted. The
    // other 49 rounds delete two words each, which makes 98 of the 100 added and leaves a50 and
    // b50.
    EXPECT_EQ(deleted.size(), 98) << "from the second round on, each deletes one of the other's";
    // A new instance has only the folder to go by, so this checks what a third computer would find
    // there.
    FileCloudStore reopened(folder.file("sync"));
    const auto inFolder = decoded(reopened.data(VocabularyStore::cloudKey));
    ASSERT_TRUE(inFolder);
    EXPECT_EQ(spellings(*inFolder), added - deleted);
}

// Another writer's file that lands while a background write is on its way, before the write began or
// just before its exchange, is never taken off the disk: it stays in place, is reported, and only the
// write that merged it replaces it.
TEST(FileCloudStore, AnotherWritersFileStaysUntilAMergedWriteReplacesIt) {
    struct Case {
        const char* name;
        bool beforeTheExchange;
    };
    const QByteArray theirs = R"({"type":"data","value":")" + QByteArray("theirs").toBase64() + R"("})";
    for (const Case& c : {Case{"before the write began", false}, Case{"just before the exchange", true}}) {
        test::TempFolder folder;
        FileCloudStore store(folder.path());
        ASSERT_TRUE(store.setValueInBackground("lark.history", QByteArray("mine")));
        settle(store);
        Reports reports(store);
        const QString file = folder.file("lark.history.json");
        const auto arrive = [&] { ASSERT_TRUE(AtomicFile::write(file, theirs)) << c.name; };
        // Makes the file arrive just once, at the first exchange. Otherwise the merged write at
        // the end would be overtaken as well. It is atomic so that the hook can be called from the
        // store's writer thread.
        std::atomic<bool> armed = c.beforeTheExchange;
        store.setBeforeSwap([&](const QString&) {
            if (armed.exchange(false)) arrive();
        });
        if (!c.beforeTheExchange) arrive();
        // True means only that the write was accepted. That another writer's file is in the way
        // turns up later, in the background.
        ASSERT_TRUE(store.setValueInBackground("lark.history", QByteArray("mine, not merged")));

        // Before the main thread hears of it, the file is theirs still.
        ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000))) << c.name;
        EXPECT_EQ(AtomicFile::read(file), theirs) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"lark.history.json"})
            << c.name << ": nothing beside it";
        ASSERT_TRUE(reports.waitForReport()) << c.name;
        EXPECT_EQ(reports.received.front().keys, QStringList{"lark.history"}) << c.name;
        // The other writer's value has replaced the one this store set last, so a caller that
        // merges now starts from what is really in the file.
        EXPECT_EQ(store.object("lark.history"), QVariant(QByteArray("theirs"))) << c.name;

        // Now the store knows the value in the file, so the same kind of write that gave way
        // before is allowed to replace it.
        ASSERT_TRUE(store.setValueInBackground("lark.history", QByteArray("theirs and mine")));
        settle(store);
        // The hook refers to armed and arrive, which are destroyed before the store because they
        // were declared after it.
        store.setBeforeSwap({});
        FileCloudStore reopened(folder.path());
        EXPECT_EQ(reopened.object("lark.history"), QVariant(QByteArray("theirs and mine"))) << c.name;
    }
}

TEST(FileCloudStore, TheFolderComesFromTheEnvironmentWhenSet) {
    qputenv("WORDLARK_SYNC_DIR", "/tmp/shared-sync");
    EXPECT_EQ(FileCloudStore::defaultFolder(), "/tmp/shared-sync");
    // The environment belongs to the whole process, so a variable left set would redirect the
    // default folder in later tests.
    qunsetenv("WORDLARK_SYNC_DIR");
    EXPECT_TRUE(FileCloudStore::defaultFolder().endsWith("/Wordlark/cloud"));
}

TEST(FileCloudStore, OnlyASyncFolderReachesOtherDevices) {
    qunsetenv("WORDLARK_SYNC_DIR");
    EXPECT_FALSE(FileCloudStore(FileCloudStore::defaultFolder()).reachesOtherDevices());
    // A slash at the end names the same folder, so the store must not take it for a different one
    // that is being synchronised.
    EXPECT_FALSE(FileCloudStore(FileCloudStore::defaultFolder() + "/").reachesOtherDevices());
    test::TempFolder shared;
    qputenv("WORDLARK_SYNC_DIR", shared.path().toUtf8());
    EXPECT_TRUE(FileCloudStore(FileCloudStore::defaultFolder()).reachesOtherDevices());
    qunsetenv("WORDLARK_SYNC_DIR");
}

// A background write leaves its key alone while the file still holds the value before it: a scan in
// between neither reverts the value nor reports it, and a later write or removal lands after it.
TEST(FileCloudStore, ABackgroundWriteIsNeitherRevertedNorOvertaken) {
    test::TempFolder folder;
    FileCloudStore store(folder.path());
    ASSERT_TRUE(store.setValue("lark.history", QByteArray("old")));
    Reports reports(store);

    // Half a mebibyte, to give the write a good chance of still being on its way when the scan
    // below looks at the folder.
    const QByteArray large(512 * 1024, 'x');
    ASSERT_TRUE(store.setValueInBackground("lark.history", large));
    // The other form of the same hazard: until this write lands the key has no file, and a scan
    // must not take that for a removal by another writer.
    ASSERT_TRUE(store.setValueInBackground("lark.first", QByteArray("new key")));
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(store.object("lark.history"), QVariant(large));
    EXPECT_EQ(store.object("lark.first"), QVariant(QByteArray("new key")));

    // Both calls come while the background writes may still be running. If one of those landed
    // afterwards, the large value would be back in the file, and so would the removed key.
    ASSERT_TRUE(store.setValue("lark.history", QByteArray("last")));
    store.remove("lark.first");
    settle(store);
    EXPECT_FALSE(QFile::exists(folder.file("lark.first.json")));
    reports.drain();
    EXPECT_TRUE(reports.received.empty()) << "its own writes are never reported";
    // Memory alone could hide a late write, so the outcome is read from the files by a new
    // instance.
    FileCloudStore reopened(folder.path());
    EXPECT_EQ(reopened.object("lark.history"), QVariant(QByteArray("last")));
    EXPECT_FALSE(reopened.object("lark.first").isValid());

    EXPECT_FALSE(store.setValueInBackground("lark.history", QByteArray(CloudStore::maxValueBytes + 1, 'x')))
        << "a value over the limit is refused at once";
}

} // namespace
} // namespace lark
