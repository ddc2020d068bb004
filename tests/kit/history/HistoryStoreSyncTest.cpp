/*
 * Runs several HistoryStores against one fake cloud and checks what each ends up holding and how
 * often the history is uploaded. A store pulls, merges and, where needed, pushes while it is being
 * constructed, so a test first puts local files and the cloud value in place, then starts the
 * store. After that add() and remove() push at once, and settle() or deliver() brings the change
 * to the other stores. The clock stands still until a test advances it, which makes the dates of
 * tombstones exact.
 */
#include "kit/history/HistoryStore.h"

#include "kit/history/KeptAudio.h"
#include "kit/storage/AtomicFile.h"
#include "kit/storage/StoreThread.h"

#include "tests/support/FakeCloudStore.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace lark {
namespace {

const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

HistoryEntry dictation(const QString& text, const QDateTime& date) {
    HistoryEntry entry{QUuid::createUuid(), text, date};
    entry.device = HistoryEntry::currentDevice;
    return entry;
}

QList<QUuid> ids(const QList<HistoryEntry>& entries) {
    QList<QUuid> list;
    for (const HistoryEntry& entry : entries)
        list << entry.id;
    return list;
}

// Computers that share one fake cloud, each with its own folder.
class HistorySyncTest : public ::testing::Test {
protected:
    // The override is a static setting that outlives the fixture, so TearDown() has to clear it
    // for the tests that follow.
    void SetUp() override { KeptAudio::setDirectoryOverride(folder.file("recent-audio")); }
    void TearDown() override { KeptAudio::setDirectoryOverride(std::nullopt); }

    // The store is handed a plain pointer to kvs; declared second, it is destroyed first.
    struct Device {
        std::unique_ptr<test::FakeCloudStore> kvs;
        std::unique_ptr<HistoryStore> history;
    };
    // Makes a computer with its own folder and cloud connection; defaults and clock are shared, so
    // a retention set in a test holds for every device. The store is on the heap and the map does
    // not move its nodes, so the returned reference stays valid as more devices start.
    HistoryStore& start(const QString& name) {
        Device& device = devices[name];
        device.kvs = std::make_unique<test::FakeCloudStore>(cloud);
        device.history = std::make_unique<HistoryStore>(folder.file(name), defaults, device.kvs.get(), clock);
        return *device.history;
    }
    // Counts the uploads of all devices together. presetCloud() puts its value in directly and so
    // adds nothing here.
    int pushes() const { return cloud.writes.value(HistoryStore::cloudKey); }
    std::optional<HistorySyncPayload> cloudPayload() const {
        return HistorySyncPayload::decode(cloud.values.value(HistoryStore::cloudKey).toByteArray());
    }
    // Encodes with a limit of 1 << 30 bytes, far above the real cap, so nothing is cut off and a
    // test can place a value that is too large.
    void presetCloud(const QList<HistoryEntry>& entries, const HistoryTombstones& deleted = {}) {
        QList<QByteArray> encoded;
        for (const HistoryEntry& entry : entries)
            encoded << entry.encoded();
        cloud.values.insert(HistoryStore::cloudKey,
                            HistorySyncPayload::encodeWithinCap(encoded, tombstonesJson(deleted), 1 << 30));
    }
    // Has to run before start(name), as the store reads its files while it is constructed.
    void writeLocal(const QString& name, const QList<HistoryEntry>& entries) {
        QList<QByteArray> encoded;
        for (const HistoryEntry& entry : entries)
            encoded << entry.encoded();
        ASSERT_TRUE(AtomicFile::write(folder.file(name + "/history.json"), joinJsonArray(encoded)));
    }

    test::TempFolder folder;
    Defaults defaults{folder.file("defaults.json")};
    test::TestClock clock{now};
    test::FakeCloud cloud;
    // Declared last and so destroyed first, while the cloud, clock, defaults and folder that the
    // stores use still exist.
    std::map<QString, Device> devices;
};

TEST_F(HistorySyncTest, AFirstLaunchUploadsTheLocalHistory) {
    HistoryStore& store = start("a");
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(cloudPayload()->entries, store.entries());
    EXPECT_EQ(devices["a"].kvs->synchronizeCalls, 2) << "one at start, one after the upload";
}

TEST_F(HistorySyncTest, ADictationAndADeletionReachTheOtherComputers) {
    HistoryStore& a = start("a");
    HistoryStore& b = start("b");
    HistoryStore& c = start("c");
    cloud.settle();

    const HistoryEntry said = dictation("hello from a", now);
    a.add(said);
    EXPECT_LE(cloud.settle(), 3);
    EXPECT_EQ(b.entries(), QList{said});
    EXPECT_EQ(c.entries(), QList{said});

    // Sets the deletion a minute apart from the dictation, so the tombstone on a can be seen to
    // carry the time of the deletion on b.
    clock.advance(60);
    b.remove({said.id});
    // Taken after remove() has made its own push, so that any further write would be an echo.
    const int before = pushes();
    EXPECT_LE(cloud.settle(), 3);
    EXPECT_TRUE(a.entries().isEmpty());
    EXPECT_TRUE(c.entries().isEmpty());
    EXPECT_EQ(a.tombstones().value(said.id), clock.now());
    EXPECT_EQ(pushes(), before) << "computers that learned nothing new push nothing back";
}

TEST_F(HistorySyncTest, PushesStayBoundedWhenEveryoneDictatesAtOnce) {
    HistoryStore& a = start("a");
    HistoryStore& b = start("b");
    HistoryStore& c = start("c");
    cloud.settle();
    const int before = pushes();
    // None of the three has seen the others' entries when it pushes, so each upload replaces the
    // one before. These three pushes already use up the limit below, which leaves no room for an
    // answer to them.
    a.add(dictation("a", now));
    b.add(dictation("b", now.addSecs(1)));
    c.add(dictation("c", now.addSecs(2)));
    EXPECT_LE(cloud.settle(), 3);
    EXPECT_LE(pushes() - before, 3) << "no ping-pong";

    // The last upload wins; an entry older than everything in it waits for its computer's next change.
    for (HistoryStore* store : {&a, &b, &c}) {
        clock.advance(10);
        store->add(dictation("later", clock.now()));
        EXPECT_LE(cloud.settle(), 3);
    }
    EXPECT_EQ(a.entries().size(), 6);
    EXPECT_EQ(ids(b.entries()), ids(a.entries()));
    EXPECT_EQ(ids(c.entries()), ids(a.entries()));
    EXPECT_EQ(ids(cloudPayload()->entries), ids(a.entries()));
    // Six pushes come from the six dictations; the other three leave room for a store that puts
    // back entries the last upload lacked.
    EXPECT_LE(pushes() - before, 9);
}

TEST_F(HistorySyncTest, AChangeOfAnotherKeyRewritesNothing) {
    HistoryStore& a = start("a");
    a.add(dictation("kept", now));
    test::FakeCloudStore other(cloud);
    int changes = 0;
    QObject::connect(&a, &HistoryStore::entriesChanged, [&] { ++changes; });
    // Any save would create the file again, so its absence later shows that nothing was written.
    ASSERT_TRUE(QFile::remove(folder.file("a/history.json")));

    other.setValue("lark.model", "groq/whisper-large-v3");
    ASSERT_TRUE(devices["a"].kvs->deliver());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(QFile::exists(folder.file("a/history.json"))) << "the removed file stays removed";
    EXPECT_EQ(a.entries().size(), 1);
}

TEST_F(HistorySyncTest, OnlyLocalEntriesNewerThanTheCloudsOldestArePushedBack) {
    const HistoryEntry cloudOldest = dictation("cloud oldest", now.addDays(-5));
    const HistoryEntry olderLocal = dictation("older, maybe cut from the cloud copy", now.addDays(-6));
    const HistoryEntry newerLocal = dictation("newer, really missing", now.addDays(-1));

    // The cloud copy may have been cut at its cap, oldest entries first, so the absence of a local
    // entry older than all in it proves nothing. At six days against the cloud's five it joins the
    // local list but is not uploaded.
    presetCloud({cloudOldest});
    writeLocal("a", {olderLocal});
    HistoryStore& a = start("a");
    EXPECT_EQ(ids(a.entries()), (QList{cloudOldest.id, olderLocal.id}));
    EXPECT_EQ(pushes(), 0);

    // The local entry is one day old and the cloud's oldest five, so a cut cannot explain its
    // absence and the store uploads both.
    presetCloud({cloudOldest});
    writeLocal("b", {newerLocal});
    HistoryStore& b = start("b");
    EXPECT_EQ(ids(b.entries()), (QList{newerLocal.id, cloudOldest.id}));
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(ids(cloudPayload()->entries), ids(b.entries()));
}

TEST_F(HistorySyncTest, TombstonesLaterDateWinsAndNinetyDaysForget) {
    const QUuid id = QUuid::createUuid();
    struct Case {
        const char* name;
        qint64 localAge; // days; negative: no local tombstone
        qint64 cloudAge;
        // The age expected in the store, or nullopt if the tombstone is to be forgotten. The later
        // date is the smaller age: 20 days locally and 10 in the cloud leave 10.
        std::optional<qint64> keptAge;
    };
    const QList<Case> cases = {
        {"only in the cloud", -1, 10, 10},
        {"the cloud's is later", 20, 10, 10},
        {"the local one is later", 10, 20, 10},
        {"exactly 90 days stays", -1, 90, 90},
        {"older than 90 days goes", -1, 91, std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempFolder caseFolder;
        test::FakeCloud caseCloud;
        test::FakeCloudStore kvs(caseCloud);
        if (c.localAge >= 0) {
            ASSERT_TRUE(AtomicFile::write(caseFolder.file("history-tombstones.json"),
                                          tombstonesJson({{id, now.addDays(-c.localAge)}})));
        }
        kvs.preset(HistoryStore::cloudKey, QByteArray(R"({"entries":[],"deleted":)") +
                                               tombstonesJson({{id, now.addDays(-c.cloudAge)}}) + "}");
        HistoryStore store(caseFolder.path(), defaults, &kvs, clock);
        if (c.keptAge) {
            EXPECT_EQ(store.tombstones().value(id), now.addDays(-*c.keptAge)) << c.name;
        } else {
            EXPECT_FALSE(store.tombstones().contains(id)) << c.name;
        }
    }
}

TEST_F(HistorySyncTest, TombstonesDatedInTheFutureCountAsMadeNowAndExpire) {
    const QUuid id = QUuid::createUuid();
    const HistoryTombstones future = {{id, now.addDays(1000)}};
    for (const bool fromCloud : {false, true}) {
        const char* name = fromCloud ? "from the cloud" : "from the file";
        test::TempFolder caseFolder;
        test::FakeCloud caseCloud;
        test::FakeCloudStore kvs(caseCloud);
        if (fromCloud)
            kvs.preset(HistoryStore::cloudKey,
                       QByteArray(R"({"entries":[],"deleted":)") + tombstonesJson(future) + "}");
        else
            ASSERT_TRUE(
                AtomicFile::write(caseFolder.file("history-tombstones.json"), tombstonesJson(future)));
        test::TestClock caseClock(now);
        HistoryStore store(caseFolder.path(), defaults, &kvs, caseClock);
        // A date 1000 days ahead would otherwise keep the tombstone for 1090 days; it is brought
        // back to the time it was first seen.
        EXPECT_EQ(store.tombstones().value(id), now) << name;

        // Later pulls of the same value do not move the date forward again.
        caseClock.advance(86'400);
        store.pull();
        EXPECT_EQ(store.tombstones().value(id), now) << name;

        // The tombstone is now a day older than its lifetime, and push() drops it.
        caseClock.advance(HistoryStore::tombstoneLifetime);
        store.push();
        EXPECT_FALSE(store.tombstones().contains(id)) << name;
    }
}

TEST_F(HistorySyncTest, AForgottenTombstoneLetsAnEntryReturn) {
    const HistoryEntry kept = dictation("still on a", now.addDays(-1));
    writeLocal("a", {kept});
    presetCloud({}, {{kept.id, now.addDays(-91)}});
    // Set before start(), which prunes; with 0 no entry expires, so the tombstone alone decides.
    defaults.setInteger(HistoryStore::retentionDaysKey, 0);
    HistoryStore& a = start("a");
    EXPECT_EQ(ids(a.entries()), QList{kept.id});
    EXPECT_EQ(ids(cloudPayload()->entries), QList{kept.id}) << "uploaded again";
    EXPECT_TRUE(cloudPayload()->deleted.isEmpty());
}

TEST_F(HistorySyncTest, CloudEntriesAreSortedInAndPrunedByRetention) {
    const HistoryEntry local = dictation("local", now.addDays(-2));
    const HistoryEntry newer = dictation("cloud newer", now.addDays(-1));
    const HistoryEntry middle = dictation("cloud middle", now.addDays(-3));
    const HistoryEntry ancient = dictation("cloud ancient", now.addDays(-60));
    writeLocal("a", {local});
    presetCloud({newer, middle, ancient});
    HistoryStore& a = start("a");
    // Local and cloud entries interleave by date, at 1, 2 and 3 days; the one of 60 days is beyond
    // the default retention of 30.
    EXPECT_EQ(ids(a.entries()), (QList{newer.id, local.id, middle.id}));
}

TEST_F(HistorySyncTest, AnOversizedCloudValueIsRewrittenWithinTheCap) {
    QList<HistoryEntry> many;
    // 200 texts of 3,000 letters make at least 600,000 bytes; the assertion below makes sure that
    // this exceeds the cap.
    for (int i = 0; i < 200; ++i)
        many << dictation(QString(3'000, 'w'), now.addSecs(-i));
    presetCloud(many);
    ASSERT_GT(cloud.values.value(HistoryStore::cloudKey).toByteArray().size(), HistorySyncPayload::cap);
    HistoryStore& a = start("a");
    EXPECT_EQ(a.entries().size(), 200) << "the local history keeps every entry";
    EXPECT_EQ(pushes(), 1);
    EXPECT_LE(cloud.values.value(HistoryStore::cloudKey).toByteArray().size(), HistorySyncPayload::cap);
}

TEST_F(HistorySyncTest, ACloudValueWithoutDeletedIsIgnored) {
    const HistoryEntry local = dictation("local", now);
    writeLocal("a", {local});
    // Decoding needs both keys. Without deleted the value counts as unreadable, so it is neither
    // merged nor replaced, although a start with no cloud value would upload.
    cloud.values.insert(HistoryStore::cloudKey, QByteArray(R"({"entries":[]})"));
    HistoryStore& a = start("a");
    EXPECT_EQ(a.entries(), QList{local});
    EXPECT_EQ(pushes(), 0) << "an unreadable cloud value is not overwritten by the pull";
}

TEST_F(HistorySyncTest, ARefusedUploadDoesNotStartAnEndlessRetry) {
    HistoryStore& a = start("a");
    a.add(dictation("a", now));
    const int before = pushes();
    devices["a"].kvs->preset("unrelated", 1); // makes the device have something waiting
    cloud.writes.clear();
    // Answering a quota refusal with another push would bring on the same refusal, without end.
    emit devices["a"].kvs->didChangeExternally(CloudStore::ChangeReason::quotaViolationChange,
                                               {HistoryStore::cloudKey});
    EXPECT_EQ(cloud.writes.value(HistoryStore::cloudKey), 0);
    // Shows that the store did upload earlier, so that the zero means something.
    EXPECT_GE(before, 1);
}

// A dictation's kept audio goes with it whichever way its deletion arrives: a deletion cut short before
// its audio went (the restart finds only the tombstone), or one made on another computer. The audio is
// removed on the store thread, behind the takes it keeps there, never on the main thread.
TEST_F(HistorySyncTest, KeptAudioFollowsTheDeletionsOnTheStoreThread) {
    enum class Deletion { cutBeforeItsAudio, onAnotherComputer };
    struct Case {
        const char* name;
        Deletion deletion;
    };
    defaults.setBoolean(KeptAudio::enabledKey, true);
    for (const Case& c :
         {Case{"a deletion cut before its audio went, then a restart", Deletion::cutBeforeItsAudio},
          Case{"a deletion made on another computer", Deletion::onAnotherComputer}}) {
        const HistoryEntry kept = dictation("kept", now.addSecs(-20));
        const HistoryEntry deleted = dictation("deleted", now.addSecs(-10));
        for (const HistoryEntry& entry : {kept, deleted})
            KeptAudio::keep(defaults, QByteArray("RIFF....WAVE"), entry.id);
        const HistoryTombstones tombstone{{deleted.id, now}};

        StoreThread store;
        // Holds the thread, as a slow disk would, so that whatever the main thread does shows first.
        std::promise<void> release;
        // Each waiting job has its own copy of the shared future. If an assertion leaves the test
        // early, the promise is destroyed before the StoreThread, which makes the future ready and
        // lets the thread go on.
        std::shared_future<void> released = release.get_future().share();
        const auto hold = [&] { store.run([released] { released.wait(); }); };
        const auto onStoreThread = [&store](std::function<bool()> write) { store.run([write] { write(); }); };
        test::FakeCloud caseCloud;
        test::FakeCloudStore kvs(caseCloud);
        std::unique_ptr<HistoryStore> history;
        if (c.deletion == Deletion::cutBeforeItsAudio) {
            // The files as such a deletion leaves them: the entry is gone from the history and its
            // tombstone is written, but its audio is still there.
            writeLocal("restarted", {kept});
            ASSERT_TRUE(AtomicFile::write(folder.file("restarted/history-tombstones.json"),
                                          tombstonesJson(tombstone)));
            history = std::make_unique<HistoryStore>(folder.file("restarted"), defaults, &kvs, clock, nullptr,
                                                     HistoryStore::Reading::later);
            // The writer is set before load(), so that work following from the read goes to the
            // thread, and hold() comes before it too, so that the read itself waits.
            history->setWriter(onStoreThread);
            hold();
            history->load([&](std::function<HistoryStore::Files()> read,
                              std::function<void(HistoryStore::Files)> done) {
                store.run<HistoryStore::Files>(history.get(), std::move(read), std::move(done));
            });
        } else {
            history = std::make_unique<HistoryStore>(folder.file("here"), defaults, &kvs, clock);
            history->setWriter(onStoreThread);
            history->add(deleted);
            history->add(kept);
            // Lets the writes of the two adds finish, so that hold() blocks only what the delivery
            // brings.
            ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000))) << c.name;
            test::FakeCloudStore other(caseCloud);
            other.setValue(HistoryStore::cloudKey,
                           HistorySyncPayload::encodeWithinCap({kept.encoded()}, tombstonesJson(tombstone)));
            hold();
            ASSERT_TRUE(kvs.deliver()) << c.name;
            EXPECT_EQ(ids(history->entries()), QList{kept.id}) << c.name;
        }
        EXPECT_TRUE(KeptAudio::url(deleted.id)) << c.name << ": removed on the main thread";
        release.set_value();
        ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000))) << c.name;
        // No event loop runs in the test, so what was posted back to this thread is handled here.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(ids(history->entries()), QList{kept.id}) << c.name;
        EXPECT_EQ(KeptAudio::url(deleted.id), std::nullopt)
            << c.name << ": the deleted dictation's audio stayed";
        EXPECT_TRUE(KeptAudio::url(kept.id)) << c.name << ": the other dictation's audio went too";
    }
}

} // namespace
} // namespace lark
