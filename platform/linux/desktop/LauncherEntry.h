#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// Wordlark's entry in the desktop's launcher, wordlark.desktop and the icon it names. `cmake --install`
// writes them (cmake/WriteDesktopEntry.cmake); a copy unpacked from a release package writes the same
// entry at its start, so that it is found in the launcher too.
class LauncherEntry {
public:
    static inline const QString fileName = QStringLiteral("wordlark.desktop");
    static inline const QString iconPath = QStringLiteral("icons/hicolor/scalable/apps/wordlark.svg");

    // The data folders the launcher reads, the user's own ($XDG_DATA_HOME) first, then the system's.
    struct Folders {
        QString user;
        QStringList system;
    };
    static Folders standardFolders();

    // The entry that starts `program` (an absolute path); nothing when the path can't be written as
    // a command.
    static std::optional<QByteArray> content(const QString& program);

    // Unless one of the data folders already holds a wordlark.desktop (an install's, or the user's
    // own), writes the entry for `program` into the user's data folder, with the icon copied from
    // `icon`. Nothing when it is there or written; else why not, for the log.
    static std::optional<QString> addIfMissing(const QString& program, const QString& icon,
                                               const Folders& folders = standardFolders());
};

} // namespace lark
