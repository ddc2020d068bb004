/*
 * Puts a desktop entry and its icon into the user's data folder when none of the given folders has
 * an entry yet. addIfMissing looks for one, has content build the text, then writes the files;
 * each step that fails ends it with a message.
 */
#include "platform/linux/desktop/LauncherEntry.h"

#include "kit/storage/AtomicFile.h"
#include "platform/linux/autostart/AutostartLoginItem.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lark {

LauncherEntry::Folders LauncherEntry::standardFolders() {
    QStringList system = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Qt lists the writable folder among the standard locations too; taken out here, it stands in
    // user alone.
    system.removeAll(user);
    return {user, system};
}

std::optional<QByteArray> LauncherEntry::content(const QString& program) {
    const std::optional<QString> exec = AutostartLoginItem::execValue(program);
    if (!exec || !QFileInfo(program).isAbsolute()) return std::nullopt;
    // As cmake/WriteDesktopEntry.cmake writes it for an install.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Wordlark\n"
                          "GenericName=Dictation\n"
                          "Comment=Voice dictation into any app, with the model you choose.\n"
                          "Exec=%1\n"
                          "Icon=wordlark\n"
                          "Terminal=false\n"
                          "StartupNotify=false\n"
                          "StartupWMClass=Wordlark\n"
                          "Categories=Utility;Accessibility;\n"
                          "Keywords=dictation;speech;voice;transcription;\n")
        .arg(*exec)
        .toUtf8();
}

std::optional<QString> LauncherEntry::addIfMissing(const QString& program, const QString& icon,
                                                   const Folders& folders) {
    const QStringList all = QStringList(folders.system) << folders.user;
    // An entry in the user's folder takes precedence over a system one of the same name, so a hit
    // in either kind of folder ends the work before anything is written.
    for (const QString& folder : all)
        if (QFileInfo::exists(folder + "/applications/" + fileName)) return std::nullopt;
    // With an empty folder the paths below would begin at the file system's root.
    if (folders.user.isEmpty()) return QStringLiteral("No data folder for the launcher entry.");
    // Built before the first write, so a program path that is refused leaves no icon behind.
    const std::optional<QByteArray> entry = content(program);
    if (!entry) return "The launcher entry can't start " + program + ".";
    // The icon first: an entry without it would show a blank one.
    const QString iconFile = folders.user + u'/' + iconPath;
    // An icon already in place is kept, and the source is then not even opened.
    if (!QFileInfo::exists(iconFile)) {
        QFile source(icon);
        if (!source.open(QIODevice::ReadOnly) || !AtomicFile::write(iconFile, source.readAll()))
            return "The launcher icon " + iconFile + " couldn't be written.";
    }
    const QString entryFile = folders.user + "/applications/" + fileName;
    // Written last: after an earlier failure no entry exists, so the next call tries again.
    if (!AtomicFile::write(entryFile, *entry))
        return "The launcher entry " + entryFile + " couldn't be written.";
    return std::nullopt;
}

} // namespace lark
