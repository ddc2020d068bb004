/*
 * Checks that removing a tree deletes the folder and everything in it, while symbolic links are
 * unlinked rather than followed. The cases build real folders, files and links under a TempFolder,
 * call FileRemoval::removeTree, then look both at the removed path and at the data the links
 * pointed to. A path with nothing there counts as success.
 */
#include "kit/storage/FileRemoval.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// QFileInfo::exists() follows symbolic links and is false for a dangling one, so isSymLink() is
// asked too; otherwise a leftover broken link would pass as removed.
bool isThere(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

TEST(FileRemoval, RemovesAFolderAndUnlinksTheLinksInsideWithoutFollowingThem) {
    test::TempFolder folder;
    const QString outside = folder.file("outside");
    ASSERT_TRUE(QDir().mkpath(outside + "/inner"));
    touch(outside + "/file");
    touch(outside + "/inner/file");

    const QString tree = folder.file("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub/.hidden"));
    touch(tree + "/file");
    touch(tree + "/sub/.hidden/file");
    ASSERT_TRUE(QFile::link(outside, tree + "/sub/folder-link"));
    ASSERT_TRUE(QFile::link(outside + "/file", tree + "/file-link"));
    // Its target is not created, so removal also meets an entry that exists only as a link.
    ASSERT_TRUE(QFile::link(folder.file("nowhere"), tree + "/dangling-link"));

    EXPECT_TRUE(FileRemoval::removeTree(tree));
    EXPECT_FALSE(isThere(tree));
    for (const QString& kept : {outside + "/file", outside + "/inner/file"})
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
}

TEST(FileRemoval, ALinkItselfIsUnlinkedAndItsTargetKept) {
    struct Case {
        const char* name;
        bool targetIsFolder;
    };
    for (const Case& c : {Case{"link to a folder", true}, Case{"link to a file", false}}) {
        test::TempFolder folder;
        const QString target = folder.file("target");
        if (c.targetIsFolder) {
            ASSERT_TRUE(QDir().mkpath(target));
            touch(target + "/file");
        } else {
            touch(target);
        }
        const QString link = folder.file("link");
        ASSERT_TRUE(QFile::link(target, link));

        EXPECT_TRUE(FileRemoval::removeTree(link)) << c.name;
        EXPECT_FALSE(isThere(link)) << c.name;
        // For a folder the file inside is checked, since following the link could empty the target
        // and still leave the folder standing.
        EXPECT_TRUE(QFileInfo::exists(c.targetIsFolder ? target + "/file" : target)) << c.name;
    }
}

TEST(FileRemoval, ANameWithNothingThereIsAlreadyRemoved) {
    test::TempFolder folder;
    EXPECT_TRUE(FileRemoval::removeTree(folder.file("missing")));
}

} // namespace
} // namespace lark
