/*
 * Exercises a typed key-value store kept in one JSON file. A set is visible to reads at once and
 * reaches the disk later through a write queue; flush waits for that write, and destruction writes
 * what is still pending. With one writing process the store relies on its own values, while with
 * several it looks at the file again and changes only its own keys. Many tests therefore reopen
 * the file or parse it directly, because asking the same object could not show what was stored.
 * Tests about timing pass in a queue they run by hand.
 */
#include "kit/storage/Defaults.h"

#include "kit/storage/AtomicFile.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnusableFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace lark {
namespace {

class DefaultsTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Must stay declared after folder, whose file() its initialiser calls. The config folder does
    // not exist yet, so a test either lets the store create it or makes it first.
    QString path = folder.file("config/defaults.json");

    // Reads the disk without going through Defaults. A file that cannot be opened gives empty
    // bytes, which then parse to an empty JSON object.
    QByteArray fileContent() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(DefaultsTest, ValuesKeepTheirTypeAcrossARestart) {
    {
        // No flush is called, so the end of this block has to write the values before the second
        // object reads them.
        Defaults defaults(path);
        defaults.setBoolean("lark.flag", true);
        defaults.setString("lark.tone", "casual");
        defaults.setString("lark.looksLikeBool", "true");
        defaults.setNumber("lark.ratio", 0.25);
        defaults.setInteger("lark.days", 30);
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end.
        defaults.setData("lark.blob", QByteArray("\x00\xff{}", 4));
        defaults.setStringList("lark.list", {"a", "b"});
        defaults.setStringList("lark.empty", {});
    }
    Defaults defaults(path);
    EXPECT_EQ(defaults.boolean("lark.flag"), true);
    EXPECT_EQ(defaults.string("lark.tone"), "casual");
    EXPECT_EQ(defaults.string("lark.looksLikeBool"), "true");
    // The text "true" is not converted: a value answers only to a matching type. Numbers are the
    // exception below, where the integer 30 also reads as 30.0.
    EXPECT_FALSE(defaults.boolean("lark.looksLikeBool"));
    EXPECT_EQ(defaults.number("lark.ratio"), 0.25);
    EXPECT_EQ(defaults.integer("lark.days"), 30);
    EXPECT_EQ(defaults.number("lark.days"), 30.0);
    EXPECT_EQ(defaults.data("lark.blob"), QByteArray("\x00\xff{}", 4));
    // Bytes are stored wrapped in an object, so they do not pass for a string.
    EXPECT_FALSE(defaults.string("lark.blob"));
    EXPECT_EQ(defaults.stringList("lark.list"), (QStringList{"a", "b"}));
    // An empty list is a stored value, distinct from a missing key.
    EXPECT_EQ(defaults.stringList("lark.empty"), QStringList{});

    const QJsonObject stored = QJsonDocument::fromJson(fileContent()).object();
    EXPECT_TRUE(stored["lark.flag"].isBool());
    EXPECT_TRUE(stored["lark.days"].isDouble());
}

TEST_F(DefaultsTest, MissingKeysAndRemovalAnswerNothing) {
    Defaults defaults(path);
    EXPECT_FALSE(defaults.contains("lark.flag"));
    EXPECT_FALSE(defaults.boolean("lark.flag"));
    defaults.setBoolean("lark.flag", false);
    // A stored false still counts as present; contains is what tells it from a key that was never
    // set.
    EXPECT_TRUE(defaults.contains("lark.flag"));
    defaults.remove("lark.flag");
    EXPECT_FALSE(defaults.contains("lark.flag"));
    ASSERT_TRUE(defaults.flush());
    // A fresh object reads only the file, so this shows that the removal was written and not just
    // applied in memory.
    EXPECT_FALSE(Defaults(path).contains("lark.flag"));
}

TEST_F(DefaultsTest, FileAndFolderArePrivate) {
    Defaults defaults(path);
    defaults.setBoolean("lark.flag", true);
    ASSERT_TRUE(defaults.flush());
    // The modes are octal: 0600 lets only the owner read and write the file, and 0700 lets only
    // the owner enter the folder.
    EXPECT_EQ(test::unixMode(path), 0600u);
    EXPECT_EQ(test::unixMode(folder.file("config")), 0700u);
}

TEST_F(DefaultsTest, AnUnreadableFileIsMovedAsideNotOverwritten) {
    // QFile does not create missing folders, unlike the store's own write.
    QDir().mkpath(folder.file("config"));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    // Closing flushes QFile's buffer; otherwise the store could find an empty file instead of the
    // broken text.
    broken.close();

    Defaults defaults(path);
    defaults.setBoolean("lark.flag", true);

    // The pattern ends in a wildcard because the rest of the name depends on the time of the move.
    const QStringList aside = QDir(folder.file("config")).entryList({"defaults.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.file("config/" + aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ not json");
    EXPECT_EQ(defaults.boolean("lark.flag"), true);
}

TEST_F(DefaultsTest, StartRemovesTheTemporaryOfAnInterruptedWriteUnlessOthersWriteTheFile) {
    // Both names have the form of a temporary, but only the first belongs to defaults.json, so the
    // second has to survive either start.
    const QStringList leftovers = {"defaults.json.AbCdEf", "notes.txt.AbCdEf"};
    for (const QString& name : leftovers)
        ASSERT_TRUE(AtomicFile::write(folder.file("config/" + name), "partial"));
    { Defaults shared(path, Defaults::Writers::severalProcesses); }
    EXPECT_EQ(QDir(folder.file("config")).entryList(QDir::Files), leftovers)
        << "another process may be in the middle of its write";

    Defaults defaults(path);
    EXPECT_EQ(QDir(folder.file("config")).entryList(QDir::Files), QStringList{"notes.txt.AbCdEf"});
}

TEST_F(DefaultsTest, ValuesOfOtherShapesSurviveAWrite) {
    QDir().mkpath(folder.file("config"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"other.map": {"a": 1, "b": [true, "x"]}, "other.list": [1, 2]})");
    file.close();

    // The temporary object is destroyed at the end of this statement, which completes its write
    // before the file is read below.
    Defaults(path).setBoolean("lark.flag", true);

    const QJsonObject stored = QJsonDocument::fromJson(fileContent()).object();
    EXPECT_EQ(stored["other.map"].toObject(), (QJsonObject{{"a", 1}, {"b", QJsonArray{true, "x"}}}));
    EXPECT_EQ(stored["other.list"].toArray(), (QJsonArray{1, 2}));
}

TEST_F(DefaultsTest, CopiedValuesKeepTheirShape) {
    const QString sourcePath = folder.file("other/defaults.json");
    QDir().mkpath(folder.file("other"));
    QFile file(sourcePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The $data wrapper is how the file marks bytes, so that they are not mistaken for text; they
    // come back as two bytes below.
    file.write(R"({"flag": false, "text": "true", "number": 2.5, "data": {"$data": "AP8="},)"
               R"( "list": ["a"], "map": {"a": [1, "x"]}})");
    file.close();
    const Defaults source(sourcePath);
    // Keys come back sorted by name, not in the order of the file, where flag stands first.
    EXPECT_EQ(source.keys(), (QStringList{"data", "flag", "list", "map", "number", "text"}));

    {
        Defaults defaults(path);
        for (const QString& key : source.keys())
            EXPECT_TRUE(defaults.copyValue(source, key)) << key.toStdString();
        // Copying a missing key reports failure and must not leave an empty entry behind.
        EXPECT_FALSE(defaults.copyValue(source, "missing"));
        EXPECT_FALSE(defaults.contains("missing"));
    }
    const Defaults copy(path);
    EXPECT_EQ(copy.boolean("flag"), false);
    EXPECT_EQ(copy.string("text"), "true");
    EXPECT_EQ(copy.number("number"), 2.5);
    EXPECT_EQ(copy.data("data"), QByteArray("\x00\xff", 2));
    EXPECT_EQ(copy.stringList("list"), QStringList{"a"});
    // The map fits none of the typed reads used above, so its shape is compared in the file
    // itself.
    EXPECT_EQ(QJsonDocument::fromJson(fileContent()).object()["map"].toObject(),
              (QJsonObject{{"a", QJsonArray{1, "x"}}}));
}

// Another process replaces the file as QSettings writes it: a new file renamed over the old one.
TEST_F(DefaultsTest, ReadsOfASharedFileSeeAnotherWritersLatestWrite) {
    // Goes around the store under test, as another process would. The ids are one letter long, so
    // the file keeps its size.
    const auto replaceFile = [this](const QByteArray& id) {
        return AtomicFile::write(path, R"({"lark.session.id": ")" + id + R"("})");
    };
    const auto dateFile = [this](const QDateTime& modified) {
        // ReadWrite keeps the content, whereas WriteOnly alone would truncate the file just
        // written. Setting the time needs an open file.
        QFile file(path);
        return file.open(QIODevice::ReadWrite) &&
               file.setFileTime(modified, QFileDevice::FileModificationTime);
    };
    Defaults defaults(path, Defaults::Writers::severalProcesses);
    defaults.setString("lark.session.id", "A");
    EXPECT_EQ(defaults.string("lark.session.id"), "A");
    // A pending change hides what the file says, so "A" has to be written before another writer's
    // values can show.
    ASSERT_TRUE(defaults.flush());
    // Rewrites of one size within one tick of the file system's clock: size and time stay the same.
    const QDateTime tick = QDateTime::currentDateTime();
    // With size and time equal, a store comparing just those two would still answer "B" after "C"
    // was written.
    for (const QByteArray id : {"B", "C", "D"}) {
        ASSERT_TRUE(replaceFile(id));
        ASSERT_TRUE(dateFile(tick));
        EXPECT_EQ(defaults.string("lark.session.id"), id);
    }

    // A file that has rested is trusted while it stays the same; a change of time or size is seen.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-60);
    ASSERT_TRUE(replaceFile("E"));
    ASSERT_TRUE(dateFile(past));
    // This read also matters for the next step: it lets the store remember the file as it stands,
    // 60 seconds old.
    EXPECT_EQ(defaults.string("lark.session.id"), "E");
    // F is dated 120 seconds back against 60 for E, so the time moves backwards. Looking only for
    // a newer time would miss the change.
    ASSERT_TRUE(replaceFile("F"));
    ASSERT_TRUE(dateFile(past.addSecs(-60))) << "a sync tool may keep the other computer's time";
    EXPECT_EQ(defaults.string("lark.session.id"), "F");

    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(defaults.contains("lark.session.id")) << "the file was removed";
}

// Writes handed to the test, which runs them when it likes.
struct HeldWrites {
    QList<std::function<void()>> steps;
    // The returned queue points at this object, so it has to outlive the Defaults that uses it;
    // the tests declare it first for that reason.
    Defaults::WriteQueue queue() {
        return [this](std::function<void()> step) { steps.append(std::move(step)); };
    }
    void runAll() {
        // The list is checked again after each step, so a write queued by a running step is run
        // too. A step leaves the list before it is called, which lets it append freely.
        while (!steps.isEmpty())
            steps.takeFirst()();
    }
};

// A missing file and one that holds no JSON object both give an empty object, so comparisons with
// expected keys fail in either case.
QJsonObject storedAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// A settings file that is no plain file, or is far too large, is set aside unread at start for either
// kind of writer; the settings start empty and the next change is written.
TEST_F(DefaultsTest, ASettingsFileThatIsNoPlainFileIsSetAsideAndTheNextChangeWritten) {
    for (const Defaults::Writers writers :
         {Defaults::Writers::thisProcess, Defaults::Writers::severalProcesses}) {
        for (const test::UnusableCase& c : test::unusableCases()) {
            const std::string name =
                std::string(c.name) + (writers == Defaults::Writers::thisProcess ? ", own file" : ", shared");
            // A folder for each combination keeps the count of files set aside at one; a shared
            // folder would add up those of earlier cases.
            test::TempFolder caseFolder;
            const QString file = caseFolder.file("config/defaults.json");
            ASSERT_TRUE(test::makeUnusable(file, c.kind)) << name;
            Defaults defaults(file, writers);
            EXPECT_TRUE(defaults.keys().isEmpty()) << name;
            EXPECT_EQ(test::setAsideNames(file).size(), 1) << name;
            defaults.setBoolean("lark.flag", true);
            ASSERT_TRUE(defaults.flush()) << name;
            EXPECT_EQ(storedAt(file).value("lark.flag"), QJsonValue(true)) << name;
        }
    }
}

TEST_F(DefaultsTest, ChangesAreReadAtOnceAndReachTheDiskInOrderOneWritePerBurst) {
    HeldWrites writes;
    {
        Defaults defaults(path, Defaults::Writers::thisProcess, writes.queue());
        defaults.setString("lark.tone", "casual");
        // Together with the other calls this makes 103 changes, of which only the final state
        // counts: the tone and the number 100. The flag is set and removed again, so it never
        // reaches the file.
        for (int request = 1; request <= 100; ++request)
            defaults.setInteger("lark.requests", request);
        defaults.setBoolean("lark.flag", true);
        defaults.remove("lark.flag");

        EXPECT_EQ(defaults.string("lark.tone"), "casual") << "a read sees a change before its write";
        EXPECT_EQ(defaults.integer("lark.requests"), 100);
        EXPECT_FALSE(defaults.contains("lark.flag"));
        EXPECT_FALSE(QFile::exists(path)) << "nothing is written on the caller's thread";
        // Expected, not asserted: the writes are run whatever the count, so the test ends.
        EXPECT_EQ(writes.steps.size(), 1) << "a burst of changes is one write";

        writes.runAll();
        EXPECT_EQ(storedAt(path), (QJsonObject{{"lark.tone", "casual"}, {"lark.requests", 100}}));

        // The next change is the next write, and the later value is the one that stays.
        defaults.setString("lark.tone", "formal");
        defaults.setInteger("lark.requests", 101);
        // Running the first write has to re-arm the queue: if the store still believed a write was
        // pending, the count would be 0 here.
        EXPECT_EQ(writes.steps.size(), 1);
        writes.runAll();
        EXPECT_EQ(storedAt(path), (QJsonObject{{"lark.tone", "formal"}, {"lark.requests", 101}}));
    }
    EXPECT_TRUE(writes.steps.isEmpty()) << "nothing was left to write";
}

// Another process writes keys of its own into a shared file between this process's change and its write.
TEST_F(DefaultsTest, ASharedFilesWriteChangesOnlyThisProcesssKeysAndReadsSeeThemBeforeTheWrite) {
    HeldWrites writes;
    Defaults defaults(path, Defaults::Writers::severalProcesses, writes.queue());
    defaults.setString("lark.session.id", "ours");
    ASSERT_TRUE(AtomicFile::write(path, R"({"lark.session.id": "theirs", "lark.other": 7})"));
    // A read lays this process's pending changes over the current file: its own id wins, and the
    // other process's 7 shows through.
    EXPECT_EQ(defaults.string("lark.session.id"), "ours");
    EXPECT_EQ(defaults.integer("lark.other"), 7);
    EXPECT_EQ(defaults.keys(), (QStringList{"lark.other", "lark.session.id"}));

    // The write has to start from the file as it is now. Writing the content known when the change
    // was made would erase lark.other.
    writes.runAll();
    EXPECT_EQ(storedAt(path), (QJsonObject{{"lark.session.id", "ours"}, {"lark.other", 7}}));
    EXPECT_EQ(defaults.string("lark.session.id"), "ours");
}

// The messages of the settings' log, while it lives.
class SettingsLog {
public:
    // The lines are static and outlast the object, so those of an earlier log are cleared before
    // messages are collected.
    SettingsLog() {
        std::lock_guard lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&SettingsLog::handle);
    }
    // Restoring the earlier handler keeps later tests from logging into this list.
    ~SettingsLog() { qInstallMessageHandler(previous_); }
    static QStringList all() {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    // Qt takes a plain function here, with no object attached, which is why the lines and their
    // mutex are static. It runs on the thread that logs, possibly the writer's, so access is
    // locked. Messages of other categories are dropped while it is installed.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) != QLatin1String("lark.defaults")) return;
        std::lock_guard lock(mutex());
        lines() << message;
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    QtMessageHandler previous_ = nullptr;
};

TEST_F(DefaultsTest, AFailedWriteIsLoggedKeepsTheValuesAndIsTriedAgain) {
    // The folder cannot be made while a file stands in its place.
    const QString blocker = folder.file("config");
    ASSERT_TRUE(AtomicFile::write(blocker, "in the way"));
    SettingsLog log;
    Defaults defaults(path);
    defaults.setData("lark.usage.ledger", "{}");

    EXPECT_FALSE(defaults.flush()) << "the write failed";
    EXPECT_EQ(defaults.data("lark.usage.ledger"), QByteArray("{}")) << "the value stays in memory";
    // Asserted because first() below needs a list that is not empty.
    ASSERT_EQ(log.all().size(), 2) << log.all().join('\n').toStdString() << " (the write and its one retry)";
    EXPECT_TRUE(log.all().first().contains(path)) << log.all().first().toStdString();

    ASSERT_TRUE(QFile::remove(blocker));
    // Nothing was set since the failure, so the store itself has to remember that its value is
    // still unwritten.
    EXPECT_TRUE(defaults.flush()) << "the next flush writes what the failed write could not";
    // The bytes happen to look like JSON but are stored as wrapped data, not as an empty object.
    EXPECT_EQ(storedAt(path), (QJsonObject{{"lark.usage.ledger", QJsonObject{{"$data", "e30="}}}}));
}

TEST_F(DefaultsTest, FlushGivesUpAtItsDeadline) {
    HeldWrites writes;
    Defaults defaults(path, Defaults::Writers::thisProcess, writes.queue());
    defaults.setBoolean("lark.flag", true);
    // The held write does not run during the call, so flush can only wait out its 20 milliseconds
    // and report failure. The change stays queued, and the second flush succeeds once it has run.
    EXPECT_FALSE(defaults.flush(QDeadlineTimer(20)));
    writes.runAll();
    EXPECT_TRUE(defaults.flush(QDeadlineTimer(20)));
    EXPECT_EQ(storedAt(path), (QJsonObject{{"lark.flag", true}}));
}

TEST_F(DefaultsTest, WritesRunOnAThreadNamedForThem) {
    Defaults defaults(path);
    defaults.setBoolean("lark.flag", true);
    // Waiting for a write guarantees that the writer thread has started and done work before the
    // threads are listed.
    ASSERT_TRUE(defaults.flush());
    QStringList names;
    // Linux shows one folder here for each thread of the process, and its comm file holds the
    // thread's name followed by a line break. The kernel keeps at most 15 bytes of a name, so a
    // longer writerThreadName would not match.
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        // A thread can end between the listing and this open, so a file that does not open is
        // passed over.
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    EXPECT_TRUE(names.contains(Defaults::writerThreadName)) << names.join(", ").toStdString();
}

} // namespace
} // namespace lark
