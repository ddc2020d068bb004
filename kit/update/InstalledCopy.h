#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// An installed Wordlark: a relocatable folder made by `cmake --install` into any prefix, holding
// bin/wordlark and share/wordlark/ with the resources and build-info.json. An update replaces the
// whole folder.
struct InstalledCopy {
    QString root;       // absolute, without a trailing "/"
    QString identifier; // of its build information; empty when it has none
    qint64 build = 0;   // 0 when missing or not a whole number

    QString executable() const { return root + QStringLiteral("/bin/wordlark"); }
    static QString buildInfoPath(const QString& root) {
        return root + QStringLiteral("/share/wordlark/build-info.json");
    }

    // The copy at `root`: nothing unless it is a real folder with bin/wordlark and build-info.json.
    static std::optional<InstalledCopy> at(const QString& root);
    // The copy that holds `executablePath` (…/bin/wordlark); nothing for a program run from its
    // build tree.
    static std::optional<InstalledCopy> holding(const QString& executablePath);
    // The running program's copy.
    static std::optional<InstalledCopy> running();

    // The folders under which removable media are mounted: "/media/" and "/run/media/".
    static QStringList standardMediaRoots();
    // On a read-only mount, or under one of `mediaRoots`: a copy that can't keep itself up to date.
    bool isOnReadOnlyMedia(const QStringList& mediaRoots = standardMediaRoots()) const;
    // A copy the user can't replace, such as a system package under /usr: its updates come from
    // the package manager.
    bool isManagedBySystem() const;
    // The folder and the one that holds it are writable, so the folder can be swapped.
    bool canBeReplaced() const;
};

} // namespace lark
