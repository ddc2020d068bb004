#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace lark {

// An installed Wordlark: one folder named "Wordlark", made by `cmake --install` into any prefix or
// unpacked from a release package, holding bin/wordlark, share/wordlark/ with the resources and
// build-info.json, and manifest.txt: the files and links of the install, one path relative to the
// folder per line. An update replaces the whole folder, so it does so only when the folder holds
// nothing but what its manifest lists.
struct InstalledCopy {
    QString root;       // absolute, without a trailing "/"
    QString identifier; // of its build information; empty when it has none
    qint64 build = 0;   // 0 when missing or not a whole number
    QString version{};  // of its build information: "1.4", or "?" when it has none
    // Why the folder is not Wordlark's own to replace (see layoutProblem); empty when it is.
    QString foreignLayout{};

    QString executable() const { return root + QStringLiteral("/bin/wordlark"); }
    static QString buildInfoPath(const QString& root) {
        return root + QStringLiteral("/share/wordlark/build-info.json");
    }
    static QString manifestPath(const QString& root) { return root + QStringLiteral("/manifest.txt"); }
    static inline const QString folderName = QStringLiteral("Wordlark");

    // Nothing when `root` is a folder named "Wordlark" holding only its manifest and what that lists
    // (folders count as listed when they hold a listed path; a listed path may be missing); else a
    // short reason naming the folder, for the user: "… has no list of the files Wordlark installed",
    // "… also holds share/x, which Wordlark didn't install". The manifest lists files and links
    // only: a line naming a folder, leading out of the folder or absolute makes the copy foreign.
    static std::optional<QString> layoutProblem(const QString& root);
    // The folder holds nothing but its own install, so an update or a move may replace it.
    bool ownsItsFolder() const { return foreignLayout.isEmpty(); }

    // The copy at `root`: nothing unless it is a real folder with bin/wordlark and build-info.json.
    // Its layout is examined too (foreignLayout).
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
