// A sync folder that refuses writes (a read-only mount, a full disk, a disk that fills halfway through a
// write): nothing made meanwhile is lost, and it reaches the other computer once the folder takes writes.
#include "kit/dictionary/VocabularyStore.h"
#include "kit/history/HistoryStore.h"
#include "kit/history/KeptAudio.h"
#include "platform/linux/cloudstore/FileCloudStore.h"

#include "tests/support/EventLoop.h"
#include "tests/support/FakeTimers.h"
#include "tests/support/LogLines.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <sys/mount.h>

namespace lark {
namespace {

enum class Refusing { readOnly, fullDisk, fullMidWrite };

// A small tmpfs at `folder` that refuses writes on request: remounted read-only, or filled by a hidden
// file to the last byte or to all but two pages (a write larger than that fails halfway). Needs the right
// to mount (the tests run as root).
class RefusingFolder {
public:
    RefusingFolder(const QString& folder, Refusing how)
        : folder_(folder)
        , how_(how) {
        QDir().mkpath(folder);
        mounted_ = ::mount("tmpfs", path(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
    }
    ~RefusingFolder() {
        if (mounted_) ::umount2(path(), MNT_DETACH);
    }
    bool available() const { return mounted_; }

    void refuse() {
        if (how_ == Refusing::readOnly) {
            ASSERT_EQ(
                ::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0);
            return;
        }
        QFile filler(fillerPath());
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        for (const qsizetype chunk : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)}) {
            const QByteArray bytes(chunk, 'f');
            while (filler.write(bytes) == chunk && filler.flush()) {
            }
            filler.unsetError();
        }
        filler.close();
        if (how_ == Refusing::fullMidWrite) {
            ASSERT_TRUE(QFile::resize(fillerPath(), QFileInfo(fillerPath()).size() - 2 * 4096));
        }
    }
    void allow() {
        if (how_ == Refusing::readOnly) {
            ASSERT_EQ(::mount(nullptr, path(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr), 0);
            return;
        }
        ASSERT_TRUE(QFile::remove(fillerPath()));
    }

private:
    const char* path() {
        encoded_ = QFile::encodeName(folder_);
        return encoded_.constData();
    }
    QString fillerPath() const { return folder_ + "/.filler"; }

    QString folder_;
    Refusing how_;
    QByteArray encoded_;
    bool mounted_ = false;
};

// Runs the event loop until `done` holds; a word lost for good never arrives.
bool runUntil(const std::function<bool()>& done) {
    return test::runEventLoopUntil(done, std::chrono::seconds(30));
}

// One computer on the shared folder: its sync store, dictionary and history, in a folder of its own.
struct Computer {
    Computer(const QString& home, const QString& sync)
        : defaults(home + "/defaults.json")
        , cloud(sync) {
        cloud.setRetryTimers(timers);
        QObject::connect(&cloud, &CloudStore::writesRefused,
                         [this](CloudStore::Refusal reason) { refusals << reason; });
        vocabulary = std::make_unique<VocabularyStore>(home, &cloud);
        history = std::make_unique<HistoryStore>(home, defaults, &cloud);
    }
    bool hasWord(const QString& word) const {
        return std::any_of(vocabulary->entries().cbegin(), vocabulary->entries().cend(),
                           [&](const VocabularyEntry& entry) { return entry.correct == word; });
    }
    bool hasEntry(const QUuid& id) const { return history->contains(id); }

    test::FakeTimers timers;
    Defaults defaults;
    FileCloudStore cloud;
    QList<CloudStore::Refusal> refusals;
    std::unique_ptr<VocabularyStore> vocabulary;
    std::unique_ptr<HistoryStore> history;
};

HistoryEntry dictation(const QString& text) {
    return {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc()};
}

TEST(RefusingSyncFolder, AWordAndADictationMadeMeanwhileAreKeptAndReachTheOtherComputer) {
    struct Case {
        const char* name;
        Refusing how;
        CloudStore::Refusal reason;
    };
    const Case cases[] = {
        {"read-only", Refusing::readOnly, CloudStore::Refusal::readOnly},
        {"full disk", Refusing::fullDisk, CloudStore::Refusal::full},
        {"disk full halfway through a write", Refusing::fullMidWrite, CloudStore::Refusal::full},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const QString sync = folder.file("sync");
        RefusingFolder refusing(sync, c.how);
        if (!refusing.available()) GTEST_SKIP() << "no right to mount a tmpfs";
        KeptAudio::setDirectoryOverride(folder.file("audio"));

        // Lists longer than the two pages the half-full disk leaves.
        auto here = std::make_unique<Computer>(folder.file("here"), sync);
        Computer there(folder.file("there"), sync);
        for (int i = 0; i < 150; ++i)
            here->vocabulary->add({QUuid::createUuid(), QString("Seeded word number %1").arg(i), {}});
        for (int i = 0; i < 30; ++i)
            here->history->add(dictation(QString("A seeded dictation number %1, long enough that thirty of "
                                                 "them fill more than the two pages that the half-full disk "
                                                 "leaves: a sentence or two, as people dictate them.")
                                             .arg(i)));
        ASSERT_TRUE(runUntil([&] {
            return here->cloud.waitForIdle(QDeadlineTimer(0)) && there.vocabulary->entries().size() == 150 &&
                   there.history->entries().size() == 30;
        })) << c.name;

        refusing.refuse();
        here->vocabulary->add({QUuid::createUuid(), "Bravo", {}});
        const HistoryEntry mine = dictation("Made while the folder refused writes.");
        here->history->add(mine);
        ASSERT_TRUE(runUntil([&] { return here->cloud.refusal().has_value(); })) << c.name;
        EXPECT_EQ(here->cloud.refusal(), c.reason) << c.name;
        EXPECT_EQ(here->refusals, QList{c.reason}) << c.name << ": told once";

        // The other computer's lists arrive, without the word and the dictation.
        refusing.allow();
        there.vocabulary->add({QUuid::createUuid(), "Charlie", {}});
        const HistoryEntry theirs = dictation("Made on the other computer.");
        there.history->add(theirs);
        ASSERT_TRUE(there.cloud.waitForIdle(QDeadlineTimer(10'000))) << c.name;
        QCoreApplication::sendPostedEvents();
        refusing.refuse();
        ASSERT_TRUE(runUntil([&] { return here->hasWord("Charlie") && here->hasEntry(theirs.id); }))
            << c.name << ": the other computer's lists are pulled";
        EXPECT_TRUE(here->hasWord("Bravo")) << c.name << ": the pull keeps the word";
        EXPECT_TRUE(here->hasEntry(mine.id)) << c.name << ": the pull keeps the dictation";
        ASSERT_TRUE(here->cloud.waitForIdle(QDeadlineTimer(10'000))) << c.name;

        // A relaunch while the folder still refuses.
        here.reset();
        here = std::make_unique<Computer>(folder.file("here"), sync);
        EXPECT_TRUE(here->hasWord("Bravo")) << c.name << ": after a relaunch";
        EXPECT_TRUE(here->hasWord("Charlie")) << c.name;
        EXPECT_TRUE(here->hasEntry(mine.id)) << c.name << ": after a relaunch";
        ASSERT_TRUE(runUntil([&] { return here->cloud.refusal().has_value(); })) << c.name;

        // The folder takes writes again: the next try sends both.
        refusing.allow();
        here->timers.advance(FileCloudStore::longestRetrySeconds);
        EXPECT_TRUE(runUntil([&] { return there.hasWord("Bravo") && there.hasEntry(mine.id); }))
            << c.name << ": they reach the other computer";
        EXPECT_TRUE(runUntil([&] { return !here->cloud.refusal(); })) << c.name;
        EXPECT_TRUE(there.hasWord("Charlie")) << c.name;
        EXPECT_TRUE(here->hasWord("Bravo") && here->hasWord("Charlie")) << c.name;
        here.reset();
    }
    KeptAudio::setDirectoryOverride(std::nullopt);
}

// While the folder refuses writes, one write tries it after each pause, the pause doubling from 1 s up to
// 5 minutes, and the others wait; the log says it once each way.
TEST(RefusingSyncFolder, IsTriedAgainAfterGrowingPausesByOneWrite) {
    test::TempFolder folder;
    const QString sync = folder.file("sync");
    RefusingFolder refusing(sync, Refusing::readOnly);
    if (!refusing.available()) GTEST_SKIP() << "no right to mount a tmpfs";
    refusing.refuse();
    test::LogLines log({"lark.cloudstore", "lark.storage"});
    test::FakeTimers timers;
    FileCloudStore store(sync);
    store.setRetryTimers(timers);
    const auto settle = [&] {
        ASSERT_TRUE(store.waitForIdle(QDeadlineTimer(10'000)));
        QCoreApplication::sendPostedEvents();
    };

    ASSERT_TRUE(store.setValue("lark.model", "groq/whisper-large-v3"));
    settle();
    EXPECT_EQ(store.refusedWrites(), 1);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(store.setValueInBackground(QString("lark.key%1").arg(i), i));
        store.remove("lark.gone");
    }
    settle();
    EXPECT_EQ(store.refusedWrites(), 1) << "the others wait for the next try";

    std::vector<double> pauses;
    for (int attempt = 0; attempt < 12; ++attempt) {
        ASSERT_EQ(timers.waiting().size(), 1u);
        pauses.push_back(timers.waiting().front());
        timers.advance(timers.waiting().front());
        settle();
        EXPECT_EQ(store.refusedWrites(), attempt + 2);
    }
    EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300}));
    EXPECT_EQ(store.object("lark.key3"), QVariant(3)) << "the values wait in memory";

    refusing.allow();
    timers.advance(timers.waiting().front());
    settle();
    settle();
    EXPECT_FALSE(store.refusal());
    EXPECT_FALSE(timers.hasPendingTasks());
    FileCloudStore reopened(sync);
    EXPECT_EQ(reopened.object("lark.model"), QVariant("groq/whisper-large-v3"));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(reopened.object(QString("lark.key%1").arg(i)), QVariant(qint64(i))) << i;
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join("\n").toStdString();
}

} // namespace
} // namespace lark
