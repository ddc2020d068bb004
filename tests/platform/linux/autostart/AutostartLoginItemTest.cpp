/*
 * Checks that registering a login item writes a desktop entry which starts the given program, and
 * nothing else, with the login argument. The entry is judged by two independent routes: a small
 * splitter for its Exec value, written here, and the installed gio launcher, which really runs it.
 * The remaining tests ask when an entry counts as enabled, how it is removed and what a failed
 * call reports. The fixture keeps the entries in a temporary folder, so the tests leave the user's
 * own autostart folder alone.
 */
#include "platform/linux/autostart/AutostartLoginItem.h"

#include "app/controller/DesktopEntry.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace lark {
namespace {

// The arguments of an Exec value (string escapes already resolved) as a launcher splits them; nothing
// for a value it would refuse.
std::optional<QStringList> execArguments(const QString& exec) {
    // Goes through the value once with two flags: quoted holds between double quotes, inArgument
    // from the moment an argument has begun. inArgument cannot be replaced by a look at whether
    // current is empty, because a pair of quotes with nothing between them is an argument too.
    QStringList arguments;
    QString current;
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        const QChar next = i + 1 < exec.size() ? exec.at(i + 1) : QChar();
        // Tested before the quotes, so a doubled percent sign means one percent sign inside them
        // as well: "100%% done" gives 100% done. A lone one at the end sees the null character as
        // next and is refused like a field code.
        if (c == u'%') {
            if (next != u'%') return std::nullopt; // a field code: a path must never produce one
            current += u'%';
            inArgument = true;
            ++i;
        } else if (quoted) {
            // Only these four characters can follow a backslash inside quotes. Before anything
            // else, or at the very end, the backslash falls through to the refusal below.
            if (c == u'\\' && QStringView(u"\"`$\\").contains(next)) {
                current += next;
                ++i;
            } else if (c == u'"') {
                // Closing the quotes does not end the argument; only a blank or the end of the
                // value does. So "a b"c is the single argument a bc.
                quoted = false;
            } else if (c == u'\\' || c == u'`' || c == u'$') {
                return std::nullopt; // must be escaped inside quotes
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t') {
            // Several blanks in a row add no empty arguments, since inArgument is already false at
            // the second one.
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    // The last argument has no blank after it to add it to the list.
    if (inArgument) arguments << current;
    return arguments;
}

class AutostartLoginItemTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    // Initialised from folder, so it has to stay declared after it.
    QString autostart = folder.file("config/autostart");

    // Creates missing parent folders, so a test can put an entry in place before anything was
    // registered. A failed assertion leaves only this helper; the calling test is marked as failed
    // but goes on.
    void writeEntry(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
};

TEST_F(AutostartLoginItemTest, TheExecLineStartsExactlyTheProgramAtLoginWhateverItsPath) {
    // The backslashes are doubled for C++ only: the fifth path really contains back\slash\.
    // Unescaped, %f and %u would be field codes, and \s and \n would turn into a space and a line
    // break when the entry's string escapes are resolved.
    const QStringList programs = {
        "/usr/bin/wordlark",
        "/opt/Word lark/bin/word lark",
        "/home/me/\"quoted\" apps/wordlark",
        "/home/me/it's/wordlark",
        "/home/me/back\\slash\\/wordlark",
        "/home/me/100% done/wordlark",
        "/home/me/%f %u %%/wordlark",
        "/home/me/$HOME `id` ; rm -rf ~ &/wordlark",
        "/home/me/ünïcödé ★/wordlark",
        "/home/me/\\s\\n/wordlark",
    };
    for (const QString& program : programs) {
        // The name and folder stay the same for all programs, so a registration has to replace the
        // entry of the program before it.
        AutostartLoginItem item("wordlark", program, autostart);
        QString error;
        ASSERT_TRUE(item.registerItem(&error)) << program.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(item.isEnabled()) << program.toStdString();

        const std::optional<DesktopEntry> entry =
            DesktopEntry::read(item.filePath(), {"Exec", "Type", "Name"});
        ASSERT_TRUE(entry) << program.toStdString();
        EXPECT_EQ(entry->string("Type"), "Application");
        const std::optional<QString> exec = entry->string("Exec");
        ASSERT_TRUE(exec) << program.toStdString();
        // Undoes the two layers of escaping in order: the entry reader has resolved the string
        // escapes, then the splitter resolves quotes and percent signs. Comparing the whole list
        // also catches a path that falls apart into several arguments.
        EXPECT_EQ(execArguments(*exec), QStringList({program, AutostartLoginItem::loginArgument}))
            << "Exec=" << exec->toStdString();
    }
}

TEST_F(AutostartLoginItemTest, ADesktopLauncherStartsTheProgramFromTheEntry) {
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty()) GTEST_SKIP() << "gio is not installed";
    // GLib looks the program up before it expands "%%", so this path has every other character that
    // needs an escape.
    const QString program = folder.file("my \"odd\" $apps `x` back\\slash/word lark");
    const QString trace = folder.file("started");
    QDir().mkpath(QFileInfo(program).path());
    // The program is a script that writes the path it was started by and its arguments to the file
    // named in the environment variable. It inherits that variable through the launcher.
    writeEntry(program, "#!/bin/sh\nprintf '%s %s' \"$0\" \"$*\" > \"$WORDLARK_TEST_TRACE\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    AutostartLoginItem item("wordlark", program, autostart);
    ASSERT_TRUE(item.registerItem(nullptr));
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WORDLARK_TEST_TRACE", trace);
    launcher.setProcessEnvironment(environment);
    launcher.start(gio, {"launch", item.filePath()});
    ASSERT_TRUE(launcher.waitForFinished(10000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // The launched program is another process: wait for its trace.
    const QDeadlineTimer deadline(10000);
    // The size of a missing file is 0, so this waits both for the file to appear and for its
    // content. A new QFileInfo is made each time because one object caches what it has read.
    while (!QFileInfo(trace).size() && !deadline.hasExpired())
        QThread::msleep(20);
    QFile started(trace);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), program + " " + AutostartLoginItem::loginArgument);
}

TEST_F(AutostartLoginItemTest, AnEntrySwitchedOffInTheDesktopSettingsIsNotEnabled) {
    AutostartLoginItem item("wordlark", "/usr/bin/wordlark", autostart);
    EXPECT_FALSE(item.isEnabled()) << "no file";
    struct Case {
        const char* name;
        QByteArray content;
        bool enabled;
    };
    // The same item is asked again after its file was overwritten, so the answer has to come from
    // the file as it is now.
    for (const Case& c : {
             Case{"plain entry", "[Desktop Entry]\nType=Application\nExec=wordlark\n", true},
             Case{"Hidden", "[Desktop Entry]\nExec=wordlark\nHidden=true\n", false},
             Case{"GNOME switch off", "[Desktop Entry]\nExec=wordlark\nX-GNOME-Autostart-enabled=false\n",
                  false},
             Case{"GNOME switch on", "[Desktop Entry]\nExec=wordlark\nX-GNOME-Autostart-enabled=true\n",
                  true},
             Case{"no entry group", "Exec=wordlark\n", false},
         }) {
        writeEntry(item.filePath(), c.content);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.name;
    }

    writeEntry(item.filePath(), "[Desktop Entry]\nExec=wordlark\nHidden=true\n");
    ASSERT_TRUE(item.registerItem(nullptr));
    EXPECT_TRUE(item.isEnabled()) << "registering replaces a switched-off entry";
    ASSERT_TRUE(item.unregisterItem(nullptr));
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_TRUE(item.unregisterItem(nullptr)) << "nothing to remove is no failure";
}

TEST_F(AutostartLoginItemTest, FailuresAreReported) {
    AutostartLoginItem controlCharacter("wordlark", "/home/me/line\nbreak/wordlark", autostart);
    QString error;
    EXPECT_FALSE(controlCharacter.registerItem(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(controlCharacter.filePath())) << "nothing half-written";

    // Cleared before the next call, or the text of the failure before would satisfy the check that
    // follows.
    error.clear();
    EXPECT_FALSE(AutostartLoginItem("wordlark", "wordlark", autostart).registerItem(&error))
        << "a relative path";
    EXPECT_FALSE(error.isEmpty());

    // The autostart folder's place is taken by a file: nothing can be written there.
    writeEntry(folder.file("blocked"), "a file");
    AutostartLoginItem blocked("wordlark", "/usr/bin/wordlark", folder.file("blocked"));
    error.clear();
    EXPECT_FALSE(blocked.registerItem(&error));
    EXPECT_TRUE(error.contains(blocked.filePath())) << error.toStdString();

    // The entry's name is taken by a folder with something in it: it cannot be removed.
    AutostartLoginItem stuck("wordlark", "/usr/bin/wordlark", autostart);
    // The helper creates the parents of this path, which turns the entry's own file name into a
    // folder.
    writeEntry(stuck.filePath() + "/inside", "x");
    error.clear();
    EXPECT_FALSE(stuck.unregisterItem(&error));
    EXPECT_TRUE(error.contains(stuck.filePath())) << error.toStdString();
}

} // namespace
} // namespace lark
