/*
 * Finds .desktop files in the applications folders and turns them into InstalledApplication
 * values. standardFolders gives the folders in order of precedence, all scans them and keeps the
 * first file for each desktop-file id, and find searches the resulting list for a window's key.
 * read handles a single file through the same readEntry as the scan. Nothing is cached between
 * calls.
 */
#include "app/controller/InstalledApplications.h"

#include "app/controller/DesktopEntry.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace lark {

namespace {

const QString suffix = QStringLiteral(".desktop");

QString desktopFileID(const QString& path, const QStringList& folders) {
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const QString& folder : folders) {
        // The closing slash keeps a folder from matching a sibling whose name merely starts the
        // same. With /usr/share/applications, the file kde/foo.desktop below it becomes
        // "kde-foo.desktop". The file's path is absolute, so a relative folder never matches.
        const QString prefix = QDir::cleanPath(folder) + u'/';
        if (file.startsWith(prefix)) return file.mid(prefix.size()).replace(u'/', u'-');
    }
    return QFileInfo(file).fileName();
}

struct Read {
    std::optional<InstalledApplication> application;
    bool hidden = false; // a Hidden entry counts as deleted and hides the same id in later folders
};

Read readEntry(const QString& path, const QStringList& folders) {
    static const QSet<QString> keys = {"Name", "StartupWMClass", "Icon", "Hidden", "NoDisplay"};
    const std::optional<DesktopEntry> entry = DesktopEntry::read(path, keys);
    if (!entry) return {};
    if (entry->boolean("Hidden").value_or(false)) return {std::nullopt, true};
    InstalledApplication application;
    application.name = entry->localeString("Name").value_or(QString()).trimmed();
    // The name is already trimmed, so one made only of spaces also drops the entry.
    if (application.name.isEmpty()) return {};
    application.desktopFileID = desktopFileID(path, folders);
    application.filePath = path;
    application.startupWMClass = entry->string("StartupWMClass").value_or(QString()).trimmed();
    application.icon = entry->string("Icon").value_or(QString());
    application.noDisplay = entry->boolean("NoDisplay").value_or(false);
    return {application, false};
}

} // namespace

QString InstalledApplication::bundleID() const {
    if (!startupWMClass.isEmpty()) return startupWMClass;
    return desktopFileID.endsWith(suffix) ? desktopFileID.chopped(suffix.size()) : desktopFileID;
}

namespace InstalledApplications {

QStringList standardFolders() {
    QStringList folders;
    auto add = [&](const QString& dataFolder) {
        const QString folder = QDir::cleanPath(dataFolder + "/applications");
        // The emptiness test looks at dataFolder, because folder would be "/applications" for an
        // empty one. Paths are cleaned before the comparison, so "/usr/share" and "/usr/share/"
        // count once.
        if (!dataFolder.isEmpty() && !folders.contains(folder)) folders << folder;
    };
    // XDG_DATA_HOME first, then XDG_DATA_DIRS (with their defaults when unset).
    for (const QString& dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        add(dataFolder);
    // The Flatpak folders come last, so one already listed through the XDG folders keeps its
    // earlier, stronger place.
    add(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/flatpak/exports/share");
    add(QStringLiteral("/var/lib/flatpak/exports/share"));
    return folders;
}

std::optional<InstalledApplication> read(const QString& path, const QStringList& folders) {
    return readEntry(path, folders).application;
}

QList<InstalledApplication> all(const QStringList& folders) {
    QList<InstalledApplication> applications;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QStringList paths;
        QDirIterator files(folder, {"*" + suffix}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths << files.next();
        paths.sort(); // the same order on every run
        for (const QString& path : paths) {
            // Only the folder being scanned is passed, so the id is relative to it even if another
            // listed folder encloses it.
            const QString id = desktopFileID(path, {folder});
            if (seen.contains(id)) continue;
            // The id is taken before the entry is read, so a file that yields no application still
            // blocks the same id in later folders.
            seen.insert(id);
            if (std::optional<InstalledApplication> application = readEntry(path, {folder}).application)
                applications << *application;
        }
    }
    return applications;
}

std::optional<InstalledApplication> find(const QList<InstalledApplication>& applications,
                                         const QString& key) {
    // An empty key would otherwise match the first application that has no StartupWMClass.
    if (key.isEmpty()) return std::nullopt;
    for (const InstalledApplication& application : applications)
        if (application.startupWMClass == key) return application;
    // A second loop, so that a StartupWMClass match anywhere in the list beats an id match nearer
    // its start.
    for (const InstalledApplication& application : applications)
        if (application.desktopFileID == key + suffix) return application;
    return std::nullopt;
}

} // namespace InstalledApplications

} // namespace lark
