/*
 * These tests check how recordings are kept as one .wav file per id: only when enabled, at most
 * five, and removable at any time. The fixture points KeptAudio at a folder inside a temporary
 * one, and each test then sets the enabling key in its own Defaults before keeping anything.
 * Results are read back from disk through url() and the directory listing.
 */
#include "kit/history/KeptAudio.h"

#include "kit/storage/JsonCoding.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {
namespace {

class KeptAudioTest : public ::testing::Test {
protected:
    // The folder is only named here, not created, so tests that plant files in it must create it
    // first, and others can check that it stays absent.
    void SetUp() override { KeptAudio::setDirectoryOverride(folder.file("recent-audio")); }
    // The override is static state that outlives the fixture, so it must be cleared before the
    // next test.
    void TearDown() override { KeptAudio::setDirectoryOverride(std::nullopt); }

    // Files get distinct modification times, oldest first, so pruning order does not hang on timing.
    void keepAt(const QUuid& id, int minutesAgo) {
        // Keeping must already be enabled, because the url of the new file is dereferenced right
        // away.
        KeptAudio::keep(defaults, QByteArray("RIFF"), id);
        QFile file(*KeptAudio::url(id));
        // setFileTime needs an open file, and ReadWrite leaves the contents in place.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                         QFileDevice::FileModificationTime);
    }
    QStringList files() const { return QDir(KeptAudio::directory()).entryList(QDir::Files, QDir::Name); }

    test::TempFolder folder;
    // Declared after folder because its initializer uses it.
    Defaults defaults{folder.file("defaults.json")};
};

TEST_F(KeptAudioTest, NothingIsKeptUnlessTheUserAskedForIt) {
    KeptAudio::keep(defaults, QByteArray("RIFF"), QUuid::createUuid());
    // The first call ran with the key unset, the next runs with it explicitly false; neither may
    // even create the folder.
    defaults.setBoolean(KeptAudio::enabledKey, false);
    KeptAudio::keep(defaults, QByteArray("RIFF"), QUuid::createUuid());
    EXPECT_FALSE(QFileInfo::exists(KeptAudio::directory()));
}

TEST_F(KeptAudioTest, KeepsTheFiveNewestAndIgnoresOtherFiles) {
    defaults.setBoolean(KeptAudio::enabledKey, true);
    ASSERT_TRUE(QDir().mkpath(KeptAudio::directory()));
    // Both files are newer than the recordings dated below, so if pruning counted them they would
    // take two of the five places.
    for (const char* other : {"notes.txt", "OLD.WAV"}) {
        QFile file(KeptAudio::directory() + "/" + QString(other));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QList<QUuid> ids;
    for (int i = 0; i < 6; ++i) {
        ids << QUuid::createUuid();
        // Ages run from 60 minutes for the first id down to 55 for the last, which makes ids[0]
        // the one to go.
        keepAt(ids.last(), 60 - i);
    }
    KeptAudio::prune();
    EXPECT_FALSE(KeptAudio::url(ids.first())) << "the oldest goes";
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(KeptAudio::url(ids[i])) << i;
    EXPECT_TRUE(files().contains("notes.txt"));
    EXPECT_TRUE(files().contains("OLD.WAV"));

    keepAt(ids[3], 0);
    // Five recordings plus the two other files make 7.
    EXPECT_EQ(files().size(), 7) << "keeping an id again replaces its file";
    EXPECT_EQ(*KeptAudio::url(ids[3]), KeptAudio::directory() + "/" + JsonCoding::uuidText(ids[3]) + ".wav");
}

TEST_F(KeptAudioTest, CopiesAFileAndSkipsAMissingOne) {
    defaults.setBoolean(KeptAudio::enabledKey, true);
    QFile take(folder.file("take.wav"));
    ASSERT_TRUE(take.open(QIODevice::WriteOnly));
    take.write("RIFF....WAVE");
    // Closing flushes the buffered bytes, so the copy sees the complete file.
    take.close();
    const QUuid copied = QUuid::createUuid();
    KeptAudio::keep(defaults, KeptAudio::FileSource{folder.file("take.wav")}, copied);
    QFile kept(*KeptAudio::url(copied));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("RIFF....WAVE"));

    const QUuid missing = QUuid::createUuid();
    KeptAudio::keep(defaults, KeptAudio::FileSource{folder.file("gone.wav")}, missing);
    EXPECT_FALSE(KeptAudio::url(missing));
}

TEST_F(KeptAudioTest, SavingRemovesTheTemporariesOfInterruptedWrites) {
    defaults.setBoolean(KeptAudio::enabledKey, true);
    ASSERT_TRUE(QDir().mkpath(KeptAudio::directory()));
    // Only the first name is a recording's name plus a suffix; the second must survive because its
    // stem is not a recording.
    for (const char* name : {"0F8FAD5B-D9CB-469F-A165-70867728950E.wav.AbCdEf", "notes.txt.AbCdEf"}) {
        QFile file(KeptAudio::directory() + "/" + QString(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QUuid id = QUuid::createUuid();
    KeptAudio::keep(defaults, QByteArray("RIFF"), id);
    // The listing is sorted by name, and an id starts with a hex digit, which sorts before the "n"
    // of notes.
    EXPECT_EQ(files(), QStringList({JsonCoding::uuidText(id) + ".wav", "notes.txt.AbCdEf"}));
}

TEST_F(KeptAudioTest, RemovalWorksWhileKeepingIsOff) {
    defaults.setBoolean(KeptAudio::enabledKey, true);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    KeptAudio::keep(defaults, QByteArray("RIFF"), a);
    KeptAudio::keep(defaults, QByteArray("RIFF"), b);
    defaults.setBoolean(KeptAudio::enabledKey, false);
    // The second id has no file, which must not disturb the removal of the first.
    KeptAudio::remove({a, QUuid::createUuid()});
    EXPECT_FALSE(KeptAudio::url(a));
    EXPECT_TRUE(KeptAudio::url(b));
    KeptAudio::removeAll();
    EXPECT_FALSE(QFileInfo::exists(KeptAudio::directory()));
}

TEST_F(KeptAudioTest, RemovingAllUnlinksALinkedFolderAndKeepsWhatItPointsTo) {
    const QString elsewhere = folder.file("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    QFile precious(elsewhere + "/precious.wav");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // The link takes the place of the folder itself, which works because nothing has created that
    // folder yet.
    ASSERT_TRUE(QFile::link(elsewhere, KeptAudio::directory()));

    KeptAudio::removeAll();
    // Checked separately because exists() follows links and would also be false for a link left
    // dangling after its target was deleted.
    EXPECT_FALSE(QFileInfo(KeptAudio::directory()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(KeptAudio::directory()));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/precious.wav"));
}

} // namespace
} // namespace lark
