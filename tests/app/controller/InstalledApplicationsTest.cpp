/*
 * Writes desktop entries into a temporary folder and checks how they are read, listed and matched
 * to windows. A single file goes through read, which gives nothing for an entry that is no
 * application; all gathers whole folders, with earlier ones taking precedence; find searches the
 * resulting list for a window's key. The last test sets the XDG variables to check which folders
 * are searched by default, and in what order.
 */
#include "app/controller/InstalledApplications.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace lark {
namespace {

class InstalledApplicationsTest : public ::testing::Test {
protected:
    // Comes before the two paths because their initializers call it.
    test::TempFolder folder;
    QString user = folder.file("user/applications");
    QString system = folder.file("system/applications");

    // Creates missing parent folders first, as opening a file for writing doesn't. The path is
    // returned so that a call can be passed straight to read.
    QString write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
            << path.toStdString();
        return path;
    }
    // Extra lines must bring their own line ends, as they are appended as they are.
    static QByteArray entry(const QByteArray& name, const QByteArray& extra = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\n" + extra;
    }
    static QStringList ids(const QList<InstalledApplication>& applications) {
        QStringList list;
        for (const InstalledApplication& application : applications)
            list << application.desktopFileID;
        return list;
    }
};

// The id comes from the path below the listed folder, so kde/kate.desktop becomes
// kde-kate.desktop. A file outside the listed folders has just its file name to go by:
// Downloads/tool.desktop gives "tool". Without a window class the bundle ID is the id minus
// ".desktop".
TEST_F(InstalledApplicationsTest, BundleIDIsTheWindowClassElseTheDesktopFileID) {
    const auto editor = InstalledApplications::read(
        write(system + "/org.gnome.TextEditor.desktop", entry("Text Editor", "Icon=org.gnome.TextEditor\n")),
        {user, system});
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->desktopFileID, "org.gnome.TextEditor.desktop");
    EXPECT_EQ(editor->bundleID(), "org.gnome.TextEditor");
    EXPECT_EQ(editor->icon, "org.gnome.TextEditor");

    const auto kate = InstalledApplications::read(
        write(system + "/kde/kate.desktop", entry("Kate", "StartupWMClass=kate\n")), {user, system});
    ASSERT_TRUE(kate);
    EXPECT_EQ(kate->desktopFileID, "kde-kate.desktop") << "subfolders become part of the id";
    EXPECT_EQ(kate->bundleID(), "kate");

    const auto elsewhere = InstalledApplications::read(
        write(folder.file("Downloads/tool.desktop"), entry("Tool")), {user, system});
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->bundleID(), "tool");
}

// A name of blanks counts as no name. Hidden and NoDisplay differ: the first makes the entry no
// application at all, the second still gives one and only sets its flag.
TEST_F(InstalledApplicationsTest, EntriesWithoutANameOrHiddenAreNoApplications) {
    EXPECT_FALSE(
        InstalledApplications::read(write(user + "/a.desktop", "[Desktop Entry]\nType=Application\n")));
    EXPECT_FALSE(InstalledApplications::read(write(user + "/b.desktop", entry("  "))));
    EXPECT_FALSE(InstalledApplications::read(write(user + "/c.desktop", entry("Gone", "Hidden=true\n"))));
    const auto menuless =
        InstalledApplications::read(write(user + "/d.desktop", entry("Helper", "NoDisplay=true\n")));
    ASSERT_TRUE(menuless);
    EXPECT_TRUE(menuless->noDisplay);
}

TEST_F(InstalledApplicationsTest, AnEarlierFolderHidesTheSameIDInALaterOne) {
    write(user + "/shadowed.desktop", entry("User copy"));
    write(system + "/shadowed.desktop", entry("System copy"));
    // A hidden entry gives no application itself but still claims its id, so the system copy below
    // must not appear. Dropping hidden entries before comparing ids would bring it back.
    write(user + "/removed.desktop", entry("Removed", "Hidden=true\n"));
    write(system + "/removed.desktop", entry("Removed"));
    write(system + "/plain.desktop", entry("Plain"));
    write(system + "/notes.txt", entry("Not a desktop file"));

    const QList<InstalledApplication> applications = InstalledApplications::all({user, system});
    EXPECT_EQ(ids(applications), (QStringList{"shadowed.desktop", "plain.desktop"}));
    EXPECT_EQ(applications.first().name, "User copy");
    // A folder that doesn't exist adds nothing and is no error.
    EXPECT_EQ(ids(InstalledApplications::all({folder.file("missing")})), QStringList{});
}

// Two entries could claim "firefox": one by its window class, the other by its file name. The
// class must win over the whole list before any id is tried.
TEST_F(InstalledApplicationsTest, FindsAWindowByClassThenByDesktopFileIDExactly) {
    write(system + "/org.mozilla.firefox.desktop", entry("Firefox", "StartupWMClass=firefox\n"));
    write(system + "/firefox.desktop", entry("Old Firefox"));
    write(system + "/org.gnome.Calculator.desktop", entry("Calculator"));
    const QList<InstalledApplication> applications = InstalledApplications::all({user, system});

    struct Case {
        const char* key;
        const char* found; // desktop-file id, or nullptr
    };
    // The failing keys fix what exact means: letter case counts, the ".desktop" ending isn't part
    // of the key, and an empty key must not match the entries that have no window class.
    for (const Case& c : {Case{"firefox", "org.mozilla.firefox.desktop"},
                          Case{"org.gnome.Calculator", "org.gnome.Calculator.desktop"},
                          Case{"Firefox", nullptr}, Case{"org.gnome.calculator", nullptr},
                          Case{"org.gnome.Calculator.desktop", nullptr}, Case{"", nullptr}}) {
        const std::optional<InstalledApplication> found = InstalledApplications::find(applications, c.key);
        if (c.found)
            EXPECT_EQ(found ? found->desktopFileID : QString(), c.found) << "key " << c.key;
        else
            EXPECT_FALSE(found) << "key " << c.key;
    }
}

TEST_F(InstalledApplicationsTest, StandardFoldersFollowXDGAndIncludeFlatpakExports) {
    const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", folder.file("home").toUtf8());
    // The slash after the second folder must not be doubled: the result is b/applications.
    qputenv("XDG_DATA_DIRS", (folder.file("a") + ":" + folder.file("b") + "/").toUtf8());
    EXPECT_EQ(
        InstalledApplications::standardFolders(),
        (QStringList{folder.file("home/applications"), folder.file("a/applications"),
                     folder.file("b/applications"), folder.file("home/flatpak/exports/share/applications"),
                     "/var/lib/flatpak/exports/share/applications"}));
    // The system Flatpak folder now comes first in the variable, so it moves up to second place
    // and isn't added again at the end.
    qputenv("XDG_DATA_DIRS", ("/var/lib/flatpak/exports/share:" + folder.file("a")).toUtf8());
    EXPECT_EQ(
        InstalledApplications::standardFolders(),
        (QStringList{folder.file("home/applications"), "/var/lib/flatpak/exports/share/applications",
                     folder.file("a/applications"), folder.file("home/flatpak/exports/share/applications")}))
        << "a folder already listed keeps its place";
    qputenv("XDG_DATA_HOME", home);
    qputenv("XDG_DATA_DIRS", dirs);
}

} // namespace
} // namespace lark
