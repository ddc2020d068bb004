#pragma once

#include "kit/update/InstalledCopy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lark {

// A copy started from removable or read-only media can't update itself. At launch, before the rest
// of the program starts, the application asks the user (with the texts below) whether to copy it to
// ~/Applications/Wordlark and start it from there; move() does the work. The alert itself belongs
// to the application.
class MoveToApplications {
public:
    static inline const QString messageText = QStringLiteral("Move Wordlark to ~/Applications?");
    static inline const QString moveButton = QStringLiteral("Move to ~/Applications");
    static inline const QString notNowButton = QStringLiteral("Not Now");
    static inline const QString failureMessageText = QStringLiteral("Couldn't move Wordlark");

    struct Services {
        // The copy this program runs from; nothing when it runs from its build tree.
        std::optional<InstalledCopy> running = InstalledCopy::running();
        // ~/Applications
        QString applicationsFolder = standardApplicationsFolder();
        QStringList mediaRoots = InstalledCopy::standardMediaRoots();
        // Receives one line per event, beginning "updater: ".
        std::function<void(const QString&)> debugLog{};
        // Called once the moved copy is in place, with its program's path: the application points its
        // autostart entry there (when it has one).
        std::function<void(const QString& executable)> moved{};
        // Starts the program at this path once this process has ended (Relaunch::start by default).
        std::function<void(const QString& executable)> relaunch{};
        // Ends this process (by default a quit queued for the event loop, which ends it as soon as it
        // runs).
        std::function<void()> quit{};
    };

    explicit MoveToApplications(Services services);

    // $HOME/Applications
    static QString standardApplicationsFolder();

    // Whether to ask: the program runs from removable or read-only media.
    bool shouldOffer() const;
    // ~/Applications/Wordlark
    QString destination() const;
    // The alert's informative text: it says when the move replaces a copy already there.
    QString informativeText() const;

    // Copies the running copy to the destination, starts it from there once this process has ended
    // and ends this process: after a move the launch sequence should go no further. On failure
    // nothing is left behind and the answer is the failure alert's informative text.
    std::optional<QString> move();

private:
    void moveOrThrow();

    Services services_;
};

} // namespace lark
