/*
 * Copies the running Wordlark into the applications folder and hands over to the new copy.
 * shouldOffer() tells whether to ask, and move() turns an UpdateFailure from moveOrThrow() into
 * text for the user. The work checks both copies before it writes anything, fills a staging folder
 * beside the target, then puts that in place by an exchange or a rename. The callbacks come last,
 * with the relaunch before the quit, because the restart waits for this process to end.
 */
#include "kit/update/MoveToApplications.h"

#include "kit/storage/FileRemoval.h"
#include "kit/update/ExchangeLock.h"
#include "kit/update/FolderSwap.h"
#include "kit/update/Relaunch.h"
#include "kit/update/SystemError.h"
#include "kit/update/TreeCopy.h"
#include "kit/update/UpdateFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace lark {

namespace {

// A link counts as present even when its target is gone, so move() sees whatever occupies the
// name.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0;
}

} // namespace

MoveToApplications::MoveToApplications(Services services)
    : services_(std::move(services)) {
    // Only relaunch and quit get defaults; debugLog and moved may stay empty and are tested before
    // they are called.
    if (!services_.relaunch)
        services_.relaunch = [](const QString& executable) {
            Relaunch::start(executable, QCoreApplication::applicationPid());
        };
    // Queued: the move runs at launch, before the event loop, where a direct quit does nothing.
    if (!services_.quit)
        services_.quit = [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        };
}

QString MoveToApplications::standardApplicationsFolder() {
    return QDir::homePath() + QStringLiteral("/Applications");
}

bool MoveToApplications::shouldOffer() const {
    // A folder that holds more than Wordlark would take the rest along.
    return services_.running && services_.running->ownsItsFolder() &&
           services_.running->isOnReadOnlyMedia(services_.mediaRoots);
}

QString MoveToApplications::destination() const {
    return services_.applicationsFolder + QStringLiteral("/Wordlark");
}

QString MoveToApplications::informativeText() const {
    QString text = QStringLiteral(
        "It's running from removable or read-only media, where it can't keep itself up to date.");
    if (exists(destination())) text += QStringLiteral(" This replaces the copy already in ~/Applications.");
    return text;
}

std::optional<QString> MoveToApplications::move() {
    try {
        moveOrThrow();
        return std::nullopt;
    } catch (const UpdateFailure& failure) {
        return failure.message() +
               QStringLiteral(" Drag it from the removable or read-only media to ~/Applications yourself.");
    }
}

void MoveToApplications::moveOrThrow() {
    if (!services_.running)
        throw UpdateFailure(QStringLiteral("Wordlark isn't running from an installed copy."));
    const InstalledCopy& running = *services_.running;
    // move() doesn't rely on shouldOffer() having been asked, so ownership is tested again before
    // the folder is copied.
    if (!running.ownsItsFolder())
        throw UpdateFailure("Wordlark can only be moved from a folder of its own: " + running.foreignLayout +
                            ".");
    const QString target = destination();

    // Only an older build of Wordlark itself is replaced: never someone else's folder, never a newer copy.
    const bool replacing = exists(target);
    if (replacing) {
        const std::optional<InstalledCopy> present = InstalledCopy::at(target);
        // The empty identifier is tested by itself: two copies without build information would
        // otherwise compare equal and pass as the same program.
        if (!present || present->identifier.isEmpty() || present->identifier != running.identifier ||
            !present->ownsItsFolder())
            throw UpdateFailure(
                QStringLiteral("~/Applications/Wordlark holds something other than Wordlark."));
        // With build 120 running, a present 119 is replaced, while 120 and 121 are refused. A
        // missing number counts as 0, so two copies without one are refused as well.
        if (present->build >= running.build)
            throw UpdateFailure(
                QStringLiteral("~/Applications/Wordlark already holds this or a newer build."));
    }

    if (!QDir().mkpath(services_.applicationsFolder))
        SystemError::fail("Could not create " + services_.applicationsFolder, errno);
    // Staging lies in the applications folder itself, so exchange and rename stay within one
    // folder, and the fresh UUID gives TreeCopy::copy() a name that doesn't exist yet.
    const QString staging = services_.applicationsFolder + QStringLiteral("/.Lark-move-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    try {
        // Another Wordlark starting meanwhile must not sweep the copy away as a leftover.
        const FileDescriptor lock = ExchangeLock::hold(services_.applicationsFolder);
        // The lock is held until the end of this block, which covers the copying, the swap and the
        // removal of the old copy.
        TreeCopy::copy(running.root, staging);
        // The rename is for a free target. Should a folder with something in it have appeared
        // there since the check, the rename fails rather than replace it.
        if (replacing) {
            FolderSwap::swapIn(staging, target);
            FileRemoval::removeTree(staging); // the old copy, now under the staging name
        } else if (::rename(staging.toLocal8Bit().constData(), target.toLocal8Bit().constData()) != 0) {
            SystemError::fail("Could not move Wordlark into " + services_.applicationsFolder, errno);
        }
    } catch (const UpdateFailure&) {
        // TreeCopy::copy() leaves what it wrote before failing, and a refused swap leaves the
        // whole new copy under this name.
        FileRemoval::removeTree(staging);
        throw;
    }

    const QString executable = target + QStringLiteral("/bin/wordlark");
    if (services_.debugLog)
        services_.debugLog("updater: Moved to " + target + " from removable or read-only media; relaunching");
    if (services_.moved) services_.moved(executable);
    services_.relaunch(executable);
    services_.quit();
}

} // namespace lark
