/*
 * Checks which settings program is chosen for a page, and that opening a page really starts it.
 * Small shell scripts under the real tools' names are put in temporary folders, and those folders
 * are handed to the tool as its search paths, so the desktop installed on the machine plays no
 * part. One test only compares the chosen command; the other runs a script and reads back the
 * arguments it recorded.
 */
#include "platform/linux/desktop/DesktopSettingsTool.h"

#include "tests/support/EventLoop.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lark {
namespace {

using namespace std::chrono_literals;

// A stand-in settings tool in `folder` that writes its arguments, one a line, to `record`.
void installTool(const QString& folder, const QString& name, const QString& record) {
    QDir().mkpath(folder);
    QFile script(folder + "/" + name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // printf repeats its format for each argument, giving one line apiece. The text goes to a
    // .part file that is then renamed, so once `record` exists it is complete and a waiting test
    // can't read half of it. The path stands in single quotes and must not contain one itself.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + ".part'\nmv '" + record.toUtf8() +
                 ".part' '" + record.toUtf8() + "'\n");
    // Closing flushes the script to disk before anyone runs it, and the execute bit set next is
    // what lets it be started as a program.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString readAll(const QString& path) {
    QFile file(path);
    // A file that can't be opened reads as an empty string, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DesktopSettingsToolTest, EachDesktopsToolOnItsPages) {
    test::TempFolder folder;
    const QString gnome = folder.file("gnome"), kde = folder.file("kde"), both = folder.file("both");
    // These scripts need a record path but are not run here: the test asks for the command and
    // does not open anything.
    installTool(gnome, "gnome-control-center", folder.file("unused"));
    installTool(kde, "systemsettings", folder.file("unused"));
    installTool(both, "gnome-control-center", folder.file("unused"));
    installTool(both, "systemsettings", folder.file("unused"));

    const struct {
        const char* name;
        QStringList paths;
        DesktopSettingsPage page;
        std::optional<DesktopSettingsTool::Command> expected;
    } cases[] = {
        {"GNOME, sound",
         {gnome},
         DesktopSettingsPage::sound,
         DesktopSettingsTool::Command{gnome + "/gnome-control-center", {"sound"}}},
        {"GNOME, accessibility",
         {gnome},
         DesktopSettingsPage::accessibility,
         DesktopSettingsTool::Command{gnome + "/gnome-control-center", {"universal-access"}}},
        {"KDE, sound",
         {kde},
         DesktopSettingsPage::sound,
         DesktopSettingsTool::Command{kde + "/systemsettings", {"kcm_pulseaudio"}}},
        {"KDE, accessibility",
         {kde},
         DesktopSettingsPage::accessibility,
         DesktopSettingsTool::Command{kde + "/systemsettings", {"kcm_access"}}},
        {"both installed: GNOME's first",
         {both},
         DesktopSettingsPage::sound,
         DesktopSettingsTool::Command{both + "/gnome-control-center", {"sound"}}},
        {"neither", {folder.file("empty")}, DesktopSettingsPage::sound, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopSettingsTool(c.paths).command(c.page), c.expected) << c.name;
}

TEST(DesktopSettingsToolTest, StartsTheToolWithItsFixedArguments) {
    test::TempFolder folder;
    const QString record = folder.file("arguments");
    installTool(folder.file("bin"), "systemsettings", record);

    DesktopSettingsTool tool({folder.file("bin")});
    // True says that the tool was started, not that it has finished, hence the wait for its
    // record.
    ASSERT_TRUE(tool.open(DesktopSettingsPage::accessibility));
    // A process started on its own: on a loaded machine it may take many seconds to run.
    ASSERT_TRUE(test::runEventLoopUntil([&] { return QFile::exists(record); }, 60s));
    // Exactly one line, so the page's name was the sole argument.
    EXPECT_EQ(readAll(record), "kcm_access\n");

    EXPECT_FALSE(DesktopSettingsTool({folder.file("nothing")}).open(DesktopSettingsPage::sound))
        << "no tool: the caller says what to do";
}

} // namespace
} // namespace lark
