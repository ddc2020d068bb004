/*
 * Answers where the product folder is: a process-wide override when set, else the platform's data
 * location.
 */
#include "kit/storage/LarkPaths.h"

#include <QStandardPaths>

#include <mutex>

namespace lark::LarkPaths {

namespace {
std::mutex overrideMutex;
QString overrideFolder;
} // namespace

QString appSupport() {
    {
        std::lock_guard lock(overrideMutex);
        // The copy is made before the lock is released.
        if (!overrideFolder.isEmpty()) return overrideFolder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Wordlark";
}

void setAppSupportOverride(const QString& folder) {
    std::lock_guard lock(overrideMutex);
    // Paths already handed out keep the old folder.
    overrideFolder = folder;
}

} // namespace lark::LarkPaths
