#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// An application installed for the desktop: one .desktop file in an applications folder.
struct InstalledApplication {
    QString
        desktopFileID; // "org.gnome.TextEditor.desktop"; "kde-foo.desktop" for applications/kde/foo.desktop
    QString filePath;
    QString name; // localised
    QString startupWMClass;
    QString icon;
    bool noDisplay = false;

    // What the frontmost window is matched against: StartupWMClass, else the desktop-file id without
    // ".desktop" (which GTK applications also publish as _GTK_APPLICATION_ID).
    QString bundleID() const;

    bool operator==(const InstalledApplication&) const = default;
};

// The installed applications of the XDG applications folders, Flatpak exports included. Only an
// entry's Name, StartupWMClass, Icon, Hidden and NoDisplay are read; Exec is never read or run.
namespace InstalledApplications {

// $XDG_DATA_HOME/applications, then those of $XDG_DATA_DIRS, then the Flatpak exports not listed yet;
// an earlier folder's entry hides a later one with the same desktop-file id.
QStringList standardFolders();

// The entry of one .desktop file; nothing when it is not a readable entry with a name, or is Hidden.
// The folders decide its desktop-file id; outside them the id is the file name.
std::optional<InstalledApplication> read(const QString& path, const QStringList& folders = standardFolders());

// Every visible entry of the folders, NoDisplay ones included. Reads every file: call it off the
// main thread, or keep the result.
QList<InstalledApplication> all(const QStringList& folders = standardFolders());

// The entry whose StartupWMClass is `key`, else the one whose desktop-file id without ".desktop" is
// `key`; exact, case-sensitive matches only.
std::optional<InstalledApplication> find(const QList<InstalledApplication>& applications, const QString& key);

} // namespace InstalledApplications

} // namespace lark
