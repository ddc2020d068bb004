/*
 * Checks a log that stamps each line, appends it to a file and starts the file afresh once it has
 * grown past a size limit. A test clock supplies the instant and a scoped TZ setting the zone, so
 * the expected bytes can be written out in full. The concurrent test works out from the surviving
 * lines how many bytes the restart discarded, and the last test covers the lines tied to the
 * system's sleep and wake signals.
 */
#include "app/controller/DebugLog.h"

#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestClock.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

namespace lark {
namespace {

// Sets the process's time zone for the life of the object.
class ScopedTimeZone {
public:
    // Both members read the old state before the body changes TZ. The flag is needed because
    // qgetenv returns an empty array both for an unset variable and for one set to nothing.
    explicit ScopedTimeZone(const char* zone)
        : previous_(qgetenv("TZ"))
        , hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone, and tzset makes it read TZ again; the
        // destructor needs the same call.
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadPrevious_)
            qputenv("TZ", previous_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray previous_;
    bool hadPrevious_;
};

// A file that cannot be opened gives the same result as an empty one, so a test has to compare
// with text it expects.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Opening with WriteOnly truncates, so this replaces whatever the log had written. The file is
// closed on return, before the log appends to it.
void fill(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, 'x')), size);
}

const QDateTime secondOfMarch = QDateTime::fromString("2025-03-02T08:05:03.250Z", Qt::ISODateWithMs);

// The path is built from the folder, and the log from the path and the clock, so the order of
// these members matters.
class DebugLogTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    test::TestClock clock{secondOfMarch};
    QString path = folder.file("hotkey-debug.log");
    DebugLog log{path, clock};
};

// POSIX zone strings count westwards, so "CET-1" is one hour ahead of UTC and "EST5" five hours
// behind. For "IST-5:30", 08:05 UTC becomes 13:35 with +0530; a zero offset is written as Z.
TEST_F(DebugLogTest, TimestampsAreLocalWithMillisecondsAndTheOffset) {
    struct Case {
        const char* zone;
        const char* expected;
    };
    const Case cases[] = {
        {"CET-1", "2025-03-02 09:05:03.250+0100"},
        {"EST5", "2025-03-02 03:05:03.250-0500"},
        {"IST-5:30", "2025-03-02 13:35:03.250+0530"},
        {"UTC0", "2025-03-02 08:05:03.250Z"},
    };
    for (const Case& c : cases) {
        ScopedTimeZone zone(c.zone);
        EXPECT_EQ(DebugLog::timestamp(secondOfMarch), QString(c.expected)) << c.zone;
    }
}

TEST_F(DebugLogTest, TheFirstLineCreatesAPrivateFileWithExactlyThatLine) {
    ScopedTimeZone zone("CET-1");
    log.append("launch");

    EXPECT_EQ(contents(path), QByteArray("2025-03-02 09:05:03.250+0100 launch\n"));
    EXPECT_EQ(test::unixMode(path), 0600u);
}

// The same instant loses its date, milliseconds and offset: only 09:05:03 remains.
TEST_F(DebugLogTest, TheInsertionLogStampsTheTimeOfDayOnly) {
    ScopedTimeZone zone("CET-1");
    const QString insertPath = folder.file("insert-debug.log");
    DebugLog insertions(insertPath, clock, DebugLog::Stamp::timeOfDay);
    insertions.append("[Text Editor] inserted 5 chars");

    EXPECT_EQ(contents(insertPath), QByteArray("09:05:03 [Text Editor] inserted 5 chars\n"));
    EXPECT_EQ(test::unixMode(insertPath), 0600u);
}

// The zone is looked up at each append, not once when the log is created. The second line is
// stamped 1.5 s later, 03.250 becoming 04.750, and the line feed inside its text is written as it
// stands.
TEST_F(DebugLogTest, LinesAreAppendedInTwoTimeZones) {
    {
        ScopedTimeZone zone("CET-1");
        log.append("key down → begin");
    }
    {
        ScopedTimeZone zone("UTC0");
        clock.set(secondOfMarch.addMSecs(1500));
        log.append("two\nlines");
    }
    EXPECT_EQ(contents(path), QString("2025-03-02 09:05:03.250+0100 key down → begin\n"
                                      "2025-03-02 08:05:04.750Z two\nlines\n")
                                  .toUtf8());
}

TEST_F(DebugLogTest, AMissingFolderIsCreatedPrivate) {
    const QString nested = folder.file("Wordlark/hotkey-debug.log");
    DebugLog inMissingFolder(nested, clock);
    inMissingFolder.append("launch");

    EXPECT_TRUE(contents(nested).endsWith(" launch\n"));
    EXPECT_EQ(test::unixMode(folder.file("Wordlark")), 0700u);
    EXPECT_EQ(test::unixMode(nested), 0600u);
}

// The size is compared before the line is written, and only a file above the limit is restarted.
// One at exactly the limit therefore still takes a line and ends up longer than the limit.
TEST_F(DebugLogTest, AFileOfExactlyTheLimitGrowsAndOneByteMoreStartsAfresh) {
    ScopedTimeZone zone("UTC0");
    fill(path, DebugLog::sizeLimit);
    log.append("one more");
    const QByteArray grown = contents(path);
    // The subtracted 1 is the terminating null that sizeof counts in a string literal.
    EXPECT_EQ(grown.size(),
              DebugLog::sizeLimit + qsizetype(sizeof("2025-03-02 08:05:03.250Z one more\n") - 1));
    EXPECT_TRUE(grown.endsWith("2025-03-02 08:05:03.250Z one more\n"));

    fill(path, DebugLog::sizeLimit + 1);
    log.append("afresh");
    EXPECT_EQ(contents(path), QByteArray("2025-03-02 08:05:03.250Z afresh\n"));
}

// The ten filler bytes have no line feed, so the new stamp follows them directly on the same line.
TEST_F(DebugLogTest, AnExistingFileKeepsItsLines) {
    fill(path, 10);
    log.append("next");
    EXPECT_TRUE(contents(path).startsWith("xxxxxxxxxx2025-"));
}

TEST_F(DebugLogTest, TwoThreadsWritingAtOnceLoseNoLineAndTearNone) {
    // Both start before the file exists and cross the size limit once, where a check and an append
    // that are not under one lock would lose or split lines.
    constexpr int linesPerThread = 4000;
    auto writer = [this](char name) {
        for (int i = 0; i < linesPerThread; ++i)
            log.append(QString("thread %1 line %2 ").arg(name).arg(i) + QString(200, QLatin1Char(name)));
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();

    const QList<QByteArray> lines = contents(path).split('\n');
    ASSERT_EQ(lines.last(), QByteArray()); // the file ends with a line feed
    // Group 2 is the thread named in the text and group 4 the last letter of the filler; if they
    // differ, two threads' lines were mixed.
    const QRegularExpression whole(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d{4}) thread ([ab]) line (\d+) ([ab]){200}$)");
    QMap<QString, QList<int>> kept; // thread -> line numbers, in file order
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto match = whole.match(QString::fromUtf8(lines[i]));
        ASSERT_TRUE(match.hasMatch()) << "line " << i << ": " << lines[i].left(80).toStdString();
        ASSERT_EQ(match.captured(2), match.captured(4)) << "line " << i;
        kept[match.captured(2)] << match.captured(3).toInt();
    }
    // Each thread's kept lines are its last ones without a gap, and the lines that went with the one
    // restart are those that had taken the file past the limit.
    const QByteArray firstNumber = whole.match(QString::fromUtf8(lines.first())).captured(3).toUtf8();
    // The clock stands still, so lines differ in length only by the digits of their number. The
    // added 1 is the line feed that split() removed.
    const qint64 sizeWithoutNumber = lines.first().size() + 1 - firstNumber.size();
    qint64 dropped = 0;
    for (const QString name : {"a", "b"}) {
        const QList<int> numbers = kept.value(name);
        ASSERT_FALSE(numbers.isEmpty()) << name.toStdString();
        // If 1000 lines of a thread are kept, they must be numbered 3000 to 3999: a restart may
        // take only the oldest ones.
        for (qsizetype i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], linesPerThread - numbers.size() + i) << name.toStdString();
        for (int i = 0; i < linesPerThread - numbers.size(); ++i)
            dropped += sizeWithoutNumber + QByteArray::number(i).size();
    }
    // A restart needs a file above the limit, and the line that took it there began at or below
    // it. The excess is thus one line at most, which is 249 bytes with a four-digit number and a
    // numeric offset, so 260 leaves a little room.
    EXPECT_GT(dropped, DebugLog::sizeLimit);
    EXPECT_LE(dropped, DebugLog::sizeLimit + 260);
}

// The context object owns the connections: destroying it at the end of the block must stop the
// logging, so the second sleep signal adds no line.
TEST_F(DebugLogTest, StartWritesLaunchAndTheSleepAndWakeLines) {
    test::FakeWorkspace workspace;
    QStringList lines;
    {
        QObject context;
        startDebugLog(workspace, &context, [&lines](const QString& line) { lines << line; });
        emit workspace.willSleep();
        emit workspace.didWake();
    }
    emit workspace.willSleep(); // the context is gone
    EXPECT_EQ(lines, QStringList({"launch", "system sleep", "system wake"}));
}

} // namespace
} // namespace lark
