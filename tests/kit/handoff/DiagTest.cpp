/*
 * Checks where the log path points, and what becomes of a log already in the container, when
 * logging moves to an app group's cache folder. Tests lay out files under a temporary parent, call
 * logToAppGroup, then look at logURL and at the files on both sides. The path is shared by the
 * whole process, so the fixture resets it before and after each test; otherwise one test's move
 * would still hold in the next.
 */
#include "kit/handoff/Diag.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace lark {
namespace {

// A file that cannot be opened reads as empty, just like one with no bytes, so the tests ask
// QFile::exists when they mean that a file is gone.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The folders come first because QFile does not create them. A failed ASSERT_TRUE leaves only this
// helper: the failure is recorded, but the calling test goes on.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DiagTest : public ::testing::Test {
protected:
    void SetUp() override { Diag::resetLogURL(); }
    void TearDown() override { Diag::resetLogURL(); }

    test::TempFolder parent;
    AppGroup group{QStringLiteral("group.test"), parent.path()};
    // Stands after parent because members are initialized in the order of their declaration, and
    // this one reads parent.
    QString container = parent.file("group.test");
    QString cached(const QString& name) const { return container + "/cache/" + name; }
};

TEST_F(DiagTest, StartsInTheDocumentsFolder) {
    EXPECT_EQ(Diag::logURL(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/diag.log");
}

TEST_F(DiagTest, WithoutAnAppGroupNothingMoves) {
    AppGroup none(std::nullopt, parent.path());
    const auto before = Diag::logURL();
    Diag::logToAppGroup(none, "diag.log");
    EXPECT_EQ(Diag::logURL(), before);
}

TEST_F(DiagTest, WithoutASourceOnlyTheLocationChanges) {
    Diag::logToAppGroup(group, "diag.log");
    EXPECT_EQ(Diag::logURL(), cached("diag.log"));
    EXPECT_FALSE(QFile::exists(cached("diag.log")));
}

TEST_F(DiagTest, AppendsTheSourceToAnExistingDestinationAndRemovesIt) {
    put(container + "/diag.log", "second\n");
    put(cached("diag.log"), "first\n");
    Diag::logToAppGroup(group, "diag.log");
    EXPECT_EQ(contents(cached("diag.log")), "first\nsecond\n");
    EXPECT_FALSE(QFile::exists(container + "/diag.log"));
}

TEST_F(DiagTest, CreatesTheCacheFolderAndTheDestination) {
    put(container + "/diag.log", "only\n");
    Diag::logToAppGroup(group, "diag.log");
    EXPECT_EQ(contents(cached("diag.log")), "only\n");
    EXPECT_EQ(test::unixMode(cached("diag.log")), 0600u);
    EXPECT_FALSE(QFile::exists(container + "/diag.log"));
    EXPECT_EQ(Diag::logURL(), cached("diag.log"));
}

TEST_F(DiagTest, KeepsTheSourceWhenTheDestinationCannotBeWritten) {
    put(container + "/diag.log", "precious\n");
    // A folder where the destination file should go makes the write fail.
    QDir().mkpath(cached("diag.log"));
    Diag::logToAppGroup(group, "diag.log");
    EXPECT_EQ(contents(container + "/diag.log"), "precious\n");
}

TEST_F(DiagTest, RefusesNamesThatAreNotOneComponent) {
    put(parent.file("outside.log"), "outside\n");
    put(container + "/sub/x.log", "nested\n");
    for (const QString name : {"", ".", "..", "../outside.log", "sub/x.log", "/etc/passwd"}) {
        Diag::logToAppGroup(group, name);
        EXPECT_EQ(Diag::logURL(),
                  QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/diag.log")
            << name.toStdString();
    }
    EXPECT_EQ(contents(parent.file("outside.log")), "outside\n");
    EXPECT_EQ(contents(container + "/sub/x.log"), "nested\n");
    // A refused name must be turned down before any folder is made, so not even an empty cache
    // folder may be left.
    EXPECT_FALSE(QFile::exists(container + "/cache"));
}

} // namespace
} // namespace lark
