#include "kit/update/TreeCopy.h"

#include "kit/update/UpdateFailure.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(TreeCopy, CopiesLinksAsLinksAndMasksPermissions) {
    const test::TempFolder temp;
    const QString source = temp.file("source");
    QDir().mkpath(source + "/bin");
    QFile program(source + "/bin/wordlark");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    ::chmod((source + "/bin/wordlark").toLocal8Bit().constData(), 04755);
    QFile::link("/etc", source + "/etc");
    QFile::link("bin/wordlark", source + "/start");
    ::chmod(source.toLocal8Bit().constData(), 0555);

    TreeCopy::copy(source, temp.file("copy"));
    EXPECT_EQ(test::unixMode(temp.file("copy/bin/wordlark")), 0755u) << "no setuid";
    EXPECT_EQ(test::unixMode(temp.file("copy")), 0755u) << "the owner may write";
    EXPECT_EQ(QFileInfo(temp.file("copy/etc")).symLinkTarget(), "/etc");
    EXPECT_TRUE(QFileInfo(temp.file("copy/start")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(temp.file("copy/etc/passwd")) &&
                 QFileInfo(temp.file("copy/etc")).isDir() && !QFileInfo(temp.file("copy/etc")).isSymLink())
        << "a link's target is not copied";
    ::chmod(source.toLocal8Bit().constData(), 0755);
}

// A sparse file is copied as such: never written out to its apparent size.
TEST(TreeCopy, SparseFilesStaySparse) {
    const test::TempFolder temp;
    QDir().mkpath(temp.file("source"));
    const qint64 size = qint64(1) << 30;
    QFile sparse(temp.file("source/sparse"));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    sparse.write("start");
    ASSERT_TRUE(sparse.seek(size / 2));
    sparse.write("middle");
    ASSERT_TRUE(sparse.resize(size));
    sparse.close();

    TreeCopy::copy(temp.file("source"), temp.file("copy"));
    struct stat info {};
    ASSERT_EQ(::stat(temp.file("copy/sparse").toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_size, size);
    EXPECT_LT(qint64(info.st_blocks) * 512, qint64(64) << 20);
    QFile copy(temp.file("copy/sparse"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.read(6), QByteArray("start\0", 6));
    ASSERT_TRUE(copy.seek(size / 2 - 1));
    EXPECT_EQ(copy.read(7), QByteArray("\0middle", 7));
}

TEST(TreeCopy, AnExistingDestinationOrASpecialFileFails) {
    const test::TempFolder temp;
    QDir().mkpath(temp.file("source"));
    QDir().mkpath(temp.file("taken"));
    EXPECT_THROW(TreeCopy::copy(temp.file("source"), temp.file("taken")), UpdateFailure);
    ASSERT_EQ(::mkfifo(temp.file("source/pipe").toLocal8Bit().constData(), 0600), 0);
    EXPECT_THROW(TreeCopy::copy(temp.file("source"), temp.file("copy")), UpdateFailure);
}

} // namespace
} // namespace lark
