/*
 * Checks how a copy of the program that was unpacked and not installed adds itself to the
 * desktop's launcher. Each test builds a home data folder and, where needed, a system one inside a
 * temporary folder, calls addIfMissing and then looks at the files. The result is empty when there
 * is nothing to report, whether an entry was written or one was already there, so the files have
 * to be checked as well. A program path that can't be started from an entry gives a message
 * instead.
 */
#include "platform/linux/desktop/LauncherEntry.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace lark {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing file reads as empty bytes, so comparing with expected text that isn't empty also
    // proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the missing parent folders first, because QFile does not. It returns nothing since
// ASSERT_TRUE can only be used in a void function.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The entry an install writes for `program`, by the install's own script.
QByteArray installedEntry(const QString& program, const QString& output) {
    QProcess cmake;
    // In script mode cmake takes the -D values only if they come before -P. The cmake program has
    // to be on the PATH, or the checks below fail.
    cmake.start("cmake", {"-DEXEC=" + program, "-DOUTPUT=" + output, "-P",
                          QStringLiteral(LARK_SOURCE_DIR "/cmake/WriteDesktopEntry.cmake")});
    EXPECT_TRUE(cmake.waitForFinished(60000));
    EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAllStandardError().toStdString();
    return readFile(output);
}

// An unpacked release writes the very entry an install writes, program path quoting and all.
TEST(LauncherEntry, AnUnpackedCopyWritesTheEntryAnInstallWrites) {
    test::TempFolder temp;
    // Holds what the Exec line treats specially: a space, double quotes, a dollar sign, backticks,
    // a backslash and a percent sign, which starts a field code there, plus a letter outside
    // ASCII. The program file itself is not created.
    const QString program = temp.file("my \"apps\" $HOME `x` 100% \\ é/Wordlark/bin/wordlark");
    writeFile(temp.file("wordlark.svg"), "<svg/>");
    const LauncherEntry::Folders folders{temp.file("home"), {temp.file("usr-share")}};

    EXPECT_EQ(LauncherEntry::addIfMissing(program, temp.file("wordlark.svg"), folders), std::nullopt);
    const QByteArray written = readFile(temp.file("home/applications/wordlark.desktop"));
    EXPECT_EQ(written, installedEntry(program, temp.file("installed.desktop")));
    EXPECT_EQ(readFile(temp.file("home/icons/hicolor/scalable/apps/wordlark.svg")), "<svg/>");
}

// An entry already in any data folder, an install's or the user's own, is the one the launcher shows:
// nothing is written beside or over it.
TEST(LauncherEntry, AnEntryAlreadyThereIsLeftAlone) {
    const struct {
        const char* name;
        QString existing; // relative to the temporary folder
    } cases[] = {
        {"a system install's", "usr-share/applications/wordlark.desktop"},
        {"the user's own", "home/applications/wordlark.desktop"},
    };
    for (const auto& c : cases) {
        test::TempFolder temp;
        writeFile(temp.file(c.existing), "[Desktop Entry]\nExec=mine\n");
        const LauncherEntry::Folders folders{temp.file("home"), {temp.file("usr-share")}};
        EXPECT_EQ(LauncherEntry::addIfMissing("/opt/Wordlark/bin/wordlark", temp.file("icon.svg"), folders),
                  std::nullopt)
            << c.name;
        EXPECT_EQ(readFile(temp.file(c.existing)), "[Desktop Entry]\nExec=mine\n") << c.name;
        // In the first case the one item is usr-share, which proves that no home folder was made.
        // In the second it is home itself, so the icon check below has to show that nothing was
        // added.
        EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1) << c.name;
        EXPECT_FALSE(QFileInfo::exists(temp.file("home/" + LauncherEntry::iconPath))) << c.name;
    }
}

TEST(LauncherEntry, APathNoCommandCanHoldWritesNothing) {
    test::TempFolder temp;
    // The icon is there, so the program's path is the only thing left to refuse.
    writeFile(temp.file("wordlark.svg"), "<svg/>");
    const LauncherEntry::Folders folders{temp.file("home"), {}};
    const struct {
        const char* name;
        QString program;
    } cases[] = {
        {"a line break", temp.file("two\nlines/Wordlark/bin/wordlark")},
        {"a relative path", "Wordlark/bin/wordlark"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LauncherEntry::addIfMissing(c.program, temp.file("wordlark.svg"), folders),
                  "The launcher entry can't start " + c.program + ".")
            << c.name;
        // Not even the home folder exists, so the path was refused before anything was created.
        EXPECT_FALSE(QFileInfo::exists(temp.file("home"))) << c.name;
    }
}

} // namespace
} // namespace lark
