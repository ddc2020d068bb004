#include "kit/update/FolderSwap.h"

#include "kit/update/UpdateFailure.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace lark {
namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(FolderSwap, TheNewFolderTakesThePlaceAndTheOldOneIsKeptAside) {
    const struct {
        const char* name;
        std::function<QString(const QString&, const QString&)> swap;
    } ways[] = {{"exchange", &FolderSwap::swapIn}, {"two renames", &FolderSwap::swapInByRenames}};
    for (const auto& way : ways) {
        const test::TempFolder temp;
        const QString installed = temp.file("Wordlark");
        const QString candidate = temp.file(".Lark-update-1");
        QDir().mkpath(installed);
        QDir().mkpath(candidate);
        writeFile(installed + "/version", "old");
        writeFile(candidate + "/version", "new");
        const QString old = way.swap(candidate, installed);
        EXPECT_EQ(readFile(installed + "/version"), "new") << way.name;
        EXPECT_EQ(readFile(old + "/version"), "old") << way.name;
        EXPECT_TRUE(old.startsWith(candidate))
            << way.name << ": the old copy stays beside, under the swap's name";
    }
}

TEST(FolderSwap, AFailedSwapLeavesTheInstalledFolder) {
    const test::TempFolder temp;
    const QString installed = temp.file("Wordlark");
    QDir().mkpath(installed);
    writeFile(installed + "/version", "old");
    EXPECT_THROW(FolderSwap::swapIn(temp.file("missing"), installed), UpdateFailure);
    EXPECT_THROW(FolderSwap::swapInByRenames(temp.file("missing"), installed), UpdateFailure);
    EXPECT_EQ(readFile(installed + "/version"), "old");
}

} // namespace
} // namespace lark
