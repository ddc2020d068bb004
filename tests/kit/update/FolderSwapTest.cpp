/*
 * Tries the one-step exchange of an update folder with the installed one, on real folders and with
 * stubs that fail like the system call. The fixture puts both folders into one temporary folder
 * and marks them with a version file, "old" and "new", so reading that file tells which folder now
 * has which name. The swap helper turns an UpdateFailure into its message; an empty string means
 * success.
 */
#include "kit/update/FolderSwap.h"

#include "kit/update/UpdateFailure.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <gtest/gtest.h>

namespace lark {
namespace {

// A failed ASSERT returns from this helper alone, and its caller goes on. The file is closed as
// the helper returns, so the content is written out before the next step.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class FolderSwapTest : public ::testing::Test {
protected:
    FolderSwapTest() {
        QDir().mkpath(installed);
        QDir().mkpath(candidate);
        writeFile(installed + "/version", "old");
        writeFile(candidate + "/version", "new");
    }
    // The swap's failure, or empty.
    QString swap(FolderSwap::Exchange exchange = &FolderSwap::renameExchange) {
        try {
            FolderSwap::swapIn(candidate, installed, exchange);
        } catch (const UpdateFailure& failure) {
            return failure.message();
        }
        return {};
    }

    // Declared first because the two paths below are made from it.
    const test::TempFolder temp;
    const QString installed = temp.file("Wordlark");
    const QString candidate = temp.file(".Lark-update-1");
};

TEST_F(FolderSwapTest, TheNewFolderTakesThePlaceAndTheOldOneItsName) {
    ASSERT_EQ(swap(), "");
    EXPECT_EQ(readFile(installed + "/version"), "new");
    EXPECT_EQ(readFile(candidate + "/version"), "old");
}

// Where the file system can't exchange, two renames would leave a moment without a Wordlark folder:
// the swap is refused and both folders stay as they were.
TEST_F(FolderSwapTest, AFailedOrImpossibleSwapLeavesBothFolders) {
    const QString noExchange = "The file system of " + temp.path() +
                               " can't swap Wordlark's folder in one step, so Wordlark doesn't update "
                               "itself there. Install the new version by hand.";
    const struct {
        const char* name;
        FolderSwap::Exchange exchange;
        QString message;
    } cases[] = {
        {"no exchange on this file system",
         [](const char*, const char*) {
             // Like a failing system call, the stub sets errno before it returns -1. EINVAL and
             // ENOSYS give the same advice; EACCES gives the plain reason.
             errno = EINVAL;
             return -1;
         },
         noExchange},
        {"no exchange in this kernel",
         [](const char*, const char*) {
             errno = ENOSYS;
             return -1;
         },
         noExchange},
        {"no right to replace",
         [](const char*, const char*) {
             errno = EACCES;
             return -1;
         },
         "Could not replace " + installed + ": permission denied"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swap(c.exchange), c.message) << c.name;
        EXPECT_EQ(readFile(installed + "/version"), "old") << c.name;
        EXPECT_EQ(readFile(candidate + "/version"), "new") << c.name;
    }
    // From here the real exchange runs. Only the start of the message is compared; the reason
    // after the colon is left open.
    QDir(candidate).removeRecursively();
    EXPECT_TRUE(swap().startsWith("Could not replace " + installed + ": ")) << "no candidate";
    EXPECT_EQ(readFile(installed + "/version"), "old");
}

} // namespace
} // namespace lark
