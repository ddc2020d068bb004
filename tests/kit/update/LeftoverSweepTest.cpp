/*
 * Checks that a sweep deletes the entries whose names start with a given prefix, each folder
 * having its own prefixes, and returns their paths. The test lays out matching entries, near
 * misses and links to a folder that must survive, sweeps once, and compares both the returned list
 * and what is left on disk.
 */
#include "kit/update/LeftoverSweep.h"

#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

TEST(LeftoverSweep, RemovesPrefixedEntriesWithoutFollowingLinks) {
    const test::TempFolder temp;
    const QString beside = temp.file("Applications");
    const QString cache = temp.file("cache");
    const QString precious = temp.file("precious");
    // Both links lead here; the file inside would be lost if the sweep emptied a linked folder
    // instead of removing the link.
    QDir().mkpath(precious + "/inside");
    QFile(precious + "/inside/file").open(QIODevice::WriteOnly);
    for (const char* name :
         {".Lark-update-1/bin", ".Lark-move-2", "Lark-update-3", ".lark-update-4", "Wordlark/bin"})
        QDir().mkpath(beside + "/" + name);
    QFile(beside + "/.Lark-update-file").open(QIODevice::WriteOnly);
    QFile::link(precious, beside + "/.Lark-move-link");
    QDir().mkpath(cache + "/Lark-update-5/unpacked");
    QDir().mkpath(cache + "/.Lark-update-6");
    QFile::link(precious + "/inside", cache + "/Lark-update-link");

    const QStringList removed = LeftoverSweep::sweep({
        {beside, {".Lark-update-", ".Lark-move-"}},
        {temp.file("missing"), {"Lark-update-"}},
        {cache, {"Lark-update-"}},
    });

    // Folders come in the order given, with names sorted within each; the missing folder adds
    // nothing and raises no error.
    EXPECT_EQ(removed, (QStringList{beside + "/.Lark-move-2", beside + "/.Lark-move-link",
                                    beside + "/.Lark-update-1", beside + "/.Lark-update-file",
                                    cache + "/Lark-update-5", cache + "/Lark-update-link"}));
    EXPECT_TRUE(QFileInfo::exists(beside + "/Lark-update-3")) << "beside the copy only with the dot";
    EXPECT_TRUE(QFileInfo::exists(beside + "/.lark-update-4")) << "prefixes compare with case";
    EXPECT_TRUE(QFileInfo::exists(beside + "/Wordlark/bin"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/.Lark-update-6"));
    EXPECT_TRUE(QFileInfo::exists(precious + "/inside/file")) << "a link is unlinked, its target stays";
}

} // namespace
} // namespace lark
