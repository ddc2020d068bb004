#include "kit/update/UpdateArchive.h"

#include "kit/update/UpdateFailure.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

class UpdateArchiveTest : public ::testing::Test {
protected:
    // Unpacks `archive` into a fresh folder; the failure's message, or empty.
    QString unpack(const test::TarBuilder& archive, const UpdateArchive::Limits& limits = {}) {
        const QString package = temp.file("package.tar.gz");
        EXPECT_TRUE(archive.write(package));
        QDir(destination()).removeRecursively();
        QDir().mkpath(destination());
        try {
            UpdateArchive::extract(package, destination(), limits);
        } catch (const UpdateFailure& failure) {
            return failure.message();
        }
        return {};
    }
    QString destination() const { return temp.file("staging"); }
    QString unpacked(const QString& path) const { return destination() + "/" + path; }

    test::TempFolder temp;
};

TEST_F(UpdateArchiveTest, UnpacksFoldersFilesAndLinksInside) {
    test::TarBuilder archive = test::packagedCopy("app.wordlark.Wordlark", 7, "#!/bin/sh\necho new\n");
    archive.folder("Wordlark/lib")
        .file("Wordlark/lib/libx.so.1", "library")
        .symlink("Wordlark/lib/libx.so", "libx.so.1")
        .symlink("Wordlark/share/up", "../bin/wordlark")
        .hardlink("Wordlark/lib/libx-copy.so.1", "Wordlark/lib/libx.so.1")
        .file("./Wordlark/share/wordlark/dotted", "x");
    ASSERT_EQ(unpack(archive), "");
    QFile program(unpacked("Wordlark/bin/wordlark"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "#!/bin/sh\necho new\n");
    EXPECT_EQ(test::unixMode(unpacked("Wordlark/bin/wordlark")), 0755u);
    EXPECT_EQ(QFileInfo(unpacked("Wordlark/lib/libx.so")).symLinkTarget(),
              unpacked("Wordlark/lib/libx.so.1"));
    EXPECT_TRUE(QFileInfo(unpacked("Wordlark/share/up")).isSymLink());
    EXPECT_TRUE(QFileInfo(unpacked("Wordlark/lib/libx-copy.so.1")).isFile());
    EXPECT_TRUE(QFileInfo(unpacked("Wordlark/share/wordlark/dotted")).isFile());
}

TEST_F(UpdateArchiveTest, PermissionsAreMasked) {
    test::TarBuilder archive;
    archive.folder("Wordlark", 0555)
        .file("Wordlark/setuid", "x", 04755)
        .file("Wordlark/setgid", "x", 02775)
        .file("Wordlark/shared", "x", 0666)
        .file("Wordlark/unreadable", "x", 0)
        .folder("Wordlark/sticky", 01777);
    ASSERT_EQ(unpack(archive), "");
    EXPECT_EQ(test::unixMode(unpacked("Wordlark/setuid")), 0755u) << "no setuid";
    EXPECT_EQ(test::unixMode(unpacked("Wordlark/setgid")), 0755u) << "no setgid, no group write";
    EXPECT_EQ(test::unixMode(unpacked("Wordlark/shared")), 0644u) << "no write for others";
    EXPECT_EQ(test::unixMode(unpacked("Wordlark/unreadable")), 0600u) << "the owner can always replace it";
    EXPECT_EQ(test::unixMode(unpacked("Wordlark")), 0755u) << "a folder the next update can empty";
    struct stat info {};
    ASSERT_EQ(::stat(unpacked("Wordlark/sticky").toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u) << "no sticky bit";
}

TEST_F(UpdateArchiveTest, HostileEntriesFailTheWholePackage) {
    const QString outside = temp.file("outside");
    const struct {
        const char* name;
        std::function<void(test::TarBuilder&)> add;
    } cases[] = {
        {"a parent step", [](test::TarBuilder& a) { a.file("Wordlark/../../evil", "x"); }},
        {"a parent step at the start", [](test::TarBuilder& a) { a.file("../evil", "x"); }},
        {"an absolute path", [&](test::TarBuilder& a) { a.file(outside, "x"); }},
        {"an absolute link", [](test::TarBuilder& a) { a.symlink("Wordlark/etc", "/etc"); }},
        {"a link out of staging", [](test::TarBuilder& a) { a.symlink("Wordlark/up", "../../outside"); }},
        {"a link to the installed folder's parent",
         [](test::TarBuilder& a) { a.symlink("Wordlark/up", ".."); }},
        {"a link to a sibling of the installed folder",
         [](test::TarBuilder& a) { a.symlink("Wordlark/share/docs", "../../victim"); }},
        {"a link that leaves the installed folder and comes back",
         [](test::TarBuilder& a) { a.symlink("Wordlark/share/again", "../../Wordlark/bin"); }},
        {"a link beside the installed folder", [](test::TarBuilder& a) { a.symlink("top", "Wordlark"); }},
        {"an empty part", [](test::TarBuilder& a) { a.file("Wordlark//x", "x"); }},
        {"a dot part inside", [](test::TarBuilder& a) { a.file("Wordlark/./x", "x"); }},
        {"a link that climbs back in after leaving",
         [](test::TarBuilder& a) { a.symlink("Wordlark/up", "../../staging/Wordlark"); }},
        {"a file through a link",
         [](test::TarBuilder& a) { a.symlink("Wordlark/inside", "bin").file("Wordlark/inside/x", "x"); }},
        {"a hard link out of the package",
         [&](test::TarBuilder& a) { a.hardlink("Wordlark/h", "../outside"); }},
        {"a hard link to an absolute path", [&](test::TarBuilder& a) { a.hardlink("Wordlark/h", outside); }},
        {"a device", [](test::TarBuilder& a) { a.characterDevice("Wordlark/null"); }},
        {"a fifo", [](test::TarBuilder& a) { a.fifo("Wordlark/pipe"); }},
        {"the same file twice", [](test::TarBuilder& a) { a.file("Wordlark/bin/wordlark", "again"); }},
        {"a link in the place of a file",
         [](test::TarBuilder& a) { a.symlink("Wordlark/bin/wordlark", "x"); }},
        {"a chain of links climbing out",
         [](test::TarBuilder& a) {
             a.symlink("Wordlark/l1", "..").symlink("Wordlark/l2", "l1/..").symlink("Wordlark/l3", "l2/..");
         }},
        {"a link reached through a link",
         [](test::TarBuilder& a) {
             a.symlink("Wordlark/d", ".").symlink("Wordlark/esc", "d/../../outside");
         }},
        {"a link made where an earlier link's way passes",
         [](test::TarBuilder& a) { a.symlink("Wordlark/a", "x/../../outside").symlink("Wordlark/x", "."); }},
        {"a link to a link",
         [](test::TarBuilder& a) { a.symlink("Wordlark/s1", "bin").symlink("Wordlark/s2", "s1"); }},
        {"a link to itself", [](test::TarBuilder& a) { a.symlink("Wordlark/self", "self"); }},
    };
    QFile outsideFile(outside);
    ASSERT_TRUE(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.write("keep");
    outsideFile.close();
    for (const auto& c : cases) {
        test::TarBuilder archive = test::packagedCopy("app.wordlark.Wordlark", 7);
        c.add(archive);
        EXPECT_TRUE(unpack(archive).startsWith("The download couldn't be unpacked safely (")) << c.name;
        QFile kept(outside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(kept.readAll(), "keep") << c.name;
        EXPECT_FALSE(QFileInfo::exists(temp.file("evil"))) << c.name;
    }
}

TEST_F(UpdateArchiveTest, SizeAndEntryCountAreCapped) {
    test::TarBuilder archive;
    archive.folder("Wordlark")
        .file("Wordlark/a", QByteArray(600, 'a'))
        .file("Wordlark/b", QByteArray(400, 'b'));
    EXPECT_EQ(unpack(archive, {.maxTotalBytes = 1000, .maxEntries = 3}), "") << "exactly the limits";
    EXPECT_NE(unpack(archive, {.maxTotalBytes = 999, .maxEntries = 3}), "");
    EXPECT_NE(unpack(archive, {.maxTotalBytes = 1000, .maxEntries = 2}), "");
}

// Folders an entry's path makes count as entries too: a small package can't make a forest of them.
TEST_F(UpdateArchiveTest, EveryFolderCountsAsAnEntry) {
    test::TarBuilder archive;
    archive.file("Wordlark/a/b/c/d/file", "x");
    EXPECT_EQ(unpack(archive, {.maxEntries = 6}), "") << "one file and the five folders on its way";
    EXPECT_EQ(unpack(archive, {.maxEntries = 5}),
              "The download couldn't be unpacked safely (it has more entries than allowed), so it wasn't "
              "installed.");
}

// A sparse file counts by its apparent size, and is unpacked with its holes.
TEST_F(UpdateArchiveTest, SparseFilesCountByTheirApparentSize) {
    const qint64 size = qint64(8) << 20;
    test::TarBuilder archive;
    archive.folder("Wordlark").sparseFile("Wordlark/sparse", size, "data");
    EXPECT_EQ(
        unpack(archive, {.maxTotalBytes = size - 1}),
        "The download couldn't be unpacked safely (it is larger than allowed), so it wasn't installed.");
    EXPECT_NE(unpack(test::TarBuilder().sparseFile("Wordlark/huge", qint64(10) << 30, "x")), "")
        << "10 GiB in a few bytes";
    ASSERT_EQ(unpack(archive, {.maxTotalBytes = size}), "");
    struct stat info {};
    ASSERT_EQ(::stat(unpacked("Wordlark/sparse").toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_size, size);
    EXPECT_LT(qint64(info.st_blocks) * 512, size / 2) << "the hole stays a hole";
    QFile file(unpacked("Wordlark/sparse"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), QByteArray("data\0", 5));
}

// Each data block lands at its own offset: a block after a hole is not written at the start.
TEST_F(UpdateArchiveTest, DataAfterAHoleLandsAtItsOffset) {
    const qint64 offset = 1 << 20;
    test::TarBuilder archive;
    archive.folder("Wordlark").sparseFile("Wordlark/sparse", 2 * offset, "tail", offset);
    ASSERT_EQ(unpack(archive), "");
    QFile file(unpacked("Wordlark/sparse"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    ASSERT_EQ(content.size(), 2 * offset);
    EXPECT_EQ(content.mid(offset, 4), "tail");
    EXPECT_EQ(content.left(4), QByteArray(4, '\0')) << "the hole before the data stays empty";
}

TEST_F(UpdateArchiveTest, OnlyGzipTarIsRead) {
    const QString package = temp.file("package.tar.gz");
    for (const QByteArray& content :
         {QByteArray("PK\x03\x04 not a tar"), QByteArray("\x1f\x8b broken"), QByteArray()}) {
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        QDir().mkpath(destination());
        EXPECT_THROW(UpdateArchive::extract(package, destination()), UpdateFailure) << content.toStdString();
    }
}

} // namespace
} // namespace lark
