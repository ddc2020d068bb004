#include "kit/storage/AtomicFile.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace lark {
namespace {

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

} // namespace
} // namespace lark
