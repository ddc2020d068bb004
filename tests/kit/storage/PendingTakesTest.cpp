/*
 * Exercises the folder of saved WAV takes: writing, listing, dating, pruning by age and number,
 * and discarding. A take's date and id are read from its file name, and the list runs oldest
 * first, with takes dated later than now put ahead of the others. Saving also prunes, so at most
 * five takes remain and those over a week old go. Many cases therefore place hand-named files in
 * the folder to see how odd names are dated and whether they can displace real takes.
 */
#include "kit/storage/PendingTakes.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace lark {
namespace {

const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());

class PendingTakesTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::TestClock clock{start};
    // Members are built in declaration order, so folder and clock have to stand above takes, which
    // is constructed from them.
    PendingTakes takes{folder.path(), clock};

    // Puts a file straight into the takes folder without save(), so a test controls the whole name
    // and no pruning runs. It creates the folder first, as a test may place files before anything
    // was saved.
    void place(const QString& name, const QByteArray& content = "x") {
        QDir().mkpath(takes.directory());
        QFile file(takes.directory() + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Keeps the order in which all() lists the takes, so comparing the result checks the order as
    // well.
    QStringList names() const {
        QStringList result;
        for (const QString& path : takes.all())
            result << QFileInfo(path).fileName();
        return result;
    }
};

TEST_F(PendingTakesTest, SaveWritesThePrivateTakeUnderADatedName) {
    // The name holds whole seconds: the extra 700 ms are dropped, so recordedAt() below gives
    // start and not the moment passed in.
    const auto path = takes.save("RIFF-take", start.addMSecs(700));
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith("1700000000-"));
    EXPECT_TRUE(path->endsWith(".wav"));
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "RIFF-take");
    // The take is readable and writable by its owner alone, and the folder closed to everyone
    // else.
    EXPECT_EQ(test::unixMode(*path), 0600u);
    EXPECT_EQ(test::unixMode(takes.directory()), 0700u);
    EXPECT_EQ(PendingTakes::recordedAt(*path), start);
}

TEST_F(PendingTakesTest, SevenSavesLeaveTheFiveNewest) {
    QStringList saved;
    for (int i = 0; i < 7; ++i) {
        // Moving the clock gives every take its own second, so their order by date is unambiguous.
        clock.advance(1);
        saved << *takes.save("take", clock.now());
    }
    // mid(2) leaves out the two earliest of the seven and also requires the other five oldest
    // first.
    EXPECT_EQ(takes.all(), saved.mid(2));
}

TEST_F(PendingTakesTest, TakesOlderThanAWeekGoAtTheNextSave) {
    // A week is 604,800 seconds. The two files lie one second either side of it, so only the first
    // is too old.
    place(QString::number(start.toSecsSinceEpoch() - 604'801) + "-old.wav");
    place(QString::number(start.toSecsSinceEpoch() - 604'799) + "-recent.wav");
    takes.save("new", start);
    const QStringList left = names();
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left[0].endsWith("-recent.wav"));
}

TEST_F(PendingTakesTest, TwoTakesInOneSecondBothStay) {
    // Both names get the same date part, so the UUID behind it has to keep them apart.
    takes.save("a", start);
    takes.save("b", start);
    EXPECT_EQ(takes.all().size(), 2);
}

TEST_F(PendingTakesTest, OnlyLowerCaseWavFilesAreTakes) {
    place("1700000000-abc.wav");
    place("take.wav");
    place("x.WAV");
    place("x.txt");
    // take.wav carries no date and counts as from the distant past, so it is listed first.
    EXPECT_EQ(names(), (QStringList{"take.wav", "1700000000-abc.wav"}));
    EXPECT_EQ(PendingTakes::recordedAt(takes.directory() + "/1700000000-abc.wav"), start);

    // That same dating makes take.wav too old, while 1700000000 is the clock's own time and stays.
    // The two files that are not takes must survive pruning.
    takes.prune();
    EXPECT_EQ(names(), QStringList{"1700000000-abc.wav"});
    EXPECT_TRUE(QFile::exists(takes.directory() + "/x.WAV"));
    EXPECT_TRUE(QFile::exists(takes.directory() + "/x.txt"));
}

TEST_F(PendingTakesTest, NamesThatAreNotPlainNumbersDateFromTheDistantPast) {
    struct Case {
        const char* name;
        bool parses;
    };
    // The date is the part before the first dash, or before the extension if there is no dash. A
    // fraction is allowed. nan, inf, hexadecimal and a leading plus are refused although strtod()
    // would read them, and so is 9e99, a number too large for a date.
    const Case cases[] = {{"1700000000-A.wav", true}, {"1700000000.5-A.wav", true}, {"1700000000.wav", true},
                          {"nan-A.wav", false},       {"inf-A.wav", false},         {"9e99-A.wav", false},
                          {"0x10-A.wav", false},      {"+5-A.wav", false},          {"take.wav", false},
                          {"12abc-A.wav", false}};
    // Only the text of the path matters here; no file is created under /p/.
    for (const Case& c : cases)
        EXPECT_EQ(PendingTakes::recordedAt(QString("/p/") + c.name) != PendingTakes::distantPast(), c.parses)
            << c.name;
}

TEST_F(PendingTakesTest, ATakesIDIsTheUUIDAfterItsDate) {
    const QString id = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    struct Case {
        const char* name;
        QString fileName;
        bool hasID;
    };
    // The id has to fill everything between the date's dash and the extension. QUuid::fromString()
    // alone would not do: it also reads the form in braces, and it returns the nil UUID for text
    // it cannot parse, so nil counts as no id.
    const Case cases[] = {
        {"as saved", "1700000000-" + id + ".wav", true},
        {"lower case", "1700000000-" + id.toLower() + ".wav", true},
        {"a fraction of a second", "1700000000.5-" + id + ".wav", true},
        {"no id", "1700000000.wav", false},
        {"no date", id + ".wav", false},
        {"something after the id", "1700000000-" + id + "-copy.wav", false},
        {"the nil UUID", "1700000000-00000000-0000-0000-0000-000000000000.wav", false},
        {"braces", "1700000000-{" + id + "}.wav", false},
    };
    for (const Case& c : cases) {
        const std::optional<QUuid> found = PendingTakes::takeID("/p/" + c.fileName);
        EXPECT_EQ(found.has_value(), c.hasID) << c.name;
        if (c.hasID) {
            EXPECT_EQ(*found, QUuid::fromString(id)) << c.name;
        }
    }
    const auto saved = takes.save("RIFF-take", start);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(PendingTakes::takeID(*saved)) << "every saved take has one";
}

TEST_F(PendingTakesTest, OddNamesCannotPushRealTakesOut) {
    for (int i = 0; i < 5; ++i)
        takes.save("real", start.addSecs(-i));
    // Read as numbers, infinity and 9e99 would rank as the newest takes and use up places among
    // the five. Without a valid date they go as too old instead.
    place("nan-1.wav");
    place("inf-2.wav");
    place("9e99-3.wav");
    takes.prune();
    EXPECT_EQ(takes.all().size(), 5);
    // The five saves run from 1700000000 back to 1699999996, hence the two prefixes.
    for (const QString& name : names())
        EXPECT_TRUE(name.startsWith("1699") || name.startsWith("1700")) << name.toStdString();
}

TEST_F(PendingTakesTest, PruningRemovesTheTemporariesOfInterruptedWrites) {
    // The suffix has the form of a QSaveFile temporary: the final name, a dot and six characters.
    // Only the one whose final name is a .wav belongs to a take, so the notes file has to stay.
    place("1699999999-A.wav.AbCdEf");
    place("notes.txt.AbCdEf");
    const QString saved = *takes.save("take", start);
    EXPECT_EQ(QDir(takes.directory()).entryList(QDir::Files, QDir::Name),
              QStringList({QFileInfo(saved).fileName(), "notes.txt.AbCdEf"}));
}

TEST_F(PendingTakesTest, TakesDatedInTheFutureCannotPushRealTakesOut) {
    // 86,400,000 seconds put these takes 1,000 days ahead of the clock.
    const qint64 future = start.toSecsSinceEpoch() + 86'400'000;
    for (int i = 1; i <= 5; ++i)
        place(QString::number(future + i) + "-F" + QString::number(i) + ".wav");
    // This makes six takes, so one has to go. By date alone the new take is the earliest and would
    // be the one dropped, yet it must survive its own save.
    const QString real = *takes.save("real", start);
    EXPECT_TRUE(QFile::exists(real));
    EXPECT_EQ(takes.all().size(), 5);
    // Future takes come before the real one in the list despite their later dates; with F1 gone,
    // F2 is first.
    EXPECT_EQ(names().first(), QString::number(future + 2) + "-F2.wav") << "the earliest future take went";
    EXPECT_EQ(takes.all().last(), real);

    // One second past the age limit expires the real take only. The four future ones are still far
    // ahead of the clock.
    clock.advance(PendingTakes::maximumAgeSeconds + 1);
    takes.prune();
    EXPECT_EQ(takes.all().size(), 4) << "a take dated later than now is never too old";
}

TEST_F(PendingTakesTest, NamesWithTwoDotsCanBePrunedAndDiscarded) {
    place("take..1.wav");
    place("..2.wav");
    place(QString::number(start.toSecsSinceEpoch()) + "-a..b.wav");
    // Two dots within a name do not lead out of the folder, so only a name that is exactly ".."
    // may be refused for them. No file of this name was placed: url() gives a path whether or not
    // the take exists.
    EXPECT_EQ(takes.url("a..b.wav"), takes.directory() + "/a..b.wav");
    takes.prune();
    const QStringList left = names();
    ASSERT_EQ(left.size(), 1) << "the undated ones go as too old";
    takes.discard(takes.directory() + "/" + left.first());
    EXPECT_TRUE(takes.all().isEmpty());
}

TEST_F(PendingTakesTest, DiscardRemovesTheSidecarToo) {
    const QString path = *takes.save("take", start);
    // The sidecar lies beside the take, under the take's full path with ".body" added.
    QFile body(PendingTakes::bodyURL(path));
    ASSERT_TRUE(body.open(QIODevice::WriteOnly));
    body.close();
    takes.discard(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".body"));
    takes.discard(path); // already gone: nothing happens
}

TEST_F(PendingTakesTest, NothingOutsideThePendingFolderIsTouched) {
    const QString outside = folder.file("history.json");
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    EXPECT_FALSE(takes.url("../history.json"));
    EXPECT_FALSE(takes.url("a/b.wav"));
    EXPECT_FALSE(takes.url(".."));
    EXPECT_FALSE(takes.url("."));
    EXPECT_FALSE(takes.url(""));
    EXPECT_EQ(takes.url("1700000000-A.wav"), takes.directory() + "/1700000000-A.wav");

    takes.discard(outside);
    // The text begins with the takes folder but the path climbs out of it, so comparing prefixes
    // alone would let the file be deleted.
    takes.discard(takes.directory() + "/../history.json");
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(PendingTakesTest, MissingFolderListsNothing) {
    EXPECT_TRUE(takes.all().isEmpty());
    // Listing must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(takes.directory()));
}

TEST_F(PendingTakesTest, FailedWriteReturnsNothing) {
    // A file where the pending folder should be makes the write fail.
    QFile blocker(takes.directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(takes.save("take", start));
}

} // namespace
} // namespace lark
