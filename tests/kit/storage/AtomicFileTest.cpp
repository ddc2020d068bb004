#include "kit/storage/AtomicFile.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UnusableFile.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lark {
namespace {

// Writes in a child process whose files may not grow beyond `limit` bytes, as on a full disk.
// The child's exit code carries the answer: 0 written, 1 refused.
int writeInChildWithFileSizeLimit(const QString& path, const QByteArray& bytes, rlim_t limit) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead of killing the child
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(2);
        _exit(AtomicFile::write(path, bytes) ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(AtomicFile, WriteCreatesPrivateFoldersAndFile) {
    test::TempFolder folder;
    const QString path = folder.file("a/b/store.json");
    ASSERT_TRUE(AtomicFile::write(path, "[1]"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("[1]"));
    EXPECT_EQ(test::unixMode(path), 0600u);
    EXPECT_EQ(test::unixMode(folder.file("a")), 0700u);
    EXPECT_EQ(test::unixMode(folder.file("a/b")), 0700u);

    ASSERT_TRUE(AtomicFile::write(path, "[2]"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("[2]"));
    EXPECT_TRUE(QDir(folder.file("a/b")).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary left";
}

TEST(AtomicFile, WriteFailsWhereTheFolderCannotBe) {
    test::TempFolder folder;
    ASSERT_TRUE(AtomicFile::write(folder.file("file"), "x"));
    EXPECT_FALSE(AtomicFile::write(folder.file("file/store.json"), "y"));
}

TEST(AtomicFile, AWriteThatRunsOutOfSpaceFailsAndKeepsTheOldFile) {
    struct Case {
        const char* name;
        qsizetype size;
    };
    // Qt holds a small write in its buffer until the commit; a large one reaches the file at once.
    for (const Case& c : {Case{"small, buffered", 100}, Case{"large", 200'000}}) {
        test::TempFolder folder;
        const QString path = folder.file("store.json");
        ASSERT_TRUE(AtomicFile::write(path, "[1]"));
        EXPECT_EQ(writeInChildWithFileSizeLimit(path, QByteArray(c.size, 'x'), 16), 1) << c.name;
        EXPECT_EQ(AtomicFile::read(path), QByteArray("[1]")) << c.name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << c.name << ": no temporary left";
    }
}

// A writer that writes the new file itself replaces the old one only when it says it succeeded, and
// leaves no temporary either way.
TEST(AtomicFile, AFileWrittenThroughItsDescriptorReplacesTheOldOnlyWhenTheWriterSucceeds) {
    for (const bool succeeds : {true, false}) {
        const std::string name = succeeds ? "the writer succeeds" : "the writer fails";
        test::TempFolder folder;
        const QString path = folder.file("store.json");
        ASSERT_TRUE(AtomicFile::write(path, "[1]"));
        EXPECT_EQ(AtomicFile::write(
                      path, [&](int descriptor) { return ::write(descriptor, "[2,3]", 5) == 5 && succeeds; }),
                  succeeds)
            << name;
        EXPECT_EQ(AtomicFile::read(path), QByteArray(succeeds ? "[2,3]" : "[1]")) << name;
        EXPECT_EQ(test::unixMode(path), 0600u) << name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
            << name << ": no temporary left";
    }
}

TEST(AtomicFile, ReadOfAMissingFileIsNothing) {
    test::TempFolder folder;
    EXPECT_FALSE(AtomicFile::read(folder.file("missing.json")));
}

TEST(AtomicFile, SetAsideKeepsTheFileUnderADatedName) {
    test::TempFolder folder;
    const QString path = folder.file("history.json");
    ASSERT_TRUE(AtomicFile::write(path, "garbage"));
    const QDateTime now(QDate(2026, 12, 17), QTime(5, 30, 1), QTimeZone::utc());
    const QString aside = AtomicFile::setAside(path, now);
    EXPECT_EQ(aside, path + ".unreadable-20261217T053001Z");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(AtomicFile::read(aside), QByteArray("garbage"));
}

TEST(AtomicFile, FilesSetAsideInTheSameSecondKeepApart) {
    test::TempFolder folder;
    const QString path = folder.file("history.json");
    const QDateTime now(QDate(2026, 12, 17), QTime(5, 30, 1), QTimeZone::utc());
    QStringList asides;
    for (const QByteArray& content : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        ASSERT_TRUE(AtomicFile::write(path, content));
        asides << AtomicFile::setAside(path, now);
    }
    const QString stem = path + ".unreadable-20261217T053001Z";
    EXPECT_EQ(asides, QStringList({stem, stem + "-2", stem + "-3"}));
    EXPECT_EQ(AtomicFile::read(stem), QByteArray("first"));
    EXPECT_EQ(AtomicFile::read(stem + "-2"), QByteArray("second"));
    EXPECT_EQ(AtomicFile::read(stem + "-3"), QByteArray("third"));
}

TEST(AtomicFile, AFileThatCouldNotBeSetAsideIsNotWrittenOver) {
    test::TempFolder folder;
    // The name leaves no room for the aside suffix within the file-name limit, so the rename fails.
    const QString path = folder.file(QString(240, 'h') + ".json");
    ASSERT_TRUE(AtomicFile::write(path, "unreadable"));
    const auto decode = [](const QByteArray&) -> std::optional<int> { return std::nullopt; };
    EXPECT_FALSE(AtomicFile::readDecoded(path, decode));

    EXPECT_FALSE(AtomicFile::write(path, "[]"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("unreadable"));

    // Once the file is gone, nothing is left to protect.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(AtomicFile::write(path, "[]"));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("[]"));
}

// Whatever stands in a stored file's place, the read answers at once: what is no plain file, or is
// larger than the limit, is set aside unread, and the next write puts a file in its place. A FIFO
// would block an open for reading until a writer came; a sparse file or /dev/zero would fill the memory.
TEST(AtomicFile, AReadSetsAsideWhatIsNoPlainFileOrIsTooLargeWithoutReadingIt) {
    for (const test::UnusableCase& c : test::unusableCases()) {
        test::TempFolder folder;
        const QString path = folder.file("history.json");
        ASSERT_TRUE(test::makeUnusable(path, c.kind)) << c.name;
        EXPECT_FALSE(AtomicFile::read(path)) << c.name;
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << c.name;
        EXPECT_EQ(test::setAsideNames(path).size(), 1) << c.name;
        ASSERT_TRUE(AtomicFile::write(path, "[1]")) << c.name;
        EXPECT_EQ(AtomicFile::read(path), QByteArray("[1]")) << c.name;
    }
}

TEST(AtomicFile, AFileOverTheCallersLimitIsSetAsideAndOneWithinItIsRead) {
    test::TempFolder folder;
    const QString path = folder.file("key.json");
    ASSERT_TRUE(AtomicFile::write(path, QByteArray(10, 'x')));
    EXPECT_EQ(AtomicFile::read(path, 10), QByteArray(10, 'x'));
    EXPECT_FALSE(AtomicFile::read(path, 9));
    EXPECT_EQ(test::setAsideNames(path).size(), 1);
}

TEST(AtomicFile, ALinkToAPlainFileIsReadAndALinkToNothingIsNoFile) {
    test::TempFolder folder;
    ASSERT_TRUE(AtomicFile::write(folder.file("real.json"), "[1]"));
    ASSERT_TRUE(QFile::link(folder.file("real.json"), folder.file("linked.json")));
    EXPECT_EQ(AtomicFile::read(folder.file("linked.json")), QByteArray("[1]"));
    ASSERT_TRUE(QFile::link(folder.file("gone.json"), folder.file("dangling.json")));
    EXPECT_EQ(AtomicFile::readContents(folder.file("dangling.json")).outcome,
              AtomicFile::Contents::Outcome::missing);
}

// readContents only looks: the caller decides what becomes of a file it cannot use.
TEST(AtomicFile, ReadContentsNamesWhatItFoundAndLeavesItInPlace) {
    struct Case {
        const char* name;
        test::Unusable kind;
        AtomicFile::Contents::Outcome outcome;
    };
    using Outcome = AtomicFile::Contents::Outcome;
    for (const Case& c : {Case{"FIFO", test::Unusable::fifo, Outcome::notAFile},
                          Case{"sparse", test::Unusable::sparseFile, Outcome::tooLarge},
                          Case{"device", test::Unusable::linkToDevice, Outcome::notAFile},
                          Case{"folder", test::Unusable::folder, Outcome::notAFile}}) {
        test::TempFolder folder;
        const QString path = folder.file("take.wav");
        ASSERT_TRUE(test::makeUnusable(path, c.kind)) << c.name;
        const AtomicFile::Contents contents = AtomicFile::readContents(path);
        EXPECT_EQ(contents.outcome, c.outcome) << c.name;
        EXPECT_TRUE(contents.bytes.isEmpty()) << c.name;
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << c.name;
        EXPECT_TRUE(test::setAsideNames(path).isEmpty()) << c.name;
    }
}

TEST(AtomicFile, TheSweepRemovesOnlyTheStoresOwnTemporaries) {
    test::TempFolder folder;
    const QStringList swept = {"history.json.AbCdEf", "history.json.zzzzzz"};
    const QStringList kept = {
        "history.json",
        "history.json.AbCdE1",
        "history.json.AbCdEfg",
        "history.json.AbCdE",
        "history.json.unreadable-20261217T053001Z",
        "history.jsonx.AbCdEf",
        "ahistory.json.AbCdEf",
        "other.json.AbCdEf",
    };
    for (const QString& name : swept + kept)
        ASSERT_TRUE(AtomicFile::write(folder.file(name), "x"));
    AtomicFile::sweepTemporaries(folder.file("history.json"));
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(left, expected);

    AtomicFile::sweepTemporaries(folder.path(), [](const QString& name) { return name.endsWith(".json"); });
    left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    expected.removeAll("other.json.AbCdEf");
    expected.removeAll("ahistory.json.AbCdEf");
    EXPECT_EQ(left, expected);
}

} // namespace
} // namespace lark
