/*
 * Checks a HistoryStore from its files up: what it lists, what it writes to history.json and
 * history-tombstones.json, what it uploads and which rows it reports as changed. A test usually
 * puts files in place first, because the constructor reads and prunes them, then changes the store
 * and decodes the files to compare them with the list in memory. Without a writer set, a save is
 * done before the changing call returns, so the file can be read right away. Two tests take that
 * apart, one by running the read by hand and one by queueing the work on a StoreThread.
 */
#include "kit/history/HistoryStore.h"

#include "kit/history/HistorySyncPayload.h"
#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/StoreThread.h"

#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <functional>
#include <future>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

HistoryEntry dictation(const QString& text, const QDateTime& date) {
    return {QUuid::createUuid(), text, date};
}

class HistoryStoreTest : public ::testing::Test {
protected:
    // Kept audio goes into the temporary folder too. The setting is static, so TearDown() takes it
    // back before the next fixture.
    void SetUp() override { KeptAudio::setDirectoryOverride(folder.file("recent-audio")); }
    void TearDown() override { KeptAudio::setDirectoryOverride(std::nullopt); }

    QString path(const QString& name) const { return folder.file("app/" + name); }
    // Gives nullopt for a missing file as well as for one that does not decode, so comparing with
    // an empty list shows that an empty history was really written.
    std::optional<QList<HistoryEntry>> fileEntries() const {
        const auto bytes = AtomicFile::read(path("history.json"));
        return bytes ? decodeHistory(*bytes) : std::nullopt;
    }
    std::optional<HistoryTombstones> fileTombstones() const {
        const auto bytes = AtomicFile::read(path("history-tombstones.json"));
        return bytes ? tombstonesFromJson(*bytes) : std::nullopt;
    }
    qint64 modified(const QString& name) const {
        return QFileInfo(path(name)).lastModified().toMSecsSinceEpoch();
    }

    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{now};
};

TEST_F(HistoryStoreTest, RetentionPeriodAndCutoff) {
    struct Case {
        const char* name;
        std::optional<QVariant> stored;
        // What retentionDays() must answer. A value of the wrong type counts as missing and gives
        // 30, while zero and negative numbers come back as stored.
        qint64 days;
    };
    const QList<Case> cases = {
        {"missing", std::nullopt, 30},
        {"a text", QVariant("7"), 30},
        {"seven", QVariant(qint64(7)), 7},
        {"zero keeps everything", QVariant(qint64(0)), 0},
        {"negative keeps everything", QVariant(qint64(-3)), -3},
    };
    for (const Case& c : cases) {
        test::TempFolder caseFolder;
        Defaults caseDefaults(caseFolder.file("defaults.json"));
        // The setter follows the stored type, so that the text "7" really reaches the defaults as
        // a text.
        if (c.stored && c.stored->typeId() == QMetaType::QString)
            caseDefaults.setString("lark.history.retentionDays", c.stored->toString());
        if (c.stored && c.stored->typeId() == QMetaType::LongLong)
            caseDefaults.setInteger("lark.history.retentionDays", c.stored->toLongLong());

        // Below 1 nothing expires, which is tried on entries 100,000 days old, about 274 years.
        const qint64 effective = c.days < 1 ? 100'000 : c.days;
        // The cutoff itself still counts as inside: with seven days an entry of exactly 604,800
        // seconds stays and one of 604,801 goes.
        const HistoryEntry atCutoff = dictation("at the cutoff", now.addSecs(-effective * 86'400));
        const HistoryEntry older = dictation("a second older", now.addSecs(-effective * 86'400 - 1));
        ASSERT_TRUE(AtomicFile::write(caseFolder.file("history.json"),
                                      joinJsonArray({atCutoff.encoded(), older.encoded()})));
        HistoryStore store(caseFolder.path(), caseDefaults, nullptr, clock);
        EXPECT_EQ(store.retentionDays(), c.days) << c.name;
        const QList<HistoryEntry> expected = c.days < 1 ? QList{atCutoff, older} : QList{atCutoff};
        EXPECT_EQ(store.entries(), expected) << c.name;
    }
}

TEST_F(HistoryStoreTest, TheCutoffIsTheSameInstantWhateverTheClocksTimeZone) {
    const HistoryEntry atCutoff = dictation("at the cutoff", now.addDays(-30));
    const HistoryEntry older = dictation("a second older", now.addDays(-30).addSecs(-1));
    // Both are the same instant as now, written in another zone; a cutoff worked out from the wall
    // time, or compared by it, could move by hours and drop or keep the wrong entry.
    for (const QDateTime& clockTime : {now.toLocalTime(), now.toOffsetFromUtc(-5 * 3600)}) {
        test::TempFolder caseFolder;
        ASSERT_TRUE(AtomicFile::write(caseFolder.file("history.json"),
                                      joinJsonArray({atCutoff.encoded(), older.encoded()})));
        test::TestClock zonedClock(clockTime);
        HistoryStore store(caseFolder.path(), defaults, nullptr, zonedClock);
        EXPECT_EQ(store.entries(), QList{atCutoff}) << clockTime.toString(Qt::ISODate).toStdString();
        // The new entry's date carries the clock's zone. A size of 2 shows that it was listed and
        // that pruning again still spared the entry at the cutoff.
        store.add(dictation("new", clockTime));
        EXPECT_EQ(store.entries().size(), 2) << clockTime.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(HistoryStoreTest, StartUpPruningWritesTheFileOnlyWhenItRemovedSomething) {
    const HistoryEntry recent = dictation("recent", now.addDays(-1));
    ASSERT_TRUE(AtomicFile::write(path("history.json"), joinJsonArray({recent.encoded()})));
    const qint64 before = modified("history.json");
    { HistoryStore store(folder.file("app"), defaults, nullptr, clock); }
    // The store in the block above has opened and closed by now, with a day-old entry and nothing
    // to prune.
    EXPECT_EQ(modified("history.json"), before);
    EXPECT_FALSE(QFile::exists(path("history-tombstones.json")));

    // The entry is 41 days old at the next start, beyond the 30 kept.
    clock.advance(40 * 86'400);
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(fileEntries(), QList<HistoryEntry>());
}

TEST_F(HistoryStoreTest, AddPutsTheNewestFirstAndPrunesInTheSameStep) {
    ASSERT_TRUE(AtomicFile::write(path("history.json"),
                                  joinJsonArray({dictation("old", now.addDays(-29)).encoded()})));
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    ASSERT_EQ(store.entries().size(), 1);
    // 29 days become 31, so the old entry is due when add() runs, and the call both inserts and
    // prunes.
    clock.advance(2 * 86'400);
    const HistoryEntry added = dictation("new", clock.now());
    store.add(added);
    EXPECT_EQ(store.entries(), QList{added});
    EXPECT_EQ(store.latest(), added);
    EXPECT_EQ(fileEntries(), QList{added});
    EXPECT_EQ(test::unixMode(path("history.json")), 0600u);
}

TEST_F(HistoryStoreTest, AnEntryAddedAgainReplacesTheOneWithItsID) {
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    const HistoryEntry first = dictation("first", now.addSecs(-60));
    const HistoryEntry other = dictation("other", now.addSecs(-30));
    store.add(first);
    store.add(other);
    HistoryEntry again = first;
    again.text = "first, again";
    // The repeated entry goes to the front although its date is 30 seconds older than the other's.
    // The list is thus not strictly in date order, which pruning has to allow for.
    store.add(again);
    EXPECT_EQ(store.entries(), (QList{again, other}));
    EXPECT_EQ(fileEntries(), (QList{again, other}));
}

TEST_F(HistoryStoreTest, SettingTheRetentionWritesOnlyWhenItPrunes) {
    test::FakeCloud cloud;
    test::FakeCloudStore kvs(cloud);
    HistoryStore store(folder.file("app"), defaults, &kvs, clock);
    store.add(dictation("ten days", now.addDays(-10)));
    store.add(dictation("today", now));
    // Counted after the adds and their uploads. 20 days spares the entry of ten days, so the count
    // must stay; 5 days removes it with a single upload.
    const int pushes = cloud.writes.value(HistoryStore::cloudKey);

    store.setRetentionDays(20);
    EXPECT_EQ(defaults.integer("lark.history.retentionDays"), 20);
    EXPECT_EQ(cloud.writes.value(HistoryStore::cloudKey), pushes);

    store.setRetentionDays(5);
    EXPECT_EQ(store.entries().size(), 1);
    EXPECT_EQ(fileEntries()->size(), 1);
    EXPECT_EQ(cloud.writes.value(HistoryStore::cloudKey), pushes + 1);
}

TEST_F(HistoryStoreTest, RemoveAndClearLeaveTombstones) {
    defaults.setBoolean(KeptAudio::enabledKey, true);
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    // All three have the same date, so their order is that of the adds, newest first: c, b, a.
    const HistoryEntry a = dictation("a", now), b = dictation("b", now), c = dictation("c", now);
    for (const HistoryEntry& entry : {a, b, c}) {
        store.add(entry);
        KeptAudio::keep(defaults, QByteArray("RIFF"), entry.id);
    }
    // An id the store does not list gets a tombstone all the same, so remove() must not skip
    // unknown ids.
    const QUuid neverSeen = QUuid::createUuid();
    clock.advance(60);
    store.remove({b.id, neverSeen});
    EXPECT_EQ(store.entries(), (QList{c, a}));
    EXPECT_EQ(store.tombstones(), (HistoryTombstones{{b.id, clock.now()}, {neverSeen, clock.now()}}));
    EXPECT_EQ(fileTombstones(), store.tombstones());
    EXPECT_FALSE(KeptAudio::url(b.id));
    EXPECT_TRUE(KeptAudio::url(a.id));

    clock.advance(60);
    store.clear();
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(store.tombstones().value(a.id), clock.now());
    EXPECT_EQ(store.tombstones().size(), 4);
    // clear() takes the whole audio folder, where remove() took only the audio of the deleted
    // entry.
    EXPECT_FALSE(QFileInfo::exists(KeptAudio::directory()));

    const HistoryTombstones before = store.tombstones();
    store.clear();
    EXPECT_EQ(store.tombstones(), before) << "clearing an empty history adds no tombstone";
    EXPECT_EQ(fileEntries(), QList<HistoryEntry>());
}

TEST_F(HistoryStoreTest, TheTombstonesAreRewrittenOnlyWhenTheyChanged) {
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    store.add(dictation("first", now));
    EXPECT_EQ(fileTombstones(), HistoryTombstones()) << "the first save writes the file";
    // Sets the file's time a day back, so that a rewrite shows whatever the resolution of file
    // times. ReadWrite opens the file without truncating it.
    const auto dateBack = [&] {
        QFile file(path("history-tombstones.json"));
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(now.addDays(-1), QFileDevice::FileModificationTime);
    };
    ASSERT_TRUE(dateBack());
    store.add(dictation("second", now));
    EXPECT_EQ(modified("history-tombstones.json"), now.addDays(-1).toMSecsSinceEpoch()) << "an add";

    const QUuid deleted = store.entries().first().id;
    store.remove({deleted});
    EXPECT_EQ(fileTombstones(), (HistoryTombstones{{deleted, now}}));
    ASSERT_TRUE(dateBack());
    store.add(dictation("third", now));
    EXPECT_EQ(modified("history-tombstones.json"), now.addDays(-1).toMSecsSinceEpoch()) << "an add";
    EXPECT_EQ(fileEntries()->size(), 2);
}

// Entries beyond the part of the history that fits the cloud's cap change the file, not the upload.
TEST_F(HistoryStoreTest, TheUploadIsWrittenOnlyWhenItChanged) {
    // The upload takes the newest entries that fit its cap, and the six recent ones of 100,000
    // letters leave no room for the two of ten days ago. Pruning those two changes the file alone.
    const QString longText(100'000, 'a');
    QList<QByteArray> encoded;
    for (int i = 0; i < 6; ++i)
        encoded << dictation(longText, now.addSecs(-60 * i)).encoded();
    for (int i = 0; i < 2; ++i)
        encoded << dictation(longText, now.addDays(-10)).encoded();
    ASSERT_TRUE(AtomicFile::write(path("history.json"), joinJsonArray(encoded)));
    test::FakeCloud cloud;
    test::FakeCloudStore kvs(cloud);
    HistoryStore store(folder.file("app"), defaults, &kvs, clock);
    ASSERT_EQ(cloud.writes.value(HistoryStore::cloudKey), 1);
    const int synchronized = kvs.synchronizeCalls;

    store.setRetentionDays(5);
    EXPECT_EQ(fileEntries()->size(), 6);
    EXPECT_EQ(cloud.writes.value(HistoryStore::cloudKey), 1);
    EXPECT_EQ(kvs.synchronizeCalls, synchronized);

    // A new entry goes first, so the part that fits the cap changes and must be uploaded.
    store.add(dictation("new", now));
    EXPECT_EQ(cloud.writes.value(HistoryStore::cloudKey), 2);
    const auto payload = HistorySyncPayload::decode(cloud.values.value(HistoryStore::cloudKey).toByteArray());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->entries.first().text, "new");
}

// A history longer than the cloud's copy keeps JSON only for its newest entries: whatever changes, the
// file holds every entry as it is, and the copy the newest ones.
TEST_F(HistoryStoreTest, BeyondTheCloudsCopyEveryChangeStillWritesEachEntryAsItIs) {
    struct Case {
        const char* name;
        std::function<void(HistoryStore& store, const QList<HistoryEntry>& listed)> change;
    };
    // The table of changes is made before the loop's cloud store exists, so the lambdas reach it
    // through this pointer, which each round sets anew.
    test::FakeCloudStore* cloudStore = nullptr;
    const Case cases[] = {
        {"a new dictation", [&](HistoryStore& store, auto&) { store.add(dictation("new", now)); }},
        {"a deletion among the newest",
         [](HistoryStore& store, auto& listed) { store.remove({listed[1].id}); }},
        {"a deletion among the older",
         [](HistoryStore& store, auto& listed) { store.remove({listed[5].id}); }},
        {"an older entry said again",
         [](HistoryStore& store, auto& listed) {
             // Replacing moves the entry from among the older rows to the front, where the upload
             // needs its new JSON.
             HistoryEntry again = listed[6];
             again.text = "said again";
             store.add(again);
         }},
        {"an entry from another computer among the older, then a new dictation",
         [&](HistoryStore& store, auto& listed) {
             // One second older than row 5, so it is sorted in right behind it, among the older
             // entries. The add that follows then shifts every row.
             const HistoryEntry theirs = dictation("from elsewhere", listed[5].date.addSecs(-1));
             cloudStore->preset(HistoryStore::cloudKey,
                                HistorySyncPayload::encodeWithinCap({theirs.encoded()}, "[]", 1 << 30));
             store.pull();
             ASSERT_TRUE(store.contains(theirs.id));
             store.add(dictation("new", now));
         }},
    };
    const QString longText(150'000, 'a');
    for (const Case& c : cases) {
        const test::TempFolder library;
        QList<QByteArray> encoded;
        for (int i = 0; i < 8; ++i)
            encoded << dictation(QString::number(i) + longText, now.addSecs(-60 * (i + 1))).encoded();
        ASSERT_TRUE(AtomicFile::write(library.file("history.json"), joinJsonArray(encoded)));
        test::FakeCloud cloud;
        test::FakeCloudStore kvs(cloud);
        cloudStore = &kvs;
        HistoryStore store(library.path(), defaults, &kvs, clock);

        // Hands over a copy, as the store's own list changes while the change runs.
        c.change(store, QList<HistoryEntry>(store.entries()));

        const std::optional<QByteArray> written = AtomicFile::read(library.file("history.json"));
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(decodeHistory(*written), store.entries()) << c.name;
        QList<QByteArray> each;
        for (const HistoryEntry& entry : store.entries())
            each << entry.encoded();
        EXPECT_EQ(*written, joinJsonArray(each)) << c.name << ": the file is not as encoding writes it";
        const auto payload =
            HistorySyncPayload::decode(cloud.values.value(HistoryStore::cloudKey).toByteArray());
        ASSERT_TRUE(payload) << c.name;
        // If the whole history fitted the cloud's copy, the case would not reach the entries whose
        // JSON is not kept.
        ASSERT_LT(payload->entries.size(), store.entries().size()) << c.name;
        EXPECT_EQ(payload->entries, store.entries().first(payload->entries.size())) << c.name;
    }
}

TEST_F(HistoryStoreTest, UnreadableFilesAreMovedAsideNotOverwritten) {
    // One entry without an id makes the whole history unreadable, as does text that is not JSON;
    // the tombstones fail as a list of bare ids without dates.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"history.json", "[{\"text\": \"no id\"}]"},
        {"history.json", "not json"},
        {"history-tombstones.json", "[\"0F8FAD5B-D9CB-469F-A165-70867728950E\"]"},
    };
    for (const auto& [name, content] : cases) {
        test::TempFolder caseFolder;
        ASSERT_TRUE(AtomicFile::write(caseFolder.file(name), content));
        HistoryStore store(caseFolder.path(), defaults, nullptr, clock);
        EXPECT_TRUE(store.entries().isEmpty()) << name;
        // The first save after the start must not replace the unreadable content, which has to
        // turn up under its aside name, byte for byte.
        store.add(dictation("new", now));
        const QStringList aside = QDir(caseFolder.path()).entryList({QString(name) + ".unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << name;
        QFile kept(caseFolder.file(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), content) << name;
    }
}

TEST_F(HistoryStoreTest, AddAnswersWhetherTheEntryReachedTheDisk) {
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    const HistoryEntry stored = dictation("stored", now);
    EXPECT_TRUE(store.add(stored));
    EXPECT_EQ(fileEntries(), QList{stored});

    // A plain file takes the place of the parent folder, so the store's folder cannot be made and
    // the save fails.
    ASSERT_TRUE(AtomicFile::write(folder.file("blocker"), "a file where the folder should be"));
    HistoryStore blocked(folder.file("blocker/app"), defaults, nullptr, clock);
    const HistoryEntry lost = dictation("only in memory", now);
    EXPECT_FALSE(blocked.add(lost));
    EXPECT_EQ(blocked.entries(), QList{lost}) << "the entry stays in memory";
}

TEST_F(HistoryStoreTest, AnUnreadableFileThatCannotBeMovedAsideIsNotWrittenOver) {
    // A folder path so long that "history.json" fits within the path limit but its aside name does
    // not: moving the file aside fails, as in a read-only folder (which root could write anyway).
    QString deep = folder.path();
    // Adds names of up to 200 characters, below the usual limit of 255 for one name, until the
    // path has exactly 4067: at 4000 the last step adds a slash and 66 letters. With
    // "/history.json" that makes 4080, within Linux's 4096 including the closing zero;
    // ".unreadable-" brings it to 4092, and the rest of the aside name goes over.
    while (deep.size() < 4067)
        deep += "/" + QString(std::min<qsizetype>(200, 4067 - deep.size() - 1), 'd');
    ASSERT_TRUE(AtomicFile::ensureFolder(deep));
    const QString file = deep + "/history.json";
    ASSERT_TRUE(AtomicFile::write(file, "not json"));

    HistoryStore store(deep, defaults, nullptr, clock);
    EXPECT_TRUE(store.entries().isEmpty());
    // With the file still in place, saving is refused, so the only copy of the unreadable content
    // stays.
    EXPECT_FALSE(store.add(dictation("new", now)));
    EXPECT_EQ(AtomicFile::read(file), QByteArray("not json"));
}

TEST_F(HistoryStoreTest, StartRemovesTheTemporariesOfInterruptedWrites) {
    // A temporary has the name of its file, a dot and six characters. Those of the store's two
    // files go; that of notes.txt is not the store's and stays.
    const QStringList leftovers = {"history.json.AbCdEf", "history-tombstones.json.XyZabc"};
    for (const QString& name : leftovers + QStringList{"notes.txt.AbCdEf"})
        ASSERT_TRUE(AtomicFile::write(path(name), "partial"));
    HistoryStore store(folder.file("app"), defaults, nullptr, clock);
    EXPECT_EQ(QDir(folder.file("app")).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

// Read later, the files' entries arrive through the reader; what happened to the store meanwhile
// happens to them, and neither the file nor the cloud sees anything before they are in.
TEST_F(HistoryStoreTest, ChangesBeforeALaterReadAreCarriedOutOnTheEntriesRead) {
    const HistoryEntry kept = dictation("kept", now.addSecs(-120));
    const HistoryEntry deleted = dictation("deleted", now.addSecs(-60));
    const HistoryEntry expired = dictation("expired", now.addDays(-40));
    ASSERT_TRUE(AtomicFile::write(path("history.json"),
                                  joinJsonArray({deleted.encoded(), kept.encoded(), expired.encoded()})));
    ASSERT_TRUE(AtomicFile::write(path("history.json.AbCdEf"), "partial"));
    test::FakeCloud cloud;
    test::FakeCloudStore kvs(cloud);
    HistoryStore store(folder.file("app"), defaults, &kvs, clock, nullptr, HistoryStore::Reading::later);
    int loaded = 0;
    QObject::connect(&store, &HistoryStore::loaded, [&] { ++loaded; });
    std::function<HistoryStore::Files()> read;
    std::function<void(HistoryStore::Files)> done;
    // The test acts as the reader: it holds both functions and calls them itself below, which
    // leaves a gap between load() and the read for changes to fall into.
    store.load([&](auto readFiles, auto take) {
        read = std::move(readFiles);
        done = std::move(take);
    });
    ASSERT_TRUE(read && done);

    const HistoryEntry added = dictation("added", now);
    // True although nothing is on the disk yet; the entry waits for the read.
    EXPECT_TRUE(store.add(added));
    store.remove({deleted.id});
    EXPECT_FALSE(store.isLoaded());
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_EQ(fileEntries()->size(), 3) << "nothing is written before the file is read";
    EXPECT_FALSE(cloud.values.contains(HistoryStore::cloudKey));

    HistoryStore::Files files = read();
    EXPECT_FALSE(QFile::exists(path("history.json.AbCdEf")));
    EXPECT_EQ(files.encoded.size(), files.entries.size()) << "each entry's JSON comes with the read";
    // Hands the files over and carries out what waited: deleted goes by its removal, expired by
    // its age of 40 days, and added comes first. File and cloud then hold the merged list.
    done(std::move(files));
    EXPECT_TRUE(store.isLoaded());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(store.entries(), (QList{added, kept}));
    EXPECT_EQ(fileEntries(), (QList{added, kept}));
    EXPECT_TRUE(fileTombstones()->contains(deleted.id));
    const auto payload = HistorySyncPayload::decode(cloud.values.value(HistoryStore::cloudKey).toByteArray());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->entries, (QList{added, kept}));
    EXPECT_TRUE(payload->deleted.contains(deleted.id));
}

// The store thread keeps a take's audio and writes the history in the road's order; a deletion's
// audio removal joins that order, so a keep still queued when the user deletes cannot bring it back.
TEST_F(HistoryStoreTest, KeptAudioDeletedWhileItsKeepIsQueuedStaysDeleted) {
    struct Case {
        const char* name;
        std::function<void(HistoryStore&, const QUuid&)> remove;
    };
    const Case cases[] = {
        {"remove", [](HistoryStore& history, const QUuid& id) { history.remove({id}); }},
        {"clear all", [](HistoryStore& history, const QUuid&) { history.clear(); }},
    };
    defaults.setBoolean(KeptAudio::enabledKey, true);
    for (const Case& c : cases) {
        StoreThread store;
        HistoryStore history(folder.file("app"), defaults, nullptr, clock);
        history.setWriter([&store](std::function<bool()> write) { store.run([write] { write(); }); });
        // Holds the thread, as a slow disk would, while the keep and the deletion are asked for.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        store.run([released] { released.wait(); });
        const HistoryEntry entry = dictation("kept", now);
        const Defaults& settings = defaults;
        // Queued ahead of the add and the deletion. Were the audio removed directly on the main
        // thread, there would be no file yet to remove, and this job would then create one that
        // nothing takes away.
        store.run([&settings, id = entry.id] { KeptAudio::keep(settings, QByteArray("RIFF....WAVE"), id); });
        history.add(entry);
        c.remove(history, entry.id);
        release.set_value();
        ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000))) << c.name;
        EXPECT_EQ(KeptAudio::url(entry.id), std::nullopt) << c.name << ": the audio came back";
    }
}

// The list as a view that follows rowsChanged() sees it: every change, applied to what it saw before,
// gives what the store holds, without the store reading the list again, and the id index answers for
// every entry that came and went.
TEST_F(HistoryStoreTest, EveryChangeTellsItsRowsAndTheIdIndexFollows) {
    struct Rows {
        qsizetype removed;
        qsizetype inserted;
    };
    struct Case {
        const char* name;
        std::function<void(HistoryStore& store, HistoryStore& peer, const QList<HistoryEntry>& listed)>
            change;
        // The rows told in all, summed over the signals of a case. A replaced entry counts as one
        // removed and one inserted; an entry of 40 days under a retention of 30 comes and goes
        // within add() and is not told at all, hence {0, 0}.
        Rows rows;
    };
    const auto older = [](const QList<HistoryEntry>& listed) { return listed.last().date.addSecs(-60); };
    const Case cases[] = {
        {"a new dictation",
         [&](HistoryStore& store, auto&, auto&) { store.add(dictation("new", clock.now())); },
         {0, 1}},
        {"an entry replaced under its id",
         [](HistoryStore& store, auto&, const QList<HistoryEntry>& listed) {
             HistoryEntry again = listed[2];
             again.text = "said again";
             store.add(again);
         },
         {1, 1}},
        {"a new dictation while the oldest expire",
         [&](HistoryStore& store, auto&, auto&) {
             // The entries of 22 and 23 days become 30 and 31 days and an hour old, so both
             // expire; the one of 2 days stays.
             clock.advance(8 * 86'400 + 3600);
             store.add(dictation("a week on", clock.now()));
         },
         {2, 1}},
        {"an entry replaced while the oldest expire",
         [&](HistoryStore& store, auto&, const QList<HistoryEntry>& listed) {
             clock.advance(8 * 86'400 + 3600);
             // The same entry again, unchanged, still moves from row 1 to the front: one removed
             // there, two expired, one inserted.
             const HistoryEntry again = listed[1];
             store.add(again);
         },
         {3, 1}},
        {"a take older than the retention, added",
         [&](HistoryStore& store, auto&, auto&) { store.add(dictation("ancient", now.addDays(-40))); },
         {0, 0}},
        {"an old take retried, then the retention passes it",
         [&](HistoryStore& store, auto&, const QList<HistoryEntry>& listed) {
             // Dated a minute before the oldest, yet listed first. Eight days later it is due
             // along with the last two, so the rows to remove are not all at the end: three go,
             // and the retried and the new entry count as inserted.
             store.add(dictation("retried", older(listed)));
             clock.advance(8 * 86'400 + 3600);
             store.add(dictation("a week on", clock.now()));
         },
         {3, 2}},
        {"entries removed",
         [](HistoryStore& store, auto&, auto& listed) {
             store.remove({listed[1].id, listed[3].id});
         },
         {2, 0}},
        {"the list cleared", [](HistoryStore& store, auto&, auto&) { store.clear(); }, {5, 0}},
        {"the retention shortened",
         [](HistoryStore& store, auto&, auto&) { store.setRetentionDays(1); },
         {3, 0}},
        {"entries pulled from another computer",
         [&](HistoryStore&, HistoryStore& peer, const QList<HistoryEntry>& listed) {
             // Sorted in between rows 1 and 2, while the next entry goes in front of row 0, so the
             // store gains rows in two separate places.
             peer.add(dictation("between", listed[1].date.addSecs(-1)));
             peer.add(dictation("newest elsewhere", clock.now().addSecs(1)));
         },
         {0, 2}},
        {"a deletion pulled from another computer",
         [&](HistoryStore&, HistoryStore& peer, const QList<HistoryEntry>& listed) {
             peer.remove({listed[2].id});
         },
         {1, 0}},
    };
    for (const Case& c : cases) {
        const test::TempFolder library;
        test::FakeCloud cloud;
        test::FakeCloudStore here(cloud), elsewhere(cloud);
        // Earlier cases move the clock and shorten the retention, both shared through the fixture,
        // so each round sets them back.
        clock.set(now);
        defaults.setInteger(HistoryStore::retentionDaysKey, HistoryStore::defaultRetentionDays);
        // Five entries a day apart, the two oldest three weeks and more back.
        QList<QByteArray> encoded;
        // Shortening the retention to one day removes the last three of these: the entry of
        // exactly one day is at the cutoff and stays.
        for (const int days : {0, 1, 2, 22, 23})
            encoded << dictation(QStringLiteral("%1 days ago").arg(days), now.addDays(-days)).encoded();
        ASSERT_TRUE(AtomicFile::write(library.file("here/history.json"), joinJsonArray(encoded)));
        HistoryStore store(library.file("here"), defaults, &here, clock);
        // Starts without files and takes the five entries from the cloud, where the store above
        // has uploaded them; a deletion made on it thus concerns an entry it lists.
        HistoryStore peer(library.file("peer"), defaults, &elsewhere, clock);
        cloud.settle();
        ASSERT_EQ(store.entries().size(), 5) << c.name;

        QList<HistoryEntry> seen = store.entries();
        QSet<QUuid> everListed;
        Rows told{0, 0};
        QObject::connect(&store, &HistoryStore::rowsChanged, [&](const HistoryStore::Change& change) {
            EXPECT_FALSE(change.reset) << c.name;
            EXPECT_TRUE(std::is_sorted(change.removed.begin(), change.removed.end())) << c.name;
            // Removed rows are positions in the old list, so they go from the last to the first:
            // with {1, 3}, taking row 1 first would leave row 3's entry at 2.
            for (qsizetype i = change.removed.size() - 1; i >= 0; --i)
                seen.removeAt(change.removed[i]);
            // Inserted rows are positions in the new list. The store already holds that list when
            // it signals, so at(row) finds the entry.
            for (const qsizetype row : change.inserted)
                seen.insert(row, store.entries().at(row));
            told.removed += change.removed.size();
            told.inserted += change.inserted.size();
        });
        // Gathers ids before and after the change, so contains() is checked for entries that went
        // as well as for those that came.
        for (const HistoryEntry& entry : store.entries())
            everListed << entry.id;
        c.change(store, peer, QList<HistoryEntry>(store.entries()));
        cloud.settle();

        EXPECT_EQ(seen, store.entries()) << c.name;
        EXPECT_EQ(told.removed, c.rows.removed) << c.name;
        EXPECT_EQ(told.inserted, c.rows.inserted) << c.name;
        for (const HistoryEntry& entry : store.entries())
            everListed << entry.id;
        for (const QUuid& id : everListed)
            EXPECT_EQ(store.contains(id),
                      std::any_of(store.entries().cbegin(), store.entries().cend(),
                                  [&](const HistoryEntry& entry) { return entry.id == id; }))
                << c.name;
        const auto written = AtomicFile::read(library.file("here/history.json"));
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(decodeHistory(*written), store.entries()) << c.name;
    }
}

} // namespace
} // namespace lark
